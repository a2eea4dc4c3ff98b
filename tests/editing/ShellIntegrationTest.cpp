// The command-file window and the wizard inside the real main window: creation through the
// hooks, the enabling the main window asks of the window, its keys next to the main window's
// shortcuts, and its close query from the main window's commands.
#include "app/editing/TAddObjectDlg.h"
#include "app/editing/TChildFile.h"
#include "app/editing/TEditingCatalogue.h"
#include "app/editing/TNewWizard.h"
#include "app/editing/TObjectList.h"
#include "app/shell/TVELKMain.h"
#include "app/support/QMDialogKeys.h"
#include "tests/editing/EditingFixture.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace tavil;

// Each test gets a fresh set of shell hooks and a new main window that is shown and active, so
// shortcuts and focus behave as in use.
class ShellIntegrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TVELKMain> main_;

    // Actions are looked up by object name. trigger updates the actions first, because triggering
    // a disabled QAction does nothing.
    QAction* act(const char* name) { return main_->FindAction(QString::fromLatin1(name)); }
    void trigger(const char* name)
    {
        main_->UpdateActions();
        act(name)->trigger();
    }
    // Null when the active child is not a command-file window.
    TChildFile* active() { return dynamic_cast<TChildFile*>(main_->ActiveChild()); }

