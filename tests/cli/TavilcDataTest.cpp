// tavilc generate's data options over snapshot fixtures: rows per INSERT, header lines without
// dates for scripts that repeat byte for byte, and row filters (which a snapshot refuses).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "app/model/TCmdFile.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/cli/RunTavilc.h"

namespace {

using clitest::Result;

cattest::TempConfig gConfig;

Result tavilc(const QStringList& arguments) { return clitest::tavilc(QString::fromStdString(gConfig.path()), arguments, {}, {}); }

cattest::ServerSpec shop(int versionMajor)
{
    cattest::ServerSpec spec;
    const auto id = [](int n) { return std::vector<sqldmo::Value>{sqldmo::Value::ofInteger(sqldmo::SqlType::Int, n)}; };
    spec.tables = {{"Orders", {}, "dbo", false, {id(1), id(2), id(3)}}};
    spec.versionMajor = versionMajor;
    return spec;
}

class TavilcData : public ::testing::Test {
protected:
    cattest::Snapshot modern{shop(10), "modern.snapshot"};
    cattest::Snapshot old{shop(8), "old.snapshot"};

    // A command file beside the snapshot, with headers on (and so with dates unless left out).
    QString commandFile(const cattest::Snapshot& snapshot, const std::function<void(tavil::TCmdFile&)>& more = {})
    {
        tavil::TCmdFile c;
        c.Connection.ServerName = QStringLiteral("file:") + QString::fromStdString(snapshot.path());
        c.Connection.DatabaseName = QStringLiteral("Shop");
        auto* o = new tavil::TDBObject;
        o->SetFullName(QStringLiteral("dbo.Orders"));
        c.Tables.Add(o);
        c.FormatOptions.IncludeHeaders = true;
        if (more) more(c);
        const QString path = QString::fromStdString(snapshot.path()) + QStringLiteral(".qvx");
        c.SaveAs(path);
        return path;
    }
};

TEST_F(TavilcData, RowsPerInsertFromTheFileOrTheCommandLine)
{
    const QByteArray two = "INSERT INTO [dbo].[Orders] ([Id]) VALUES (1),\r\n(2)\r\nINSERT INTO [dbo].[Orders] ([Id]) VALUES (3)\r\n";
    const QByteArray one = "INSERT INTO [dbo].[Orders] ([Id]) VALUES (1)\r\nINSERT INTO [dbo].[Orders] ([Id]) VALUES (2)\r\n"
                           "INSERT INTO [dbo].[Orders] ([Id]) VALUES (3)\r\n";
    struct Case {
        const char* what;
        const cattest::Snapshot& snapshot;
        int inFile;
        QStringList options;
        QByteArray rows;
    };
    const std::vector<Case> cases = {
        {"file setting", modern, 2, {}, two},
        {"option", modern, 1, {"--rows-per-insert", "2"}, two},
        {"option overrides the file", modern, 2, {"--rows-per-insert=1"}, one},
        {"a 2000 source keeps one row", old, 2, {"--rows-per-insert", "2"}, one},
    };
    for (const Case& c : cases) {
        const QString file = commandFile(c.snapshot, [&](tavil::TCmdFile& f) { f.DataOptions.RowsPerInsert = c.inFile; });
        const Result r = tavilc(QStringList{"generate", file} + c.options);
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.toUtf8().contains(c.rows)) << c.what << "\n" << r.out.toStdString();
    }
}

