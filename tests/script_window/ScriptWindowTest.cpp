// The script window driven as a user would: opening and saving, the saved mark, the close
// query, keys, the status bar, Go To, searching, transforms and insertions.
#include "ScriptTestSupport.h"

#include "app/script/TChildScript.h"
#include "app/script/TScriptEditor.h"
#include "app/shell/core/TVELKOptions.h"
#include "app/support/QMApplication.h"
#include "app/support/QMDialogKeys.h"
#include "app/support/QMPlacement.h"
#include "app/support/QMRegistry.h"

#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>
#include <memory>

using namespace tavil;
using namespace tavil::test;

namespace {

// Writes the bytes to the path, replacing what was there. A QVERIFY failure here returns only from
// this helper, so the calling test goes on and fails later at its own checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives the whole file, or an empty array when it cannot be opened, so a missing file fails a
// comparison against expected bytes instead of throwing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start is a character offset. For example, select(e, 9, 8) on "line one\nline two\nline
// three" covers "line two", because the first line is 8 characters plus its break.
void select(TScriptEditor* e, int start, int length) { e->Select(start, length); }

// Both values start at -1, so a pair of -1 shows that CaretPosition set neither one.
std::pair<int, int> caret(TChildScript& w)
{
    int line = -1, column = -1;
    w.CaretPosition(line, column);
    return {line, column};
}

}  // namespace

// Each slot runs between init and cleanup, so every test gets a fresh store, host and temporary
// folder and starts from default options.
class ScriptWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void newFromRunIsUntitledAndUnsaved();
    void unreadableResultLeavesEmptyWindowAndReports();
    void openedFileIsSaved();
    void unreadableFileOpensNoWindow();
    void fontChangeNeverMarksModified();
    void saveKeepsLineBreaksAndClearsMark();
    void saveKeepsFileFormat_data();
    void saveKeepsFileFormat();
    void saveAsTakesNameFromDialog();
    void failedSaveChangesNothing();
    void closeQuery_data();
    void closeQuery();
    void closeQueryKeepsWindowWhenSaveFails();
    void closeBoxAsksAndStaysOnCancel();
    void keys();
    void keysTheMainWindowAlsoUses();
    void statusPanels();
    void largeScriptSaysWhatItLeavesOut();
    void statusTimerRestsWhenNothingChanges();
    void fileLinesOfWrappedText();
    void goToClamps_data();
    void goToClamps();
    void findContinuesAfterSelection();
    void replaceAllAsksInTurn();
    void replaceAllCancelledShowsNoMore();
    void transformsKeepSelection();
    void insertTextSelectsIt();
    void insertFile();
    void clickOnCaretPanelRunsGoTo();
    void placementStore();
    void newFrameStaysInsideTheArea();
    void editQuestions();
    void popupMenuLists();

private:
    // The store and host live only for one test. The tests read the host's recentScripts, actions
    // and active members and call ReplaceAllInScript on it.
    std::unique_ptr<TempStore> store_;
    std::unique_ptr<FakeHost> host_;
    // The files each test writes go in this folder. They are removed with it in cleanup.
    std::unique_ptr<QTemporaryDir> dir_;
    // Builds a path inside the test's temporary folder. The file does not have to exist, and some
    // tests rely on that to get failures.
    QString file(const QString& name) const { return dir_->filePath(name); }
};

// The options are global, so they are reset to defaults here. Otherwise a change such as
// PromptOnClose or SaveWindow would carry over into the next test.
void ScriptWindowTest::init()
{
    store_ = std::make_unique<TempStore>();
    host_ = std::make_unique<FakeHost>();
    dir_ = std::make_unique<QTemporaryDir>();
    VELKOptions() = TVELKOptions();
    // The Save As test expects the file dialog to start in this folder.
    VELKOptions().DefaultScriptsPath = dir_->path();
}

// Ends the host first, then the store. Removing the folder deletes every file the test wrote.
void ScriptWindowTest::cleanup()
{
    host_.reset();
    store_.reset();
    dir_.reset();
}

// A window built from a run-result file is titled "Untitled" with the unsaved mark, even though
// its text came from a file.
void ScriptWindowTest::newFromRunIsUntitledAndUnsaved()
{
    writeFile(file("ScriptResult.tmp"), "CREATE TABLE t (a int)\r\nGO\r\n");
    std::unique_ptr<TChildScript> w(TChildScript::NewScriptWindow(file("ScriptResult.tmp")));
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
    QCOMPARE(w->FilePath(), QStringLiteral("Untitled"));
    QVERIFY(w->IsModified());
    // The CRLF breaks in the file come into the editor as bare LF.
    QCOMPARE(w->Editor()->text(), QStringLiteral("CREATE TABLE t (a int)\nGO\n"));
    // Panel 4 shows the file path, and it is empty because the script has no file yet.
    QCOMPARE(w->StatusText(4), QString());
    // The CRLF break style is remembered, so a later save writes "\r\n" again.
    QCOMPARE(w->FileFormat().LineBreak, QStringLiteral("\r\n"));
}

// The folder "gone" does not exist, so reading fails. The window still comes up, empty, and the
// error goes to the answerer with its details.
void ScriptWindowTest::unreadableResultLeavesEmptyWindowAndReports()
{
    ModalAnswerer answers;
    const QString missing = file("gone/ScriptResult.tmp");
    std::unique_ptr<TChildScript> w(TChildScript::NewScriptWindow(missing));
    QVERIFY(w->Editor()->length() == 0);
    QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
    // QTRY_COMPARE keeps processing events until the report arrives, so the report may come after
    // NewScriptWindow has returned.
    QTRY_COMPARE(answers.errors.size(), 1);
    QCOMPARE(answers.errors[0], QStringLiteral("Error reading script from temporary file '%1'.").arg(missing));
    QVERIFY(!answers.errorDetails[0].isEmpty());
}

