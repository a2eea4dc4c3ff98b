// The five SQL Server client tools of the Tools menu. Each names what stands in for it on this
// system: a program found on PATH (run in a terminal when it is a command-line tool) or the
// FreeTDS configuration; an entry with nothing to run is offered disabled, its hint saying why.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tavil {

struct TSqlServerTool {
    const char* Action;   // "actToolsProfiler" ...
    const char* File;     // the Windows program the entry stands for
    const char* Message;  // the message when it cannot be started
};

// The tool of an action name, or null.
const TSqlServerTool* FindSqlServerTool(const QString& action);

// What a tool's entry starts here.
struct TToolLaunch {
    bool Available = false;
    QString Program;        // an absolute path, or a document opened through the desktop
    QStringList Arguments;  // for a program
    bool Document = false;  // Program is a file for the desktop to open
    QString Hint;           // what the entry runs, or why nothing can run
    // The command as the user would type it.
    QString CommandText() const;
};

// How programs and files are looked up: the absolute path of a program name (empty when there
// is none) and whether a file exists. Tests give their own.
struct TToolProbe {
    std::function<QString(const QString& name)> FindProgram;
    std::function<bool(const QString& path)> FileExists;
    QString Home;
    static TToolProbe System();
};

// What the tool of the action runs with what the probe finds; Available false for an unknown
// action.
TToolLaunch ChooseSqlServerTool(const QString& action, const TToolProbe& probe);

// Starts the tool of the action; unknown names do nothing. Raises EQMException (severity 1) with
// the tool's message when there is nothing to run (the hint as details) or it cannot be started.
void RunSqlServerTool(const QString& action);

}  // namespace tavil
