// Where a script is written as it is made. A path naming a regular file (or nothing yet) is
// written through a temporary file beside it, renamed over it by commit(): until then, and after
// any failure, the old file stays as it was. A path naming anything else (a device, a FIFO, a
// socket, /dev/stdout) is opened and written in place, never replaced.
//
// The temporary files of a process are listed where a signal handler can remove them
// (RemoveTemporaryOutputs), and those of processes that died are removed when the next output
// is opened in the same folder.
#pragma once

#include <QString>
#include <cstddef>

namespace tavil {

class TOutputFile {
public:
    // Opens the output. Raises EQMException naming the file and the system's reason.
    explicit TOutputFile(const QString& path);
    // Without commit(), the temporary file is removed and the old file stays.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Raises EQMException with the system's reason ("No space left on device").
    void write(const char* data, std::size_t size);
    // Puts the written file in place of the old one (or closes the device). Raises EQMException.
    void commit();

    // True when the path is written in place (not a regular file).
    bool inPlace() const { return inPlace_; }
    const QString& path() const { return path_; }

private:
    [[noreturn]] void fail(int error);
    void discard() noexcept;

    QString path_;    // as given
    QString target_;  // the file a rename replaces (a symbolic link's target)
    QString temp_;
    int fd_ = -1;
    bool inPlace_ = false;
    int slot_ = -1;
};

// Writes all of the bytes to a descriptor (standard output). Raises EQMException "Unable to
// write <what>: <reason>".
void WriteAll(int fd, const char* data, std::size_t size, const QString& what);

// Removes the temporary files of this process's open outputs. Async-signal-safe: for signal
// handlers; the outputs are not usable afterwards.
void RemoveTemporaryOutputs() noexcept;

// Removes, in folder, temporary outputs for `name` left by processes that no longer run.
void RemoveStaleOutputs(const QString& folder, const QString& name);

// Signals that end the process remove its temporary outputs and its run folder first: SIGINT,
// SIGTERM and SIGHUP end it with exit status 128 + the signal's number, SIGPIPE as the signal
// does. SIGXFSZ is ignored, so that a write past the file size limit fails as an error
// ("File too large") and the run cleans up as after any failure.
void InstallExitCleanup();

// Whether a process of this id runs (the current one counts).
bool ProcessRuns(long pid);

}  // namespace tavil
