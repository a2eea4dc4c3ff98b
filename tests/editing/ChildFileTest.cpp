// The command-file window: pages, loading and copying back, the catalogue lists, adding and
// removing objects, saving and closing, keys and placement.
#include "app/editing/TAddObjectDlg.h"
#include "app/editing/TChildFile.h"
#include "app/editing/TDataOptionsPage.h"
#include "app/editing/TEditingCatalogue.h"
#include "app/editing/TObjectList.h"
#include "app/support/EQMException.h"
#include "app/support/QMApplication.h"
#include "app/support/QMRegistry.h"
#include "tests/editing/EditingFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

using namespace tavil;

namespace {

// Each row as "owner.name" in display order, so sort order and owners are checked together.
QStringList rows(const TObjectList* list)
{
    QStringList out;
    for (int i = 0; i < list->RowCount(); ++i)
        out << TObjectList::Owner(list->Row(i)) + QLatin1Char('.') + TObjectList::Name(list->Row(i));
    return out;
}

// Full names of the model's objects in list order, compared below in the same "owner.name" form
// that rows() produces.
QStringList objects(const TDBObjects& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) out << list.Items(i)->FullName();
    return out;
}

// Entry texts of a combo box in order. The edit text, which may hold a value not in the list, is
// read separately with currentText.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// A command file on disk, written by the model.
QString writeCommandFile(const QString& dir, const QString& name, const std::function<void(TCmdFile&)>& setup)
{
    // A default-constructed file, so anything setup leaves alone is saved at its default value.
    TCmdFile file;
    setup(file);
    const QString path = dir + QLatin1Char('/') + name;
    // The file is written under dir, and its path is returned so a window can open it the way a
    // user would.
    file.SaveAs(path);
    return path;
}

void addObject(TCmdFile& f, int kind, const QString& owner, const QString& name)
{
    // The list of the given kind takes ownership of the new object.
    f.Objects(kind).Add(std::make_unique<TDBObject>(owner, name));
}

}  // namespace

// init and cleanup run around every test slot. Windows are tracked so cleanup can delete each one,
// whichever test created it.
class ChildFileTest : public QObject {
    Q_OBJECT

private:
    // Holds the command files of every test in a run. QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir dir_;
    // A QPointer turns null when its window deletes itself, as Escape does in
    // escapeClosesThroughTheQuery, so cleanup never deletes a window twice.
    QList<QPointer<TChildFile>> windows_;

    TChildFile* track(TChildFile* w)
    {
        windows_.append(w);
        return w;
    }
    // With withCatalogue false, the server and database lookups are skipped and the lists stay as
    // loaded from the file.
    TChildFile* open(const QString& path, bool withCatalogue = true)
    {
        TChildFile* w = track(TChildFile::OpenCommandFileWindow(path));
        if (withCatalogue) w->LoadCatalogueLists();
        return w;
    }
    TChildFile* openOn(const QString& server, const QString& database = QStringLiteral("Shop"),
                       const std::function<void(TCmdFile&)>& more = {})
    {
        // The counter is static across the whole run, so each call writes a new file (f1.qvx,
        // f2.qvx, and so on) and no test reopens another test's file.
        static int n = 0;
        const QString path = writeCommandFile(dir_.path(), QStringLiteral("f%1.qvx").arg(++n), [&](TCmdFile& f) {
            // Uses a SQL Server login with user and password. The optional more callback adds
            // object lists or options after the connection is set.
            f.Connection.ServerName = server;
            f.Connection.WindowsAuthentication = false;
            f.Connection.Username = QStringLiteral("sa");
            f.Connection.Password = QStringLiteral("secret");
            f.Connection.DatabaseName = database;
            if (more) more(f);
        });
        return open(path);
    }
    // Focus and key tests need an active window. A QVERIFY failure here returns only from this
    // helper, and the calling test goes on.
    static void showActive(QWidget* w)
    {
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

private slots:
    void init()
    {
        // Each test starts with the close question on, window placement not saved, and a server
        // lister that returns "ZED" and "alpha" without searching for servers.
        edtest::setPromptOnClose(true);
        VELKOptions().SaveWindow = false;
        SetServerLister([](QStringList& L) { L = QStringList{QStringLiteral("ZED"), QStringLiteral("alpha")}; });
    }

    void cleanup()
    {
        // Deleting through a null QPointer does nothing, so windows that already closed themselves
        // are skipped.
        for (const QPointer<TChildFile>& w : windows_) delete w.data();
        windows_.clear();
        // The stub lister is removed so code running after this test does not get it.
        SetServerLister({});
    }

    void newWindowIsUntitledAndUnsaved()
    {
        edtest::SnapshotServer snapshot;
        auto file = std::make_unique<TCmdFile>();
        file->Connection.ServerName = snapshot.Name();
        TChildFile* w = track(TChildFile::NewCommandFileWindow(std::move(file)));
        w->LoadCatalogueLists();
        // A new window has no path, shows "Untitled" with the "*" of unsaved changes, and counts
        // as modified from the start.
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
        QVERIFY(w->IsModified());
        QCOMPARE(w->FilePath(), QStringLiteral("Untitled"));
        // The catalogue lists are filled and sorted; loading marks nothing modified by itself.
        QCOMPARE(items(w->ServerBox()), (QStringList{QStringLiteral("(local)"), QStringLiteral("alpha"), QStringLiteral("ZED")}));
        QCOMPARE(w->ServerBox()->currentText(), snapshot.Name());
        // Databases come from the snapshot, after "(default)". The new file names no database, so
        // "(default)" is current.
        QCOMPARE(items(w->DatabaseBox()), (QStringList{QStringLiteral("(default)"), QStringLiteral("Archive"), QStringLiteral("Shop")}));
        QCOMPARE(w->DatabaseBox()->currentText(), QStringLiteral("(default)"));
        // A successful listing leaves the database list up to date.
        QVERIFY(!w->DatabaseListStale());

        // Save of a new file asks for a name; cancelling leaves it unsaved.
        edtest::ModalDriver driver;
        // The driver answers the file dialog with an empty name, which counts as cancelling it.
        driver.SaveAs(QString());
        // SaveFile on an untitled file asks for a name. Given none, it returns false and leaves
        // the window modified and untitled.
        QVERIFY(!w->SaveFile());
        QVERIFY(driver.Idle());
        QVERIFY(w->IsModified());
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
    }

    void pagesSwitchAndRefuseTheRoot()
    {
        TChildFile* w = track(TChildFile::NewCommandFileWindow(std::make_unique<TCmdFile>()));
        // Titles of pages 1 to 11 in order. ShowPage takes the page number while SelectedPageIndex
        // counts from 0, so page 3 is index 2.
        const QStringList texts{"Connection", "Tables", "Views", "Stored Procedures", "Defaults", "Rules",
                                "User Defined Datatypes", "User Defined Functions", "Formatting Options",
                                "Advanced Options", "Data Options"};
        QCOMPARE(w->SelectedPageIndex(), 0);
        for (int page = 1; page <= 11; ++page) {
            w->ShowPage(page);
            QCOMPARE(w->SelectedPageIndex(), page - 1);
            QCOMPARE(w->TitleText()->text(), texts[page - 1]);
            // Pages 2 to 8 hold the object lists of kinds 0 to 6, so page 4 shows ObjectList(2).
            // Only those pages enable the two script-add actions.
            const bool objectPage = page >= 2 && page <= 8;
            QCOMPARE(w->CurrentObjectList() != nullptr, objectPage);
            if (objectPage) QCOMPARE(w->CurrentObjectList(), w->ObjectList(page - 2));
            QMenu* menu = w->ObjectMenu();
            Q_UNUSED(menu);
            QCOMPARE(w->WindowAction(QStringLiteral("actScriptAdd"))->isEnabled(), objectPage);
            QCOMPARE(w->WindowAction(QStringLiteral("actScriptAddAll"))->isEnabled(), objectPage);
        }
        QTreeWidget* tree = w->PageTree();
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("Command File Root"));
        QCOMPARE(root->childCount(), 11);
        // Page 11 was showing. Choosing the root leaves it showing, still at index 10.
        tree->setCurrentItem(root);
        QCOMPARE(w->SelectedPageIndex(), 10);
        // The root refuses to collapse.
        tree->collapseItem(root);
        QVERIFY(root->isExpanded());

        // Leaving an object page clears its selection.
        w->ShowPage(3);
        TObjectList* views = w->ObjectList(1);
        // AddObject returns the new row, which is selected at once.
        views->AddObject(QStringLiteral("v"), QStringLiteral("dbo"), 1)->setSelected(true);
        // Moving from the views page to page 4 clears the views list's selection.
        w->ShowPage(4);
        QCOMPARE(views->SelectedCount(), 0);
    }

