// tavilc where its surroundings work against it: settings files that are FIFOs or devices,
// standard output closed or full, damaged and locked snapshots. Every run has a time limit, so
// that a hang fails the test instead of stopping the suite.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "app/model/TCmdFile.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/cli/RunTavilc.h"

namespace {

using clitest::Result;

QString q(const std::string& s) { return QString::fromStdString(s); }

enum class Stdout { Captured, Full, Closed };

// Runs tavilc with its own settings folder; standard output captured, sent to /dev/full or
// closed. A run that takes longer than `seconds` is killed and reported with exit code -1.
Result run(const std::string& configHome, const QStringList& arguments, Stdout out = Stdout::Captured, int seconds = 60)
{
    QProcess p;
    p.setProgram(clitest::executableFolder() + QStringLiteral("/tavilc"));
    p.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), q(configHome));
    p.setProcessEnvironment(env);
    if (out == Stdout::Full) p.setStandardOutputFile(QStringLiteral("/dev/full"));
    if (out == Stdout::Closed) p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted()) return {};
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Result r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A character device of the test's own where it may make one (as root), else a link to the
// system's, which a normal user can neither replace nor move.
void makeDevice(const std::string& where, unsigned minor, const char* system)
{
    if (::mknod(where.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) != 0)
        std::filesystem::create_symlink(system, where);
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

cattest::ServerSpec shop()
{
    cattest::ServerSpec spec;
    spec.tables = {{"Customers", {}, "dbo", false, {}}, {"Orders", {"Customers"}, "dbo", false, {}}};
    return spec;
}

// What stands in place of the settings files never hangs a command and is never replaced.
TEST(TavilcSurroundings, SettingsFilesThatAreNotFilesNeitherHangNorGetReplaced)
{
    const cattest::Snapshot snapshot(shop());
    struct Case {
        const char* name;
        std::function<void(const std::string& file, const std::string& folder)> make;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& f, const std::string&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"link to a fifo",
         [](const std::string& f, const std::string& d) {
             ::mkfifo((d + "/pipe").c_str(), 0600);
             std::filesystem::create_symlink(d + "/pipe", f);
         }},
        {"link to a null device",
         [](const std::string& f, const std::string& d) {
             if (!std::filesystem::exists(d + "/null")) makeDevice(d + "/null", 3, "/dev/null");
             std::filesystem::create_symlink(d + "/null", f);
         }},
    };
    for (const Case& c : cases) {
        cattest::TempDir config;
        const std::string folder = config.file("quillomere");
        std::filesystem::create_directories(folder);
        for (const char* hive : {"local-machine.reg", "current-user.reg", "classes-root.reg"})
            c.make(folder + "/" + hive, config.path());
        const auto before = namesIn(folder);

        const Result version = run(config.path(), {"--version"}, Stdout::Captured, 20);
        EXPECT_EQ(version.exitCode, 0) << c.name << ": " << version.err.toStdString();
        EXPECT_FALSE(version.out.trimmed().isEmpty()) << c.name;
        const Result list = run(config.path(), {"list", "--server", q(snapshot.serverName())}, Stdout::Captured, 20);
        EXPECT_EQ(list.exitCode, 0) << c.name << ": " << list.err.toStdString();
        EXPECT_EQ(list.out, "Shop\n") << c.name;

        // The lock files beside them are all that may have appeared.
        std::vector<std::string> after;
        for (const std::string& name : namesIn(folder))
            if (!name.ends_with(".lock")) after.push_back(name);
        EXPECT_EQ(after, before) << c.name;
        struct stat st {};
        for (const std::string& name : before)
            EXPECT_FALSE(::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << c.name << ": " << name;
    }
}

// Output that cannot be written is a failure with the reason, whatever the command.
TEST(TavilcSurroundings, LostOutputIsAFailure)
{
    const cattest::Snapshot snapshot(shop());
    const cattest::TempConfig config;
    tavil::TCmdFile file;
    file.Connection.ServerName = q(snapshot.serverName());
    file.Connection.DatabaseName = QStringLiteral("Shop");
    auto* table = new tavil::TDBObject;
    table->SetFullName(QStringLiteral("dbo.Orders"));
    file.Tables.Add(table);
    const QString commandFile = q(snapshot.dir().file("orders.qvx"));
    file.SaveAs(commandFile);

    const QList<QStringList> commands = {
        {"--help"},
        {"--version"},
        {"verify", commandFile},
        {"list", "--server", q(snapshot.serverName())},
        {"snapshot", "--help"},
    };
    for (const QStringList& arguments : commands) {
        const std::string shown = arguments.join(' ').toStdString();
        const Result full = run(config.path(), arguments, Stdout::Full);
        EXPECT_EQ(full.exitCode, 1) << shown;
        EXPECT_TRUE(full.err.contains("Unable to write to standard output: No space left on device.")) << shown << ": "
                                                                                                       << full.err.toStdString();
        const Result closed = run(config.path(), arguments, Stdout::Closed);
        EXPECT_EQ(closed.exitCode, 1) << shown;
        EXPECT_TRUE(closed.err.contains("Unable to write to standard output: it is closed.")) << shown << ": "
                                                                                             << closed.err.toStdString();
    }
    // Nothing is lost when nothing is written.
    const Result quiet = run(config.path(), {"generate", commandFile, "-o", q(snapshot.dir().file("orders.sql"))},
                             Stdout::Closed);
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
}

// A message about something with a huge name quotes its start and end, not all of it.
TEST(TavilcSurroundings, AHugeNameIsQuotedInPart)
{
    const cattest::TempConfig config;
    const cattest::TempDir dir;
    tavil::TCmdFile file;
    file.Connection.ServerName = QStringLiteral("file:") + QString(20000, QLatin1Char('n')) + QStringLiteral(".snapshot");
    file.Connection.DatabaseName = QStringLiteral("Shop");
    const QString path = q(dir.file("huge.qvx"));
    file.SaveAs(path);
    const Result r = run(config.path(), {"verify", path});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("characters left out")) << r.err.left(2000).toStdString();
    for (const QString& line : r.err.split(QLatin1Char('\n')))
        EXPECT_LT(line.size(), 600) << line.left(200).toStdString();
}

}  // namespace
