// The T-SQL tokenizer and the editor's lexer over it.
#include "app/script/TTsqlLexer.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavil {

namespace {

// The server's reserved words, and words of the script language a reader looks for.
const std::unordered_set<std::string_view>& keywords()
{
    static const std::unordered_set<std::string_view> words{
        "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN", "BREAK",
        "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COALESCE", "COLLATE",
        "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE", "CONTINUE", "CONVERT", "CREATE",
        "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE",
        "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT", "DISTRIBUTED",
        "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT",
        "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL",
        "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF",
        "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE", "LINENO",
        "LOAD", "MERGE", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF", "OFFSETS", "ON",
        "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER",
        "PERCENT", "PIVOT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC", "RAISERROR", "READ",
        "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT", "RETURN", "REVERT", "REVOKE",
        "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA", "SELECT", "SESSION_USER", "SET",
        "SETUSER", "SHUTDOWN", "SOME", "STATISTICS", "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE", "THEN", "TO",
        "TOP", "TRAN", "TRANSACTION", "TRIGGER", "TRUNCATE", "TRY_CONVERT", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT",
        "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH",
        "WRITETEXT",
        // Not reserved, but the words of procedures, triggers and error handling.
        "AFTER", "CATCH", "INSTEAD", "OUTPUT", "RETURNS", "THROW", "TRY", "NOCOUNT", "ENCRYPTION", "RECOMPILE",
        "SCHEMABINDING", "NO", "ACTION", "INCLUDE", "ROWS", "ROW", "PARTITION"};
    return words;
}

const std::unordered_set<std::string_view>& dataTypes()
{
    static const std::unordered_set<std::string_view> words{
        "BIGINT", "BINARY", "BIT", "CHAR", "CHARACTER", "DATE", "DATETIME", "DATETIME2", "DATETIMEOFFSET", "DEC",
        "DECIMAL", "FLOAT", "GEOGRAPHY", "GEOMETRY", "HIERARCHYID", "IMAGE", "INT", "INTEGER", "MONEY", "NCHAR",
        "NTEXT", "NUMERIC", "NVARCHAR", "REAL", "ROWVERSION", "SMALLDATETIME", "SMALLINT", "SMALLMONEY", "SQL_VARIANT",
        "SYSNAME", "TEXT", "TIME", "TIMESTAMP", "TINYINT", "UNIQUEIDENTIFIER", "VARBINARY", "VARCHAR", "XML"};
    return words;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes of UTF-8 sequences count as letters: identifiers may hold any letter.
bool isWordStart(char c) { return isLetter(c) || c == '_' || c == '#' || static_cast<unsigned char>(c) >= 0x80; }
bool isWordChar(char c) { return isWordStart(c) || isDigit(c) || c == '@' || c == '$'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// True when the line is a batch separator: GO, an optional count, an optional comment.
bool isBatchLine(const char* s, qsizetype n, qsizetype& goAt)
{
    qsizetype i = 0;
    while (i < n && isSpace(s[i])) ++i;
    if (i + 2 > n || upper(s[i]) != 'G' || upper(s[i + 1]) != 'O') return false;
    goAt = i;
    i += 2;
    if (i < n && isWordChar(s[i])) return false;
    while (i < n && isSpace(s[i])) ++i;
    while (i < n && isDigit(s[i])) ++i;
    while (i < n && isSpace(s[i])) ++i;
    if (i + 1 < n && s[i] == '-' && s[i + 1] == '-') return true;
    return i == n || isBreak(s[i]);
}

}  // namespace

void StyleTsqlLine(const char* s, qsizetype n, TTsqlState& state, char* st)
{
    qsizetype i = 0;
    auto fill = [&](qsizetype from, qsizetype to, char style) { std::fill(st + from, st + to, style); };

    if (state.Kind == TTsqlState::Code) {
        qsizetype goAt = 0;
        if (isBatchLine(s, n, goAt)) {
            qsizetype end = goAt;
            while (end < n && !isBreak(s[end]) && !(s[end] == '-' && end + 1 < n && s[end + 1] == '-')) ++end;
            fill(0, end, TsqlBatch);
            fill(end, n, TsqlLineComment);
            for (qsizetype k = end; k < n; ++k)
                if (isBreak(s[k])) st[k] = TsqlDefault;
            return;
        }
    }

    while (i < n) {
        const qsizetype start = i;
        switch (state.Kind) {
        case TTsqlState::Comment:
            while (i < n && state.Depth > 0) {
                if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    --state.Depth;
                    i += 2;
                } else if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
                    ++state.Depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            if (state.Depth == 0) state.Kind = TTsqlState::Code;
            fill(start, i, TsqlBlockComment);
            continue;
        case TTsqlState::String:
        case TTsqlState::Bracket:
        case TTsqlState::Quoted: {
            const char close = state.Kind == TTsqlState::String ? '\'' : state.Kind == TTsqlState::Bracket ? ']' : '"';
            while (i < n) {
                if (s[i] == close) {
                    if (i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    state.Kind = TTsqlState::Code;
                    break;
                }
                ++i;
            }
            fill(start, i, close == '\'' ? TsqlString : TsqlIdentifier);
            continue;
        }
        default: break;
        }

        const char c = s[i];
        if (isBreak(c) || isSpace(c)) {
            st[i++] = TsqlDefault;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && !isBreak(s[i])) ++i;
            fill(start, i, TsqlLineComment);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            state.Kind = TTsqlState::Comment;
            state.Depth = 1;
            i += 2;
            fill(start, i, TsqlBlockComment);
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'')) {
            i += c == '\'' ? 1 : 2;
            state.Kind = TTsqlState::String;
            fill(start, i, TsqlString);
        } else if (c == '[') {
            ++i;
            state.Kind = TTsqlState::Bracket;
            fill(start, i, TsqlIdentifier);
        } else if (c == '"') {
            ++i;
            state.Kind = TTsqlState::Quoted;
            fill(start, i, TsqlIdentifier);
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                i += 2;
                while (i < n && (isDigit(s[i]) || (upper(s[i]) >= 'A' && upper(s[i]) <= 'F'))) ++i;
            } else {
                while (i < n && (isDigit(s[i]) || s[i] == '.')) ++i;
                if (i < n && (s[i] == 'e' || s[i] == 'E')) {
                    qsizetype j = i + 1;
                    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
                    if (j < n && isDigit(s[j])) {
                        i = j;
                        while (i < n && isDigit(s[i])) ++i;
                    }
                }
            }
            fill(start, i, TsqlNumber);
        } else if (c == '@') {
            ++i;
            while (i < n && isWordChar(s[i])) ++i;
            fill(start, i, TsqlVariable);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i])) ++i;
            char style = TsqlDefault;
            if (i - start <= 32) {
                char word[32];
                for (qsizetype k = start; k < i; ++k) word[k - start] = upper(s[k]);
                const std::string_view w(word, size_t(i - start));
                if (keywords().count(w)) style = TsqlKeyword;
                else if (dataTypes().count(w)) style = TsqlDataType;
            }
            fill(start, i, style);
        } else {
            st[i++] = std::string_view("+-*/%=<>!&|^~(),;.:").find(c) != std::string_view::npos ? TsqlOperator
                                                                                                 : TsqlDefault;
        }
    }
}

