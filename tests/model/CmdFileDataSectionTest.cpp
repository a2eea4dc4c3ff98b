// Section [Data] of a command file: absent unless used, its exact bytes, and the reader's rules
// for its settings and row filters.
#include "app/model/TCmdFile.h"
#include "app/model/TNamePatterns.h"
#include "app/support/EQMException.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tavil {
namespace {

QByteArray lines(std::initializer_list<const char*> list)
{
    QByteArray out;
    for (const char* l : list)
        out += QByteArray(l) + "\r\n";
    return out;
}

const QByteArray kHeader = lines({"[Header]", "Application=Quillomere Tavilor", "Version=0.3.0 Build 52", ""});

TDBDataOptions load(const QByteArray& body, TCmdFile& f)
{
    f.LoadFromBytes(kHeader + body, QStringLiteral("/x/a.qvx"));
    return f.DataOptions;
}

TEST(CmdFileDataSection, FileWithoutItKeepsItsBytes)
{
    TCmdFile f;
    f.Connection.ServerName = QStringLiteral("srv");
    f.Tables.Add(std::make_unique<TDBObject>());
    f.Tables.Items(0)->SetFullName(QStringLiteral("dbo.Orders"));
    f.FormatOptions.IncludeHeaders = false;
    const QByteArray today = f.SaveToBytes();
    ASSERT_FALSE(today.contains("[Data]"));

    TCmdFile g;
    g.LoadFromBytes(today, QStringLiteral("/x/a.qvx"));
    EXPECT_TRUE(g.DataOptions.IsDefault());
    EXPECT_EQ(g.SaveToBytes(), today);
}

TEST(CmdFileDataSection, WrittenLastAndReadBack)
{
    TCmdFile f;
    f.DataOptions.RowsPerInsert = 250;
    f.DataOptions.OrderRows = true;
    f.DataOptions.ScriptDates = false;
    f.DataOptions.Jobs = 4;
    f.DataOptions.RowFilters = {{QStringLiteral("dbo.Orders"), QStringLiteral("Status = 'open' AND Id > 10")},
                                {QStringLiteral("sales.Lines"), QStringLiteral("Qty<>0")}};
    const QByteArray bytes = f.SaveToBytes();
    EXPECT_TRUE(bytes.endsWith(lines({"ScriptTableIncludeColumnNames=1", "", "[Data]", "RowsPerInsert=250", "OrderRows=1",
                                      "ScriptDates=0", "Jobs=4", "Filter0=dbo.Orders", "Where0=Status = 'open' AND Id > 10",
                                      "Filter1=sales.Lines", "Where1=Qty<>0", ""})))
        << bytes.toStdString();

    TCmdFile g;
    g.LoadFromBytes(bytes, QStringLiteral("/x/a.qvx"));
    EXPECT_EQ(g.SaveToBytes(), bytes);
    ASSERT_EQ(g.DataOptions.RowFilters.size(), 2u);
    EXPECT_EQ(g.DataOptions.FilterOf(QStringLiteral("SALES.lines"))->Where, QStringLiteral("Qty<>0"));
    EXPECT_EQ(g.DataOptions.Jobs, 4);
}

TEST(CmdFileDataSection, JobsKeptInRange)
{
    const std::vector<std::pair<const char*, int>> cases = {{"Jobs=8", 8}, {"Jobs=9", 8}, {"Jobs=0", 1},
                                                            {"Jobs=-3", 1}, {"Jobs=two", 1}, {"jobs=0x2", 2}};
    for (const auto& [line, jobs] : cases) {
        TCmdFile f;
        EXPECT_EQ(load(lines({"[Data]", line}), f).Jobs, jobs) << line;
    }
}

TEST(CmdFileDataSection, ReaderRules)
{
    struct Case {
        const char* name;
        QByteArray body;
        int rows;
        bool order;
        bool dates;
        std::vector<std::pair<QString, QString>> filters;
    };
    const std::vector<Case> cases = {
        {"range kept", lines({"[Data]", "RowsPerInsert=1000"}), 1000, false, true, {}},
        {"zero raised to one", lines({"[data]", "rowsperinsert=0"}), 1, false, true, {}},
        {"too many lowered", lines({"[Data]", "RowsPerInsert=5000"}), 1000, false, true, {}},
        {"not a number", lines({"[Data]", "RowsPerInsert=many", "OrderRows=yes", "ScriptDates=x"}), 1, false, true, {}},
        {"hex and flags", lines({"[Data]", "RowsPerInsert=0x10", "OrderRows=2", "ScriptDates=0"}), 16, true, false, {}},
        {"pairs by number in any order",
         lines({"[Data]", "Where7=a = 1", "Filter3=dbo.B", "Filter7=dbo.A", "Where3=b=2"}), 1, false, true,
         {{"dbo.B", "b=2"}, {"dbo.A", "a = 1"}}},
        {"unpaired, empty and repeated dropped",
         lines({"[Data]", "Filter0=dbo.A", "Filter1=dbo.B", "Where1=", "Filter2=dbo.C", "Where2=x>1", "Filter2=dbo.D",
                "Filter3=DBO.c", "Where3=y>1", "FilterX=dbo.E", "WhereX=z"}),
         1, false, true, {{"dbo.C", "x>1"}}},
        // A section named twice is one section; object keys in it are not objects.
        {"split section", lines({"[Data]", "OrderRows=1", "Table0=dbo.T", "[Tables]", "[DATA]", "RowsPerInsert=3"}), 3,
         true, true, {}},
    };
    for (const Case& c : cases) {
        TCmdFile f;
        const TDBDataOptions o = load(c.body, f);
        EXPECT_EQ(o.RowsPerInsert, c.rows) << c.name;
        EXPECT_EQ(o.OrderRows, c.order) << c.name;
        EXPECT_EQ(o.ScriptDates, c.dates) << c.name;
        std::vector<std::pair<QString, QString>> filters;
        for (const TDBRowFilter& r : o.RowFilters)
            filters.emplace_back(r.Table, r.Where);
        EXPECT_EQ(filters, c.filters) << c.name;
        EXPECT_EQ(f.Tables.Count(), 0) << c.name;
    }
}

TEST(CmdFileDataSection, NamePatternsByKind)
{
    TCmdFile f;
    f.DataOptions.NamePatterns = {{TCmdFile::KindViews, QStringLiteral("dbo.v%")},
                                  {TCmdFile::KindTables, QStringLiteral("*.tmp_*"), true},
                                  {TCmdFile::KindTables, QStringLiteral("sales.*")},
                                  {TCmdFile::KindTables, QStringLiteral("dbo.Order%")}};
    const QByteArray bytes = f.SaveToBytes();
    EXPECT_TRUE(bytes.endsWith(lines({"[Data]", "RowsPerInsert=1", "OrderRows=0", "ScriptDates=1", "TablePattern0=sales.*",
                                      "TablePattern1=dbo.Order%", "TableExclude0=*.tmp_*", "ViewPattern0=dbo.v%", ""})))
        << bytes.toStdString();
    TCmdFile g;
    g.LoadFromBytes(bytes, QStringLiteral("/x/a.qvx"));
    EXPECT_EQ(g.SaveToBytes(), bytes);
    ASSERT_EQ(g.DataOptions.NamePatterns.size(), 4u);
    EXPECT_EQ(g.DataOptions.NamePatterns[2].Pattern, QStringLiteral("*.tmp_*"));
    EXPECT_TRUE(g.DataOptions.NamePatterns[2].Exclude);
    EXPECT_EQ(g.Tables.Count(), 0);
}

TEST(NamePatterns, MatchingAndResolving)
{
    struct Match {
        const char* pattern;
        const char* owner;
        const char* name;
        bool matches;
    };
    const Match matches[] = {
        {"sales.*", "sales", "Orders", true},     {"sales.*", "dbo", "Orders", false},
        {"dbo.Order%", "DBO", "orderLines", true}, {"dbo.Order%", "dbo", "Orde", false},
        {"*.tmp_*", "x", "tmp_a", true},           {"*.tmp_*", "x", "tmpXa", false},  // "_" is itself
        {"Orders", "any", "ORDERS", true},         {"Ord?rs", "dbo", "Orders", false},  // "?" is itself
        {"a.b+c", "a", "b+c", true},               {"a.b+c", "a", "bbc", false},
    };
    for (const Match& m : matches)
        EXPECT_EQ(NameMatches(QString::fromUtf8(m.pattern), QString::fromUtf8(m.owner), QString::fromUtf8(m.name)), m.matches)
            << m.pattern << " " << m.owner << "." << m.name;

    const QList<QPair<QString, QString>> catalogue = {{"dbo", "Orders"},     {"sales", "Orders"}, {"sales", "tmp_x"},
                                                      {"dbo", "OrderLines"}, {"dbo", "Customers"}};
    TDBObjects listed;
    listed.Add(std::make_unique<TDBObject>());
    listed.Items(0)->SetFullName(QStringLiteral("dbo.orders"));
    const std::vector<TDBNamePattern> patterns = {{TCmdFile::KindTables, QStringLiteral("dbo.Order%")},
                                                  {TCmdFile::KindTables, QStringLiteral("sales.*")},
                                                  {TCmdFile::KindTables, QStringLiteral("nothing.*")},
                                                  {TCmdFile::KindTables, QStringLiteral("*.tmp_*"), true},
                                                  {TCmdFile::KindViews, QStringLiteral("*")}};
    const TPatternResult r = ResolvePatterns(patterns, TCmdFile::KindTables, catalogue, listed);
    const QList<QPair<QString, QString>> expected = {{"sales", "Orders"}, {"dbo", "OrderLines"}};
    EXPECT_EQ(r.Objects, expected);
    EXPECT_EQ(r.Counts, (QList<int>{2, 1, 0}));
}

TEST(CmdFileDataSection, LineBreakInFilterIsRefused)
{
    TCmdFile f;
    f.DataOptions.RowFilters = {{QStringLiteral("dbo.A"), QStringLiteral("x = 1\r\n[Connection]")}};
    EXPECT_THROW(f.SaveToBytes(QStringLiteral("/tmp/t.qvx")), EQMException);
}

}  // namespace
}  // namespace tavil
