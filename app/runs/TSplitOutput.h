// A script written as a folder of files: a folder per kind, a file per object, and run-all.sql
// that runs them in script order with sqlcmd's :r. The folder is made beside the target under
// a temporary name and replaces the target as a whole only once everything is written: until
// then, and after any failure, an old target stays as it was.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>

#include "app/runs/TGeneration.h"

class QFile;
class QTemporaryDir;

namespace tavil {

class TCmdFile;

// An object's name as a file name: the characters that a file system or a :r path cannot hold
// as they are (/ \ : * ? " < > |, control characters, $ and %, a leading dot or blank, a trailing
// dot or blank) are written %XX (their UTF-8 bytes in hexadecimal); a name that Windows keeps
// for a device (CON, NUL, COM1...) gets its first letter so written; a name longer than a file
// system takes is cut and ended by ~ and a hash of the whole name. No suffix.
QString SplitFileStem(const QString& name);

// The files of a split script, named as parts come: "Folder/stem.sql", where a name that only
// differs in case from one taken before in the folder (a file system may not tell them apart),
// or that comes again after other parts, gets ~2, ~3... The same parts always give the same names.
class TSplitNames {
public:
    QString take(const QString& folder, const QString& name);

private:
    QSet<QString> taken_;  // case-folded relative paths
};

class TSplitOutput {
public:
    // Checks the target and makes the temporary folder beside it. Refuses (EQMException) a target
    // that is not a folder, and a folder that holds anything but has no run-all.sql: only an
    // earlier split script, or an empty folder, is replaced.
    explicit TSplitOutput(const QString& dir);
    // Without commit(), the temporary folder and what it holds are removed.
    ~TSplitOutput();
    TSplitOutput(const TSplitOutput&) = delete;
    TSplitOutput& operator=(const TSplitOutput&) = delete;

    // The bytes written from here on are this object's, until the next part. A part that gets
    // no bytes makes no file.
    void beginPart(const QString& folder, const QString& name);
    // Raises EQMException naming the file and the system's reason.
    void write(const char* data, std::size_t size);
    // Writes run-all.sql and puts the folder in place of the target. Raises EQMException.
    void commit();

    const QString& path() const { return dir_; }
    // The files written, relative to the folder, in script order (run-all.sql's order).
    const QStringList& files() const { return files_; }

private:
    void openFile();
    void closeFile();

    QString dir_;     // as given
    QString target_;  // the folder replaced (a symbolic link's target)
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<QFile> file_;  // the current part's, once it has bytes
    TSplitNames names_;
    QString folder_;
    QString name_;
    int slot_ = -1;          // where a signal handler finds the temporary folder
    bool started_ = false;   // a part has begun
    QStringList files_;
};

// Removes the temporary folders of this process's unfinished split outputs. Async-signal-safe:
// for signal handlers; the outputs are not usable afterwards.
void RemoveTemporarySplitFolders() noexcept;

// The name of the file that runs a split script's files.
inline constexpr const char* kRunAllName = "run-all.sql";

// Runs the generation into a folder of files through a TSplitOutput; raises as GenerateToFile.
void GenerateToFolder(const TCmdFile& cmdFile, const QString& dir, PercentSink percent = {}, MessageSink message = {},
                      RunCancel* cancel = nullptr);

}  // namespace tavil