TEST_F(TavilcData, WithoutDatesTwoRunsGiveTheSameBytes)
{
    const QString file = commandFile(modern);
    const Result dated = tavilc({"generate", file});
    ASSERT_EQ(dated.exitCode, 0) << dated.err.toStdString();
    EXPECT_TRUE(dated.out.contains("Script Date: "));

    const Result first = tavilc({"generate", file, "--no-dates", "--order-rows"});
    const Result second = tavilc({"generate", file, "--no-dates", "--order-rows"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, second.out);
    EXPECT_FALSE(first.out.contains("Script Date"));
    EXPECT_TRUE(first.out.contains("/****** Object:  Table [dbo].[Orders] ******/\r\n")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("VALUES (3)"));

    // The same from the command file's own settings.
    const QString saved = commandFile(modern, [](tavil::TCmdFile& f) {
        f.DataOptions.ScriptDates = false;
        f.DataOptions.OrderRows = true;
    });
    EXPECT_EQ(tavilc({"generate", saved}).out, first.out);
}

TEST_F(TavilcData, ASnapshotRefusesARowFilterByName)
{
    const Result r = tavilc({"generate", commandFile(modern), "--filter", "dbo.Orders=Id > 1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot filter the rows of dbo.Orders")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// Verification tries each filter as the rows would be read and reports a failure under the
// filter's table; a snapshot's refusal is such a failure.
TEST_F(TavilcData, VerifyReportsEachFilterUnderItsTable)
{
    const QString file = commandFile(modern, [](tavil::TCmdFile& f) {
        f.DataOptions.RowFilters = {{QStringLiteral("dbo.Orders"), QStringLiteral("Id > 1")},
                                    {QStringLiteral("dbo.Ghost"), QStringLiteral("Id > 1")},
                                    {QStringLiteral("dbo.Other"), QStringLiteral("Id > 1; DROP TABLE x")}};
    });
    const Result r = tavilc({"verify", file});
    EXPECT_EQ(r.exitCode, 1);
    const QString expected = QStringLiteral(
        "\nVerifying Row filters... "
        "\nError: Row filter of table 'dbo.Orders': Snapshot file '%1' cannot filter the rows of dbo.Orders: a "
        "snapshot does not evaluate T-SQL conditions. Remove the row filter of this table, or script it from the server."
        "\nError: Row filter of table 'dbo.Ghost': the table is not in the list of tables."
        "\nError: Row filter of table 'dbo.Other': a \";\" would end the statement.\n")
                                 .arg(QString::fromStdString(modern.path()));
    EXPECT_TRUE(r.out.contains(expected)) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("\n3 error(s) found in command file.\n")) << r.out.toStdString();
}

// Patterns bring the objects they match when the run starts; verification names a pattern
// that matches nothing.
TEST(TavilcPatterns, PatternsBringTheirObjects)
{
    cattest::ServerSpec spec;
    spec.tables = {{"Customers"}, {"Orders", {"Customers"}}, {"tmp_x"}, {"Lines", {}, "sales"}};
    spec.views = {{"dbo", "vOrders"}, {"dbo", "vOld"}, {"sales", "vLines"}};
    spec.procedures = {{"sales", "Book"}};
    const cattest::Snapshot snapshot(spec, "patterns.snapshot");
    tavil::TCmdFile c;
    c.Connection.ServerName = QStringLiteral("file:") + QString::fromStdString(snapshot.path());
    c.Connection.DatabaseName = QStringLiteral("Shop");
    c.FormatOptions.IncludeHeaders = false;
    c.DataOptions.NamePatterns = {{tavil::TCmdFile::KindTables, QStringLiteral("dbo.*")},
                                  {tavil::TCmdFile::KindTables, QStringLiteral("*.tmp_*"), true},
                                  {tavil::TCmdFile::KindTables, QStringLiteral("nothing.*")}};
    const QString file = QString::fromStdString(snapshot.path()) + QStringLiteral(".qvx");
    c.SaveAs(file);

    const Result verify = tavilc({"verify", file});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_TRUE(verify.out.contains("\nVerifying Name patterns... \nError: Pattern 'nothing.*' matches none of the tables.\n"))
        << verify.out.toStdString();
    EXPECT_TRUE(verify.out.contains("Verifying Script result...  OK.")) << verify.out.toStdString();

    const Result generate = tavilc({"generate", file});
    ASSERT_EQ(generate.exitCode, 0) << generate.err.toStdString();
    EXPECT_TRUE(generate.out.contains("CREATE TABLE [dbo].[Customers]")) << generate.out.toStdString();
    EXPECT_TRUE(generate.out.contains("CREATE TABLE [dbo].[Orders]"));
    EXPECT_FALSE(generate.out.contains("tmp_x"));
    EXPECT_FALSE(generate.out.contains("[sales].[Lines]"));

    // The same from the command line, over a command file without patterns.
    tavil::TCmdFile plain;
    plain.Connection.ServerName = c.Connection.ServerName;
    plain.Connection.DatabaseName = QStringLiteral("Shop");
    plain.FormatOptions.IncludeHeaders = false;
    plain.SaveAs(file);
    const Result options = tavilc({"generate", file, "--tables", "dbo.*", "--exclude-tables=*.tmp_*"});
    ASSERT_EQ(options.exitCode, 0) << options.err.toStdString();
    EXPECT_EQ(options.out, generate.out);

    // Each kind has its own pair of options.
    const Result kinds = tavilc({"generate", file, "--views", "*.v*", "--exclude-views", "dbo.vOld",
                                 "--procedures=sales.%"});
    ASSERT_EQ(kinds.exitCode, 0) << kinds.err.toStdString();
    for (const char* made : {"CREATE VIEW [dbo].[vOrders]", "CREATE VIEW [sales].[vLines]", "CREATE PROCEDURE [sales].[Book]"})
        EXPECT_TRUE(kinds.out.contains(QLatin1String(made))) << made << "\n" << kinds.out.toStdString();
    EXPECT_FALSE(kinds.out.contains("vOld"));
    EXPECT_FALSE(kinds.out.contains("CREATE TABLE"));
}

TEST(TavilcDataUsage, WrongValuesAreUsageErrors)
{
    const Result help = tavilc({"generate", "--help"});
    for (const char* option : {"--rows-per-insert N", "--order-rows", "--no-dates", "--filter TABLE=COND",
                               "--tables PATTERN", "--exclude-tables PATTERN", "--jobs N", "--exclude-functions"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    const QList<QStringList> wrong = {
        {"generate", "a.qvx", "--rows-per-insert", "0"},
        {"generate", "a.qvx", "--rows-per-insert", "1001"},
        {"generate", "a.qvx", "--rows-per-insert", "many"},
        {"generate", "a.qvx", "--jobs", "0"},
        {"generate", "a.qvx", "--jobs", "9"},
        {"generate", "a.qvx", "--filter", "Orders=Id > 1"},
        {"generate", "a.qvx", "--filter", "dbo.Orders="},
    };
    for (const QStringList& args : wrong) EXPECT_EQ(tavilc(args).exitCode, 2) << args.join(' ').toStdString();
}

TEST_F(TavilcData, SplitWritesAFolderWhoseFilesInRunAllOrderAreTheScript)
{
    const QString file = commandFile(modern, [](tavil::TCmdFile& f) {
        f.TableOptions.ScriptSchema = true;
        f.TableOptions.ScriptData = true;
        f.FormatOptions.GenerateCreateCommand = true;
        f.FormatOptions.GenerateDropCommand = true;
    });
    const Result whole = tavilc({"generate", file, "--no-dates"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();

    cattest::TempDir parent;
    const QString dir = QString::fromStdString(parent.file("out"));
    for (int run = 0; run < 2; ++run) {  // the second run replaces the first one's folder
        const Result split = tavilc({"generate", file, "--no-dates", "--split", dir});
        ASSERT_EQ(split.exitCode, 0) << split.err.toStdString();
        EXPECT_TRUE(split.out.isEmpty());
        QFile runAll(dir + "/run-all.sql");
        ASSERT_TRUE(runAll.open(QIODevice::ReadOnly));
        QByteArray joined;
        QStringList files;
        for (const QByteArray& line : runAll.readAll().split('\n')) {
            if (!line.startsWith(":r \"")) continue;
            const QString name = QString::fromUtf8(line.mid(4, line.lastIndexOf('"') - 4));
            files << name;
            QFile part(dir + "/" + name);
            EXPECT_TRUE(part.open(QIODevice::ReadOnly)) << name.toStdString();
            joined += part.readAll();
        }
        EXPECT_TRUE(files.contains("Tables/dbo.Orders.sql")) << files.join(' ').toStdString();
        EXPECT_TRUE(files.contains("Data/dbo.Orders.sql")) << files.join(' ').toStdString();
        EXPECT_EQ(joined, whole.out.toUtf8());
    }

    // Usage, and a folder that is not a split script's.
    EXPECT_EQ(tavilc({"generate", file, "--split", dir, "-o", dir + ".sql"}).exitCode, 2);
    const QString home = QString::fromStdString(parent.file("home"));
    QDir().mkpath(home);
    QFile mine(home + "/mine.txt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("keep");
    mine.close();
    const Result refused = tavilc({"generate", file, "--split", home});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("no run-all.sql")) << refused.err.toStdString();
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"mine.txt"});
}

}  // namespace
