// The script window's editor: a code editor with T-SQL colours, line numbers and bracket
// matching; word wrap, a vertical scroll bar only, Tab inserts a tab, the selection stays
// visible without the focus, Insert switches overwrite mode.
//
// The text is held as UTF-8 with LF line breaks (a file's own breaks and character set are
// restored when it is written). Positions given to and taken from the helpers below count UTF-16
// code units, as QString does; lines and columns count lines of the text, never wrapped screen
// lines.
//
// Large files: the first kWaitLimit bytes are read before LoadFile returns, the rest streams in
// from the event loop while the editor is read-only (Loading()); above kWrapLimit long lines are
// not wrapped (wrapping lays out the whole text at once), above kColourLimit the script is shown
// without colours, so that no styling pass can hold up typing or scrolling.
#pragma once

#include "app/script/TScriptFile.h"
#include "app/script/TScriptSearch.h"

#include <Qsci/qsciscintilla.h>
#include <QFont>
#include <QTimer>
#include <memory>

class QFile;

namespace tavil {

class TTsqlLexer;

class TScriptEditor : public QsciScintilla {
    Q_OBJECT
public:
    static constexpr qint64 kColourLimit = qint64(8) << 20;
    static constexpr qint64 kWrapLimit = qint64(512) << 10;
    static constexpr qint64 kWaitLimit = qint64(128) << 20;
    static constexpr qint64 kLoadSlice = qint64(8) << 20;

    explicit TScriptEditor(QWidget* parent = nullptr);
    ~TScriptEditor() override;

    // True for the key presses the editor discards: exactly Ctrl with E, I, J, L, M or R, and
    // exactly Ctrl and Shift with L (rich-text and control-character keys of a plain script).
    static bool IsDiscardedKey(int key, Qt::KeyboardModifiers modifiers);

    // ---- Text ----------------------------------------------------------------------------------
    // Reads a script file (see TScriptFile). Raises TScriptFileError; the editor is empty then.
    // The undo history starts empty.
    TScriptFileFormat LoadFile(const QString& path);
    bool Loading() const { return file_ != nullptr; }
    // The format of the file read last (final once Loading() is false).
    TScriptFileFormat LoadedFormat() const;
    // Reads the rest of a file still streaming in, now.
    void FinishLoading();
    // Replaces the whole text (line breaks become LF); the undo history starts empty.
    void SetScriptText(const QString& text);
    // The whole text as UTF-8 with LF breaks, valid until the next change.
    QByteArrayView Utf8Text();
    bool ColoursOn() const { return lexer_ != nullptr && lexer() != nullptr; }
    bool WrapOn() const { return wrapMode() != WrapNone; }

    // ---- Positions (UTF-16 code units) -----------------------------------------------------------
    qsizetype CharCount() const;
    qsizetype CharFromPosition(qsizetype position) const;
    qsizetype PositionFromChar(qsizetype index) const;
    qsizetype SelectionStart() const;
    qsizetype SelectionEnd() const;
    // Selects from start (the anchor) over length; the caret ends at the selection's end.
    void Select(qsizetype start, qsizetype length);
    void SetCaret(qsizetype index) { Select(index, 0); }
    // Straight from the editor (QsciScintilla's own answers follow selection changes only once
    // the event loop has run).
    bool HasSelection() const;
    QString SelectedText() const;
    // The first occurrence at or after `from` (UTF-16), or -1. Reads the text in pieces of whole
    // lines, so a search of a large script never copies it whole.
    qsizetype Find(const QString& pattern, qsizetype from, TFindOptions options) const;
    // Replaces the selection by the text (line breaks become LF); the caret ends after it.
    void ReplaceSelection(const QString& text);

    // ---- Lines of the text -----------------------------------------------------------------------
    // The line of the selection's start and its column there, from 0.
    void CaretLineColumn(int& line, int& column) const;
    // Puts the caret on the line and column, each clamped to the text; no selection.
    void GoToLineColumn(int line, int column);
    // Brings the caret into view; one out of sight comes to the middle of the editor.
    void ShowCaret();

    void SetEditorFont(const QFont& font);
    QFont EditorFont() const { return font_; }

signals:
    // F1 was pressed in the editor.
    void HelpRequested();
    // A file streaming in has been read completely (or failed: reason not empty).
    void LoadFinished(const QString& reason);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
    void updateMarginWidth();
    void useColours(bool on);
    void ensureCharIndex() const;
    void beginText(qint64 bytes);
    void appendUtf8(const QByteArray& text);
    bool readSlice(qint64 limit);
    void endLoad();
    void stopLoad();

    TTsqlLexer* lexer_ = nullptr;
    QFont font_;
    int marginDigits_ = 0;
    mutable bool charIndex_ = false;
    TScriptFileFormat loadedFormat_;

    // A file being read.
    std::unique_ptr<QFile> file_;
    std::unique_ptr<TScriptDecoder> decoder_;
    QByteArray chunk_;
    QByteArray text_;
    QTimer loadTimer_;
};

}  // namespace tavil