// A script opened from a file has its file name as title with no mark, and its full path in panel
// 4.
void ScriptWindowTest::openedFileIsSaved()
{
    writeFile(file("orders.sql"), "SELECT 1\nGO\n");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("orders.sql")));
    QCOMPARE(w->windowTitle(), QStringLiteral("orders.sql"));
    QVERIFY(!w->IsModified());
    QCOMPARE(w->StatusText(4), file("orders.sql"));
    QCOMPARE(w->Editor()->text(), QStringLiteral("SELECT 1\nGO\n"));
}

// A folder named like a script and a missing file both fail in the same way: a Warning exception
// with details, and no window left behind.
void ScriptWindowTest::unreadableFileOpensNoWindow()
{
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder.sql")));
    for (const QString& path : {file("folder.sql"), file("missing.sql")}) {
        try {
            // If a window comes back by mistake, it is deleted before QFAIL so it cannot linger.
            delete TChildScript::OpenScriptWindow(path);
            QFAIL("no error");
        } catch (const EQMException& e) {
            QCOMPARE(e.Message, QStringLiteral("Error reading script file '%1'.").arg(path));
            QCOMPARE(int(e.Severity), int(EQMException::Warning));
            QVERIFY(!e.Details.isEmpty());
        }
    }
    // Checks that no half-built script window remains among the top-level widgets.
    const QWidgetList tops = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(tops.begin(), tops.end(), [](QWidget* w) { return qobject_cast<TChildScript*>(w); }));
}

// Applying a new font changes how the script looks, not the script itself, so neither the mark nor
// the title changes.
void ScriptWindowTest::fontChangeNeverMarksModified()
{
    writeFile(file("a.sql"), "SELECT 1");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("a.sql")));
    w->show();
    VELKOptions().EditorFontName = QStringLiteral("Monospace");
    VELKOptions().EditorFontSize = 14;
    w->ApplyOptions();
    QCOMPARE(w->Editor()->EditorFont().pointSize(), 14);
    QVERIFY(!w->IsModified());
    QCOMPARE(w->windowTitle(), QStringLiteral("a.sql"));
}

// Typing adds " *" to the title. Saving writes the text back with the CRLF breaks the file had and
// clears the mark.
void ScriptWindowTest::saveKeepsLineBreaksAndClearsMark()
{
    writeFile(file("crlf.sql"), "SELECT 1\r\nGO\r\n");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("crlf.sql")));
    w->show();
    // CharCount puts the caret at the end of the text, so the typed text follows the final break.
    w->Editor()->SetCaret(w->Editor()->CharCount());
    QTest::keyClicks(w->Editor(), QStringLiteral("PRINT 'x'"));
    QCOMPARE(w->windowTitle(), QStringLiteral("crlf.sql *"));
    QVERIFY(w->SaveScript());
    QCOMPARE(w->windowTitle(), QStringLiteral("crlf.sql"));
    QVERIFY(!w->IsModified());
    // The typed text has no break of its own, so the file ends with "PRINT 'x'".
    QCOMPARE(readFile(file("crlf.sql")), QByteArray("SELECT 1\r\nGO\r\nPRINT 'x'"));
}

// Each row holds the original file bytes and the bytes expected after typing "-- x" at the end and
// saving. The encoding, the byte-order mark and the break style must all come back.
void ScriptWindowTest::saveKeepsFileFormat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("saved");  // after typing "-- x" on a new last line
    QTest::newRow("UTF-8 with a byte-order mark, LF")
        << QByteArray("\xef\xbb\xbfSELECT N'caf\xc3\xa9'\nGO\n") << QByteArray("\xef\xbb\xbfSELECT N'caf\xc3\xa9'\nGO\n-- x");
    // A single-byte encoding stays single-byte, and CR breaks stay CR.
    QTest::newRow("Windows-1252, CR") << QByteArray("-- caf\xe9\rGO\r") << QByteArray("-- caf\xe9\rGO\r-- x");
    // The first break found is CRLF, so every break is written as CRLF, the lone LF and the
    // trailing CR included.
    QTest::newRow("mixed breaks take the first one") << QByteArray("a\r\nb\nc\r") << QByteArray("a\r\nb\r\nc\r\n-- x");
}

void ScriptWindowTest::saveKeepsFileFormat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, saved);
    writeFile(file("f.sql"), bytes);
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("f.sql")));
    w->show();
    w->Editor()->SetCaret(w->Editor()->CharCount());
    QTest::keyClicks(w->Editor(), QStringLiteral("-- x"));
    QVERIFY(w->SaveScript());
    QCOMPARE(readFile(file("f.sql")), saved);
}