private slots:
    // The hooks are reset and then registered, so this main window creates command-file windows
    // through fresh hooks. The lister returns no servers.
    void init()
    {
        edtest::setPromptOnClose(true);
        VELKOptions().SaveWindow = false;
        SetServerLister([](QStringList& L) { L.clear(); });
        ShellHooks() = TShellHooks();
        RegisterCommandFileWindows(ShellHooks());
        main_ = std::make_unique<TVELKMain>(QStringList{}, TServerAvailability{});
        main_->show();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
    }
    void cleanup()
    {
        // The prompt is turned off before the main window goes, so any window still open closes
        // without a question.
        edtest::setPromptOnClose(false);
        main_.reset();
        ShellHooks() = TShellHooks();
        SetServerLister({});
        SetHelpHook({});
    }

    // A new simple file is untitled and modified. Its catalogue lists load later, hence the QTRY
    // wait.
    void newFileAndTheEnablingOfItsPages()
    {
        trigger("actFileNewSimple");
        TChildFile* w = active();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
        QTRY_VERIFY(!w->CatalogueListsPending());
        main_->UpdateActions();
        // On the connection page Add is disabled. On the Tables page Add and Add All are enabled,
        // and Remove needs a chosen row.
        QVERIFY(!act("actScriptAdd")->isEnabled());
        QVERIFY(act("actViewConnection")->isChecked());

        trigger("actViewTables");
        QCOMPARE(w->SelectedPageIndex(), 1);
        main_->UpdateActions();
        QVERIFY(act("actScriptAdd")->isEnabled());
        QVERIFY(act("actScriptAddAll")->isEnabled());
        QVERIFY(!act("actScriptRemove")->isEnabled());
        QVERIFY(!act("actScriptRemoveAll")->isEnabled());
        // AddObject returns the new row, and selecting it enables Remove and Remove All.
        w->ObjectList(0)->AddObject(QStringLiteral("t"), QStringLiteral("dbo"), 0)->setSelected(true);
        main_->UpdateActions();
        QVERIFY(act("actScriptRemove")->isEnabled());
        QVERIFY(act("actScriptRemoveAll")->isEnabled());
        // The window's own menu follows the main window.
        w->ObjectMenu();
        QVERIFY(w->WindowAction(QStringLiteral("actScriptRemove"))->isEnabled());
        QCOMPARE(w->WindowAction(QStringLiteral("actScriptGenerate"))->isEnabled(), act("actScriptGenerate")->isEnabled());

        // actViewTree opens page index 2, the Views page. Remove All there leaves the one table
        // alone.
        trigger("actViewTree");
        QCOMPARE(w->SelectedPageIndex(), 2);
        trigger("actScriptRemoveAll");  // the Views page is empty: nothing happens
        QCOMPARE(w->ObjectList(0)->RowCount(), 1);
    }

    void keysReachTheRightHandler()
    {
        edtest::SnapshotServer snapshot;
        auto file = std::make_unique<TCmdFile>();
        file->Connection.ServerName = snapshot.Name();
        main_->AddChild(TChildFile::NewCommandFileWindow(std::move(file)));
        TChildFile* w = active();
        QVERIFY(w);
        QTRY_VERIFY(!w->CatalogueListsPending());
        w->ShowPage(2);
        main_->UpdateActions();

        // Insert is the main window's Add: the add-objects dialog opens for the Tables page.
        edtest::ModalDriver driver;
        QString caption;
        driver.Expect([&caption](QWidget* dlg) {
            caption = dlg->windowTitle();
            dlg->close();
        });
        // Insert on the page tree reaches the main window's Add, which opens the add-objects
        // dialog modally. The driver reads its caption and closes it.
        QTest::keyClick(w->PageTree(), Qt::Key_Insert);
        QTRY_VERIFY(driver.Idle());
        QCOMPARE(caption, QStringLiteral("Add Tables..."));

        // F1 asks for the window's own topic, also while the main window's F1 is live.
        main_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), main_.get());
        w->PageTree()->setFocus();
        QList<int> contexts;
        // The hook records each help context asked for, so the test can check that one F1 gave
        // only the window's topic.
        SetHelpHook([&contexts](int context, QWidget*) { contexts.append(context); });
        QTest::keyClick(w->PageTree(), Qt::Key_F1);
        QCOMPARE(contexts, QList<int>{TChildFile::kHelpContext});
        QCOMPARE(driver.Unexpected, 0);
    }

    // Cancel on the save question keeps the window. No closes it without saving, and the QPointer
    // becomes null once the window is deleted.
    void closeCommandAsksAboutChanges()
    {
        trigger("actFileNewSimple");
        TChildFile* w = active();
        QVERIFY(w);
        QTRY_VERIFY(!w->CatalogueListsPending());
        QPointer<TChildFile> guard(w);
        edtest::ModalDriver driver;
        driver.Answer(QStringLiteral("&Cancel"));
        trigger("actFileClose");
        QTRY_VERIFY(driver.Idle());
        QVERIFY(guard);
        QCOMPARE(main_->Children().size(), 1);

        driver.Answer(QStringLiteral("&No"));
        trigger("actFileClose");
        QTRY_VERIFY(!guard);
        QCOMPARE(main_->Children().size(), 0);
        QCOMPARE(driver.Texts, (QStringList{QStringLiteral("Save changes to 'Untitled'?"),
                                            QStringLiteral("Save changes to 'Untitled'?")}));
    }

    // The driver runs the modal wizard: it moves to step 1, names the server, connects, takes all
    // four tables, and then nine Next calls finish. The opened window is modified and lists the
    // four tables.
    void wizardResultOpensAWindow()
    {
        edtest::SnapshotServer snapshot;
        edtest::ModalDriver driver;
        driver.Expect([&snapshot](QWidget* dlg) {
            auto* wizard = qobject_cast<TNewWizard*>(dlg);
            QVERIFY(wizard);
            wizard->Next();
            wizard->ServerBox()->setEditText(snapshot.Name());
            wizard->Next();
            wizard->AddAll(2);
            for (int i = 0; i < 9; ++i) wizard->Next();
        });
        trigger("actFileNew");
        QVERIFY(driver.Idle());
        TChildFile* w = active();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
        QCOMPARE(w->ObjectList(0)->RowCount(), 4);
        QCOMPARE(w->ServerBox()->currentText(), snapshot.Name());
        QTRY_VERIFY(!w->CatalogueListsPending());
        QCOMPARE(w->DatabaseBox()->currentText(), QStringLiteral("Shop"));
        // Marked saved so that cleanup closes it without a question.
        w->SetSaved(true);
    }

    void aWindowOpenedOverAMaximizedOneOpensMaximized_data()
    {
        QTest::addColumn<bool>("savedPlacement");
        QTest::newRow("default size") << false;
        QTest::newRow("stored placement") << true;
    }
    void aWindowOpenedOverAMaximizedOneOpensMaximized()
    {
        // The window restores its own placement as it is first shown; over a maximized window
        // that must not shrink the new frame to its normal size.
        QFETCH(bool, savedPlacement);
        // SaveWindow follows the data row and is turned off again at the end.
        VELKOptions().SaveWindow = savedPlacement;
        main_->resize(1000, 700);
        trigger("actFileNewSimple");
        QMdiSubWindow* first = main_->MdiArea()->activeSubWindow();
        QVERIFY(first);
        first->showMaximized();
        QCoreApplication::processEvents();
        {
            // The new window comes while another window has the focus, as after a run's dialog.
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            trigger("actFileNewSimple");
        }
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        QMdiSubWindow* second = main_->MdiArea()->activeSubWindow();
        QVERIFY(second && second != first);
        QTRY_VERIFY(!active()->CatalogueListsPending());
        QCoreApplication::processEvents();
        QVERIFY(second->isMaximized());
        // Maximized means the frame fills the whole MDI viewport.
        QCOMPARE(second->geometry(), main_->MdiArea()->viewport()->rect());
        // Back to the first: maximized over the whole area as it was.
        main_->MdiArea()->setActiveSubWindow(first);
        QCoreApplication::processEvents();
        QVERIFY(first->isMaximized());
        QCOMPARE(first->geometry(), main_->MdiArea()->viewport()->rect());
        // Restored, each has a frame of its own size again.
        second->showNormal();
        QVERIFY(second->height() < main_->MdiArea()->viewport()->height());
        // Every window is marked saved so teardown raises no save questions.
        for (QMdiSubWindow* sub : main_->MdiArea()->subWindowList())
            static_cast<TChildFile*>(sub->widget())->SetSaved(true);
        VELKOptions().SaveWindow = false;
    }
};

// Runs this class inside the shared test process and returns qExec's status.
int runShellIntegrationTests(int argc, char** argv)
{
    ShellIntegrationTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ShellIntegrationTest.moc"
