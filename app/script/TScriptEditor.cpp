// The script editor: keys, looks, loading, positions and lines.
#include "app/script/TScriptEditor.h"

#include "app/script/TTsqlLexer.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <QAccessibleWidget>
#include <QFile>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <limits>

namespace tavil {

namespace {

using Sci = QsciScintillaBase;

Qt::KeyboardModifiers plainModifiers(Qt::KeyboardModifiers m) { return m & ~Qt::KeypadModifier; }

constexpr qsizetype kReadChunk = qsizetype(4) << 20;
constexpr qsizetype kSearchChunk = qsizetype(1) << 20;

QString withLf(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The editor's own key bindings are cut down to moving, selecting and the common editing keys;
// the rest (line duplication, case changes, zoom...) would take keys the main window uses.
bool keepBinding(int key)
{
    const int base = key & ~int(Qt::KeyboardModifierMask);
    const int mods = key & int(Qt::KeyboardModifierMask);
    switch (base) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return true;
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_A: return mods == int(Qt::ControlModifier);
    default: return false;
    }
}

// The editor component's own accessibility object counts the characters from the start of the
// text to the caret on every caret move and scroll, which stalls the window for a second and more
// in a large script. The editor is offered as a plain editable-text widget instead; factories
// installed later are asked first, so this one, installed once the component's own is in place,
// answers for the script editor.
QAccessibleInterface* editorAccessible(const QString& /*className*/, QObject* object)
{
    if (auto* editor = qobject_cast<TScriptEditor*>(object)) return new QAccessibleWidget(editor, QAccessible::EditableText);
    return nullptr;
}

}  // namespace

TScriptEditor::TScriptEditor(QWidget* parent) : QsciScintilla(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(editorAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setObjectName(QStringLiteral("txtScript"));
    setUtf8(true);
    setEolMode(EolUnix);
    setEolVisibility(false);
    setWrapMode(WrapWord);
    SendScintilla(SCI_SETHSCROLLBAR, 0UL);
    SendScintilla(SCI_SETLAYOUTCACHE, static_cast<unsigned long>(SC_CACHE_PAGE));
    setIndentationsUseTabs(true);
    setTabWidth(4);
    setTabIndents(false);
    setBackspaceUnindents(false);
    setAutoIndent(false);
    setBraceMatching(SloppyBraceMatch);
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(1, 0);
    setFolding(NoFoldStyle);
    setContextMenuPolicy(Qt::CustomContextMenu);
    for (QsciCommand* cmd : standardCommands()->commands()) {
        if (cmd->key() && !keepBinding(cmd->key())) cmd->setKey(0);
        if (cmd->alternateKey() && !keepBinding(cmd->alternateKey())) cmd->setAlternateKey(0);
    }

    // No notice of each insertion or deletion goes out: the component's handler of that notice
    // counts the characters from the start of the text to the change, which makes typing at the
    // end of a large script crawl. Changes are followed through the save point instead.
    SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &TScriptEditor::updateMarginWidth);

    lexer_ = new TTsqlLexer(this);
    setLexer(lexer_);
    SetEditorFont(QFont(QStringLiteral("Monospace")));
    updateMarginWidth();

    loadTimer_.setInterval(0);
    connect(&loadTimer_, &QTimer::timeout, this, [this] {
        try {
            if (readSlice(kLoadSlice)) {
                endLoad();
                emit LoadFinished(QString());
            }
        } catch (const TScriptFileError& e) {
            stopLoad();
            emit LoadFinished(e.Reason);
        }
    });
}

TScriptEditor::~TScriptEditor() = default;

bool TScriptEditor::IsDiscardedKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = plainModifiers(modifiers);
    if (m == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_E:
        case Qt::Key_I:
        case Qt::Key_J:
        case Qt::Key_L:
        case Qt::Key_M:
        case Qt::Key_R: return true;
        default: return false;
        }
    }
    return m == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_L;
}

// ---- Keys and looks --------------------------------------------------------------------------