// The first attempt queues no file, so the Save dialog is cancelled. SaveScriptAs returns false
// and the script stays modified.
void ScriptWindowTest::saveAsTakesNameFromDialog()
{
    writeFile(file("ScriptResult.tmp"), "GO\r\n");
    std::unique_ptr<TChildScript> w(TChildScript::NewScriptWindow(file("ScriptResult.tmp")));
    {
        ModalAnswerer cancel;
        QVERIFY(!w->SaveScriptAs());
        QCOMPARE(cancel.fileDialogTitles, QStringList{QStringLiteral("Save Script...")});
        QCOMPARE(cancel.fileDialogNames, QStringList{QStringLiteral("Untitled")});
        // The dialog starts in DefaultScriptsPath, which init set to the temporary folder, and
        // offers "Untitled" as the name.
        QCOMPARE(cancel.fileDialogFolders, QStringList{QDir(dir_->path()).absolutePath()});
        QVERIFY(w->IsModified());
    }
    ModalAnswerer answers;
    // The name is given without an extension, which the check after the save relies on.
    answers.files.push_back(file("new"));
    QVERIFY(w->SaveScriptAs());
    // The default extension is added to a name without one.
    QCOMPARE(w->FilePath(), file("new.sql"));
    QCOMPARE(w->windowTitle(), QStringLiteral("new.sql"));
    QCOMPARE(w->StatusText(4), file("new.sql"));
    QVERIFY(!w->IsModified());
    // The bytes keep the CRLF break of the run-result file that the window came from.
    QCOMPARE(readFile(file("new.sql")), QByteArray("GO\r\n"));
}

// A failed save must leave the window exactly as it was: still modified, same title, same path.
// The failure is thrown as a Warning.
void ScriptWindowTest::failedSaveChangesNothing()
{
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
    const QString path = dir_->filePath(QStringLiteral("sub/a.sql"));
    writeFile(path, "SELECT 1");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(path));
    // The append is made by the program, not by keys. The test still expects it to count as a
    // change.
    w->Editor()->append(QStringLiteral("\nGO"));
    // Removes the file's folder, so writing to the saved path cannot succeed.
    QVERIFY(QDir(dir_->filePath(QStringLiteral("sub"))).removeRecursively());
    try {
        w->SaveScript();
        QFAIL("no error");
    } catch (const EQMException& e) {
        QCOMPARE(e.Message, QStringLiteral("Error saving script."));
        QCOMPARE(int(e.Severity), int(EQMException::Warning));
        QVERIFY(!e.Details.isEmpty());
    }
    QVERIFY(w->IsModified());
    QCOMPARE(w->windowTitle(), QStringLiteral("a.sql *"));
    QCOMPARE(w->FilePath(), path);
}

// "untitled" picks NewScriptWindow over OpenScriptWindow. "questions" is the number of save
// questions expected to be asked.
void ScriptWindowTest::closeQuery_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<int>("button");  // 1 Yes, 2 No, 3 Cancel, 0 closed without a button
    QTest::addColumn<QString>("saveAs");  // file chosen in the Save dialog, empty: cancelled
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("questions");

    QTest::newRow("yes saves a named script") << false << true << 1 << "" << true << 1;
    // Yes on an untitled script leads to Save As. No file is queued, so the dialog is cancelled
    // and the window stays.
    QTest::newRow("yes on untitled, dialog cancelled") << true << true << 1 << "" << false << 1;
    QTest::newRow("yes on untitled, saved as") << true << true << 1 << "kept.sql" << true << 1;
    QTest::newRow("no") << true << true << 2 << "" << true << 1;
    QTest::newRow("cancel") << true << true << 3 << "" << false << 1;
    // With nothing queued the question ends without a button, which keeps the window like Cancel
    // does.
    QTest::newRow("closed without a button") << false << true << 0 << "" << false << 1;
    // With prompting off the window closes without asking and without saving, so it stays
    // modified.
    QTest::newRow("prompting off") << true << false << 0 << "" << true << 0;
}

void ScriptWindowTest::closeQuery()
{
    QFETCH(bool, untitled);
    QFETCH(bool, prompt);
    QFETCH(int, button);
    QFETCH(QString, saveAs);
    QFETCH(bool, closes);
    QFETCH(int, questions);

    // Set before the window is built, so CloseQuery sees this value.
    VELKOptions().PromptOnClose = prompt;
    writeFile(file("named.sql"), "SELECT 1");
    // In the untitled case named.sql serves as the run-result source, so both kinds of window
    // start from the same text "SELECT 1".
    std::unique_ptr<TChildScript> w(untitled ? TChildScript::NewScriptWindow(file("named.sql"))
                                             : TChildScript::OpenScriptWindow(file("named.sql")));
    w->Editor()->append(QStringLiteral("\nGO"));
    ModalAnswerer answers;
    // A zero queues no button, which is the case the data calls closed without a button.
    if (button) answers.buttons.push_back(button);
    if (!saveAs.isEmpty()) answers.files.push_back(file(saveAs));
    QCOMPARE(w->CloseQuery(), closes);
    QCOMPARE(answers.questions.size(), questions);
    if (questions)
        QCOMPARE(answers.questions[0],
                 QStringLiteral("Save changes to '%1'?").arg(untitled ? QStringLiteral("Untitled") : QStringLiteral("named.sql")));
    // A save happens only when Yes was chosen and the window closes. Yes followed by a cancelled
    // dialog leaves the script modified.
    const bool saved = button == 1 && closes;
    QCOMPARE(!w->IsModified(), saved);
    if (saved) {
        const QString target = untitled ? file(saveAs) : file("named.sql");
        // The appended "\nGO" comes out with LF, since the source file had no break to copy.
        QCOMPARE(readFile(target), QByteArray("SELECT 1\nGO"));
        // A successful save adds the target to the host's recent scripts exactly once. Every other
        // path adds nothing.
        QCOMPARE(host_->recentScripts, QStringList{target});
    } else {
        QVERIFY(host_->recentScripts.isEmpty());
    }
}

