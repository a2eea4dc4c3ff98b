// T-SQL colouring for the script editor. The tokenizer is a plain function over UTF-8 lines, so
// it can be checked without a window; TTsqlLexer applies it to the editor's text as the editor
// asks for styles (only the part coming into view and what lies before it).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <Qsci/qscilexercustom.h>

namespace tavil {

enum TTsqlStyle : char {
    TsqlDefault = 0,
    TsqlLineComment = 1,   // -- to the end of the line
    TsqlBlockComment = 2,  // /* ... */, nested as the server nests them
    TsqlKeyword = 3,
    TsqlString = 4,        // '...' and N'...'; '' inside
    TsqlIdentifier = 5,    // [bracketed] and "quoted"; ]] and "" inside
    TsqlNumber = 6,
    TsqlOperator = 7,
    TsqlBatch = 8,         // a GO line
    TsqlVariable = 9,      // @name, @@name
    TsqlDataType = 10,
    TsqlStyleCount = 11
};

// What carries over from one line to the next: an open comment (with its depth), string or
// quoted identifier. Packed into an int for the editor's per-line store.
struct TTsqlState {
    enum Kind { Code = 0, Comment = 1, String = 2, Bracket = 3, Quoted = 4 };
    int Kind = Code;
    int Depth = 0;  // open block comments
    int Pack() const { return Kind | (Depth << 4); }
    static TTsqlState Unpack(int v) { return {v & 15, v >> 4}; }
};

// Styles one line (with its line break, if any) that starts in `state`: writes one style per
// byte to styles[0..length) and leaves the state at the line's end in `state`.
void StyleTsqlLine(const char* line, qsizetype length, TTsqlState& state, char* styles);

// Styles a whole text from its first line (for tests and tools): one style byte per byte.
QByteArray StyleTsqlText(const QByteArray& utf8);

// The lexer the editor uses. Colours follow the palette it is given (light or dark).
class TTsqlLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit TTsqlLexer(QObject* parent = nullptr);

    const char* language() const override { return "T-SQL"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
    const char* wordCharacters() const override;
    // Brackets match only where they are code, not inside strings or comments.
    int braceStyle() const override { return TsqlOperator; }

    // Colours for a light or dark background, with base and text the palette's own.
    void ApplyPalette(const QColor& base, const QColor& text);
    void SetEditorFont(const QFont& font);

    static bool IsDark(const QColor& base) { return base.lightness() < 128; }
};

}  // namespace tavil