bool TScriptEditor::event(QEvent* event)
{
    // These keys belong to the editor even where the main window has a shortcut for them
    // (F1 opens the script window's own help topic, Insert is the Add command's key).
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (plainModifiers(key->modifiers()) == Qt::NoModifier &&
            (key->key() == Qt::Key_F1 || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Insert)) {
            event->accept();
            return true;
        }
    }
    return QsciScintilla::event(event);
}

void TScriptEditor::keyPressEvent(QKeyEvent* event)
{
    if (IsDiscardedKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    if (plainModifiers(event->modifiers()) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Insert:
            if (!event->isAutoRepeat()) setOverwriteMode(!overwriteMode());
            event->accept();
            return;
        case Qt::Key_Escape:
            // The script window does not close on Escape.
            event->accept();
            return;
        case Qt::Key_F1:
            if (!event->isAutoRepeat()) emit HelpRequested();
            event->accept();
            return;
        default: break;
        }
    }
    QsciScintilla::keyPressEvent(event);
}

void TScriptEditor::changeEvent(QEvent* event)
{
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColours();
}

void TScriptEditor::SetEditorFont(const QFont& font)
{
    font_ = font;
    lexer_->SetEditorFont(font);
    QsciScintilla::setFont(font);
    setMarginsFont(font);
    applyColours();
    marginDigits_ = 0;
    updateMarginWidth();
}

void TScriptEditor::applyColours()
{
    // Setting colours may itself change the widget's palette; once is enough.
    static bool busy = false;
    if (busy) return;
    busy = true;
    const QPalette p = palette();
    const QColor base = p.color(QPalette::Active, QPalette::Base);
    const QColor text = p.color(QPalette::Active, QPalette::Text);
    const bool dark = TTsqlLexer::IsDark(base);
    lexer_->ApplyPalette(base, text);
    if (!lexer()) {
        // Without colours every style is the default one.
        setColor(text);
        setPaper(base);
        QsciScintilla::setFont(font_);
        SendScintilla(SCI_STYLECLEARALL);
        setMarginsFont(font_);
    }
    setCaretForegroundColor(text);
    // The selection looks the same with or without the focus, so that a found text stays
    // visible while the Find dialog has it.
    setSelectionBackgroundColor(p.color(QPalette::Active, QPalette::Highlight));
    setSelectionForegroundColor(p.color(QPalette::Active, QPalette::HighlightedText));
    setMarginsBackgroundColor(p.color(QPalette::Active, QPalette::Window));
    setMarginsForegroundColor(dark ? text.darker(140) : text.lighter(250));
    setMatchedBraceBackgroundColor(dark ? QColor(0x3a, 0x5a, 0x80) : QColor(0xc8, 0xe0, 0xff));
    setMatchedBraceForegroundColor(text);
    setUnmatchedBraceForegroundColor(dark ? QColor(0xff, 0x70, 0x70) : QColor(0xd0, 0x00, 0x00));
    setUnmatchedBraceBackgroundColor(base);
    busy = false;
}

void TScriptEditor::useColours(bool on)
{
    if (on == (lexer() != nullptr)) return;
    setLexer(on ? lexer_ : nullptr);
    SetEditorFont(font_);
}

void TScriptEditor::updateMarginWidth()
{
    int digits = 3;
    for (long n = lines(); n >= 1000; n /= 10) ++digits;
    if (digits == marginDigits_) return;
    marginDigits_ = digits;
    setMarginWidth(0, QString(digits + 1, u'9'));
}

// ---- Text ------------------------------------------------------------------------------------

void TScriptEditor::beginText(qint64 bytes)
{
    useColours(bytes <= kColourLimit);
    // Wrapping lays out every line of the text at once.
    setWrapMode(bytes <= kWrapLimit ? WrapWord : WrapNone);
    SendScintilla(SCI_SETREADONLY, 0UL);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes + 1));
}

void TScriptEditor::appendUtf8(const QByteArray& text)
{
    if (text.isEmpty()) return;
    const bool readOnly = SendScintilla(SCI_GETREADONLY);
    if (readOnly) SendScintilla(SCI_SETREADONLY, 0UL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.constData());
    if (readOnly) SendScintilla(SCI_SETREADONLY, 1UL);
}