// Yes starts a save, and the save fails because the folder is gone. CloseQuery reports the error
// to the answerer instead of throwing, and refuses to close.
void ScriptWindowTest::closeQueryKeepsWindowWhenSaveFails()
{
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
    const QString path = dir_->filePath(QStringLiteral("sub/a.sql"));
    writeFile(path, "x");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(path));
    w->Editor()->append(QStringLiteral("\ny"));
    QVERIFY(QDir(dir_->filePath(QStringLiteral("sub"))).removeRecursively());
    ModalAnswerer answers;
    answers.buttons.push_back(1);
    QVERIFY(!w->CloseQuery());
    QCOMPARE(answers.errors, QStringList{QStringLiteral("Error saving script.")});
    QVERIFY(w->IsModified());
    QVERIFY(host_->recentScripts.isEmpty());
}

// The window is held by a raw pointer because it is expected to destroy itself once closed. The
// QPointer shows whether it still exists.
void ScriptWindowTest::closeBoxAsksAndStaysOnCancel()
{
    writeFile(file("a.sql"), "x");
    TChildScript* window = TChildScript::OpenScriptWindow(file("a.sql"));
    QPointer<TChildScript> alive(window);
    window->show();
    window->Editor()->append(QStringLiteral("\ny"));
    {
        ModalAnswerer answers;
        answers.buttons.push_back(3);
        // Cancel (3) makes close() return false and leaves the window open.
        QVERIFY(!window->close());
        QCOMPARE(answers.questions.size(), 1);
    }
    QVERIFY(alive);
    QVERIFY(window->isVisible());
    ModalAnswerer answers;
    answers.buttons.push_back(2);
    // No (2) closes without saving.
    QVERIFY(window->close());
    // A closed window is destroyed.
    QTRY_VERIFY(!alive);
}

// Tab inserts a tab character. Escape and the listed Ctrl and Ctrl+Shift keys must neither change
// the text nor close the window.
void ScriptWindowTest::keys()
{
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->show();
    // Waiting until the window is exposed makes sure the key events reach a shown editor.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    TScriptEditor* e = w->Editor();
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("ab"));
    QTest::keyClick(e, Qt::Key_Tab);
    QTest::keyClick(e, Qt::Key_Escape);
    for (int key : {Qt::Key_E, Qt::Key_I, Qt::Key_J, Qt::Key_L, Qt::Key_M, Qt::Key_R})
        QTest::keyClick(e, key, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w->isVisible());
    QCOMPARE(e->text(), QStringLiteral("ab\t"));

    // Copy and paste still work.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ab\t"));
    e->SetCaret(w->Editor()->CharCount());
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    // The paste goes at the end, doubling "ab\t".
    QCOMPARE(e->text(), QStringLiteral("ab\tab\t"));

    // Insert switches to overwriting.
    e->SetCaret(0);
    QTest::keyClick(e, Qt::Key_Insert);
    // UpdateStatus is called directly so the panel shows the new mode without waiting for the
    // status timer.
    w->UpdateStatus();
    QCOMPARE(w->StatusText(1), QStringLiteral("OVR"));
    // In overwrite mode the "X" replaces the "a" at offset 0 instead of pushing it right.
    QTest::keyClicks(e, QStringLiteral("X"));
    QCOMPARE(e->text(), QStringLiteral("Xb\tab\t"));
    QTest::keyClick(e, Qt::Key_Insert);
    w->UpdateStatus();
    QCOMPARE(w->StatusText(1), QStringLiteral("INS"));
}

// Shortcuts only count in an active window, which is why the test waits for activation. Zero
// triggers on both actions then shows the editor took the keys itself.
void ScriptWindowTest::keysTheMainWindowAlsoUses()
{
    // The main window has F1 (help contents) and Insert (Add) as shortcuts; in the editor they are
    // the script window's help topic and the overwrite switch.
    QWidget frame;
    auto* w = new TChildScript(&frame);
    QAction help(&frame), add(&frame);
    help.setShortcut(QKeySequence(Qt::Key_F1));
    add.setShortcut(QKeySequence(Qt::Key_Insert));
    frame.addAction(&help);
    frame.addAction(&add);
    QSignalSpy helpRuns(&help, &QAction::triggered), addRuns(&add, &QAction::triggered);
    QList<int> contexts;
    // Records each help request's context. The hook is cleared afterwards so later tests do not
    // add to this list.
    SetHelpHook([&](int context, QWidget*) { contexts << context; });
    frame.resize(500, 300);
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    w->Editor()->setFocus();
    QTest::keyClick(w->Editor(), Qt::Key_F1);
    QTest::keyClick(w->Editor(), Qt::Key_Insert);
    SetHelpHook({});
    // F1 asked for help once, with the script window's context.
    QCOMPARE(contexts, QList<int>{TChildScript::kHelpContext});
    QVERIFY(w->Editor()->overwriteMode());
    QCOMPARE(helpRuns.count(), 0);
    QCOMPARE(addRuns.count(), 0);
}

// GoToPosition takes lines and columns from 0, while panel 0 counts from 1. So (2, 4) reads "Ln 3
// - Col 5".
void ScriptWindowTest::statusPanels()
{
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->Editor()->SetScriptText(QStringLiteral("line one\nline two\nline three"));
    w->Editor()->SetCaret(0);
    w->UpdateStatus();
    QCOMPARE(w->StatusText(0), QStringLiteral("Ln 1 - Col 1"));
    w->GoToPosition(2, 4);
    w->UpdateStatus();
    QCOMPARE(w->StatusText(0), QStringLiteral("Ln 3 - Col 5"));
    // The caret is the start of the selection.
    select(w->Editor(), 9, 8);
    w->UpdateStatus();
    // The selection from 9 starts at the beginning of the second line, so the panel shows column
    // 1.
    QCOMPARE(w->StatusText(0), QStringLiteral("Ln 2 - Col 1"));
    // Offscreen, the display server tells no lock state.
    QCOMPARE(w->StatusText(2), QString());
    QCOMPARE(w->StatusText(3), QString());
    // The caret field holds seven-digit line numbers.
    auto* caretPanel = w->StatusBar()->findChild<QLabel*>(QStringLiteral("pPanel0"));
    // The caret panel must be wide enough for the widest text it is meant to hold, so a big line
    // number is not cut off.
    QVERIFY(caretPanel->contentsRect().width() >=
            caretPanel->fontMetrics().horizontalAdvance(QStringLiteral("Ln 9999999 - Col 999")));
}

