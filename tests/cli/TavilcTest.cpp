// tavilc as a user runs it: exit codes, what goes to stdout and stderr, output files replaced
// only on success, over snapshot fixtures and command files written in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <QProcess>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "app/model/TCmdFile.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/cli/RunTavilc.h"

namespace {

using cattest::ServerSpec;
using cattest::Snapshot;

using clitest::Result;

cattest::TempConfig gConfig;

QString q(const std::string& s) { return QString::fromStdString(s); }

Result tavilc(const QStringList& arguments, const QString& folder = QString(), const QByteArray& input = {})
{
    return clitest::tavilc(q(gConfig.path()), arguments, folder, input);
}

ServerSpec shop()
{
    ServerSpec spec;
    const auto id = [](int n) { return std::vector<sqldmo::Value>{sqldmo::Value::ofInteger(sqldmo::SqlType::Int, n)}; };
    spec.tables = {{"Customers", {}, "dbo", false, {id(7)}}, {"Orders", {"Customers"}, "dbo", false, {id(70)}}};
    spec.views = {{"dbo", "Totals"}, {"sales", "Totals"}};
    spec.moreDatabases = {"Archive"};
    return spec;
}

class Tavilc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shop_ = new Snapshot(shop()); }
    static void TearDownTestSuite() { delete shop_; }

    QString folder() const { return q(shop_->dir().path()); }
    QString path(const QString& name) const { return folder() + QLatin1Char('/') + name; }

    // A command file beside the snapshot that names it relatively.
    QString commandFile(const QString& name, std::initializer_list<const char*> tables, const char* database = "Shop",
                        const QString& server = QStringLiteral("file:shop.snapshot"))
    {
        tavil::TCmdFile c;
        c.Connection.ServerName = server;
        c.Connection.DatabaseName = QString::fromUtf8(database);
        c.Connection.WindowsAuthentication = true;
        for (const char* t : tables) {
            auto* o = new tavil::TDBObject;
            o->SetFullName(QString::fromUtf8(t));
            c.Tables.Add(o);
        }
        c.TableOptions.ScriptSchema = true;
        c.TableOptions.ScriptData = true;
        c.FormatOptions.GenerateCreateCommand = true;
        c.FormatOptions.ScriptDependantObjects = true;
        c.FormatOptions.IncludeHeaders = false;  // no time stamps: two runs give the same text
        c.SaveAs(path(name));
        return path(name);
    }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static Snapshot* shop_;
};
Snapshot* Tavilc::shop_ = nullptr;

TEST_F(Tavilc, GenerateWritesTheScriptToStdoutOrAFile)
{
    const QString file = commandFile("orders.qvx", {"dbo.Orders"});
    // Run from another folder: the snapshot is found beside the command file.
    const Result r = tavilc({"generate", file}, QDir::rootPath());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("CREATE TABLE [dbo].[Orders]")) << r.out.toStdString();
    EXPECT_LT(r.out.indexOf("INSERT INTO [dbo].[Customers]"), r.out.indexOf("INSERT INTO [dbo].[Orders]"));

    const QString out = path("orders.sql");
    const Result toFile = tavilc({"generate", file, "-o", out});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(read(out)), r.out);
    EXPECT_TRUE(read(out).endsWith("\r\n"));
}

// Outputs that are not regular files are written in place and stay what they were; a write that
// fails says the system's reason. Device nodes are made in the test's folder where the test may
// make them (mknod); the system's own devices are used only when they cannot be replaced.
TEST_F(Tavilc, OutputsThatAreNotRegularFilesAreWrittenInPlace)
{
    const QString file = commandFile("inplace.qvx", {"dbo.Orders"});
    const Result expected = tavilc({"generate", file});
    ASSERT_EQ(expected.exitCode, 0) << expected.err.toStdString();

    // A FIFO: its reader gets the script, and the FIFO stays.
    const QString fifo = path("script.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly)) received = f.readAll();
    });
    const Result toFifo = tavilc({"generate", file, "-o", fifo});
    reader.join();
    EXPECT_EQ(toFifo.exitCode, 0) << toFifo.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(received), expected.out);
    struct stat st{};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // /dev/stdout names the process's own standard output.
    const Result toStdout = tavilc({"generate", file, "-o", "/dev/stdout"});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.out, expected.out);

    // Character devices: a null one keeps being a device, a full one fails with its reason.
    struct Device {
        const char* name;
        unsigned minor;  // of the memory devices (major 1)
        const char* system;
        int exitCode;
        const char* words;
    };
    for (const Device& d : {Device{"null.dev", 3, "/dev/null", 0, ""},
                            Device{"full.dev", 7, "/dev/full", 1, "No space left on device"}}) {
        SCOPED_TRACE(d.name);
        QString node = path(QString::fromLatin1(d.name));
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, d.minor)) != 0) {
            if (::geteuid() == 0) continue;  // may not make nodes, and could replace the system's
            node = QString::fromLatin1(d.system);
        }
        const Result r = tavilc({"generate", file, "-o", node});
        EXPECT_EQ(r.exitCode, d.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(d.words))) << r.err.toStdString();
        ASSERT_EQ(::lstat(QFile::encodeName(node).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
    }
}