QByteArray StyleTsqlText(const QByteArray& utf8)
{
    QByteArray styles(utf8.size(), TsqlDefault);
    TTsqlState state;
    qsizetype at = 0;
    while (at < utf8.size()) {
        qsizetype end = at;
        while (end < utf8.size() && !isBreak(utf8[end])) ++end;
        if (end < utf8.size()) end += utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n' ? 2 : 1;
        StyleTsqlLine(utf8.constData() + at, end - at, state, styles.data() + at);
        at = end;
    }
    return styles;
}

// ---- The editor's lexer --------------------------------------------------------------------

TTsqlLexer::TTsqlLexer(QObject* parent) : QsciLexerCustom(parent) {}

QString TTsqlLexer::description(int style) const
{
    static const char* const names[TsqlStyleCount] = {"Default",  "Line comment", "Block comment", "Keyword",
                                                      "String",   "Identifier",   "Number",        "Operator",
                                                      "Batch separator", "Variable", "Data type"};
    return style >= 0 && style < TsqlStyleCount ? QString::fromLatin1(names[style]) : QString();
}

const char* TTsqlLexer::wordCharacters() const
{
    return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@#$";
}

void TTsqlLexer::styleText(int start, int end)
{
    QsciScintilla* e = editor();
    if (!e || end <= start) return;
    const long firstLine = e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    // The editor asks from a line start; the whole last line is styled too.
    const long lastLine = e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end - 1));
    const long from = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    long to = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
    if (to < 0 || to < end) to = e->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const auto* text = reinterpret_cast<const char*>(
        e->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    if (!text) return;

    TTsqlState state;
    if (firstLine > 0)
        state = TTsqlState::Unpack(
            static_cast<int>(e->SendScintilla(QsciScintilla::SCI_GETLINESTATE, static_cast<unsigned long>(firstLine - 1))));
    std::vector<char> styles(static_cast<size_t>(to - from));
    long lineStart = from;
    for (long line = firstLine; line <= lastLine && lineStart < to; ++line) {
        long next = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        if (next < 0 || next > to || line == lastLine) next = to;
        StyleTsqlLine(text + (lineStart - from), next - lineStart, state, styles.data() + (lineStart - from));
        e->SendScintilla(QsciScintilla::SCI_SETLINESTATE, static_cast<unsigned long>(line), static_cast<long>(state.Pack()));
        lineStart = next;
    }
    startStyling(static_cast<int>(from));
    e->SendScintilla(QsciScintilla::SCI_SETSTYLINGEX, static_cast<unsigned long>(to - from), styles.data());
}