// The loop stops as soon as the size passes kWrapLimit, so the file is just over the limit by less
// than one chunk of text.
void ScriptWindowTest::largeScriptSaysWhatItLeavesOut()
{
    // Above the wrapping limit long lines stay unwrapped, and the status bar says so; the text
    // and its saving are whole all the same.
    QByteArray big;
    while (big.size() <= TScriptEditor::kWrapLimit) big += "INSERT INTO [t] VALUES (N'x')\r\nGO\r\n";
    writeFile(file("big.sql"), big);
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("big.sql")));
    // Wrapping is turned off for the large script, but colouring stays on.
    QVERIFY(!w->Editor()->WrapOn());
    QVERIFY(w->Editor()->ColoursOn());
    QCOMPARE(w->StatusText(5), QStringLiteral("Large script: no wrapping"));
    QVERIFY(!w->IsModified());
    QVERIFY(w->SaveScript());
    // The save must write the large file back byte for byte.
    QCOMPARE(readFile(file("big.sql")), big);

    writeFile(file("small.sql"), "GO\r\n");
    std::unique_ptr<TChildScript> small(TChildScript::OpenScriptWindow(file("small.sql")));
    // A small script wraps and shows nothing in panel 5.
    QVERIFY(small->Editor()->WrapOn());
    QCOMPARE(small->StatusText(5), QString());
}

// The status timer starts at kStatusInterval and slows to kQuietInterval after kQuietTicks updates
// that find nothing new.
void ScriptWindowTest::statusTimerRestsWhenNothingChanges()
{
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->show();
    QCOMPARE(w->StatusInterval(), TChildScript::kStatusInterval);
    for (int i = 0; i < TChildScript::kQuietTicks; ++i) w->UpdateStatus();
    QCOMPARE(w->StatusInterval(), TChildScript::kQuietInterval);
    // A key wakes it; so does a caret moved by the program.
    QTest::keyClick(w->Editor(), Qt::Key_A);
    QCOMPARE(w->StatusInterval(), TChildScript::kStatusInterval);
    // The timer is made quiet again first, so the next wake can only come from the caret move.
    for (int i = 0; i < TChildScript::kQuietTicks; ++i) w->UpdateStatus();
    w->GoToPosition(0, 0);
    QCOMPARE(w->StatusInterval(), TChildScript::kStatusInterval);
    w->UpdateStatus();
    QCOMPARE(w->StatusText(0), QStringLiteral("Ln 1 - Col 1"));
}

// At 260 pixels wide, each 400-line chunk of text wraps over several screen lines. The caret must
// still land on file lines, and the status must still report them.
void ScriptWindowTest::fileLinesOfWrappedText()
{
    // A narrow window wraps every long line over several screen lines; Ln/Col and Go To still
    // count the lines of the file, so a server's error line is found.
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->resize(260, 200);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QString longLine;
    // Thirty words make each line long enough to wrap several times at this width.
    for (int i = 0; i < 30; ++i) longLine += QStringLiteral("word%1 ").arg(i);
    QString script;
    // Line index i-1 starts with "-- line i ", so the text shows which file line it is. The text
    // "short" becomes line index 400.
    for (int i = 1; i <= 400; ++i) script += QStringLiteral("-- line %1 ").arg(i) + longLine + u'\n';
    w->Editor()->SetScriptText(script + QStringLiteral("short"));
    QApplication::processEvents();
    QVERIFY(w->Editor()->SendScintilla(QsciScintilla::SCI_WRAPCOUNT, 0UL) > 2);

    struct Case {
        int line, column;         // as Go To is given them, from 0
        int wantLine, wantColumn; // where the caret lands
    };
    // The third case asks for column 500. It stops at the end of the line, which is the prefix
    // plus longLine, before the break.
    const Case cases[] = {
        {385, 3, 385, 3},    // "Go To 386" lands on file line 386
        {400, 2, 400, 2},    // the last line, after 400 wrapped ones
        {1, 500, 1, int(QStringLiteral("-- line 2 ").size() + longLine.size())},  // column past the end
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        w->GoToPosition(c.line, c.column);
        QApplication::processEvents();
        QCOMPARE(caret(*w), std::make_pair(c.wantLine, c.wantColumn));
        const QString lineText = w->Editor()->text(c.wantLine);
        // The selection start, in characters, must be the line's start turned into a character
        // offset plus the wanted column.
        QCOMPARE(w->Editor()->SelectionStart(),
                 w->Editor()->CharFromPosition(w->Editor()->positionFromLineIndex(c.wantLine, 0)) + c.wantColumn);
        // Every line except "short" begins with its 1-based label, which proves the caret is on
        // the file line and not on a wrapped screen line.
        QVERIFY(c.wantLine == 400 || lineText.startsWith(QStringLiteral("-- line %1 ").arg(c.wantLine + 1)));
        // The line is on screen.
        const long first = w->Editor()->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE,
                                                     w->Editor()->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE));
        QVERIFY(first <= c.wantLine);
        w->UpdateStatus();
        QCOMPARE(w->StatusText(0), QStringLiteral("Ln %1 - Col %2").arg(c.wantLine + 1).arg(c.wantColumn + 1));
    }
}