bool TScriptEditor::readSlice(qint64 limit)
{
    qint64 done = 0;
    while (done < limit) {
        chunk_.resize(kReadChunk);
        const qint64 n = file_->read(chunk_.data(), chunk_.size());
        if (n < 0) throw TScriptFileError(file_->errorString());
        text_.clear();
        bool ok = true;
        if (n == 0) ok = decoder_->Finish(text_);
        else ok = decoder_->Feed(QByteArrayView(chunk_.constData(), n), text_);
        if (!ok) {
            // Not UTF-8: a script saved by the Windows releases. Read again as Windows-1252.
            decoder_ = std::make_unique<TScriptDecoder>(TScriptFileFormat::Windows1252);
            file_->seek(0);
            const bool readOnly = SendScintilla(SCI_GETREADONLY);
            SendScintilla(SCI_SETREADONLY, 0UL);
            SendScintilla(SCI_CLEARALL);
            if (readOnly) SendScintilla(SCI_SETREADONLY, 1UL);
            continue;
        }
        appendUtf8(text_);
        if (n == 0) return true;
        done += n;
    }
    return false;
}

TScriptFileFormat TScriptEditor::LoadFile(const QString& path)
{
    stopLoad();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) throw TScriptFileError(file->errorString());
    const qint64 size = file->size();
    file_ = std::move(file);
    decoder_ = std::make_unique<TScriptDecoder>();
    beginText(size);
    try {
        if (readSlice(kWaitLimit)) {
            const TScriptFileFormat format = decoder_->Format();
            endLoad();
            return format;
        }
    } catch (...) {
        stopLoad();
        SetScriptText(QString());
        throw;
    }
    // The rest streams in; nothing may change the text meanwhile.
    SendScintilla(SCI_SETREADONLY, 1UL);
    loadTimer_.start();
    return decoder_->Format();
}

void TScriptEditor::FinishLoading()
{
    if (!Loading()) return;
    try {
        readSlice(std::numeric_limits<qint64>::max());
        endLoad();
        emit LoadFinished(QString());
    } catch (const TScriptFileError& e) {
        stopLoad();
        emit LoadFinished(e.Reason);
    }
}

TScriptFileFormat TScriptEditor::LoadedFormat() const { return decoder_ ? decoder_->Format() : loadedFormat_; }

void TScriptEditor::endLoad()
{
    if (decoder_) loadedFormat_ = decoder_->Format();
    stopLoad();
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
}

void TScriptEditor::stopLoad()
{
    loadTimer_.stop();
    file_.reset();
    decoder_.reset();
    chunk_ = QByteArray();
    text_ = QByteArray();
    SendScintilla(SCI_SETREADONLY, 0UL);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
}

void TScriptEditor::SetScriptText(const QString& text)
{
    stopLoad();
    const QByteArray utf8 = withLf(text).toUtf8();
    beginText(utf8.size());
    appendUtf8(utf8);
    endLoad();
}

QByteArrayView TScriptEditor::Utf8Text()
{
    const auto* p = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(p, SendScintilla(SCI_GETLENGTH));
}

// ---- Positions -------------------------------------------------------------------------------

void TScriptEditor::ensureCharIndex() const
{
    // Kept by the editor through every change once asked for; a script never searched or
    // selected from outside never pays for it.
    if (charIndex_) return;
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, static_cast<unsigned long>(SC_LINECHARACTERINDEX_UTF16));
    charIndex_ = true;
}

qsizetype TScriptEditor::CharCount() const { return CharFromPosition(SendScintilla(SCI_GETLENGTH)); }

qsizetype TScriptEditor::CharFromPosition(qsizetype position) const
{
    ensureCharIndex();
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                         static_cast<long>(SC_LINECHARACTERINDEX_UTF16)) +
           SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(start), static_cast<long>(position));
}

qsizetype TScriptEditor::PositionFromChar(qsizetype index) const
{
    if (index <= 0) return 0;
    const long length = SendScintilla(SCI_GETLENGTH);
    if (index >= CharCount()) return length;
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(index),
                                    static_cast<long>(SC_LINECHARACTERINDEX_UTF16));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long base = SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                                    static_cast<long>(SC_LINECHARACTERINDEX_UTF16));
    if (index == base) return start;
    return SendScintilla(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(start), static_cast<long>(index - base));
}