    void loadAndCopyBack()
    {
        const QString path = writeCommandFile(dir_.path(), QStringLiteral("load.qvx"), [](TCmdFile& f) {
            // The server is unreachable, so the object lists load from the file while the server
            // lookups fail.
            f.Connection.ServerName = edtest::unreachableServer();
            f.Connection.WindowsAuthentication = false;
            f.Connection.Username = QStringLiteral("joe");
            f.Connection.Password = QStringLiteral("pw");
            f.Connection.DatabaseName = QStringLiteral("Shop");
            addObject(f, TCmdFile::KindTables, QStringLiteral("dbo"), QStringLiteral("Zebra"));
            addObject(f, TCmdFile::KindTables, QStringLiteral("dbo"), QStringLiteral("apple"));
            addObject(f, TCmdFile::KindTables, QStringLiteral("sales"), QStringLiteral("Mango"));
            addObject(f, TCmdFile::KindFunctions, QStringLiteral("dbo"), QStringLiteral("fn"));
            f.TableOptions.ScriptData = false;
            f.FormatOptions.IncludeExtendedProperties = true;
            f.OtherOptions.ScriptTableTriggers = false;
        });
        TChildFile* w = open(path);
        // Loading a file leaves the window unmodified, with the bare file name as title.
        QVERIFY(!w->IsModified());
        QCOMPARE(w->windowTitle(), QStringLiteral("load.qvx"));
        QCOMPARE(w->AuthenticationBox()->currentText(), QStringLiteral("False"));
        QCOMPARE(w->UsernameEdit()->text(), QStringLiteral("joe"));
        QVERIFY(w->UsernameEdit()->isEnabled());
        // The password is masked one "*" per character, so "pw" shows as "**".
        QCOMPARE(w->PasswordEdit()->displayText(), QStringLiteral("**"));
        // Rows sort by name ignoring case and owner, giving apple, Mango, Zebra, even though the
        // file listed Zebra first.
        QCOMPARE(rows(w->ObjectList(TCmdFile::KindTables)),
                 (QStringList{QStringLiteral("dbo.apple"), QStringLiteral("sales.Mango"), QStringLiteral("dbo.Zebra")}));
        QVERIFY(w->SchemaCheck()->isChecked());
        QVERIFY(!w->DataCheck()->isChecked());
        QCOMPARE(w->OptionBox(4)->currentText(), QStringLiteral("True"));
        QCOMPARE(w->OptionBox(11)->currentText(), QStringLiteral("False"));

        // The file gets the displayed order back, the rest unchanged.
        w->UpdateCommandFile();
        TCmdFile& f = w->CommandFile();
        QCOMPARE(objects(f.Tables), (QStringList{QStringLiteral("dbo.apple"), QStringLiteral("sales.Mango"), QStringLiteral("dbo.Zebra")}));
        QCOMPARE(objects(f.Functions), QStringList{QStringLiteral("dbo.fn")});
        QCOMPARE(f.Connection.Username, QStringLiteral("joe"));
        QCOMPARE(f.Connection.Password, QStringLiteral("pw"));
        QCOMPARE(f.Connection.DatabaseName, QStringLiteral("Shop"));
        QVERIFY(!f.TableOptions.ScriptData);
        QVERIFY(f.FormatOptions.IncludeExtendedProperties);
        QVERIFY(!f.OtherOptions.ScriptTableTriggers);
        // The setup never set this option, so it keeps the TCmdFile default, true, through the
        // copy back.
        QVERIFY(f.OtherOptions.ScriptTableIndexes);

        // Windows authentication empties the login, and an empty server box means this machine.
        w->AuthenticationBox()->setCurrentIndex(0);
        QVERIFY(!w->UsernameEdit()->isEnabled());
        QVERIFY(w->IsModified());
        w->ServerBox()->setEditText(QString());
        w->UpdateCommandFile();
        QVERIFY(f.Connection.WindowsAuthentication);
        QCOMPARE(f.Connection.Username, QString());
        QCOMPARE(f.Connection.Password, QString());
        // With Windows authentication, the username and password are written back empty, and an
        // empty server box is written back as "(local)".
        QCOMPARE(f.Connection.ServerName, QStringLiteral("(local)"));
    }