void ScriptWindowTest::goToClamps_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("position");
    // "abc\nde\n\nxyz\n": lines 0..4, the last one empty after the final break.
    QTest::newRow("line 0") << 0 << 0 << 0;
    QTest::newRow("negative line and column") << -7 << -3 << 0;
    QTest::newRow("column past the end") << 1 << 50 << 6;
    QTest::newRow("empty line") << 2 << 4 << 7;
    QTest::newRow("inside a line") << 3 << 1 << 9;
    QTest::newRow("huge line is the empty last line") << 9999998 << 3 << 12;
}

void ScriptWindowTest::goToClamps()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, position);
    TChildScript w;
    w.Editor()->SetScriptText(QStringLiteral("abc\nde\n\nxyz\n"));
    // A selection is made first, so the check can see GoToPosition drop it.
    select(w.Editor(), 1, 2);
    w.GoToPosition(line, column);
    QCOMPARE(w.Editor()->SelectionStart(), position);
    QVERIFY(!w.Editor()->HasSelection());
}

void ScriptWindowTest::findContinuesAfterSelection()
{
    TChildScript w;
    // "GO" sits at offsets 0, 12 and 24.
    w.Editor()->SetScriptText(QStringLiteral("GO\nselect 1\nGO\nselect 2\nGO"));
    select(w.Editor(), 12, 0);  // the caret on "select 2", no selection
    // Entire scope with nothing selected starts at the top, before the caret.
    QVERIFY(w.FindText(QStringLiteral("go"), false, true, false));
    QCOMPARE(w.Editor()->SelectionStart(), 0);
    // A found occurrence stays selected: the next search continues after it, whatever the origin.
    QVERIFY(w.FindText(QStringLiteral("go"), false, true, false));
    QCOMPARE(w.Editor()->SelectionStart(), 12);
    // With the last argument true the search still continues after the selection, and it finds the
    // GO at 24.
    QVERIFY(w.FindText(QStringLiteral("go"), false, true, true));
    QCOMPARE(w.Editor()->SelectionStart(), 24);
    QCOMPARE(w.Editor()->SelectedText(), QStringLiteral("GO"));
    // No wrap-around; the selection stays where it was.
    QVERIFY(!w.FindText(QStringLiteral("go"), false, true, false));
    QCOMPARE(w.Editor()->SelectionStart(), 24);
    // Case and whole words.
    select(w.Editor(), 0, 0);
    // Here the second argument makes "go" miss "GO" by case. The third keeps "elect" from matching
    // inside "select".
    QVERIFY(!w.FindText(QStringLiteral("go"), true, false, false));
    QVERIFY(!w.FindText(QStringLiteral("elect"), false, true, false));
}

void ScriptWindowTest::replaceAllAsksInTurn()
{
    writeFile(file("five.sql"), "t t t t t");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("five.sql")));
    // Setting host_->active tells the host which window ReplaceAllInScript works on.
    host_->active = w.get();
    ModalAnswerer answers;
    // Yes replaces the first "t" and No skips the second. All then replaces the last three without
    // asking, so there are four replacements and three questions.
    answers.buttons = {1, 2, 4};  // Yes, No, All
    try {
        host_->ReplaceAllInScript(QStringLiteral("t"), QStringLiteral("tt"), false, false, false);
        QFAIL("the walk ends with a report");
    } catch (const EQMException& e) {
        // It says what was done, not that nothing was found.
        QCOMPARE(e.Message, QStringLiteral("Replaced 4 occurrences of 't'."));
        QCOMPARE(int(e.Severity), int(EQMException::Information));
    }
    QCOMPARE(w->ReplacedCount(), 4);
    QCOMPARE(w->Editor()->text(), QStringLiteral("tt t tt tt tt"));
    QCOMPARE(answers.questions, QStringList(3, QStringLiteral("Replace this occurrence of 't'?")));
    QVERIFY(w->IsModified());
    // The replacements after All are one undo step.
    w->Editor()->undo();
    // A single undo reverts all three replacements made after All, while the first one, made on
    // Yes, stays.
    QCOMPARE(w->Editor()->text(), QStringLiteral("tt t t t t"));
}

void ScriptWindowTest::replaceAllCancelledShowsNoMore()
{
    TChildScript w;
    w.Editor()->SetScriptText(QStringLiteral("a a a a"));
    ModalAnswerer answers;
    // Yes, Yes, then Cancel: two occurrences change, and no further question comes after the
    // Cancel.
    answers.buttons = {1, 1, 3};
    QVERIFY(w.ReplaceAll(QStringLiteral("a"), QStringLiteral("b"), false, false, false));
    // ReplaceAll still returns true after a Cancel.
    QCOMPARE(w.Editor()->text(), QStringLiteral("b b a a"));

    // Replace once: No keeps the text and leaves the occurrence selected.
    answers.buttons = {2};
    select(w.Editor(), 0, 0);
    QVERIFY(w.ReplaceOnce(QStringLiteral("a"), QStringLiteral("z"), false, false, true));
    QCOMPARE(w.Editor()->text(), QStringLiteral("b b a a"));
    // Starting from 0, the first "a" in "b b a a" is at offset 4. No leaves it selected and
    // unchanged.
    QCOMPARE(w.Editor()->SelectionStart(), 4);
    // Three questions came from ReplaceAll and one from ReplaceOnce, so the Cancel really stopped
    // the walk.
    QCOMPARE(answers.questions.size(), 4);
}

