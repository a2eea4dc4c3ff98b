// The add-objects dialog: texts per kind, what it offers, the moves and their enabling, writing
// back, and a listing error before it is shown.
#include "app/catalogue/TDMOServer.h"
#include "app/editing/TAddObjectDlg.h"
#include "app/editing/TObjectList.h"
#include "app/support/EQMException.h"
#include "tests/editing/EditingFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tavil;

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Collects each row's name in display order, so comparing with a literal list checks both the
// contents and the sort order.
QStringList names(const TObjectList* list)
{
    QStringList out;
    for (int i = 0; i < list->RowCount(); ++i) out << TObjectList::Name(list->Row(i));
    return out;
}

// Clears the selection first so that only the wanted rows end up selected. Names are matched
// exactly and with case, so "orders" would not select "Orders".
void selectNames(TObjectList* list, const QStringList& wanted)
{
    list->clearSelection();
    for (int i = 0; i < list->RowCount(); ++i)
        if (wanted.contains(TObjectList::Name(list->Row(i)))) list->Row(i)->setSelected(true);
}

}  // namespace

// QTest::qExec runs each private slot as one test case. A slot ending in _data supplies rows for
// the slot of the same name, which reads them with QFETCH.
class AddObjectDlgTest : public QObject {
    Q_OBJECT

private slots:
    // One row for each kind number from 0 to 6. The "&" in each label marks its mnemonic letter,
    // and QLabel::text returns it as written, so it is compared that way.
    void textsPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("tables") << 0 << "Add Tables..." << "Please select the tables you want to add."
                                << "Available &Tables:" << "Tables a&dded:";
        QTest::newRow("views") << 1 << "Add Views..." << "Please select the views you want to add."
                               << "Available &Views:" << "Views a&dded:";
        QTest::newRow("procedures") << 2 << "Add Stored Procedures..."
                                    << "Please select the stored procedures you want to add."
                                    << "Available &Stored Procedures:" << "Stored Procedures a&dded:";
        QTest::newRow("defaults") << 3 << "Add Defaults..." << "Please select the defaults you want to add."
                                  << "Available Defa&ults:" << "Defaults a&dded:";
        QTest::newRow("rules") << 4 << "Add Rules..." << "Please select the rules you want to add."
                               << "Available R&ules:" << "Rules a&dded:";
        QTest::newRow("types") << 5 << "Add User Defined Datatypes..."
                               << "Please select the user defined datatypes you want to add."
                               << "Available &User Defined Datatypes:" << "User Defined Datatypes a&dded:";
        QTest::newRow("functions") << 6 << "Add User Defined Functions..."
                                   << "Please select the user defined functions you want to add."
                                   << "Available &User Defined Functions:" << "User Defined Functions a&dded:";
    }

    void textsPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, description);
        QFETCH(QString, left);
        QFETCH(QString, right);
        TAddObjectDlg dlg(kind);
        QCOMPARE(dlg.windowTitle(), caption);
        QCOMPARE(dlg.DescriptionLabel()->text(), description);
        QCOMPARE(dlg.LeftLabel()->text(), left);
        QCOMPARE(dlg.RightLabel()->text(), right);
        // Every kind opens at the same starting size, kWidth by kHeight.
        QCOMPARE(dlg.size(), QSize(TAddObjectDlg::kWidth, TAddObjectDlg::kHeight));
    }

    void offersWhatIsNotChosen()
    {
        TObjectList chosen(QStringLiteral("Name"), 150, 75);
        // "ORDERS" owned by "DBO" can match the catalogue's Orders owned by dbo only if matching
        // ignores case, and that match is what keeps dbo.Orders off the left list below.
        chosen.AddObject(QStringLiteral("ORDERS"), QStringLiteral("DBO"), 0);
        chosen.AddObject(QStringLiteral("Gone"), QStringLiteral("dbo"), 0);  // no longer in the catalogue
        TAddObjectDlg dlg(0);
        // Four catalogue entries, one already chosen. The left list gets the other three, sorted
        // by name ignoring case: "Alpha", "beta", "Orders", not "Alpha", "Orders", "beta".
        dlg.LoadObjects(Pairs{{"Orders", "dbo"}, {"Orders", "sales"}, {"beta", "dbo"}, {"Alpha", "dbo"}}, chosen);
        QCOMPARE(names(dlg.LeftList()), (QStringList{"Alpha", "beta", "Orders"}));
        // The "Orders" still offered is the sales one. The same name under another owner counts as
        // a different object.
        QCOMPARE(TObjectList::Owner(dlg.LeftList()->Row(2)), QStringLiteral("sales"));
        // The right list keeps every chosen row, even one the catalogue no longer has, also sorted
        // ignoring case.
        QCOMPARE(names(dlg.RightList()), (QStringList{"Gone", "ORDERS"}));
        // Rows take the kind the dialog was built with.
        QCOMPARE(TObjectList::Kind(dlg.LeftList()->Row(0)), 0);
        // With nothing selected, both single moves are off. The move-all buttons follow whether
        // their source list has rows.
        QVERIFY(!dlg.AddButton()->isEnabled());
        QVERIFY(dlg.AddAllButton()->isEnabled());
        QVERIFY(!dlg.RemoveButton()->isEnabled());
        QVERIFY(dlg.RemoveAllButton()->isEnabled());

        // Everything chosen already: nothing to offer, nothing to add.
        TAddObjectDlg full(0);
        // Its only catalogue entry, dbo.orders, matches the chosen DBO.ORDERS ignoring case, so
        // the left list is empty and both add buttons are off.
        full.LoadObjects(Pairs{{"orders", "dbo"}}, chosen);
        QCOMPARE(full.LeftList()->RowCount(), 0);
        QVERIFY(!full.AddButton()->isEnabled());
        QVERIFY(!full.AddAllButton()->isEnabled());
    }

    void longNamesAreShownWholeAndTheDialogResizes()
    {
        // Two procedures that differ only after a long common start.
        const QString a = QStringLiteral("usp_CustomerOrderDetails");
        const QString b = QStringLiteral("usp_CustomerOrderHistory");
        TObjectList chosen(QStringLiteral("Name"), 150, 75);
        TAddObjectDlg dlg(2);
        // The minimum is the starting size and the maximum is larger, so the dialog can grow but
        // never shrink below its design size.
        QCOMPARE(dlg.minimumSize(), QSize(TAddObjectDlg::kWidth, TAddObjectDlg::kHeight));
        QVERIFY(dlg.maximumWidth() > TAddObjectDlg::kWidth && dlg.maximumHeight() > TAddObjectDlg::kHeight);
        dlg.LoadObjects(Pairs{{a, "dbo"}, {b, "dbo"}, {"x", "dbo"}}, chosen);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Shown with the two long names, the dialog has widened past kWidth.
        QVERIFY(dlg.width() > TAddObjectDlg::kWidth);
        TObjectList* left = dlg.LeftList();
        const QFontMetrics metrics(left->font());
        for (int i = 0; i < left->RowCount(); ++i) {
            const QString name = TObjectList::Name(left->Row(i));
            // A name is shown whole when the first column is at least as wide as its text plus the
            // row icon. The name is also the failure message, so the failing row is identified.
            QVERIFY2(left->columnWidth(0) >= metrics.horizontalAdvance(name) + left->iconSize().width(), qPrintable(name));
        }
        // The name column fills the list, the owner column stays in view.
        QVERIFY(left->columnWidth(0) + left->columnWidth(1) <= left->viewport()->width());
        // Made wider, the name column takes the room.
        const int before = left->columnWidth(0);
        dlg.resize(dlg.width() + 200, dlg.height());
        // Column widths follow the resize through events, so QTRY_VERIFY keeps processing events
        // until the condition holds or the wait times out.
        QTRY_VERIFY(left->columnWidth(0) > before);
        // After the resize the two columns fill the viewport exactly, with the extra width going
        // to the name column.
        QCOMPARE(left->columnWidth(0) + left->columnWidth(1), left->viewport()->width());
    }

    void filterNarrowsTheOfferAndKeepsItsPattern()
    {
        TObjectList windowList(QStringLiteral("Name"), 150, 75);
        TAddObjectDlg dlg(0);
        dlg.LoadObjects(Pairs{{"Orders", "dbo"}, {"OrderLines", "sales"}, {"Books", "dbo"}, {"tmp_Order", "dbo"}},
                        windowList);
        // Names of the left rows the filter has not hidden, in display order.
        auto shown = [&dlg] {
            QStringList out;
            for (int i = 0; i < dlg.LeftList()->RowCount(); ++i)
                if (!dlg.LeftList()->Row(i)->isHidden()) out << TObjectList::Name(dlg.LeftList()->Row(i));
            return out;
        };
        // The filter box starts empty, and an empty box cannot be kept as a pattern.
        QVERIFY(!dlg.PatternButton()->isEnabled());

        // The box holds a name pattern: shown is what the pattern would bring.
        const struct {
            const char* pattern;
            QStringList shown;
        } cases[] = {
            {"order*", {"OrderLines", "Orders"}},   // no owner: any owner
            {"dbo.Order%", {"Orders"}},
            {"*.*_order", {"tmp_Order"}},            // "_" stands for itself
            {"Orders", {"Orders"}},                 // no wildcard: the name itself
            {"", {"Books", "OrderLines", "Orders", "tmp_Order"}},
        };
        // Each pattern replaces the previous one. Traced: "order*" matches from the start of the
        // name ignoring case, so tmp_Order is out but sales' OrderLines is in. "dbo.Order%" treats
        // "%" as a wildcard too, and its owner part drops OrderLines.
        for (const auto& c : cases) {
            dlg.SetFilter(QString::fromLatin1(c.pattern));
            QCOMPARE(shown(), c.shown);
        }

        // A row the filter hides is neither selected nor added by Add All.
        selectNames(dlg.LeftList(), {"Books", "Orders"});
        dlg.SetFilter(QStringLiteral("*order*"));
        // "*order*" hides Books, and a hidden row loses its selection, leaving only Orders
        // selected.
        QCOMPARE(dlg.LeftList()->SelectedCount(), 1);
        // Add All takes only the three visible rows, so Books stays on the left.
        dlg.AddAll();
        QCOMPARE(names(dlg.RightList()), (QStringList{"OrderLines", "Orders", "tmp_Order"}));
        QCOMPARE(names(dlg.LeftList()), QStringList{"Books"});

        // Kept as a pattern: once, and the box is emptied for the next one.
        dlg.SetFilter(QStringLiteral(" sales.* "));
        QVERIFY(dlg.PatternButton()->isEnabled());
        dlg.AddFilterAsPattern();
        QCOMPARE(dlg.Patterns(), QStringList{"sales.*"});
        QVERIFY(dlg.FilterEdit()->text().isEmpty());
        QVERIFY(dlg.PatternsLabel()->text().contains(QStringLiteral("sales.*")));
        // The same pattern in other letter case disables the button. A call made anyway still
        // leaves one entry.
        dlg.SetFilter(QStringLiteral("SALES.*"));
        QVERIFY(!dlg.PatternButton()->isEnabled());
        dlg.AddFilterAsPattern();
        QCOMPARE(dlg.Patterns(), QStringList{"sales.*"});
    }

    void movesAndWriteBack()
    {
        TObjectList windowList(QStringLiteral("Name"), 150, 75);
        windowList.AddObject(QStringLiteral("m"), QStringLiteral("dbo"), 4);
        // The dialog and the window's list share kind 4, so the existing "m" starts on the right.
        TAddObjectDlg dlg(4);
        dlg.LoadObjects(Pairs{{"c", "dbo"}, {"a", "dbo"}, {"b", "x"}}, windowList);

        selectNames(dlg.LeftList(), {"c", "a"});
        QVERIFY(dlg.AddButton()->isEnabled());
        // Both selected rows move. The right list re-sorts to "a", "c", "m" rather than keeping
        // arrival order.
        dlg.AddSelected();
        QCOMPARE(names(dlg.LeftList()), QStringList{"b"});
        QCOMPARE(names(dlg.RightList()), (QStringList{"a", "c", "m"}));
        QCOMPARE(TObjectList::Kind(dlg.RightList()->Row(0)), 4);

        // A double click moves only when the move is enabled: nothing selected on the right.
        dlg.RightList()->clearSelection();
        // Emitting the signal acts as a double click. With no selection on the right the remove
        // move is off, so nothing moves.
        emit dlg.RightList()->itemDoubleClicked(dlg.RightList()->Row(0), 0);
        QCOMPARE(dlg.RightList()->RowCount(), 3);
        selectNames(dlg.RightList(), {"m"});
        // With "m" selected, a double click moves it left, where it sorts after "b".
        emit dlg.RightList()->itemDoubleClicked(dlg.RightList()->Row(2), 0);
        QCOMPARE(names(dlg.LeftList()), (QStringList{"b", "m"}));

        // Add All empties the left list, and its button turns off.
        dlg.AddAll();
        QCOMPARE(dlg.LeftList()->RowCount(), 0);
        QVERIFY(!dlg.AddAllButton()->isEnabled());
        // Write-back replaces the window's list with the right list, sorted, each row keeping its
        // owner: "b" keeps owner "x".
        dlg.WriteBack(windowList);
        QCOMPARE(names(&windowList), (QStringList{"a", "b", "c", "m"}));
        QCOMPARE(TObjectList::Owner(windowList.Row(1)), QStringLiteral("x"));

        // Remove All sends all four rows back to the left.
        dlg.RemoveAll();
        QCOMPARE(dlg.RightList()->RowCount(), 0);
        QCOMPARE(dlg.LeftList()->RowCount(), 4);
    }

    void listingErrorLeavesTheListAlone()
    {
        edtest::SnapshotServer snapshot;
        // The server object is opened on the snapshot's name, which comes from the editing
        // fixture.
        TDMOServer server(snapshot.Name(), true, QString(), QString());
        TObjectList windowList(QStringLiteral("Name"), 150, 75);
        windowList.AddObject(QStringLiteral("t"), QStringLiteral("dbo"), 0);
        edtest::ModalDriver driver;
        bool raised = false;
        try {
            // Listing tables in a database the snapshot does not have raises EQMException, whose
            // message names both the database and the server.
            RunAddObjectsDialog(0, server, windowList, QStringLiteral("NoSuchDatabase"));
        } catch (const EQMException& e) {
            raised = true;
            QCOMPARE(e.Message, QStringLiteral("Unable to list available tables in database 'NoSuchDatabase' - server '%1'.")
                                    .arg(snapshot.Name()));
        }
        QVERIFY(raised);
        // The driver recorded no modal texts, so the failure arrives only as the exception. The
        // window's list keeps its one row.
        QCOMPARE(driver.Texts, QStringList());
        QCOMPARE(names(&windowList), QStringList{"t"});
    }

    void escapeCancels()
    {
        edtest::SnapshotServer snapshot;
        TDMOServer server(snapshot.Name(), true, QString(), QString());
        TObjectList windowList(QStringLiteral("Name"), 150, 75);
        edtest::ModalDriver driver;
        // The callback runs on the open modal dialog: it moves everything right, then presses
        // Escape in the left list.
        driver.Expect([](QWidget* dlg) {
            auto* add = qobject_cast<TAddObjectDlg*>(dlg);
            QVERIFY(add);
            add->AddAll();
            QTest::keyClick(add->LeftList(), Qt::Key_Escape);
        });
        // Escape cancels, so RunAddObjectsDialog returns false and the moves are never written to
        // the window's list.
        QVERIFY(!RunAddObjectsDialog(0, server, windowList, QStringLiteral("Shop")));
        QVERIFY(driver.Idle());
        QCOMPARE(windowList.RowCount(), 0);
    }
};

// Runs every test slot of the class with the given command-line arguments. qExec returns 0 when no
// test failed.
int runAddObjectDlgTests(int argc, char** argv)
{
    AddObjectDlgTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "AddObjectDlgTest.moc"