    void unreachableServerKeepsTheDatabaseName()
    {
        // Created before the window so it records any message box shown while the file opens.
        edtest::ModalDriver driver;
        TChildFile* w = openOn(edtest::unreachableServer(), QStringLiteral("Shop"));
        // The silent refresh at load reports nothing; the stored name stays shown.
        QCOMPARE(driver.Texts, QStringList());
        // The silent refresh failed, so the list is stale and holds only the name the file stores.
        QVERIFY(w->DatabaseListStale());
        QCOMPARE(items(w->DatabaseBox()), QStringList{QStringLiteral("Shop")});
        QCOMPARE(w->DatabaseBox()->currentText(), QStringLiteral("Shop"));
        QVERIFY(!w->IsModified());

        // Entering the box reports the connection error once, and the name survives it.
        showActive(w);
        // Acknowledge closes the next message box, the one the focus change below brings up.
        driver.Acknowledge();
        w->DatabaseBox()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(driver.Idle());
        // A short wait gives a second report time to appear, and the count below must still be
        // one.
        QTest::qWait(50);
        QCOMPARE(driver.Texts.size(), 1);
        QCOMPARE(driver.Texts[0], QStringLiteral("Unable to open '%1' SQL Server.").arg(edtest::unreachableServer()));
        QCOMPARE(driver.Unexpected, 0);
        QVERIFY(w->DatabaseListStale());
        w->UpdateCommandFile();
        // The failed refresh left the list stale, and copying back still gives "Shop".
        QCOMPARE(w->CommandFile().Connection.DatabaseName, QStringLiteral("Shop"));
    }

    void unlistedDatabaseIsKept()
    {
        edtest::SnapshotServer snapshot;
        // The snapshot lists Archive and Shop. The file names "Gone", which the snapshot does not
        // have.
        TChildFile* w = openOn(snapshot.Name(), QStringLiteral("Gone"));
        QVERIFY(!w->DatabaseListStale());
        // The stored name is inserted in sorted place after "(default)" and becomes current.
        QCOMPARE(items(w->DatabaseBox()),
                 (QStringList{QStringLiteral("(default)"), QStringLiteral("Archive"), QStringLiteral("Gone"), QStringLiteral("Shop")}));
        QCOMPARE(w->DatabaseBox()->currentText(), QStringLiteral("Gone"));
        // A listed name in other letter case takes the server's spelling.
        w->RefreshDatabases(true, QStringLiteral("SHOP"));
        QCOMPARE(w->DatabaseBox()->currentText(), QStringLiteral("Shop"));
        QVERIFY(!w->IsModified());
    }

    void serverListFailureLeavesTheWindowClosable()
    {
        // A lister that throws a warning, so the server list fails while the file opens.
        SetServerLister([](QStringList&) {
            throw EQMException(QStringLiteral("Unable to list available SQL Servers."), EQMException::Warning);
        });
        const QString path = writeCommandFile(dir_.path(), QStringLiteral("servers.qvx"), [](TCmdFile& f) {
            f.Connection.ServerName = edtest::unreachableServer();
            addObject(f, TCmdFile::KindViews, QStringLiteral("dbo"), QStringLiteral("v1"));
        });
        edtest::ModalDriver driver;
        // Acknowledge closes the warning box shown during opening.
        driver.Acknowledge();
        TChildFile* w = open(path);
        QCOMPARE(driver.Texts, QStringList{QStringLiteral("Unable to list available SQL Servers.")});
        // Loading is cleared after the failure, so the window is not left half-loaded.
        QVERIFY(!w->Loading());
        // Only "(local)" remains in the list. The file's server stays as the current text, and the
        // views still load.
        QCOMPARE(items(w->ServerBox()), QStringList{QStringLiteral("(local)")});
        QCOMPARE(w->ServerBox()->currentText(), edtest::unreachableServer());
        QCOMPARE(w->ObjectList(TCmdFile::KindViews)->RowCount(), 1);
        // Unmodified after loading, the window agrees to close without a question.
        QVERIFY(w->CloseQuery());
    }

    void typingInTheServerBoxRefreshesOnceOnEntry()
    {
        // TdsServer counts logins, so each database refresh can be counted.
        edtest::TdsServer tds;
        TChildFile* w = openOn(tds.Name());
        QVERIFY(!w->DatabaseListStale());
        const int afterLoad = tds.Logins();
        // Opening logs in once, to list the databases.
        QCOMPARE(afterLoad, 1);
        showActive(w);

        // Retyping the last character of the server name.
        w->ServerBox()->setFocus(Qt::TabFocusReason);
        // The cursor goes to the end so Backspace removes the last character, which is then typed
        // again.
        w->ServerBox()->lineEdit()->end(false);
        QTest::keyClick(w->ServerBox(), Qt::Key_Backspace);
        QTest::keyClicks(w->ServerBox(), tds.Name().right(1));
        // The text ends as it began, yet the edits still make the list stale and the window
        // modified.
        QCOMPARE(w->ServerBox()->currentText(), tds.Name());
        QVERIFY(w->DatabaseListStale());
        QVERIFY(w->IsModified());

        // Entering the database box refreshes the stale list: one more login, the list is current
        // again, and "Shop" stays selected.
        w->DatabaseBox()->setFocus(Qt::TabFocusReason);
        QVERIFY(!w->DatabaseListStale());
        QCOMPARE(tds.Logins(), afterLoad + 1);
        QCOMPARE(w->DatabaseBox()->currentText(), QStringLiteral("Shop"));

        w->ServerBox()->setFocus(Qt::TabFocusReason);
        // Leaving and re-entering the box without an edit does not log in again.
        w->DatabaseBox()->setFocus(Qt::TabFocusReason);
        QCOMPARE(tds.Logins(), afterLoad + 1);
    }