void ScriptWindowTest::transformsKeepSelection()
{
    writeFile(file("t.sql"), "select * from orders");
    std::unique_ptr<TChildScript> w(TChildScript::OpenScriptWindow(file("t.sql")));
    // Offsets 9 to 20 cover "from orders".
    select(w->Editor(), 9, 11);
    w->ToUpperCase();
    QCOMPARE(w->Editor()->text(), QStringLiteral("select * FROM ORDERS"));
    QCOMPARE(w->Editor()->SelectionStart(), 9);
    QCOMPARE(w->Editor()->SelectedText(), QStringLiteral("FROM ORDERS"));
    QVERIFY(w->IsModified());

    // Without a selection the whole script; an unchanged text still counts as a change.
    w->SaveScript();
    w->Editor()->SetCaret(0);
    // With no selection the toggle flips the case of the whole script, so each letter's case is
    // reversed.
    w->ToggleCase();
    QCOMPARE(w->Editor()->text(), QStringLiteral("SELECT * from orders"));
    QVERIFY(!w->Editor()->HasSelection());
    w->SaveScript();
    w->ToUpperCase();
    // The second ToUpperCase finds nothing to change.
    w->ToUpperCase();
    QCOMPARE(w->Editor()->text(), QStringLiteral("SELECT * FROM ORDERS"));
    QVERIFY(w->IsModified());
    select(w->Editor(), 0, 20);
    // The selection covers all 20 characters, so every word gets a capital letter.
    w->ToTitleCase();
    QCOMPARE(w->Editor()->text(), QStringLiteral("Select * From Orders"));
    w->ToLowerCase();
    // The lower-case step keeps the 0..20 selection the title-case step acted on.
    QCOMPARE(w->Editor()->SelectedText(), QStringLiteral("select * from orders"));
}

void ScriptWindowTest::insertTextSelectsIt()
{
    TChildScript w;
    w.Editor()->SetScriptText(QStringLiteral("-- at XX"));
    // Offsets 6 and 7 are the "XX" that the insertion replaces.
    select(w.Editor(), 6, 2);
    w.InsertText(QStringLiteral("05/03/2002"));
    QCOMPARE(w.Editor()->text(), QStringLiteral("-- at 05/03/2002"));
    QCOMPARE(w.Editor()->SelectionStart(), 6);
    QCOMPARE(w.Editor()->SelectedText(), QStringLiteral("05/03/2002"));
}

void ScriptWindowTest::insertFile()
{
    writeFile(file("part.sql"), "a\nb");
    TChildScript w;
    w.Editor()->SetScriptText(QStringLiteral("[]"));
    select(w.Editor(), 1, 0);
    // Inserts "a\nb" between the brackets. A break is added after "b", so the caret ends at 1 + 4
    // = 5.
    w.InsertFileContents(file("part.sql"));
    // Every line ends with a break, the last one too; the caret ends after the insertion.
    QCOMPARE(w.Editor()->text(), QStringLiteral("[a\nb\n]"));
    QCOMPARE(w.Editor()->SelectionStart(), 5);

    try {
        // A missing file throws with its path in the message and does not touch the text.
        w.InsertFileContents(file("missing.sql"));
        QFAIL("no error");
    } catch (const EQMException& e) {
        QCOMPARE(e.Message, QStringLiteral("Unable to insert file '%1'.").arg(file("missing.sql")));
        QVERIFY(!e.Details.isEmpty());
    }
    QCOMPARE(w.Editor()->text(), QStringLiteral("[a\nb\n]"));

    // Through the dialog, cancelled and then confirmed.
    {
        // No file is queued, so the dialog is cancelled and nothing is inserted.
        ModalAnswerer cancel;
        w.InsertFile();
        QCOMPARE(cancel.fileDialogTitles, QStringList{QStringLiteral("Insert File...")});
    }
    QCOMPARE(w.Editor()->text(), QStringLiteral("[a\nb\n]"));
    ModalAnswerer answers;
    answers.files.push_back(file("part.sql"));
    // The insertion goes at the caret, so moving it to the end appends the file.
    w.Editor()->SetCaret(w.Editor()->CharCount());
    w.InsertFile();
    QCOMPARE(w.Editor()->text(), QStringLiteral("[a\nb\n]a\nb\n"));
}

void ScriptWindowTest::clickOnCaretPanelRunsGoTo()
{
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Clicking the panel runs the host's Go To action rather than opening its own dialog.
    QAction* goTo = host_->actions.value(QStringLiteral("actEditGoTo"));
    QSignalSpy runs(goTo, &QAction::triggered);
    auto* panel = w->StatusBar()->findChild<QLabel*>(QStringLiteral("pPanel0"));
    QVERIFY(panel);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(runs.count(), 1);
    // The bar's top two pixels, the next panel, the right button: nothing.
    QTest::mouseClick(w->StatusBar(), Qt::LeftButton, {}, QPoint(panel->x() + 10, 1));
    QTest::mouseClick(w->StatusBar()->findChild<QLabel*>(QStringLiteral("pPanel1")), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(10, 5));
    QCOMPARE(runs.count(), 1);
    // Once the action is disabled, a left click on the panel no longer runs it.
    goTo->setEnabled(false);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(runs.count(), 1);
}

