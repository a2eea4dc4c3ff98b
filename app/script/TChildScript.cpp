// The script window: loading and saving, change tracking, the status bar, the close query, the
// placement store, and the editor operations the main window forwards.
#include "app/script/TChildScript.h"

#include "app/script/TKeyboardLocks.h"
#include "app/script/TScriptEditor.h"
#include "app/script/TScriptSearch.h"
#include "app/script/TTextTransforms.h"
#include "app/shell/core/TVELKOptions.h"
#include "app/shell/iface/TShellHooks.h"
#include "app/shell/messages/QMErrorHandler.h"
#include "app/shell/messages/QMMessage.h"
#include "app/support/EQMException.h"
#include "app/support/QMApplication.h"
#include "app/support/QMEditorFont.h"
#include "app/support/QMDialogKeys.h"
#include "app/support/QMPlacement.h"
#include "app/support/QMRegistry.h"
#include "app/support/QMTools.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>

namespace tavil {

const char* const TChildScript::kStorageKey = "ScriptStorage";

namespace {

const QString kUntitled = QStringLiteral("Untitled");

// Minimum widths of the six status panels: caret position, INS/OVR, CAPS, NUM, path and note; the
// note panel has no minimum.
constexpr int kPanelWidths[6] = {100, 40, 40, 40, 50, 0};

QString fileNamePart(const QString& path) { return QFileInfo(path).fileName(); }

// The registry key for the placement: the application key, a backslash, then kStorageKey.
QString storageKey() { return QMApp().AppKey + QLatin1Char('\\') + QLatin1String(TChildScript::kStorageKey); }

// Lets the search routines drive the editor. Between BeginBatch and EndBatch every edit joins one
// undo action, and the caret is scrolled into view only once, at the end, instead of after each
// replacement.
class TEditorSubject : public TSearchSubject {
public:
    explicit TEditorSubject(TScriptEditor* editor) : editor_(editor) {}