    void schemaAndDataNeverBothClear()
    {
        // As the assertions show, both checks start checked for a file that sets neither.
        TChildFile* w = openOn(edtest::unreachableServer());
        QVERIFY(!w->IsModified());
        // Clearing schema is allowed while data stays checked, and it counts as an edit.
        w->SchemaCheck()->click();
        QVERIFY(!w->SchemaCheck()->isChecked());
        QVERIFY(w->IsModified());
        // Clearing data now would leave both clear, so the click is refused and data stays
        // checked.
        w->DataCheck()->click();
        QVERIFY(w->DataCheck()->isChecked());
        QVERIFY(!w->SchemaCheck()->isChecked());
        // Schema is turned back on first, after which data can be cleared.
        w->SchemaCheck()->click();
        w->DataCheck()->click();
        QVERIFY(w->SchemaCheck()->isChecked());
        QVERIFY(!w->DataCheck()->isChecked());
    }

    void resetTouchesOnlyTheOptions()
    {
        // Options are moved off their defaults in the format, other and table groups, to see which
        // ones a reset touches.
        TChildFile* w = openOn(edtest::unreachableServer(), QStringLiteral("Shop"), [](TCmdFile& f) {
            f.FormatOptions.GenerateCreateCommand = false;
            f.OtherOptions.ScriptLogins = true;
            f.TableOptions.ScriptSchema = false;
        });
        // The reset marks the window modified. Its values are read from the file after
        // UpdateCommandFile copies them there.
        w->ResetOptions();
        QVERIFY(w->IsModified());
        w->UpdateCommandFile();
        // A default-constructed file holds the defaults to compare against.
        const TCmdFile defaults;
        TCmdFile& f = w->CommandFile();
        QCOMPARE(f.FormatOptions.GenerateCreateCommand, defaults.FormatOptions.GenerateCreateCommand);
        QCOMPARE(f.FormatOptions.IncludeExtendedProperties, defaults.FormatOptions.IncludeExtendedProperties);
        QCOMPARE(f.OtherOptions.ScriptLogins, defaults.OtherOptions.ScriptLogins);
        QCOMPARE(f.OtherOptions.ScriptTableIncludeColumnNames, defaults.OtherOptions.ScriptTableIncludeColumnNames);
        // Table options and the connection are left alone: schema scripting stays off and the
        // database stays "Shop".
        QVERIFY(!f.TableOptions.ScriptSchema);
        QCOMPARE(f.Connection.DatabaseName, QStringLiteral("Shop"));
    }

    void addAllSkipsListedObjectsIgnoringCase()
    {
        edtest::SnapshotServer snapshot;
        TChildFile* w = openOn(snapshot.Name(), QStringLiteral("(default)"), [](TCmdFile& f) {
            addObject(f, TCmdFile::KindTables, QStringLiteral("DBO"), QStringLiteral("orders"));
        });
        w->ShowPage(2);
        TObjectList* tables = w->ObjectList(TCmdFile::KindTables);
        // The default database offers dbo.Books, dbo.customers, dbo.Orders and sales.Orders.
        // dbo.Orders matches DBO.orders ignoring case and is skipped, so the other three are
        // added.
        w->AddAllObjects();
        QVERIFY(w->IsModified());
        // Sorted by name ignoring case, the existing row keeps its own spelling, "DBO.orders".
        QCOMPARE(rows(tables), (QStringList{QStringLiteral("dbo.Books"), QStringLiteral("dbo.customers"),
                                            QStringLiteral("DBO.orders"), QStringLiteral("sales.Orders")}));
        QStringList selected;
        for (int i = 0; i < tables->RowCount(); ++i)
            if (tables->Row(i)->isSelected()) selected << TObjectList::Owner(tables->Row(i)) + QLatin1Char('.') + TObjectList::Name(tables->Row(i));
        // Only the newly added rows are selected.
        QCOMPARE(selected, (QStringList{QStringLiteral("dbo.Books"), QStringLiteral("dbo.customers"), QStringLiteral("sales.Orders")}));

        // With everything listed nothing changes: not the rows, the selection or the saved state.
        w->SaveFile();
        QVERIFY(!w->IsModified());
        tables->clearSelection();
        tables->Row(0)->setSelected(true);
        // With nothing left to add, the rows, the selection of row 0 and the saved state all stay
        // as they are.
        w->AddAllObjects();
        QCOMPARE(tables->RowCount(), 4);
        QCOMPARE(tables->SelectedCount(), 1);
        QVERIFY(tables->Row(0)->isSelected());
        QVERIFY(!w->IsModified());
    }

    void removeMarksModifiedEvenWithoutSelection()
    {
        TChildFile* w = openOn(edtest::unreachableServer(), QStringLiteral("Shop"), [](TCmdFile& f) {
            addObject(f, TCmdFile::KindRules, QStringLiteral("dbo"), QStringLiteral("r1"));
            addObject(f, TCmdFile::KindRules, QStringLiteral("dbo"), QStringLiteral("r2"));
        });
        w->ShowPage(6);
        TObjectList* rules = w->ObjectList(TCmdFile::KindRules);
        // With no row selected nothing is removed, yet the window is marked modified.
        w->RemoveObjects();
        QVERIFY(w->IsModified());
        QCOMPARE(rules->RowCount(), 2);
        rules->Row(1)->setSelected(true);
        // With r2 selected, only r2 is removed.
        w->RemoveObjects();
        QCOMPARE(rows(rules), QStringList{QStringLiteral("dbo.r1")});
        edtest::ModalDriver driver;
        // The driver answers the Remove All question with "&Yes".
        driver.Answer(QStringLiteral("&Yes"));
        w->RemoveAllObjects();
        QCOMPARE(rules->RowCount(), 0);
        // An empty list is emptied without a question; a page without a list does nothing.
        w->RemoveAllObjects();
        w->ShowPage(1);
        w->RemoveAllObjects();
        QVERIFY(driver.Idle());
        // Idle and the zero count of unexpected dialogs show that only one question was asked.
        QCOMPARE(driver.Unexpected, 0);
    }