// Temporary files: none is left by a run, by a run whose output pipe closes (SIGPIPE), and those
// of processes that died are removed by the next run writing the same file.
TEST_F(Tavilc, TemporaryFilesAreCleanedUp)
{
    const QString file = commandFile("temps.qvx", {"dbo.Orders"});
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
    const QString out = path("temps.sql");
    const QString stale = path(QStringLiteral(".temps.sql.tavil-%1-Ab12Cd").arg(deadPid));
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("INSERT INTO [dbo].[Secret] VALUES (1)\r\n");
    }
    const QString live = path(QStringLiteral(".temps.sql.tavil-%1-Ef34Gh").arg(::getpid()));
    {
        QFile f(live);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const Result r = tavilc({"generate", file, "-o", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stale)) << "left by a process that died";
    EXPECT_TRUE(QFileInfo::exists(live)) << "a running process's file is its own";
    QFile::remove(live);
    const QStringList hidden = QDir(folder()).entryList({QStringLiteral(".temps.sql*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(hidden, QStringList());

    // A reader that goes away: tavilc ends by SIGPIPE, as pipeline commands do, leaving nothing.
    const QString temp = path("pipe-temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), q(gConfig.path()));
    env.insert(QStringLiteral("TMPDIR"), temp);
    shell.setProcessEnvironment(env);
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" generate \"$1\" | true; echo ${PIPESTATUS[0]}"),
                 clitest::executableFolder() + QStringLiteral("/tavilc"), file});
    ASSERT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), QStringLiteral("141"))
        << shell.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // Past the file size limit (SIGXFSZ): a failure with the system's reason, the temporary file gone.
    QProcess limited;
    limited.setProcessEnvironment(env);
    limited.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("ulimit -f 1; exec \"$0\" generate \"$1\" -o \"$2\""),
                                           clitest::executableFolder() + QStringLiteral("/tavilc"), file, out});
    ASSERT_TRUE(limited.waitForFinished(120000));
    EXPECT_EQ(limited.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(limited.exitCode(), 1);
    EXPECT_TRUE(limited.readAllStandardError().contains("File too large"));
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral(".temps.sql*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(Tavilc, AFailedGenerationSaysWhyAndLeavesTheOutputAlone)
{
    const QString out = path("kept.sql");
    cattest::writeFile(out.toStdString(), "old script");
    cattest::writeFile(path("garbage.qvx").toStdString(), "not a command file\n");
    struct Case {
        QString file;
        const char* message;
    };
    const Case cases[] = {
        {path("none.qvx"), "not found"},
        {path("garbage.qvx"), "is not a valid command file"},
        {commandFile("ghost.qvx", {"dbo.Ghost"}), "Unable to list dependencies from the selected tables in 'Shop'."},
        {commandFile("elsewhere.qvx", {"dbo.Orders"}, "Shop", "file:elsewhere.snapshot"), "elsewhere.snapshot"},
    };
    for (const Case& c : cases) {
        const Result r = tavilc({"generate", c.file, "-o", out});
        EXPECT_EQ(r.exitCode, 1) << c.file.toStdString();
        EXPECT_TRUE(r.err.startsWith("tavilc: generate: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(read(out), QByteArray("old script"));
    }

    // An output path that cannot be written: no file appears, and nothing is left beside it.
    cattest::writeFile(path("plain").toStdString(), "");
    const Result r = tavilc({"generate", commandFile("ok.qvx", {"dbo.Orders"}), "-o", path("plain/out.sql")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("plain/out.sql")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("plain/out.sql")));
}

TEST_F(Tavilc, VerifyPrintsTheReportAndTellsTheOutcomeByItsExitCode)
{
    const Result ok = tavilc({"verify", commandFile("good.qvx", {"dbo.Orders", "dbo.Customers"})});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.startsWith("Verifying Server connection...  OK.\n")) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.endsWith("\nNo errors found in command file.\n")) << ok.out.toStdString();

    const Result errors = tavilc({"verify", commandFile("bad.qvx", {"dbo.Orders", "dbo.Ghost"})});
    EXPECT_EQ(errors.exitCode, 1);
    EXPECT_TRUE(errors.out.contains("\nVerifying Tables... \nError: ")) << errors.out.toStdString();
    EXPECT_TRUE(errors.out.endsWith("\n1 error(s) found in command file.\n")) << errors.out.toStdString();

    const Result unreachable =
        tavilc({"verify", commandFile("away.qvx", {"dbo.Orders"}, "Shop", "file:nowhere.snapshot")});
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_TRUE(unreachable.out.startsWith("Verifying Server connection... \nError: Unable to open 'file:"))
        << unreachable.out.toStdString();
    EXPECT_TRUE(unreachable.err.contains("nowhere.snapshot")) << unreachable.err.toStdString();

    const Result missing = tavilc({"verify", path("none.qvx")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains("not found")) << missing.err.toStdString();
}

TEST_F(Tavilc, ListShowsDatabasesAndObjects)
{
    // A relative snapshot name is taken from the current folder.
    const Result databases = tavilc({"list", "--server", "file:shop.snapshot"}, folder());
    EXPECT_EQ(databases.exitCode, 0) << databases.err.toStdString();
    EXPECT_EQ(databases.out, "Shop\nArchive\n");

    const QString server = q(shop_->serverName());
    const Result views = tavilc({"list", "-S", server, "--database", "(default)", "--kind", "views", "--user", "sa"},
                                QString(), "any password\n");
    EXPECT_EQ(views.exitCode, 0) << views.err.toStdString();
    EXPECT_EQ(views.out, "Totals\tdbo\nTotals\tsales\n");

    const Result tables = tavilc({"list", "-S", server, "-d", "Shop"});
    EXPECT_EQ(tables.out, "Customers\tdbo\nOrders\tdbo\n");

    const Result wrongLogin = tavilc({"list", "-S", server, "--user", "nobody"}, QString(), "pw\n");
    EXPECT_EQ(wrongLogin.exitCode, 1);
    EXPECT_TRUE(wrongLogin.err.contains("Unable to open")) << wrongLogin.err.toStdString();
    EXPECT_TRUE(wrongLogin.err.contains("nobody")) << wrongLogin.err.toStdString();

    const Result noDatabase = tavilc({"list", "-S", server, "-d", "Gone", "-k", "rules"});
    EXPECT_EQ(noDatabase.exitCode, 1);
    EXPECT_TRUE(noDatabase.err.contains("Unable to list available rules in database 'Gone'")) << noDatabase.err.toStdString();
}

TEST_F(Tavilc, SnapshotCopiesAServer)
{
    const QString copy = path("copy.snapshot");
    const Result r = tavilc({"snapshot", "--server", q(shop_->serverName()), "--database", "Shop", "-o", copy});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Result listed = tavilc({"list", "-S", "file:" + copy});
    EXPECT_EQ(listed.out, "Shop\n");
    const Result rows = tavilc({"generate", commandFile("copy.qvx", {"dbo.Orders"}, "Shop", "file:copy.snapshot")});
    EXPECT_EQ(rows.exitCode, 0) << rows.err.toStdString();
    EXPECT_TRUE(rows.out.contains("70")) << rows.out.toStdString();

    const Result missing = tavilc({"snapshot", "-S", q(shop_->serverName()), "-d", "Gone", "-o", path("gone.snapshot")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("Gone")) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("gone.snapshot")));
}

TEST(TavilcUsage, EveryCommandHasHelpAndWrongUsageExitsWithTwo)
{
    for (const char* command : {"generate", "verify", "list", "snapshot"}) {
        const Result help = tavilc({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tavilc %1").arg(command))) << help.out.toStdString();

        const Result wrong = tavilc({command, "--no-such-option"});
        EXPECT_EQ(wrong.exitCode, 2) << command;
        EXPECT_TRUE(wrong.err.contains("--help")) << wrong.err.toStdString();
    }
    const QList<QStringList> wrongUsages = {
        {"generate"},
        {"generate", "a.qvx", "b.qvx"},
        {"verify"},
        {"list"},
        {"list", "-S", "file:x", "--kind", "tables"},
        {"list", "-S", "file:x", "-d", "Shop", "--kind", "tablez"},
        {"snapshot", "-S", "file:x", "-o", "y"},
        {"snapshot", "-S", "file:x", "-d", "Shop"},
        {"frobnicate"},
    };
    for (const QStringList& args : wrongUsages) EXPECT_EQ(tavilc(args).exitCode, 2) << args.join(' ').toStdString();

    const Result version = tavilc({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_FALSE(version.out.trimmed().isEmpty());
}

}  // namespace

// What the script leaves out of the source is a warning on stderr, counted at the end; the
// script itself says it at the object. Over the modern sample (skipped until it is built).
TEST(TavilcSample, NotScriptedFeaturesAreWarnedAboutAndCounted)
{
    const QString file = QStringLiteral(TAVIL_HARBOUR_ALL);
    if (!QFileInfo::exists(file)) GTEST_SKIP() << file.toStdString() << " is not built";
    const Result r = tavilc({"generate", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("-- Not scripted: system-versioned temporal table (history in [billing].[TariffsHistory]).\r\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("tavilc: generate: warning: Not scripted: system-versioned temporal table (history in "
                               "[billing].[TariffsHistory]) (Table [billing].[Tariffs]).\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("tavilc: generate: 1 warning: the script leaves out a feature of the source.\n"))
        << r.err.toStdString();
}

// Both samples written as folders of files: run-all.sql names every file written, once, and the
// files joined in its order are the one-file script.
TEST(TavilcSample, SplitFoldersJoinToTheScript)
{
    for (const QString file : {QStringLiteral(TAVIL_BOOKSHOP_ALL), QStringLiteral(TAVIL_HARBOUR_ALL)}) {
        SCOPED_TRACE(file.toStdString());
        if (!QFileInfo::exists(file)) GTEST_SKIP() << file.toStdString() << " is not built";
        const Result whole = tavilc({"generate", file, "--no-dates"});
        ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
        cattest::TempDir parent;
        const QString dir = q(parent.file("split"));
        const Result split = tavilc({"generate", file, "--no-dates", "--split", dir});
        ASSERT_EQ(split.exitCode, 0) << split.err.toStdString();

        QFile runAll(dir + "/run-all.sql");
        ASSERT_TRUE(runAll.open(QIODevice::ReadOnly));
        QStringList named;
        QByteArray joined;
        for (const QByteArray& line : runAll.readAll().split('\n')) {
            if (!line.startsWith(":r \"")) continue;
            named << QString::fromUtf8(line.mid(4, line.lastIndexOf('"') - 4));
            QFile part(dir + "/" + named.last());
            EXPECT_TRUE(part.open(QIODevice::ReadOnly)) << named.last().toStdString();
            joined += part.readAll();
        }
        EXPECT_EQ(joined, whole.out.toUtf8());
        QStringList written;
        for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            written << QDir(dir).relativeFilePath(it.next());
        written.removeAll("run-all.sql");
        written.sort();
        QStringList sortedNamed = named;
        sortedNamed.sort();
        EXPECT_EQ(written, sortedNamed);
        EXPECT_EQ(sortedNamed.removeDuplicates(), 0);
    }
}

// The modern sample's principals and awkward rows come out as statements SQL Server 2019 runs:
// a user without a login, the year 1 and the last instant of 9999 at ±14:00, text in other
// scripts in a UTF-8 varchar, CLR values, and a backslash before a line break kept out of the
// literal (where SQL Server would join the lines).
TEST(TavilcSample, TheModernSampleScriptsItsPrincipalsAndAwkwardRows)
{
    const QString file = QStringLiteral(TAVIL_HARBOUR_ALL);
    if (!QFileInfo::exists(file)) GTEST_SKIP() << file.toStdString() << " is not built";
    const Result r = tavilc({"generate", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* expected :
         {"CREATE USER [ledger] WITHOUT LOGIN WITH DEFAULT_SCHEMA = [billing]\r\n",
          "EXEC (N'CREATE SCHEMA [ops] AUTHORIZATION [harbourmaster]')\r\n",
          "'0001-01-01', '0001-01-01T00:00:00.0000000-14:00'", "'9999-12-31T23:59:59.9999999+14:00'",
          "N'\xD0\xA1\xD0\xB5\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xBF\xD1\x83\xD1\x82\xD1\x8C', "
          "N'\xD0\xA1\xD0\xB5\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBD\xD1\x8B\xD0\xB9 \xD0\xBF\xD1\x83\xD1\x82\xD1\x8C'",
          "CAST(0x5BC0 AS hierarchyid), 0x, '', NULL)", "CAST(0xE6100000010C0000000000C04A400000000000002440 AS geography)",
          "'Logs kept in C:\\harbour\\' + CHAR(13) + CHAR(10) + 'and on paper.'"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(expected))) << expected;
}