void TTsqlLexer::ApplyPalette(const QColor& base, const QColor& text)
{
    const bool dark = IsDark(base);
    // Light: the usual deep colours on white. Dark: lighter tints that keep their contrast.
    const QColor colours[TsqlStyleCount] = {
        text,
        dark ? QColor(0x6a, 0xb8, 0x5a) : QColor(0x00, 0x80, 0x00),  // line comment
        dark ? QColor(0x6a, 0xb8, 0x5a) : QColor(0x00, 0x80, 0x00),  // block comment
        dark ? QColor(0x6c, 0xa8, 0xff) : QColor(0x00, 0x00, 0xd0),  // keyword
        dark ? QColor(0xf0, 0x8c, 0x6c) : QColor(0xb0, 0x10, 0x10),  // string
        dark ? QColor(0x4e, 0xc9, 0xb0) : QColor(0x00, 0x70, 0x70),  // identifier
        dark ? QColor(0xd0, 0xb0, 0x60) : QColor(0x90, 0x50, 0x00),  // number
        dark ? QColor(0xb0, 0xb0, 0xb0) : QColor(0x50, 0x50, 0x50),  // operator
        dark ? QColor(0xe0, 0x80, 0xe0) : QColor(0x90, 0x00, 0x90),  // GO
        dark ? QColor(0xc8, 0xa0, 0xf0) : QColor(0x60, 0x30, 0xa0),  // variable
        dark ? QColor(0x4e, 0xc9, 0xb0) : QColor(0x00, 0x70, 0x70),  // data type
    };
    for (int s = 0; s < TsqlStyleCount; ++s) {
        setColor(colours[s], s);
        setPaper(base, s);
    }
    setDefaultColor(text);
    setDefaultPaper(base);
}

void TTsqlLexer::SetEditorFont(const QFont& font)
{
    setDefaultFont(font);
    for (int s = 0; s < TsqlStyleCount; ++s) {
        QFont f = font;
        f.setBold(s == TsqlKeyword || s == TsqlBatch);
        setFont(f, s);
    }
}

}  // namespace tavil