    void removeAllAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<bool>("modified");
        // "&Yes" empties the list and marks the window. "&No" and closing the box both keep every
        // row and the saved state.
        QTest::newRow("yes empties the list") << QStringLiteral("&Yes") << 0 << true;
        QTest::newRow("no keeps every row") << QStringLiteral("&No") << 3 << false;
        QTest::newRow("closed keeps every row") << QString() << 3 << false;
    }
    void removeAllAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, rowsAfter);
        QFETCH(bool, modified);
        TChildFile* w = openOn(edtest::unreachableServer(), QStringLiteral("Shop"), [](TCmdFile& f) {
            for (const char* name : {"a", "b", "c"})
                addObject(f, TCmdFile::KindViews, QStringLiteral("dbo"), QString::fromLatin1(name));
        });
        w->ShowPage(3);
        edtest::ModalDriver driver;
        // An empty answer means the box is closed rather than answered.
        if (answer.isEmpty()) driver.Expect([](QWidget* dlg) { dlg->close(); });
        else driver.Answer(answer);
        w->RemoveAllObjects();
        QVERIFY(driver.Idle());
        // The question states the row count, three views here.
        QCOMPARE(driver.Texts, QStringList{QStringLiteral("Remove all 3 objects from this list?")});
        QCOMPARE(w->ObjectList(TCmdFile::KindViews)->RowCount(), rowsAfter);
        QCOMPARE(w->IsModified(), modified);
    }

    void relativeSnapshotIsFoundBesideTheCommandFile()
    {
        // The command file names its snapshot without a folder, and the program runs elsewhere.
        edtest::SnapshotServer snapshot;
        const QString path = writeCommandFile(snapshot.Dir(), QStringLiteral("beside.qvx"), [](TCmdFile& f) {
            // "file:" names a snapshot by a path relative to the folder holding the command file,
            // which here is the snapshot's own folder.
            f.Connection.ServerName = QStringLiteral("file:editing.snapshot");
            f.Connection.DatabaseName = QStringLiteral("Shop");
        });
        const QString before = QDir::currentPath();
        // The working folder moves elsewhere, so the name resolves only if it is taken relative to
        // the command file.
        QVERIFY(QDir::setCurrent(dir_.path()));
        TChildFile* w = open(path);
        QCOMPARE(items(w->DatabaseBox()), (QStringList{QStringLiteral("(default)"), QStringLiteral("Archive"), QStringLiteral("Shop")}));
        w->ShowPage(4);
        w->AddAllObjects();
        // Adding every stored procedure of Shop gives the single procedure dbo.spRefresh.
        QCOMPARE(rows(w->ObjectList(TCmdFile::KindStoredProcs)), QStringList{QStringLiteral("dbo.spRefresh")});
        QStringList offered;
        edtest::ModalDriver driver;
        // The Add dialog opened from this window reaches the same snapshot. Its right list holds
        // the procedure already chosen, and the dialog is then rejected.
        driver.Expect([&offered](QWidget* dlg) {
            auto* add = qobject_cast<TAddObjectDlg*>(dlg);
            QVERIFY(add);
            offered = rows(add->RightList());
            add->reject();
        });
        w->AddObjects();
        QVERIFY(driver.Idle());
        QCOMPARE(offered, QStringList{QStringLiteral("dbo.spRefresh")});
        // The name in the box stays as the file has it.
        QCOMPARE(w->ServerBox()->currentText(), QStringLiteral("file:editing.snapshot"));
        // The working folder is restored for later tests.
        QVERIFY(QDir::setCurrent(before));
    }

    void addObjectsDialogWritesBackOnlyOnOK()
    {
        edtest::SnapshotServer snapshot;
        TChildFile* w = openOn(snapshot.Name(), QStringLiteral("(default)"), [](TCmdFile& f) {
            addObject(f, TCmdFile::KindTables, QStringLiteral("dbo"), QStringLiteral("Books"));
            // This chosen row is spelled differently from the catalogue's dbo.customers.
            addObject(f, TCmdFile::KindTables, QStringLiteral("Dbo"), QStringLiteral("CUSTOMERS"));
        });
        w->ShowPage(2);
        TObjectList* tables = w->ObjectList(TCmdFile::KindTables);

        // Cancel after moving everything: the window's list stays as it was.
        edtest::ModalDriver driver;
        // Moving everything left and rejecting writes nothing back.
        driver.Expect([](QWidget* dlg) {
            auto* add = qobject_cast<TAddObjectDlg*>(dlg);
            QVERIFY(add);
            add->RemoveAll();
            add->reject();
        });
        w->AddObjects();
        QVERIFY(driver.Idle());
        QCOMPARE(tables->RowCount(), 2);
        // A rejected dialog leaves the window unmodified.
        QVERIFY(!w->IsModified());

        // OK: the dialog's right list replaces the window's list. The left list offered what was
        // not chosen, the chosen rows being matched without regard to case.
        QStringList offered;
        driver.Expect([&offered](QWidget* dlg) {
            auto* add = qobject_cast<TAddObjectDlg*>(dlg);
            QVERIFY(add);
            // Read before any move. Books and customers are matched ignoring case, leaving
            // dbo.Orders and sales.Orders on offer.
            offered = rows(add->LeftList());
            // Row 0 is dbo.Books because it sorts before CUSTOMERS.
            add->RightList()->Row(0)->setSelected(true);  // dbo.Books
            add->RemoveSelected();
            add->LeftList()->clearSelection();
            for (int i = 0; i < add->LeftList()->RowCount(); ++i)
                if (TObjectList::Owner(add->LeftList()->Row(i)) == QLatin1String("sales"))
                    add->LeftList()->Row(i)->setSelected(true);
            // Only the sales rows are selected, so sales.Orders moves right and dbo.Orders stays.
            add->AddSelected();
            add->OkButton()->click();
        });
        w->AddObjects();
        QVERIFY(driver.Idle());
        QCOMPARE(offered, (QStringList{QStringLiteral("dbo.Orders"), QStringLiteral("sales.Orders")}));
        // On OK the window's list becomes the dialog's right list, keeping the file's
        // "Dbo.CUSTOMERS" spelling.
        QCOMPARE(rows(tables), (QStringList{QStringLiteral("Dbo.CUSTOMERS"), QStringLiteral("sales.Orders")}));
        QVERIFY(w->IsModified());
        QCOMPARE(driver.Unexpected, 0);
    }

    void addObjectsDialogKeepsAFilterAsAPattern()
    {
        edtest::SnapshotServer snapshot;
        TChildFile* w = openOn(snapshot.Name(), QStringLiteral("(default)"));
        w->ShowPage(2);
        // Each object page has a pattern label, hidden while its kind keeps no pattern.
        QVERIFY(w->PatternLabel(TCmdFile::KindTables)->isHidden());
        edtest::ModalDriver driver;
        driver.Expect([](QWidget* dlg) {
            auto* add = qobject_cast<TAddObjectDlg*>(dlg);
            QVERIFY(add);
            add->SetFilter(QStringLiteral("sales.*"));
            // The filter is kept as a pattern instead of moving the objects it matches.
            add->AddFilterAsPattern();
            add->OkButton()->click();
        });
        w->AddObjects();
        QVERIFY(driver.Idle());
        QCOMPARE(w->ObjectList(TCmdFile::KindTables)->RowCount(), 0);  // the pattern, not its objects
        QVERIFY(w->IsModified());
        // The tables page now shows the pattern, while the views page, with none, keeps its label
        // hidden.
        QVERIFY(!w->PatternLabel(TCmdFile::KindTables)->isHidden());
        QVERIFY(w->PatternLabel(TCmdFile::KindTables)->text().contains(QStringLiteral("sales.*")));
        QVERIFY(w->PatternLabel(TCmdFile::KindViews)->isHidden());

        const QString target = dir_.filePath(QStringLiteral("pattern.qvx"));
        // SaveFileTo writes the pattern into the file's data options.
        w->SaveFileTo(target);
        TCmdFile back;
        back.LoadFromFile(target);
        // One name pattern for tables, kept as an include rather than an exclude.
        QCOMPARE(back.DataOptions.NamePatterns.size(), size_t(1));
        QCOMPARE(back.DataOptions.NamePatterns[0].Pattern, QStringLiteral("sales.*"));
        QCOMPARE(back.DataOptions.NamePatterns[0].Kind, int(TCmdFile::KindTables));
        QVERIFY(!back.DataOptions.NamePatterns[0].Exclude);
    }

    void dataPageIsSavedOnlyWhenEdited_data()
    {
        QTest::addColumn<bool>("withSection");  // whether the file has a section [Data]
        QTest::newRow("no section") << false;
        QTest::newRow("section") << true;
    }

    void dataPageIsSavedOnlyWhenEdited()
    {
        QFETCH(bool, withSection);
        static int n = 0;
        // A separate counter gives each data row its own file.
        const QString path = writeCommandFile(dir_.path(), QStringLiteral("data%1.qvx").arg(++n), [&](TCmdFile& f) {
            f.Connection.ServerName = edtest::unreachableServer();
            addObject(f, TCmdFile::KindTables, QStringLiteral("dbo"), QStringLiteral("Orders"));
            if (!withSection) return;
            TDBDataOptions& o = f.DataOptions;
            // With the section, every kind of data setting is set: counts, flags, one row filter
            // and two name patterns, one of them an exclude.
            o.RowsPerInsert = 50;
            o.OrderRows = true;
            o.ScriptDates = false;
            o.Jobs = 2;
            o.RowFilters = {{QStringLiteral("dbo.Orders"), QStringLiteral("Status = 'open'")}};
            o.NamePatterns = {{TCmdFile::KindTables, QStringLiteral("sales.*"), false},
                              {TCmdFile::KindTables, QStringLiteral("*.tmp_*"), true}};
        });
        // The file's exact bytes, kept for comparison.
        QByteArray original;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            original = f.readAll();
        }
        // Whether the file has a [Data] section depends on the data row.
        QCOMPARE(original.contains("[Data]"), withSection);
        auto contents = [](const QString& file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        // Opened and saved untouched: the same bytes.
        TChildFile* w = open(path, false);
        const TDBDataOptions loaded = w->CommandFile().DataOptions;
        QCOMPARE(w->DataPage()->Options().RowsPerInsert, loaded.RowsPerInsert);
        // Saving an untouched window writes back the same bytes, adding no [Data] section to a
        // file that had none.
        QVERIFY(w->SaveFile());
        QCOMPARE(contents(path), original);

        // An edit marks the window; the save keeps it with the rest of the file's settings.
        w->DataPage()->RowsPerInsertBox()->setValue(7);
        QVERIFY(w->IsModified());
        QVERIFY(w->SaveFile());
        TCmdFile back;
        back.LoadFromFile(path);
        QCOMPARE(back.DataOptions.RowsPerInsert, 7);
        // Row filters and name patterns survive a save made from the data page.
        QCOMPARE(back.DataOptions.RowFilters.size(), loaded.RowFilters.size());
        QCOMPARE(back.DataOptions.NamePatterns.size(), loaded.NamePatterns.size());

        // A row that cannot be kept stops the save and leaves the file as it was.
        const QByteArray before = contents(path);
        // A new filter row gets a condition but no table.
        w->DataPage()->AddFilterRow();
        QTableWidget* filters = w->DataPage()->FilterTable();
        filters->item(filters->rowCount() - 1, TDataOptionsPage::FilterWhereColumn)->setText(QStringLiteral("a = 1"));
        QVERIFY(w->IsModified());
        bool raised = false;
        try {
            w->SaveFile();
        } catch (const EQMException& e) {
            // This counts as raised only if the message mentions the missing table.
            raised = e.Message.contains(QStringLiteral("no table"));
        }
        QVERIFY(raised);
        QVERIFY(w->IsModified());
        // The failed save keeps the window modified and leaves the file's bytes unchanged.
        QCOMPARE(contents(path), before);
    }

    void addObjectsReportsAnUnreachableServer()
    {
        TChildFile* w = openOn(edtest::unreachableServer());
        w->ShowPage(2);
        bool raised = false;
        try {
            // Add All needs the server's list, so with an unreachable server it throws the
            // connection error.
            w->AddAllObjects();
        } catch (const EQMException& e) {
            raised = true;
            QCOMPARE(e.Message, QStringLiteral("Unable to open '%1' SQL Server.").arg(edtest::unreachableServer()));
        }
        QVERIFY(raised);
        // The failed listing leaves the window unmodified.
        QVERIFY(!w->IsModified());
    }

    void savesAndCopies()
    {
        edtest::SnapshotServer snapshot;
        auto file = std::make_unique<TCmdFile>();
        file->Connection.ServerName = snapshot.Name();
        TChildFile* w = track(TChildFile::NewCommandFileWindow(std::move(file)));
        w->LoadCatalogueLists();
        // A view is added straight into the list so the saved file has something to check.
        w->ObjectList(TCmdFile::KindViews)->AddObject(QStringLiteral("vOrders"), QStringLiteral("dbo"), 1);

        const QString copy = dir_.filePath(QStringLiteral("copy.qvx"));
        // SaveCopyTo writes the copy, but the window keeps its untitled path and its modified
        // state.
        w->SaveCopyTo(copy);
        QVERIFY(QFile::exists(copy));
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled *"));
        QCOMPARE(w->FilePath(), QStringLiteral("Untitled"));

        // A write that fails changes nothing.
        bool raised = false;
        try {
            // The folder does not exist, so the write throws and the path and modified state stay
            // as they were.
            w->SaveFileTo(QStringLiteral("/nonexistent/folder/x.qvx"));
        } catch (const EQMException&) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(w->FilePath(), QStringLiteral("Untitled"));
        QVERIFY(w->IsModified());

        const QString target = dir_.filePath(QStringLiteral("saved.qvx"));
        edtest::ModalDriver driver;
        // The driver answers the Save As dialog with target.
        driver.SaveAs(target);
        // After Save As the window takes the new path, uses its file name as title, and is
        // unmodified.
        QVERIFY(w->SaveFileAs());
        QCOMPARE(w->FilePath(), target);
        QCOMPARE(w->windowTitle(), QStringLiteral("saved.qvx"));
        QVERIFY(!w->IsModified());
        TCmdFile back;
        back.LoadFromFile(target);
        // The reloaded file has the view and the snapshot's server name.
        QCOMPARE(objects(back.Views), QStringList{QStringLiteral("dbo.vOrders")});
        QCOMPARE(back.Connection.ServerName, snapshot.Name());
    }

    void closeQueryOutcomes_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        // "&No" closes without writing, "&Cancel" keeps the window open, and "&Yes" writes and
        // closes. With the question off, the window closes unwritten.
        QTest::newRow("no") << true << QStringLiteral("&No") << true << false;
        QTest::newRow("cancel") << true << QStringLiteral("&Cancel") << false << false;
        QTest::newRow("yes") << true << QStringLiteral("&Yes") << true << true;
        QTest::newRow("without prompt") << false << QString() << true << false;
    }

    void closeQueryOutcomes()
    {
        QFETCH(bool, prompt);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        TChildFile* w = openOn(edtest::unreachableServer());
        // Opened from a saved file, so the path exists and the question can name it.
        const QString path = w->FilePath();
        w->ObjectList(TCmdFile::KindTables)->AddObject(QStringLiteral("New"), QStringLiteral("dbo"), 0);
        // SetSaved(false) marks the unsaved edit that CloseQuery checks.
        w->SetSaved(false);
        edtest::setPromptOnClose(prompt);
        edtest::ModalDriver driver;
        if (prompt) driver.Answer(answer);
        QCOMPARE(w->CloseQuery(), closes);
        QVERIFY(driver.Idle());
        // The question names the file by its file name only.
        if (prompt) QCOMPARE(driver.Texts, QStringList{QStringLiteral("Save changes to '%1'?").arg(QFileInfo(path).fileName())});
        TCmdFile back;
        back.LoadFromFile(path);
        // A written file reloads with the added table, and the window stays modified exactly when
        // nothing was written.
        QCOMPARE(back.Tables.Count() == 1, written);
        QCOMPARE(w->IsModified(), !written);
    }

    void escapeClosesThroughTheQuery()
    {
        TChildFile* w = openOn(edtest::unreachableServer());
        // Turns null once the window has been deleted.
        QPointer<TChildFile> guard(w);
        showActive(w);
        w->SetSaved(false);
        edtest::ModalDriver driver;
        driver.Answer(QStringLiteral("&Cancel"));
        // Escape goes through the close question, and "&Cancel" keeps the window.
        QTest::keyClick(w->PageTree(), Qt::Key_Escape);
        QTRY_VERIFY(driver.Idle());
        QVERIFY(guard);
        w->SetSaved(true);
        // With the window saved, Escape closes it without asking and the window deletes itself,
        // which QTRY_VERIFY waits for.
        QTest::keyClick(w->PageTree(), Qt::Key_Escape);
        QTRY_VERIFY(!guard);
    }

    void connectionFieldsStayBesideTheirLabelsAndListsFitTheNames()
    {
        const QString longName = QStringLiteral("usp_CustomerOrdersByRegionAndQuarterWithReturns");
        TChildFile* w = openOn(edtest::unreachableServer(), QStringLiteral("Shop"), [&](TCmdFile& f) {
            addObject(f, TCmdFile::KindStoredProcs, QStringLiteral("dbo"), longName);
        });
        showActive(w);
        QList<QRect> fields;
        for (int width : {640, 1500}) {
            w->resize(width, 480);
            // Events are processed after each resize so the layout settles before the field's
            // place is read.
            QTRY_COMPARE(w->width(), width);
            QCoreApplication::processEvents();
            // The server box's rectangle in window coordinates.
            fields << QRect(w->ServerBox()->mapTo(w, QPoint(0, 0)), w->ServerBox()->size());
        }
        // However wide the window, the field starts where it did, at the same width.
        QCOMPARE(fields[1], fields[0]);

        // The list's name column shows the longest name whole.
        TObjectList* procs = w->ObjectList(TCmdFile::KindStoredProcs);
        w->ShowPage(4);
        // Showing the page widens the name column to fit the longest name plus the icon.
        QTRY_VERIFY(procs->columnWidth(0) >= QFontMetrics(procs->font()).horizontalAdvance(longName) + procs->iconSize().width());
        // A narrower width is the user's choice, kept until a longer name comes.
        procs->setColumnWidth(0, 60);
        QCoreApplication::processEvents();
        // A width set by hand is kept after events are processed.
        QCOMPARE(procs->columnWidth(0), 60);
        // A name longer than any before widens the column again.
        procs->AddObject(longName + QStringLiteral("X"), QStringLiteral("dbo"), TCmdFile::KindStoredProcs);
        QTRY_VERIFY(procs->columnWidth(0) > 60);
    }

    void editQuestionsAndApostrophes()
    {
        TChildFile* w = openOn(edtest::unreachableServer(), QStringLiteral("Shop"), [](TCmdFile& f) {
            addObject(f, TCmdFile::KindTables, QStringLiteral("dbo"), QStringLiteral("t"));
        });
        showActive(w);
        QLineEdit* user = w->UsernameEdit();
        user->clear();
        user->setFocus();
        QTest::keyClicks(user, QStringLiteral("o'brien"));
        // The apostrophe is dropped as it is typed.
        QCOMPARE(user->text(), QStringLiteral("obrien"));
        // With text and no selection, undo, paste and delete are offered, but cut and copy are
        // not.
        QVERIFY(w->CanUndo());
        QVERIFY(w->CanPaste());
        QVERIFY(w->CanDelete());
        QVERIFY(!w->CanCutCopy());
        user->setSelection(0, 2);
        // Selecting two characters enables cut and copy.
        QVERIFY(w->CanCutCopy());

        w->AuthenticationBox()->setFocus();
        // The authentication box accepts neither paste nor select-all.
        QVERIFY(!w->CanPaste());
        QVERIFY(!w->CanSelectAll());

        w->ServerBox()->setFocus();
        // The server box accepts paste and delete but has no undo, since nothing was typed in it.
        QVERIFY(w->CanPaste());
        QVERIFY(w->CanDelete());
        QVERIFY(!w->CanUndo());

        w->ShowPage(2);
        w->ObjectList(TCmdFile::KindTables)->setFocus();
        // A focused object list offers select-all but not delete.
        QVERIFY(w->CanSelectAll());
        QVERIFY(!w->CanDelete());

        // A row filter's condition keeps its quotes, the one that starts the typing included.
        w->ShowPage(TChildFile::kPageCount);
        QTableWidget* filters = w->DataPage()->FilterTable();
        w->DataPage()->AddFilterRow();
        filters->setCurrentCell(0, TDataOptionsPage::FilterWhereColumn);
        filters->setFocus();
        // The quote that opens the editor is kept as its first character, and Return commits "'x'
        // = Name".
        QTest::keyClick(filters, '\'');
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x' = Name"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(filters->item(0, TDataOptionsPage::FilterWhereColumn)->text(), QStringLiteral("'x' = Name"));
    }

    void placementKeepsColumnWidths()
    {
        // init sets this back to false before the next test.
        VELKOptions().SaveWindow = true;
        const Hive root = QMApp().RegistryRoot;
        const QString key = QMApp().AppKey + QStringLiteral("\\ChildStorage");
        // Stored values are cleared, then only the tables name column is set, to 210.
        RegDeleteValues(root, key);
        RegWriteInteger(root, key, QStringLiteral("TablesCol0"), 210);
        {
            TChildFile* w = openOn(edtest::unreachableServer());
            // ApplyOptions reads the stored widths: tables takes 210, while columns with no stored
            // value keep 75 and 150.
            w->ApplyOptions();
            w->show();
            QCOMPARE(w->ObjectList(TCmdFile::KindTables)->columnWidth(0), 210);
            QCOMPARE(w->ObjectList(TCmdFile::KindTables)->columnWidth(1), 75);
            QCOMPARE(w->ObjectList(TCmdFile::KindFunctions)->columnWidth(0), 150);
            w->ObjectList(TCmdFile::KindRules)->setColumnWidth(1, 99);
            // Deleting the window stores the widths: two columns for each of the seven kinds,
            // fourteen names in all.
            delete w;
        }
        QStringList names;
        RegListValueNames(root, key, names);
        for (const char* kind : {"Tables", "Views", "StoredProcs", "Defaults", "Rules", "Types", "Functions"})
            for (int c = 0; c < 2; ++c) QVERIFY(names.contains(QStringLiteral("%1Col%2").arg(QLatin1String(kind)).arg(c)));
        // Both the rules width changed by hand and the preset tables width are saved.
        QCOMPARE(RegReadInteger(root, key, QStringLiteral("RulesCol1"), 0), 99);
        QCOMPARE(RegReadInteger(root, key, QStringLiteral("TablesCol0"), 0), 210);
        // The values are removed so no later run starts with them.
        RegDeleteValues(root, key);
    }
};

int runChildFileTests(int argc, char** argv)
{
    ChildFileTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ChildFileTest.moc"