void ScriptWindowTest::placementStore()
{
    // Placement is kept under the application key in ScriptStorage.
    const Hive root = QMApp().RegistryRoot;
    const QString key = QMApp().AppKey + QStringLiteral("\\ScriptStorage");
    {
        TChildScript w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(420, 230);
        QApplication::processEvents();
    }
    // A default of 0 makes a missing value fail the comparison.
    QCOMPARE(RegReadInteger(root, key, QStringLiteral("Width"), 0), 420);
    QCOMPARE(RegReadInteger(root, key, QStringLiteral("Height"), 0), 230);
    {
        TChildScript w;
        w.show();
        // A new window opens at the stored size.
        QCOMPARE(w.size(), QSize(420, 230));
    }
    // With SaveWindow off nothing is read or written.
    VELKOptions().SaveWindow = false;
    {
        TChildScript w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // With SaveWindow off the stored 420x230 is ignored, and the window opens at the default
        // size.
        QCOMPARE(w.size(), QSize(TChildScript::kDefaultWidth, TChildScript::kDefaultHeight));
        w.resize(300, 150);
        QApplication::processEvents();
    }
    // The stored width is still 420, so the 300x150 resize was not written.
    QCOMPARE(RegReadInteger(root, key, QStringLiteral("Width"), 0), 420);
}

// The area places a new frame at a free spot before the window gives it its size; where that
// would reach past the area (a stored place too), the frame moves back in, whole.
void ScriptWindowTest::newFrameStaysInsideTheArea()
{
    const Hive root = QMApp().RegistryRoot;
    const QString key = QMApp().AppKey + QStringLiteral("\\ScriptStorage");
    // The first pass places the frame with no stored value. The second stores a spot at 2000,1500,
    // far outside the 700x420 area.
    for (const bool stored : {false, true}) {
        VELKOptions().SaveWindow = stored;
        if (stored) WritePlacement(root, key, QRect(2000, 1500, 300, 150));
        QMdiArea area;
        area.resize(700, 420);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Another subwindow takes up 520x300 at the origin, so the free spot for the script frame
        // is to its right or below it.
        QWidget* other = new QWidget;
        area.addSubWindow(other)->setGeometry(0, 0, 520, 300);
        other->show();
        auto* script = new TChildScript;
        QMdiSubWindow* frame = area.addSubWindow(script);
        frame->show();
        QApplication::processEvents();
        const QRect room = area.viewport()->rect();
        // The message gives the pass and the frame's place and size against the room, to show
        // where it escaped.
        QVERIFY2(room.contains(frame->geometry()), qPrintable(QStringLiteral("stored %1: %2,%3 %4x%5 in %6x%7")
                                                                 .arg(stored).arg(frame->x()).arg(frame->y())
                                                                 .arg(frame->width()).arg(frame->height())
                                                                 .arg(room.width()).arg(room.height())));
    }
    VELKOptions().SaveWindow = true;
}

// CanPaste is true from the start. The other answers depend on the text and the selection: typing
// enables Delete, Select All and Undo, and Cut and Copy need a selection.
void ScriptWindowTest::editQuestions()
{
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->Editor()->setFocus();
    QVERIFY(w->CanPaste());
    QVERIFY(!w->CanDelete() && !w->CanSelectAll() && !w->CanUndo() && !w->CanCutCopy());
    QTest::keyClicks(w->Editor(), QStringLiteral("ab"));
    QVERIFY(w->CanDelete() && w->CanSelectAll() && w->CanUndo());
    QVERIFY(!w->CanCutCopy());
    w->Editor()->selectAll();
    QVERIFY(w->CanCutCopy());
    // Opening the Edit menu from the keyboard gives the focus to the menu bar: the answers come
    // from the editor's state all the same, and the commands still act on it.
    QLineEdit elsewhere(w.get());
    elsewhere.show();
    elsewhere.setFocus();
    QTRY_VERIFY(elsewhere.hasFocus());
    QVERIFY(w->CanCutCopy() && w->CanPaste() && w->CanDelete() && w->CanSelectAll() && w->CanUndo());
    // Copy puts the selected "ab" on the clipboard. Delete empties the text, and Undo brings back
    // "ab".
    QVERIFY(w->RunEditCommand(QStringLiteral("actEditCopy")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
    QVERIFY(w->RunEditCommand(QStringLiteral("actEditDelete")));
    QCOMPARE(w->Editor()->text(), QString());
    QVERIFY(w->RunEditCommand(QStringLiteral("actEditUndo")));
    QCOMPARE(w->Editor()->text(), QStringLiteral("ab"));
    w->Editor()->SetCaret(1);
    // Pasting "ab" at offset 1 gives "aabb".
    QVERIFY(w->RunEditCommand(QStringLiteral("actEditPaste")));
    QCOMPARE(w->Editor()->text(), QStringLiteral("aabb"));
    QVERIFY(w->RunEditCommand(QStringLiteral("actEditSelectAll")));
    QVERIFY(w->RunEditCommand(QStringLiteral("actEditCut")));
    QCOMPARE(w->Editor()->text(), QString());
    // RunEditCommand returns false for Find.
    QVERIFY(!w->RunEditCommand(QStringLiteral("actEditFind")));
}

void ScriptWindowTest::popupMenuLists()
{
    std::unique_ptr<TChildScript> w(new TChildScript);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStringList items;
    // The timer reads the open popup's actions, writing "-" for separators, and then closes it.
    // items is checked right after the emit, so the timer has to fire while the menu is still
    // open.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
            menu->close();
        }
    });
    // Emitting the signal opens the editor's context menu without a real right-click.
    emit w->Editor()->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(items, (QStringList{"actEditUndo", "-", "actEditCut", "actEditCopy", "actEditPaste", "-", "actEditDelete",
                                 "actEditSelectAll", "-", "actEditFind", "actEditFindNext", "actEditReplace", "-",
                                 "actEditGoTo", "-", "actScriptSave"}));
}

// QTEST_MAIN builds the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ScriptWindowTest)
#include "ScriptWindowTest.moc"
