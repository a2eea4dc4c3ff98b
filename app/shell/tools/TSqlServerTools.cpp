// The SQL Server client tools and what stands in for them on Linux.
#include "app/shell/tools/TSqlServerTools.h"

#include "app/support/EQMException.h"
#include "app/support/QMShell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tavil {

namespace {

const TSqlServerTool kTools[] = {
    {"actToolsEnterpriseManager", "SQL Server Enterprise Manager.msc", "Unable to open Microsoft SQL Server Enterprise Manager."},
    {"actToolsQueryAnalyzer", "isqlw.exe", "Unable to open Microsoft SQL Server Query Analyzer."},
    {"actToolsProfiler", "profiler.exe", "Unable to open Microsoft SQL Server Profiler."},
    {"actToolsImportExport", "dtswiz.exe", "Unable to open Microsoft SQL Server Import and Export Wizard."},
    {"actToolsClientNetwork", "cliconfg.exe", "Unable to open Microsoft SQL Server Client Network Utility."},
};

// A program that may stand in for a tool: its name (or absolute path, for the Microsoft
// command-line tools, which install outside PATH), what to call it, and whether it needs a
// terminal.
struct Candidate {
    const char* program;
    const char* description;
    bool terminal;
};

const Candidate kManagers[] = {
    {"azuredatastudio", "Azure Data Studio", false},
    {"dbeaver", "DBeaver", false},
};
const Candidate kQueryTools[] = {
    {"sqlcmd", "sqlcmd", true},
    {"/opt/mssql-tools18/bin/sqlcmd", "sqlcmd", true},
    {"/opt/mssql-tools/bin/sqlcmd", "sqlcmd", true},
    {"tsql", "FreeTDS's tsql", true},
};
const Candidate kBulkCopyTools[] = {
    {"bcp", "bcp", true},
    {"/opt/mssql-tools18/bin/bcp", "bcp", true},
    {"/opt/mssql-tools/bin/bcp", "bcp", true},
    {"freebcp", "FreeTDS's freebcp", true},
};

// Terminals and how each is told the command to run.
struct Terminal {
    const char* program;
    const char* runOption;
};
const Terminal kTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xfce4-terminal", "-x"}, {"xterm", "-e"},
};

QString names(const Candidate* begin, const Candidate* end)
{
    QStringList out;
    for (const Candidate* c = begin; c != end; ++c)
        if (!out.contains(QString::fromLatin1(c->description))) out << QString::fromLatin1(c->description);
    return out.join(QStringLiteral(", "));
}

template <size_t N>
TToolLaunch choose(const Candidate (&candidates)[N], const TToolProbe& probe, const QString& purpose)
{
    TToolLaunch launch;
    for (const Candidate& c : candidates) {
        const QString path = probe.FindProgram(QString::fromLatin1(c.program));
        if (path.isEmpty()) continue;
        const QString what = QString::fromLatin1(c.description);
        if (!c.terminal) {
            launch.Available = true;
            launch.Program = path;
            launch.Hint = QStringLiteral("Start %1 (%2)").arg(what, path);
            return launch;
        }
        for (const Terminal& t : kTerminals) {
            const QString terminal = probe.FindProgram(QString::fromLatin1(t.program));
            if (terminal.isEmpty()) continue;
            launch.Available = true;
            launch.Program = terminal;
            // The terminal stays open with a shell after the tool ends, so that its output and
            // usage text can be read and the tool run again with arguments.
            launch.Arguments = {QString::fromLatin1(t.runOption), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("\"$0\"; exec \"${SHELL:-/bin/sh}\""), path};
            launch.Hint = QStringLiteral("Open a terminal with %1 (%2)").arg(what, path);
            return launch;
        }
        launch.Hint = QStringLiteral("%1 is installed (%2), but no terminal program to run it in was found").arg(what, path);
        return launch;
    }
    launch.Hint = QStringLiteral("Not available: none of %1 is installed (%2)")
                      .arg(names(std::begin(candidates), std::end(candidates)), purpose);
    return launch;
}

}  // namespace

QString TToolLaunch::CommandText() const
{
    QStringList parts{Program};
    for (const QString& a : Arguments) parts << (a.contains(u' ') || a.contains(u'"') ? u'\'' + a + u'\'' : a);
    return parts.join(u' ');
}

TToolProbe TToolProbe::System()
{
    TToolProbe p;
    p.FindProgram = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    p.FileExists = [](const QString& path) { return QFileInfo(path).isFile(); };
    p.Home = QDir::homePath();
    return p;
}

const TSqlServerTool* FindSqlServerTool(const QString& action)
{
    for (const TSqlServerTool& t : kTools)
        if (action == QLatin1String(t.Action)) return &t;
    return nullptr;
}

TToolLaunch ChooseSqlServerTool(const QString& action, const TToolProbe& probe)
{
    if (action == QLatin1String("actToolsEnterpriseManager"))
        return choose(kManagers, probe, QStringLiteral("graphical tools for managing servers"));
    if (action == QLatin1String("actToolsQueryAnalyzer"))
        return choose(kQueryTools, probe, QStringLiteral("packages mssql-tools18 or freetds-bin"));
    if (action == QLatin1String("actToolsImportExport"))
        return choose(kBulkCopyTools, probe, QStringLiteral("packages mssql-tools18 or freetds-bin"));
    TToolLaunch launch;
    if (action == QLatin1String("actToolsProfiler")) {
        launch.Hint = QStringLiteral("Not available: SQL Server Profiler has no Linux version");
    } else if (action == QLatin1String("actToolsClientNetwork")) {
        // Servers are named for FreeTDS in its configuration: the user's own file first.
        for (const QString& file : {probe.Home + QStringLiteral("/.freetds.conf"), QStringLiteral("/etc/freetds/freetds.conf")}) {
            if (!probe.FileExists(file)) continue;
            launch.Available = true;
            launch.Document = true;
            launch.Program = file;
            launch.Hint = QStringLiteral("Open the FreeTDS configuration, where servers are named (%1)").arg(file);
            return launch;
        }
        launch.Hint = QStringLiteral("Not available: no FreeTDS configuration (~/.freetds.conf, /etc/freetds/freetds.conf)");
    }
    return launch;
}

void RunSqlServerTool(const QString& action)
{
    const TSqlServerTool* tool = FindSqlServerTool(action);
    if (!tool) return;
    const TToolLaunch launch = ChooseSqlServerTool(action, TToolProbe::System());
    const QString message = QString::fromLatin1(tool->Message);
    if (!launch.Available) throw EQMException(message, EQMException::Warning, launch.Hint + u'.');
    const bool started = launch.Document ? ShellOpen(launch.Program) > 32
                                         : QProcess::startDetached(launch.Program, launch.Arguments);
    if (!started)
        throw EQMException(message, EQMException::Warning,
                           QStringLiteral("Operating System raised an error executing the following command: '%1'.")
                               .arg(launch.CommandText()));
}

}  // namespace tavil