    qsizetype SelectionStart() const override { return editor_->SelectionStart(); }
    // Length as end minus start, so an empty selection gives 0.
    qsizetype SelectionLength() const override { return editor_->SelectionEnd() - editor_->SelectionStart(); }
    qsizetype Find(const QString& pattern, qsizetype from, TFindOptions options) const override
    {
        return editor_->Find(pattern, from, options);
    }
    void Select(qsizetype start, qsizetype length) override
    {
        editor_->Select(start, length);
        if (!batch_) editor_->ShowCaret();
    }
    void ReplaceSelection(const QString& text) override
    {
        editor_->ReplaceSelection(text);
        if (!batch_) editor_->ShowCaret();
    }
    void BeginBatch() override
    {
        batch_ = true;
        editor_->beginUndoAction();
    }
    void EndBatch() override
    {
        // The undo action is closed before the batch flag clears; the final ShowCaret then brings
        // the last replacement into view.
        editor_->endUndoAction();
        batch_ = false;
        editor_->ShowCaret();
    }

private:
    TScriptEditor* editor_;
    bool batch_ = false;
};

// Maps the message box's answer to a replace answer. withAll adds an All button, and any answer
// other than Yes, All or No counts as Cancel.
TReplaceAnswer askReplace(const QString& text, bool withAll)
{
    const QString question = QStringLiteral("Replace this occurrence of '%1'?").arg(text);
    const int r = QMAppMessage(question, qmtQuestion, 1, withAll ? qmbYesNoCancelAll : qmbYesNo);
    switch (r) {
    case qmYes: return TReplaceAnswer::Yes;
    case qmAll: return TReplaceAnswer::All;
    case qmNo: return TReplaceAnswer::No;
    default: return TReplaceAnswer::Cancel;
    }
}

}  // namespace

TChildScript::TChildScript(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TChildScript"));
    // Qt deletes the window once a close is accepted, and the destructor then saves the placement.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(style()->standardIcon(QStyle::SP_FileIcon));
    SetHelpContext(this, kHelpContext);

    editor_ = new TScriptEditor(this);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar"));
    status_->setSizeGripEnabled(false);
    for (int i = 0; i < kPanelCount; ++i) {
        auto* label = new QLabel(status_);
        label->setObjectName(QStringLiteral("pPanel%1").arg(i));
        // Panels 1 to 3 (INS/OVR, CAPS, NUM) are centred; the caret, path and note panels are
        // left-aligned.
        label->setAlignment((i >= 1 && i <= 3 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(kPanelWidths[i]);
        if (i == 0) {
            // Room for seven-digit line numbers.
            const int needed = label->fontMetrics().horizontalAdvance(QStringLiteral("Ln 9999999 - Col 99999")) +
                               2 * label->frameWidth() + 6;
            // Width of the widest caret text plus both frame edges and a small margin, but never
            // less than the panel's minimum width.
            label->setFixedWidth(std::max(kPanelWidths[i], needed));
            status_->addWidget(label);
        } else if (i < 4) {
            label->setFixedWidth(kPanelWidths[i]);
            status_->addWidget(label);
        } else if (i == 4) {
            // The path takes the rest of the bar, so that it can be read.
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            // Stretch factor 1 gives the path panel all the width left over by the fixed-width
            // panels.
            status_->addWidget(label, 1);
        } else {
            // Notes on a large script (loading, colours off); hidden while there are none.
            label->hide();
            status_->addWidget(label);
        }
        panels_[i] = label;
    }
    // The panels leave mouse clicks to the bar.
    status_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editor_, 1);
    layout->addWidget(status_);
    // Focusing the window puts the keyboard focus in the editor.
    setFocusProxy(editor_);

    // Any change leaves the save point set when the window was last marked saved.
    connect(editor_, &QsciScintilla::modificationChanged, this, [this](bool modified) {
        // The guards keep font changes (suppressChange_) and the loading itself from marking the
        // script as changed.
        if (modified && !suppressChange_ && !editor_->Loading()) SetSaved(false);
    });
    // Runs when the editor finishes a load. The format is taken only now, and a non-empty reason
    // means the read failed.
    connect(editor_, &TScriptEditor::LoadFinished, this, [this](const QString& reason) {
        format_ = editor_->LoadedFormat();
        updateNote();
        if (!reason.isEmpty()) {
            const EQMException error(QStringLiteral("Error reading script file '%1'.").arg(path_), EQMException::Warning,
                                     reason);
            // Throwing inside RunGuarded shows the error as a warning through the application's
            // error handling, without leaving this slot by an exception.
            RunGuarded([&] { throw error; });
        }
    });
    connect(editor_, &TScriptEditor::HelpRequested, this, [this] { RunGuarded([this] { RequestHelp(kHelpContext, this); }); });
    connect(editor_, &QWidget::customContextMenuRequested, this, &TChildScript::showContextMenu);

    statusTimer_.setInterval(kStatusInterval);
    connect(&statusTimer_, &QTimer::timeout, this, &TChildScript::UpdateStatus);
    connect(editor_, &QsciScintilla::cursorPositionChanged, this, &TChildScript::wakeStatus);
    connect(editor_, &QsciScintilla::selectionChanged, this, &TChildScript::wakeStatus);
    editor_->installEventFilter(this);
    // Coming back to the application wakes the status bar, so a lock key toggled in another
    // program shows at once.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TChildScript::wakeStatus);

    resize(kDefaultWidth, kDefaultHeight);
    SetFilePath(kUntitled);
    ApplyOptions();
    UpdateStatus();
}

TChildScript::~TChildScript()
{
    // Writes lastGeometry_, which the frame's move and resize events keep up to date.
    savePlacement();
}

// Window for a generation result: titled Untitled and marked unsaved, so that closing it asks to
// save, while its text comes from the result file.
TChildScript* TChildScript::NewScriptWindow(const QString& resultFile)
{
    auto* w = new TChildScript;
    w->SetFilePath(kUntitled);
    w->SetSaved(false);
    try {
        w->LoadFromFile(resultFile);
    } catch (const TScriptFileError& e) {
        // The window stays, empty; the error is shown once the window is in place.
        const EQMException error(QStringLiteral("Error reading script from temporary file '%1'.").arg(resultFile),
                                 EQMException::Warning, e.Reason);
        // The zero-delay timer shows the warning from the event loop, once the caller has placed
        // the window; the lambda holds its own copy of the error.
        QTimer::singleShot(0, w, [error] { RunGuarded([&] { throw error; }); });
    }
    return w;
}

TChildScript* TChildScript::OpenScriptWindow(const QString& path)
{
    auto* w = new TChildScript;
    w->SetFilePath(path);
    try {
        w->LoadFromFile(path);
    } catch (const TScriptFileError& e) {
        // On a failed read the window is deleted before the rethrow, so the caller receives either
        // a loaded window or an exception.
        delete w;
        throw EQMException(QStringLiteral("Error reading script file '%1'.").arg(path), EQMException::Warning, e.Reason);
    }
    // Marked saved only after a successful load; this also sets the editor's save point.
    w->SetSaved(true);
    return w;
}

void TChildScript::LoadFromFile(const QString& path)
{
    THourglass hourglass;
    format_ = editor_->LoadFile(path);
    // The note shows "Loading..." while the editor still reports that it is loading; LoadFinished
    // updates the note again later.
    updateNote();
}

// Precedence of the notes: loading, then colours off, then wrapping off. An empty note hides panel
// 5.
void TChildScript::updateNote()
{
    QString note;
    if (editor_->Loading()) note = QStringLiteral("Loading...");
    else if (!editor_->ColoursOn()) note = QStringLiteral("Large script: no colours, no wrapping");
    else if (!editor_->WrapOn()) note = QStringLiteral("Large script: no wrapping");
    panels_[5]->setVisible(!note.isEmpty());
    setPanel(5, note);
}

// ---- Options and placement -------------------------------------------------------------------

void TChildScript::ApplyOptions()
{
    const TVELKOptions& o = VELKOptions();
    const QFont font = EditorFont(o.EditorFontName, o.EditorFontSize);
    // A font change is no change of the script.
    suppressChange_ = true;
    editor_->SetEditorFont(font);
    suppressChange_ = false;
    // SaveWindow decides both whether the placement is read on show and whether it is written on
    // destruction.
    placementActive_ = o.SaveWindow;
}

QWidget* TChildScript::frame() const { return PlacementFrame(this); }

// The frame may be a different widget from the window itself. Its move and resize events are
// watched, and the watch moves over if the frame changes. The stored placement is read at most
// once per window.
void TChildScript::restorePlacement()
{
    QWidget* f = frame();
    if (!f) return;
    if (f != watchedFrame_) {
        if (watchedFrame_) watchedFrame_->removeEventFilter(this);
        watchedFrame_ = f;
        f->installEventFilter(this);
        f->setMinimumSize(200, 100);
    }
    if (placementRestored_) return;
    placementRestored_ = true;
    const Hive root = QMApp().RegistryRoot;
    const QString key = storageKey();
    // Default placement: the frame's current position at the default size. ReadPlacement
    // overwrites these values only when it finds a stored one.
    TQMPlacement p{f->x(), f->y(), kDefaultWidth, kDefaultHeight};
    if (placementActive_ && ReadPlacement(root, key, p)) {
        // The stored size is clamped to the same 200 by 100 minimum that the frame was given
        // above.
        f->setGeometry(p.Left, p.Top, std::max(p.Width, 200), std::max(p.Height, 100));
    } else if (f != this) {
        f->resize(kDefaultWidth, kDefaultHeight);
    }
    KeepInsideMdiArea(f);
    // Seeds the geometry that savePlacement writes, even if the frame never moves.
    lastGeometry_ = f->geometry();
}

void TChildScript::savePlacement() const
{
    // An invalid geometry means the window was never shown, so there is nothing to write.
    if (!placementActive_ || !lastGeometry_.isValid()) return;
    const Hive root = QMApp().RegistryRoot;
    const QString key = storageKey();
    TQMRegistryBatch batch(root);
    WritePlacement(root, key, lastGeometry_);
}

// ---- Path and saved state ------------------------------------------------------------------

void TChildScript::SetFilePath(const QString& path)
{
    path_ = path;
    const QString name = fileNamePart(path);
    // The " *" mark reflects the current saved_ state, so renaming keeps the window marked changed
    // or unchanged.
    setWindowTitle(saved_ ? name : name + QStringLiteral(" *"));
    // Panel 4 stays empty for an untitled script.
    setPanel(4, path == kUntitled ? QString() : path);
}

// Adds or removes the " *" mark idempotently: "a.sql *" becomes "a.sql" when saved, and a second
// SetSaved(false) adds no second mark. The save point makes the next edit fire
// modificationChanged(true) again.
void TChildScript::SetSaved(bool saved)
{
    saved_ = saved;
    if (saved) editor_->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    QString caption = windowTitle();
    const QString mark = QStringLiteral(" *");
    if (saved) {
        if (caption.endsWith(mark)) caption.chop(mark.size());
    } else if (!caption.endsWith(mark)) {
        caption += mark;
    }
    if (caption != windowTitle()) setWindowTitle(caption);
}

void TChildScript::writeTo(const QString& path)
{
    THourglass hourglass;
    try {
        // The rest of a partly loaded text is loaded first, so the whole script is written. The
        // format WriteScriptFile returns is kept for the next save.
        editor_->FinishLoading();
        format_ = WriteScriptFile(path, editor_->Utf8Text(), format_);
    } catch (const TScriptFileError& e) {
        throw EQMException(QStringLiteral("Error saving script."), EQMException::Warning, e.Reason);
    }
}

bool TChildScript::SaveScript()
{
    // An untitled script has no file yet, so saving asks for a name.
    if (path_ == kUntitled) return SaveScriptAs();
    writeTo(path_);
    SetSaved(true);
    return true;
}

bool TChildScript::SaveScriptAs()
{
    const TVELKOptions& o = VELKOptions();
    QFileDialog dlg(this, QStringLiteral("Save Script..."));
    dlg.setObjectName(QStringLiteral("dlgSaveScript"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Turns the overwrite question on, so the dialog asks before replacing an existing file.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.setDefaultSuffix(o.ScriptExtension);
    dlg.setNameFilter(ScriptFileFilter(o.ScriptExtension));
    // Starting folder: the scripts folder from the options, otherwise the current file's folder,
    // otherwise the dialog's own default.
    if (!o.DefaultScriptsPath.isEmpty()) dlg.setDirectory(o.DefaultScriptsPath);
    else if (path_ != kUntitled) dlg.setDirectory(QFileInfo(path_).absolutePath());
    dlg.selectFile(fileNamePart(path_));
    // A cancelled dialog returns false and leaves the script unsaved.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    const QString target = dlg.selectedFiles().first();
    writeTo(target);
    // The new name is taken only once the text is there.
    SetFilePath(target);
    SetSaved(true);
    return true;
}

// ---- Closing ----------------------------------------------------------------------------------

bool TChildScript::CloseQuery()
{
    // A saved script, or PromptOnClose turned off, closes without asking; in the second case
    // unsaved changes are lost.
    if (saved_ || !VELKOptions().PromptOnClose) return true;
    const int answer = QMAppMessage(QStringLiteral("Save changes to '%1'?").arg(fileNamePart(path_)), qmtQuestion, 1,
                                    qmbYesNoCancel);
    // No closes without saving; Cancel, or any other answer, keeps the window open.
    if (answer == qmNo) return true;
    if (answer != qmYes) return false;
    bool saved = false;
    try {
        saved = path_ == kUntitled ? SaveScriptAs() : SaveScript();
    } catch (...) {
        // A failed save keeps the window open; the error is shown here because a close may be
        // asked from inside the framework's event delivery.
        HandleApplicationException(std::current_exception());
        return false;
    }
    if (saved) {
        // The path reaches the recent-scripts list only after a successful save, so a Save As
        // shows up under its new name.
        if (TShellHost* host = ShellHost()) host->AddRecentScript(path_);
    }
    return saved;
}

void TChildScript::closeEvent(QCloseEvent* event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    // The timer stops once the close is accepted, because the window is about to be deleted.
    statusTimer_.stop();
    event->accept();
}

// ---- Edit questions ------------------------------------------------------------------------

// The editor is the window's only edit control: its state answers, whether or not it holds the
// focus (opening the Edit menu from the keyboard gives the focus to the menu bar).
bool TChildScript::CanUndo() const { return !editor_->Loading() && editor_->isUndoAvailable(); }
bool TChildScript::CanCutCopy() const { return editor_->HasSelection(); }
bool TChildScript::CanPaste() const { return !editor_->Loading(); }
bool TChildScript::CanDelete() const { return editor_->length() > 0; }
bool TChildScript::CanSelectAll() const { return CanDelete(); }

// Returns false for an action name it does not know, so the caller can handle that action another
// way.
bool TChildScript::RunEditCommand(const QString& action)
{
    if (action == QLatin1String("actEditUndo")) editor_->undo();
    else if (action == QLatin1String("actEditCut")) editor_->cut();
    else if (action == QLatin1String("actEditCopy")) editor_->copy();
    else if (action == QLatin1String("actEditPaste")) editor_->paste();
    else if (action == QLatin1String("actEditDelete")) editor_->SendScintilla(QsciScintilla::SCI_CLEAR);
    else if (action == QLatin1String("actEditSelectAll")) editor_->selectAll();
    else return false;
    return true;
}

// ---- Caret -----------------------------------------------------------------------------------

void TChildScript::CaretPosition(int& line, int& column) const { editor_->CaretLineColumn(line, column); }

void TChildScript::GoToPosition(int line, int column)
{
    // The whole text is loaded first, so that the target line exists.
    editor_->FinishLoading();
    editor_->GoToLineColumn(line, column);
}

// ---- Search ----------------------------------------------------------------------------------

bool TChildScript::FindText(const QString& text, bool matchCase, bool wholeWord, bool fromCursor)
{
    // The whole text is loaded first, so the search covers all of it and not just what has loaded
    // so far.
    editor_->FinishLoading();
    TEditorSubject subject(editor_);
    return tavil::FindText(subject, text, TFindOptions{matchCase, wholeWord}, fromCursor);
}

bool TChildScript::ReplaceOnce(const QString& text, const QString& replacement, bool matchCase, bool wholeWord,
                               bool fromCursor)
{
    editor_->FinishLoading();
    TEditorSubject subject(editor_);
    return tavil::ReplaceOnce(subject, text, replacement, TFindOptions{matchCase, wholeWord}, fromCursor,
                              [&] { return askReplace(text, false); });
}

bool TChildScript::ReplaceAll(const QString& text, const QString& replacement, bool matchCase, bool wholeWord,
                              bool fromCursor)
{
    editor_->FinishLoading();
    TEditorSubject subject(editor_);
    // replaced_ is passed for ReplaceAll to fill in.
    return tavil::ReplaceAll(subject, text, replacement, TFindOptions{matchCase, wholeWord}, fromCursor,
                             [&] { return askReplace(text, true); }, &replaced_);
}

// ---- Transforms ------------------------------------------------------------------------------

void TChildScript::applyCase(int conversion)
{
    const auto how = static_cast<TCaseConversion>(conversion);
    editor_->FinishLoading();
    THourglass hourglass;
    if (!editor_->HasSelection()) {
        // The whole text; the caret stays where it was.
        const qsizetype caret = editor_->SelectionStart();
        // The whole document is replaced at once through Scintilla's target, which takes a byte
        // count, so the text is converted to UTF-8 first. The caret is then set back to its old
        // offset.
        const QByteArray converted = ConvertCase(editor_->text(), how).toUtf8();
        editor_->SendScintilla(QsciScintilla::SCI_TARGETWHOLEDOCUMENT);
        editor_->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<unsigned long>(converted.size()),
                               converted.constData());
        editor_->SetCaret(caret);
        return;
    }
    const qsizetype start = editor_->SelectionStart();
    const qsizetype end = editor_->SelectionEnd();
    // The selected range (start to end) is selected again after the replacement, so the converted
    // text stays highlighted.
    editor_->ReplaceSelection(ConvertCase(editor_->SelectedText(), how));
    editor_->Select(start, end - start);
}

void TChildScript::ToUpperCase() { applyCase(static_cast<int>(TCaseConversion::Upper)); }
void TChildScript::ToLowerCase() { applyCase(static_cast<int>(TCaseConversion::Lower)); }
void TChildScript::ToTitleCase() { applyCase(static_cast<int>(TCaseConversion::Title)); }
void TChildScript::ToggleCase() { applyCase(static_cast<int>(TCaseConversion::Toggle)); }

void TChildScript::InsertText(const QString& text)
{
    editor_->FinishLoading();
    const qsizetype start = editor_->SelectionStart();
    editor_->ReplaceSelection(text);
    // After the replacement the caret sits just past the inserted text, so start to end spans it:
    // start 10 with "abc" gives end 13, and characters 10 to 12 are selected.
    const qsizetype end = editor_->SelectionStart();
    editor_->Select(start, end - start);
    editor_->ShowCaret();
}

void TChildScript::InsertFile()
{
    QString chosen;
    try {
        const TVELKOptions& o = VELKOptions();
        QFileDialog dlg(this, QStringLiteral("Insert File..."));
        dlg.setObjectName(QStringLiteral("dlgInsertFile"));
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(o.ScriptExtension);
        dlg.setNameFilter(ScriptFileFilter(o.ScriptExtension));
        dlg.selectFile(QString());
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
        chosen = dlg.selectedFiles().first();
    } catch (const std::exception& e) {
        // The dialog's errors are rewrapped as a warning; chosen is still empty if the failure
        // came before a file was picked.
        throw EQMException(QStringLiteral("Unable to insert file '%1'.").arg(chosen), EQMException::Warning,
                           QString::fromLocal8Bit(e.what()));
    }
    InsertFileContents(chosen);
}

void TChildScript::InsertFileContents(const QString& path)
{
    QString text;
    try {
        THourglass hourglass;
        // Splitting into lines and joining them with CR LF gives the inserted text the same line
        // endings whatever the file used.
        text = JoinLinesCrLf(SplitTextLines(ReadScriptFile(path).Text));
    } catch (const TScriptFileError& e) {
        throw EQMException(QStringLiteral("Unable to insert file '%1'.").arg(path), EQMException::Warning, e.Reason);
    }
    // The editor is touched only after the file has been read, so a failed read leaves the script
    // unchanged.
    editor_->FinishLoading();
    editor_->ReplaceSelection(text);
    editor_->ShowCaret();
}

// ---- Status bar ------------------------------------------------------------------------------

bool TChildScript::setPanel(int panel, const QString& text)
{
    // Returns whether the text changed; UpdateStatus counts quiet ticks from this result.
    if (panels_[panel]->text() == text) return false;
    panels_[panel]->setText(text);
    return true;
}

void TChildScript::wakeStatus()
{
    quietTicks_ = 0;
    // The timer is restarted only if it is running at the slowed interval; a stopped timer (window
    // hidden) stays stopped.
    if (statusTimer_.isActive() && statusTimer_.interval() != kStatusInterval) statusTimer_.start(kStatusInterval);
}

QString TChildScript::StatusText(int panel) const
{
    // A panel index out of range gives an empty string.
    return panel >= 0 && panel < kPanelCount ? panels_[panel]->text() : QString();
}

void TChildScript::UpdateStatus()
{
    int line = 0, column = 0;
    CaretPosition(line, column);
    bool changed = setPanel(0, QStringLiteral("Ln %1 - Col %2").arg(line + 1).arg(column + 1));
    changed |= setPanel(1, editor_->overwriteMode() ? QStringLiteral("OVR") : QStringLiteral("INS"));
    const TKeyboardLocks locks = ReadKeyboardLocks();
    // When the lock states cannot be read, the CAPS and NUM panels stay blank.
    changed |= setPanel(2, locks.Known && locks.CapsLock ? QStringLiteral("CAPS") : QString());
    changed |= setPanel(3, locks.Known && locks.NumLock ? QStringLiteral("NUM") : QString());
    // Counts ticks in a row with no panel change; after exactly kQuietTicks of them the timer
    // slows to kQuietInterval, and any change or wake restores the fast interval.
    quietTicks_ = changed ? 0 : quietTicks_ + 1;
    if (quietTicks_ == kQuietTicks && statusTimer_.isActive()) statusTimer_.setInterval(kQuietInterval);
}

void TChildScript::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The placement is restored on show, when the frame the window sits in is known.
    restorePlacement();
    UpdateStatus();
    quietTicks_ = 0;
    statusTimer_.start(kStatusInterval);
}

void TChildScript::hideEvent(QHideEvent* event)
{
    // The timer stops while the window is hidden; showEvent restarts it.
    statusTimer_.stop();
    QWidget::hideEvent(event);
}

void TChildScript::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the script window; F1 shows its help.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F1) {
            event->accept();
            // Auto-repeat is ignored, so holding F1 down opens the help only once.
            if (!event->isAutoRepeat()) RunGuarded([this] { RequestHelp(kHelpContext, this); });
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TChildScript::eventFilter(QObject* watched, QEvent* event)
{
    // The editor's events are only observed, never consumed: false lets each one reach the editor.
    if (watched == editor_) {
        // Keys (Caps Lock and Num Lock among them), clicks and the focus wake the status bar.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::FocusIn: wakeStatus(); break;
        default: break;
        }
        return false;
    }
    if (watched == watchedFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Each move or resize of the frame refreshes lastGeometry_, which the destructor saves.
        TrackNormalGeometry(watchedFrame_, lastGeometry_);
    } else if (watched == status_ && event->type() == QEvent::MouseButtonRelease) {
        // A click on the caret position runs Go To.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QRect panel = panels_[0]->geometry();
        // Panel 0's geometry and the click position are both in status-bar coordinates; only a
        // left-button release inside the panel's horizontal span, more than two pixels from the
        // top, counts.
        if (mouse->button() == Qt::LeftButton && at.x() >= panel.left() && at.x() <= panel.right() && at.y() > 2) {
            if (TShellHost* host = ShellHost()) {
                QAction* goTo = host->FindAction(QStringLiteral("actEditGoTo"));
                // Go To runs only if the shell has that action and it is currently enabled.
                if (goTo && goTo->isEnabled()) goTo->trigger();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TChildScript::showContextMenu(const QPoint& pos)
{
    TShellHost* host = ShellHost();
    if (!host) return;
    // The actions shown in the menu, in order; each empty string marks a separator.
    static const char* const kItems[] = {"actEditUndo",    "",           "actEditCut",     "actEditCopy",
                                         "actEditPaste",   "",           "actEditDelete",  "actEditSelectAll",
                                         "",               "actEditFind", "actEditFindNext", "actEditReplace",
                                         "",               "actEditGoTo", "",              "actScriptSave"};
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("popScript"));
    for (const char* name : kItems) {
        if (!*name) {
            menu.addSeparator();
            continue;
        }
        // Actions the shell does not have are left out without notice.
        if (QAction* a = host->FindAction(QString::fromLatin1(name))) menu.addAction(a);
    }
    // If the shell has none of the actions, no menu appears.
    if (menu.isEmpty()) return;
    // pos comes in viewport coordinates, so it is mapped from the viewport to the screen.
    menu.exec(editor_->viewport()->mapToGlobal(pos));
}

}  // namespace tavil
