// The generation run of a command file: hands the connection, the objects and the switches to
// the scripting component, adds the tables in dependency order, lets the component write the
// script and stores it in the run's result file. Independent of any window: the run dialog and
// tavilc drive the same code through the two sinks.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

#include "app/support/EQMException.h"

namespace tavil {

class TCmdFile;

// Progress of the component's work in percent, and its current message. Called on the calling
// thread while the script is generated; an empty function is ignored. A sink must not start
// another run.
using PercentSink = std::function<void(int percent)>;
using MessageSink = std::function<void(const QString& message)>;

// Where the script goes as it is made: UTF-8 bytes in order. Raises EQMException to stop the run.
using ScriptWriter = std::function<void(const char* data, std::size_t size)>;

// A request to stop a run, shared by the run and whoever may stop it (the run dialog's Cancel,
// tavilc's signals). request() is safe from any thread; the run fails with ERunCancelled within
// about a second, its connections closed.
class RunCancel {
public:
    void request();
    bool requested() const { return requested_.load(); }
    // The run's own side: what stops its work now (set while the component is busy).
    void attach(std::function<void()> stop);
    void detach();

private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::function<void()> stop_;
};

// The failure of a cancelled run; its message is "Cancelled.".
class ERunCancelled : public EQMException {
public:
    ERunCancelled();
};

// Raises ERunCancelled when cancel asks for it.
void CheckCancel(const RunCancel* cancel);

// Runs the generation and writes the script through `write` as it is made, each line ended by
// carriage return and line feed, in memory that does not grow with the rows. A blank script
// raises "Empty result script." before anything is written; any other failure may come after
// part of the script was written. Raises as Generate.
void GenerateTo(const TCmdFile& cmdFile, const ScriptWriter& write, PercentSink percent = {},
                MessageSink message = {}, RunCancel* cancel = nullptr);

// Where each object's text begins in a script written as a folder of files: the folder of its
// kind ("Tables", "Data"...) and its name ("dbo.Orders"). Raises EQMException to stop the run.
using PartStarter = std::function<void(const QString& folder, const QString& name)>;

// GenerateTo, with `begin` told before each object's bytes (see korva::IScriptPartSink); the
// bytes are the same.
void GenerateParts(const TCmdFile& cmdFile, const ScriptWriter& write, const PartStarter& begin, PercentSink percent = {},
                   MessageSink message = {}, RunCancel* cancel = nullptr);

// Runs the generation and returns the path of the result file. The options (timeouts, packet
// size) come from VELKOptions(), which the caller has loaded. Raises EQMException (or its
// subclass EScripterError) with the failure's message; on failure no result file is written and
// an earlier one is left as it was. The command file is only read; a snapshot server it names
// with a relative path is looked for in the command file's folder.
QString Generate(const TCmdFile& cmdFile, PercentSink percent = {}, MessageSink message = {},
                 RunCancel* cancel = nullptr);

// Writes the script to path through a TOutputFile: a regular file is replaced only when the
// whole script is there, anything else is written in place.
void GenerateToFile(const TCmdFile& cmdFile, const QString& path, PercentSink percent = {},
                    MessageSink message = {}, RunCancel* cancel = nullptr);

// The folder of this process's result files, created on first use under TempFolder() and
// removed with everything in it when the process ends; ends in "/". Its name holds the process
// id: folders of processes that no longer run are removed when it is made. Raises EQMException when it
// cannot be created.
QString RunFolder();

// RunFolder() + "ScriptResult.tmp".
QString ResultFilePath();

// Removes the result file and the run folder (when empty) at once. Async-signal-safe: for a
// signal handler that ends the process.
void RemoveRunFolderNow() noexcept;

// Splits a text into lines at carriage return, line feed or the pair of them, as the result file
// stores them (a break at the very end opens no further line).
QStringList SplitLines(const QString& text);

// Writes the lines, each ended by carriage return and line feed, as UTF-8, replacing path
// atomically: on failure the old file (or no file) stays. Raises EQMException whose message
// names the file and gives the file system's reason.
void WriteLinesCrLf(const QString& path, const QStringList& lines);

// True when nothing but blanks and control characters is in the text.
bool IsBlankScript(const QString& text);

}  // namespace tavil
