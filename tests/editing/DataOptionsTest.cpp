// The Data Options page's rules (rows to data settings, problems shown beside filter rows, adding
// a pattern) and the page itself: what it loads it gives back, and only edits count as changes.
#include "app/editing/TDataOptionsDraft.h"
#include "app/editing/TDataOptionsPage.h"
#include "app/model/TCmdFile.h"
#include "app/support/EQMException.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace tavil;

namespace {

// "table=where" per filter row, as typed.
std::vector<TDBRowFilter> filterRows(const QStringList& rows)
{
    std::vector<TDBRowFilter> out;
    for (const QString& row : rows) {
        // When a row has no '=', indexOf gives -1, so left(-1) and mid(0) both return the whole
        // row, and the text lands in both the table and the condition.
        const qsizetype at = row.indexOf(QLatin1Char('='));
        out.push_back({row.left(at), row.mid(at + 1)});
    }
    return out;
}

// Joins each filter back into "table=where" so results can be compared as plain string lists, the
// reverse of filterRows for rows that hold one '='.
QStringList filterTexts(const std::vector<TDBRowFilter>& filters)
{
    QStringList out;
    for (const TDBRowFilter& f : filters) out << f.Table + QLatin1Char('=') + f.Where;
    return out;
}

// "kind:pattern" with "!" before the pattern for an exclude.
QStringList patternTexts(const std::vector<TDBNamePattern>& patterns)
{
    QStringList out;
    for (const TDBNamePattern& p : patterns)
        out << QStringLiteral("%1:%2%3").arg(p.Kind).arg(p.Exclude ? QStringLiteral("!") : QString(), p.Pattern);
    return out;
}

}  // namespace

class DataOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void filterRowsBecomeFilters_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("kept");    // when the rows are accepted
        QTest::addColumn<QString>("refusal");     // otherwise, a part of the message
        // Parts of rows are trimmed around the '='. The bare "=" row and the table with only
        // spaces after it are dropped rather than refused.
        QTest::newRow("trimmed, blank rows and bare tables left out")
            << QStringList{" dbo.Orders = Status = 'open' ", "=", "dbo.Books=  "}
            << QStringList{"dbo.Orders=Status = 'open'"} << QString();
        // Refusals number rows from 1, so the second typed row is reported as "Row filter 2".
        QTest::newRow("condition without a table")
            << QStringList{"dbo.Orders=a = 1", "=b = 2"} << QStringList() << QStringLiteral("Row filter 2 has a condition");
        QTest::newRow("table without its owner")
            << QStringList{"Orders=a = 1"} << QStringList() << QStringLiteral("as in 'dbo.Orders'");
        // Duplicate tables are found regardless of letter case, so "dbo.Orders" and "DBO.orders"
        // count as one table.
        QTest::newRow("one table filtered twice, letter case aside")
            << QStringList{"dbo.Orders=a = 1", "DBO.orders=b = 2"} << QStringList() << QStringLiteral("more than one");
    }

    void filterRowsBecomeFilters()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, kept);
        QFETCH(QString, refusal);
        TDataOptionsDraft d;
        d.Filters = filterRows(rows);
        // Options() reports refusal by throwing EQMException. A row passes only if it was accepted
        // with no refusal expected, or it threw with a message containing the expected part.
        try {
            const TDBDataOptions o = d.Options();
            QVERIFY2(refusal.isEmpty(), "accepted rows that should be refused");
            QCOMPARE(filterTexts(o.RowFilters), kept);
        } catch (const EQMException& e) {
            QVERIFY2(!refusal.isEmpty() && e.Message.contains(refusal), qPrintable(e.Message));
        }
    }

    void patternsAndNumbersAsTheFileKeepsThem()
    {
        TDataOptionsDraft d;
        // 5000 rows per insert comes back as MaxRowsPerInsert, and 0 jobs comes back as 1.
        d.RowsPerInsert = 5000;
        d.Jobs = 0;
        d.Patterns = {{TCmdFile::KindViews, QStringLiteral("rpt.*"), false},
                      {TCmdFile::KindTables, QStringLiteral("*.tmp_*"), true},
                      {TCmdFile::KindTables, QStringLiteral(" sales.* "), false},
                      {TCmdFile::KindTables, QStringLiteral("SALES.*"), false},  // the same again
                      {TCmdFile::KindTables, QStringLiteral("   "), false},
                      {TCmdFile::KindTables, QStringLiteral("sales.*"), true}};  // an exclude is another thing
        const TDBDataOptions o = d.Options();
        QCOMPARE(o.RowsPerInsert, TDBDataOptions::MaxRowsPerInsert);
        QCOMPARE(o.Jobs, 1);
        // Blank and case-insensitive duplicate patterns are dropped and the rest are trimmed.
        // Output is grouped by kind in ascending order, with includes before excludes within a
        // kind: the "sales.*" include comes first though it was typed after the "*.tmp_*" exclude.
        QCOMPARE(patternTexts(o.NamePatterns), (QStringList{"0:sales.*", "0:!*.tmp_*", "0:!sales.*", "1:rpt.*"}));
        // What the file gives, the draft gives back unchanged.
        QCOMPARE(patternTexts(TDataOptionsDraft::FromOptions(o).Options().NamePatterns), patternTexts(o.NamePatterns));
    }

    void filterProblemsShownBesideTheRows_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("problem");  // a part of it; empty for none
        QTest::newRow("usable") << "dbo.Orders=Status = 'open'" << QString();
        // A blank row reports no problem because Options() skips it rather than refusing it.
        QTest::newRow("blank") << "=" << QString();
        QTest::newRow("no table") << "=a = 1" << "No table";
        QTest::newRow("no owner") << "Orders=a = 1" << "with its owner";
        QTest::newRow("no condition") << "dbo.Orders=" << "No condition";
        // A second statement after ';' and an unclosed quote are both rejected by the same check.
        QTest::newRow("second statement") << "dbo.Orders=1 = 1; DROP TABLE x" << "refused";
        QTest::newRow("open quote") << "dbo.Orders=Name = 'x" << "refused";
    }

    void filterProblemsShownBesideTheRows()
    {
        QFETCH(QString, row);
        QFETCH(QString, problem);
        // FilterProblem returns an empty string for a usable or blank row, so the table can mark
        // only the rows that need attention.
        const QString found = FilterProblem(filterRows({row}).front());
        if (problem.isEmpty()) QCOMPARE(found, QString());
        else QVERIFY2(found.contains(problem), qPrintable(found));
    }

    void addingAPatternOnceAKind()
    {
        std::vector<TDBNamePattern> p{{TCmdFile::KindTables, QStringLiteral("dbo.Order%"), false},
                                      {TCmdFile::KindTables, QStringLiteral("tmp_*"), true}};
        QVERIFY(!AddIncludePattern(p, TCmdFile::KindTables, QStringLiteral("  ")));
        // The duplicate check trims and ignores case, so " DBO.order% " matches "dbo.Order%". The
        // pattern text that exists only as an exclude, or under another kind, is still added.
        QVERIFY(!AddIncludePattern(p, TCmdFile::KindTables, QStringLiteral(" DBO.order% ")));
        QVERIFY(AddIncludePattern(p, TCmdFile::KindTables, QStringLiteral("tmp_*")));  // was an exclude
        QVERIFY(AddIncludePattern(p, TCmdFile::KindViews, QStringLiteral("dbo.Order%")));
        // New patterns are appended after the existing ones, with no regrouping at this point.
        QCOMPARE(patternTexts(p), (QStringList{"0:dbo.Order%", "0:!tmp_*", "0:tmp_*", "1:dbo.Order%"}));
    }

    void pageGivesBackWhatItLoadsAndReportsEdits()
    {
        TDBDataOptions o;
        o.RowsPerInsert = 25;
        o.Jobs = 3;
        o.OrderRows = true;
        o.ScriptDates = false;
        o.RowFilters = {{QStringLiteral("dbo.Orders"), QStringLiteral("Status = 'open'")}};
        o.NamePatterns = {{TCmdFile::KindTables, QStringLiteral("sales.*"), false},
                          {TCmdFile::KindTables, QStringLiteral("*.tmp_*"), true},
                          {TCmdFile::KindFunctions, QStringLiteral("fn%"), false}};
        TDataOptionsPage page;
        // The spy is attached before Load so that any signal raised while loading would be
        // counted.
        QSignalSpy changed(&page, &TDataOptionsPage::Changed);
        page.Load(o);
        QCOMPARE(changed.count(), 0);
        const TDBDataOptions back = page.Options();
        QCOMPARE(back.RowsPerInsert, 25);
        QCOMPARE(back.Jobs, 3);
        QVERIFY(back.OrderRows && !back.ScriptDates);
        QCOMPARE(filterTexts(back.RowFilters), filterTexts(o.RowFilters));
        QCOMPARE(patternTexts(back.NamePatterns), patternTexts(o.NamePatterns));
        // The kind column shows a readable name, so the third row, a functions pattern, reads
        // "User Defined Functions".
        QCOMPARE(page.PatternTable()->item(2, TDataOptionsPage::PatternKindColumn)->text(),
                 QStringLiteral("User Defined Functions"));

        // Each kind of edit counts; a pattern the page has is not added twice.
        page.RowsPerInsertBox()->setValue(100);
        page.DatesCheck()->setChecked(true);
        page.PatternTable()->item(1, TDataOptionsPage::PatternExcludeColumn)->setCheckState(Qt::Unchecked);
        page.FilterTable()->item(0, TDataOptionsPage::FilterWhereColumn)->setText(QStringLiteral("1 = 1"));
        // The four edits touch a spin box, a check box and two table cells, and each raises
        // Changed exactly once.
        QCOMPARE(changed.count(), 4);
        // A pattern already present, in another letter case, returns false and emits nothing.
        QVERIFY(!page.AddPattern(TCmdFile::KindTables, QStringLiteral("SALES.*")));
        QCOMPARE(changed.count(), 4);
        QVERIFY(page.AddPattern(TCmdFile::KindViews, QStringLiteral("rpt.*")));
        QCOMPARE(changed.count(), 5);
        // Adding a views pattern switches the lists tab to index 1.
        QCOMPARE(page.Lists()->currentIndex(), 1);
        // "*.tmp_*" appears here because its exclude box was unchecked above.
        QCOMPARE(page.IncludePatterns(TCmdFile::KindTables), (QStringList{"sales.*", "*.tmp_*"}));
        const TDBDataOptions edited = page.Options();
        QCOMPARE(edited.RowsPerInsert, 100);
        QVERIFY(edited.ScriptDates);
        QCOMPARE(filterTexts(edited.RowFilters), QStringList{"dbo.Orders=1 = 1"});
        // Functions carry kind number 6 and stay last, behind the newly added views pattern.
        QCOMPARE(patternTexts(edited.NamePatterns), (QStringList{"0:sales.*", "0:*.tmp_*", "1:rpt.*", "6:fn%"}));

        // A row the runs would refuse is marked, and named below the table.
        page.FilterTable()->item(0, TDataOptionsPage::FilterWhereColumn)->setText(QStringLiteral("a = 1 -- note"));
        // The problem is reported as a tooltip on the row's first cell.
        QVERIFY(!page.FilterTable()->item(0, 0)->toolTip().isEmpty());
        page.RemoveFilterRows();  // nothing selected: nothing goes
        QCOMPARE(page.FilterTable()->rowCount(), 1);
        page.FilterTable()->selectRow(0);
        // With row 0 selected, the same call now removes it, and the emptied table yields no row
        // filters.
        page.RemoveFilterRows();
        QCOMPARE(page.FilterTable()->rowCount(), 0);
        QVERIFY(page.Options().RowFilters.empty());
    }
};

// Runs every slot of DataOptionsTest with QTest's command-line handling. It returns the value of
// QTest::qExec, which is zero only when all tests pass.
int runDataOptionsTests(int argc, char** argv)
{
    DataOptionsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "DataOptionsTest.moc"