qsizetype TScriptEditor::SelectionStart() const { return CharFromPosition(SendScintilla(SCI_GETSELECTIONSTART)); }
qsizetype TScriptEditor::SelectionEnd() const { return CharFromPosition(SendScintilla(SCI_GETSELECTIONEND)); }

void TScriptEditor::Select(qsizetype start, qsizetype length)
{
    const qsizetype anchor = PositionFromChar(start);
    const qsizetype caret = length ? PositionFromChar(start + length) : anchor;
    SendScintilla(SCI_SETSELECTION, static_cast<unsigned long>(caret), static_cast<long>(anchor));
}

bool TScriptEditor::HasSelection() const { return !SendScintilla(SCI_GETSELECTIONEMPTY); }

QString TScriptEditor::SelectedText() const
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    if (end <= start) return QString();
    const auto* p = reinterpret_cast<const char*>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), static_cast<long>(end - start)));
    return QString::fromUtf8(p, end - start);
}

qsizetype TScriptEditor::Find(const QString& pattern, qsizetype from, TFindOptions options) const
{
    if (pattern.isEmpty()) return -1;
    if (pattern.contains(u'\n') || pattern.contains(u'\r') || pattern.contains(QChar::ParagraphSeparator))
        return FindInText(text(), withLf(pattern), from, options);
    // Pieces of whole lines: a pattern without a line break never spans two of them, and a line
    // break is no word character, so whole-word tests at a piece's edge come out the same.
    const long length = SendScintilla(SCI_GETLENGTH);
    from = std::max<qsizetype>(from, 0);
    long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(PositionFromChar(from)));
    long at = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    qsizetype atChar = CharFromPosition(at);
    qsizetype local = from - atChar;
    while (at < length) {
        const long lastLine =
            SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::min<long>(at + kSearchChunk, length)));
        long end = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
        if (end <= at || end > length) end = length;
        const auto* p = reinterpret_cast<const char*>(
            SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(at), static_cast<long>(end - at)));
        const QString piece = QString::fromUtf8(p, end - at);
        const qsizetype found = FindInText(piece, pattern, local, options);
        if (found >= 0) return atChar + found;
        atChar += piece.size();
        at = end;
        local = 0;
    }
    return -1;
}

void TScriptEditor::ReplaceSelection(const QString& text)
{
    const QByteArray utf8 = withLf(text).toUtf8();
    SendScintilla(SCI_TARGETFROMSELECTION);
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(utf8.size()), utf8.constData());
    const long end = SendScintilla(SCI_GETTARGETEND);
    SendScintilla(SCI_SETSELECTION, static_cast<unsigned long>(end), static_cast<long>(end));
}

// ---- Lines -----------------------------------------------------------------------------------

void TScriptEditor::CaretLineColumn(int& line, int& column) const
{
    const long pos = SendScintilla(SCI_GETSELECTIONSTART);
    const long l = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(l));
    line = static_cast<int>(l);
    column = static_cast<int>(SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(start), pos));
}

void TScriptEditor::GoToLineColumn(int line, int column)
{
    const long count = SendScintilla(SCI_GETLINECOUNT);
    const long l = std::clamp<long>(line, 0, std::max<long>(0, count - 1));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(l));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(l));
    const long units = SendScintilla(SCI_COUNTCODEUNITS, static_cast<unsigned long>(start), end);
    const long pos = column >= units ? end
                                     : SendScintilla(SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(start),
                                                     static_cast<long>(std::max(column, 0)));
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(pos));
    ShowCaret();
}

void TScriptEditor::ShowCaret()
{
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long display = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    const long first = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long onScreen = std::max<long>(1, SendScintilla(SCI_LINESONSCREEN));
    if (display < first || display >= first + onScreen)
        SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max<long>(0, display - onScreen / 2)));
    SendScintilla(SCI_SCROLLCARET);
}

}  // namespace tavil
