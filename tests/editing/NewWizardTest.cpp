// The new command-file wizard: the step flow and its failures, the object steps, Finish, and the
// close query.
#include "app/editing/TDataOptionsPage.h"
#include "app/editing/TEditingCatalogue.h"
#include "app/editing/TNewWizard.h"
#include "app/editing/TObjectList.h"
#include "app/support/EQMException.h"
#include "tests/editing/EditingFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

using namespace tavil;

namespace {

// Renders each row as kind:name in row order; for example, a table Books gives "0:Books".
// Comparisons therefore check the kinds and the sort order together.
QStringList rows(const TObjectList* list)
{
    QStringList out;
    for (int i = 0; i < list->RowCount(); ++i)
        out << QStringLiteral("%1:%2").arg(TObjectList::Kind(list->Row(i))).arg(TObjectList::Name(list->Row(i)));
    return out;
}

// Full names in list order, as in dbo.Books, so a comparison also checks how Finish ordered the
// objects.
QStringList objects(const TDBObjects& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) out << list.Items(i)->FullName();
    return out;
}

// Step 1 filled for a server with the SQL Server login of the test servers.
void fillSource(TNewWizard& w, const QString& server)
{
    // The server name is typed into the editable box rather than picked from the list. Checking
    // SQL authentication is what enables the user name edit.
    w.ServerBox()->setEditText(server);
    w.SqlAuthentication()->setChecked(true);
    w.UsernameEdit()->setText(QStringLiteral("sa"));
    w.PasswordEdit()->setText(QStringLiteral("secret"));
}

}  // namespace

class NewWizardTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts with the close prompt on. The lister gives srv2 before Srv1, yet the box
    // later shows Srv1 as item 1, after "(local)".
    void init()
    {
        edtest::setPromptOnClose(true);
        SetServerLister([](QStringList& L) { L = QStringList{QStringLiteral("srv2"), QStringLiteral("Srv1")}; });
    }
    // The lister is cleared so that no later test class sees it.
    void cleanup() { SetServerLister({}); }

    void stepsWithAnUnreachableServer()
    {
        TNewWizard w;
        QCOMPARE(w.windowTitle(), QStringLiteral("New File Wizard"));
        QCOMPARE(w.size(), QSize(TNewWizard::kWidth, TNewWizard::kHeight));
        // The classic size is where it starts; it can be made larger.
        QCOMPARE(w.minimumSize(), w.size());
        QVERIFY(w.maximumWidth() > TNewWizard::kWidth && w.maximumHeight() > TNewWizard::kHeight);
        // Step 0 has no header and no Back. The first Next lists the servers and opens step 1.
        QCOMPARE(w.CurrentStep(), 0);
        QVERIFY(w.Header()->isHidden());
        QVERIFY(!w.BackButton()->isEnabled());
        QCOMPARE(w.NextButton()->text(), QStringLiteral("&Next >"));

        w.Next();
        QCOMPARE(w.CurrentStep(), 1);
        QVERIFY(!w.Header()->isHidden());
        QCOMPARE(w.HeaderTitle()->text(), QStringLiteral("Choose SQL Server and Database"));
        QVERIFY(w.BackButton()->isEnabled());
        QCOMPARE(w.ServerBox()->currentText(), QStringLiteral("(local)"));
        // Three entries: "(local)" plus the two listed servers.
        QCOMPARE(w.ServerBox()->count(), 3);
        QCOMPARE(w.ServerBox()->itemText(1), QStringLiteral("Srv1"));
        QCOMPARE(w.DatabaseBox()->currentText(), QStringLiteral("(default)"));
        QVERIFY(w.WindowsAuthentication()->isChecked());
        QVERIFY(!w.UsernameEdit()->isEnabled());

        fillSource(w, edtest::unreachableServer());
        QVERIFY(w.UsernameEdit()->isEnabled());
        // The same mask as the command-file window's, whatever the style's own would be.
        QCOMPARE(w.PasswordEdit()->displayText(), QStringLiteral("******"));
        // The driver acknowledges the error box that Next raises. Texts then holds the one
        // message, and the wizard stays on step 1, unconnected and stale.
        edtest::ModalDriver driver;
        driver.Acknowledge();
        w.Next();
        QVERIFY(driver.Idle());
        QCOMPARE(driver.Texts, QStringList{QStringLiteral("Unable to open '%1' SQL Server.").arg(edtest::unreachableServer())});
        QCOMPARE(w.CurrentStep(), 1);
        QVERIFY(!w.Connected());
        QVERIFY(w.ConnectionStale());
    }

    // The first lister call throws a warning, so Next stays on step 0 after the message. The
    // second Next calls the lister again, and it now gives one server, so the box holds "(local)"
    // and srv.
    void serverListFailureIsRetriedOnTheNextArrival()
    {
        int calls = 0;
        SetServerLister([&calls](QStringList& L) {
            if (++calls == 1) throw EQMException(QStringLiteral("Unable to list available SQL Servers."), EQMException::Warning);
            L = QStringList{QStringLiteral("srv")};
        });
        TNewWizard w;
        edtest::ModalDriver driver;
        driver.Acknowledge();
        w.Next();
        QVERIFY(driver.Idle());
        QCOMPARE(w.CurrentStep(), 0);
        w.Next();
        QCOMPARE(w.CurrentStep(), 1);
        QCOMPARE(w.ServerBox()->count(), 2);
    }

    // Against the TDS server, leaving step 1 connects and lands in the default database, Shop.
    // Objects are then picked on each step and checked in the finished file.
    void finishSortsObjectsIntoTheirLists()
    {
        edtest::TdsServer tds;
        TNewWizard w;
        w.Next();
        fillSource(w, tds.Name());
        w.Next();
        QCOMPARE(w.CurrentStep(), 2);
        QVERIFY(w.Connected());
        QCOMPARE(w.DatabaseName(), QStringLiteral("Shop"));
        const TNewWizard::ObjectStep& tables = w.Step(2);
        QCOMPARE(tables.availableLabel->text(), QStringLiteral("&Tables in Shop:"));
        // Tables are sorted by name without regard to case. The two Orders rows stay separate
        // entries.
        QCOMPARE(rows(tables.available), (QStringList{"0:Books", "0:customers", "0:Orders", "0:Orders"}));
        // Add stays disabled until an available row is selected. Add All is enabled while any row
        // is available.
        QVERIFY(!tables.add->isEnabled());
        QVERIFY(tables.addAll->isEnabled());
        tables.available->Row(0)->setSelected(true);
        QVERIFY(tables.add->isEnabled());
        w.AddSelected(2);
        QCOMPARE(rows(tables.chosen), QStringList{"0:Books"});

        w.Next();  // views: left alone
        w.Next();  // procedures
        w.AddAll(4);
        w.Next();
        // Defaults above rules, each kind by name.
        const TNewWizard::ObjectStep& defaults = w.Step(5);
        QCOMPARE(defaults.availableLabel->text(), QStringLiteral("&Objects in Shop:"));
        // Step 5 holds two kinds in one list, defaults (3) before rules (4). Finish splits them
        // into Defaults and Rules.
        QCOMPARE(rows(defaults.available), (QStringList{"3:aDefault", "3:zDefault", "4:aRule", "4:mRule"}));
        w.AddAll(5);
        QCOMPARE(rows(defaults.chosen), (QStringList{"3:aDefault", "3:zDefault", "4:aRule", "4:mRule"}));
        w.Next();
        const TNewWizard::ObjectStep& types = w.Step(6);
        // Step 6 shows types (5) and functions (6) together.
        QCOMPARE(rows(types.available), (QStringList{"5:zType", "6:aFunction"}));
        w.AddAll(6);
        w.Next();
        QCOMPARE(w.CurrentStep(), 7);
        w.OptionCheck(4)->setChecked(true);  // extended properties
        w.Next();
        w.OptionCheck(11)->setChecked(false);  // triggers
        w.Next();
        QCOMPARE(w.CurrentStep(), TNewWizard::kDataStep);
        QVERIFY(!w.Header()->isHidden());
        QCOMPARE(w.HeaderTitle()->text(), QStringLiteral("Data Options"));
        TDataOptionsPage* data = w.DataPage();
        data->RowsPerInsertBox()->setValue(20);
        data->OrderRowsCheck()->setChecked(true);
        // AddPattern reports whether the pattern was taken. Here it adds a views pattern to the
        // data page.
        QVERIFY(data->AddPattern(TCmdFile::KindViews, QStringLiteral("rpt.*")));
        // The new empty row is row 0, and its table and where cells are filled separately.
        data->AddFilterRow();
        data->FilterTable()->item(0, TDataOptionsPage::FilterTableColumn)->setText(QStringLiteral("dbo.Books"));
        data->FilterTable()->item(0, TDataOptionsPage::FilterWhereColumn)->setText(QStringLiteral("Price > 10"));
        w.Next();
        // On the last step the header is hidden and Next reads Finish.
        QCOMPARE(w.CurrentStep(), TNewWizard::kStepCount - 1);
        QVERIFY(w.Header()->isHidden());
        QCOMPARE(w.NextButton()->text(), QStringLiteral("&Finish"));

        // Next on the last step finishes, and TakeResult hands the command file over to the
        // caller.
        w.Next();
        QVERIFY(w.Finished());
        std::unique_ptr<TCmdFile> file = w.TakeResult();
        QVERIFY(file);
        QCOMPARE(file->Connection.ServerName, tds.Name());
        QVERIFY(!file->Connection.WindowsAuthentication);
        QCOMPARE(file->Connection.Username, QStringLiteral("sa"));
        QCOMPARE(file->Connection.Password, QStringLiteral("secret"));
        QCOMPARE(file->Connection.DatabaseName, QStringLiteral("Shop"));
        QCOMPARE(objects(file->Tables), QStringList{"dbo.Books"});
        // The views step was left alone, so Views stays empty.
        QCOMPARE(file->Views.Count(), 0);
        QCOMPARE(objects(file->StoredProcs), QStringList{"dbo.spRefresh"});
        QCOMPARE(objects(file->Defaults), (QStringList{"dbo.aDefault", "dbo.zDefault"}));
        QCOMPARE(objects(file->Rules), (QStringList{"dbo.aRule", "dbo.mRule"}));
        QCOMPARE(objects(file->Types), QStringList{"dbo.zType"});
        QCOMPARE(objects(file->Functions), QStringList{"dbo.aFunction"});
        QVERIFY(file->FormatOptions.IncludeExtendedProperties);
        QVERIFY(!file->OtherOptions.ScriptTableTriggers);
        // Indexes, schema and data keep their defaults, and only the triggers option was cleared.
        QVERIFY(file->OtherOptions.ScriptTableIndexes);
        QVERIFY(file->TableOptions.ScriptSchema && file->TableOptions.ScriptData);
        QCOMPARE(file->DataOptions.RowsPerInsert, 20);
        // ScriptDates keeps its default, on, while OrderRows was set.
        QVERIFY(file->DataOptions.OrderRows && file->DataOptions.ScriptDates);
        QVERIFY(file->DataOptions.FilterOf(QStringLiteral("dbo.Books")));
        QCOMPARE(file->DataOptions.FilterOf(QStringLiteral("dbo.Books"))->Where, QStringLiteral("Price > 10"));
        QCOMPARE(file->DataOptions.NamePatterns.size(), size_t(1));
        QCOMPARE(file->DataOptions.NamePatterns[0].Pattern, QStringLiteral("rpt.*"));
    }

    // Five Next calls from step 1 reach step 6. With major version 7, that step lists types only.
    void sqlServer7HasNoFunctions()
    {
        edtest::CatalogueContent content;
        content.versionMajor = 7;
        edtest::SnapshotServer snapshot(content);
        TNewWizard w;
        w.Next();
        fillSource(w, snapshot.Name());
        for (int i = 0; i < 5; ++i) w.Next();
        QCOMPARE(w.CurrentStep(), 6);
        QCOMPARE(rows(w.Step(6).available), QStringList{"5:zType"});
    }

    // Going back and forth with nothing changed keeps the chosen tables. Picking another database
    // marks step 2 as unloaded, and the next arrival lists Archive's tables with an empty chosen
    // list.
    void anotherDatabaseReloadsTheSteps()
    {
        edtest::SnapshotServer snapshot;
        TNewWizard w;
        w.Next();
        fillSource(w, snapshot.Name());
        w.Next();
        w.AddAll(2);
        QCOMPARE(w.Step(2).chosen->RowCount(), 4);
        w.Back();
        QCOMPARE(w.CurrentStep(), 1);
        w.Next();
        // Nothing changed: the selection survives.
        QCOMPARE(w.Step(2).chosen->RowCount(), 4);
        w.Back();
        w.DatabaseBox()->setCurrentIndex(w.DatabaseBox()->findText(QStringLiteral("Archive")));
        QVERIFY(!w.StepLoaded(2));
        w.Next();
        QCOMPARE(w.Step(2).chosen->RowCount(), 0);
        QCOMPARE(rows(w.Step(2).available), QStringList{"0:OldOrders"});
        QCOMPARE(w.Step(2).availableLabel->text(), QStringLiteral("&Tables in Archive:"));
    }

    // After the server text changes, Refresh reconnects at once. It clears the stale state and
    // unloads step 2, so the next step lists the second server's single table and nothing chosen.
    void refreshDiscardsWhatTheOldConnectionListed()
    {
        edtest::SnapshotServer first;
        edtest::CatalogueContent otherContent;
        otherContent.tables = {{"dbo", "Other"}};
        edtest::SnapshotServer second(otherContent);
        TNewWizard w;
        w.Next();
        fillSource(w, first.Name());
        w.Next();
        w.AddAll(2);
        w.Back();
        w.ServerBox()->setEditText(second.Name());
        QVERIFY(w.ConnectionStale());
        w.RefreshButton()->click();
        QVERIFY(!w.ConnectionStale());
        QVERIFY(!w.StepLoaded(2));
        w.Next();
        QCOMPARE(rows(w.Step(2).available), QStringList{"0:Other"});
        QCOMPARE(w.Step(2).chosen->RowCount(), 0);
    }

    void enteringTheDatabaseBoxConnectsWhileStale()
    {
        edtest::TdsServer tds;
        TNewWizard w;
        w.show();
        w.activateWindow();
        // setFocus only delivers focus events to an active window, hence the wait.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Next();
        fillSource(w, tds.Name());
        // Focusing the database box while the connection is stale connects and fills the box with
        // three entries. The login count then shows that refocusing with nothing changed, or
        // leaving step 1, does not log in again.
        w.DatabaseBox()->setFocus(Qt::TabFocusReason);
        QVERIFY(w.Connected());
        QVERIFY(!w.ConnectionStale());
        QCOMPARE(w.DatabaseBox()->count(), 3);
        const int logins = tds.Logins();
        w.UsernameEdit()->setFocus(Qt::TabFocusReason);
        w.DatabaseBox()->setFocus(Qt::TabFocusReason);
        QCOMPARE(tds.Logins(), logins);
        // Leaving step 1 keeps the connection that is there.
        w.Next();
        QCOMPARE(w.CurrentStep(), 2);
        QCOMPARE(tds.Logins(), logins);
    }

    // Schema is cleared, leaving only Data. A click on Data is then refused, so at least one of
    // the two stays checked.
    void schemaAndDataNeverBothClear()
    {
        TNewWizard w;
        w.SchemaCheck()->click();
        QVERIFY(!w.SchemaCheck()->isChecked());
        w.DataCheck()->click();
        QVERIFY(w.DataCheck()->isChecked());
    }

    void emptyChoiceStillMakesAFile()
    {
        edtest::SnapshotServer snapshot;
        TNewWizard w;
        w.Next();
        fillSource(w, snapshot.Name());
        // From step 1, nine Next calls pass the connection and steps 2 to 10, and the tenth
        // finishes. A file still results even though nothing was chosen.
        for (int i = 0; i < 10; ++i) w.Next();
        QVERIFY(w.Finished());
        std::unique_ptr<TCmdFile> file = w.TakeResult();
        QVERIFY(file);
        for (int kind = 0; kind < TCmdFile::KindCount; ++kind) QCOMPARE(file->Objects(kind).Count(), 0);
        QVERIFY(file->DataOptions.IsDefault());  // the file gets no section [Data]
    }

    // The data step is reached with GoToStep, without a connection. Leaving it with a filter row
    // that lacks a table throws EQMException and keeps the current step. Once the table is named,
    // the move succeeds.
    void dataStepKeepsTheUserOnARowItCannotKeep()
    {
        TNewWizard w;
        w.GoToStep(TNewWizard::kDataStep);
        TDataOptionsPage* data = w.DataPage();
        data->AddFilterRow();
        data->FilterTable()->item(0, TDataOptionsPage::FilterWhereColumn)->setText(QStringLiteral("Price > 10"));
        bool refused = false;
        try {
            w.GoToStep(TNewWizard::kDataStep + 1);
        } catch (const EQMException& e) {
            refused = e.Message.contains(QStringLiteral("no table"));
        }
        QVERIFY(refused);
        QCOMPARE(w.CurrentStep(), TNewWizard::kDataStep);
        data->FilterTable()->item(0, TDataOptionsPage::FilterTableColumn)->setText(QStringLiteral("dbo.Books"));
        w.GoToStep(TNewWizard::kDataStep + 1);
        QCOMPARE(w.CurrentStep(), TNewWizard::kDataStep + 1);
    }

    // Columns: whether the close prompt is on, the button to press (empty means Escape), and
    // whether the wizard ends up closed.
    void closeQuery_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("yes") << true << QStringLiteral("&Yes") << true;
        QTest::newRow("no") << true << QStringLiteral("&No") << false;
        QTest::newRow("closed without a button") << true << QString() << false;
        QTest::newRow("without prompt") << false << QString() << true;
    }

    void closeQuery()
    {
        QFETCH(bool, prompt);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        edtest::setPromptOnClose(prompt);
        TNewWizard w;
        w.show();
        edtest::ModalDriver driver;
        if (prompt) {
            // Escape dismisses the box without a button, which counts as not closing.
            if (answer.isEmpty()) driver.Expect([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
            else driver.Answer(answer);
        }
        w.CancelButton()->click();
        QTRY_VERIFY(driver.Idle());
        if (prompt)
            QCOMPARE(driver.Texts, QStringList{QStringLiteral("Are you sure that you want to close the New File Wizard?")});
        QCOMPARE(w.isVisible(), !closes);
        QCOMPARE(driver.Unexpected, 0);
        // A wizard closed with Cancel never has a result, whatever the answer.
        QVERIFY(!w.TakeResult());
    }
};

// Runs this class inside the shared test process and returns qExec's status.
int runNewWizardTests(int argc, char** argv)
{
    NewWizardTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "NewWizardTest.moc"
