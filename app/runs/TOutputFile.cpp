// Output files written in place or through a temporary file and a rename.
#include "app/runs/TOutputFile.h"

#include "app/runs/TGeneration.h"
#include "app/runs/TSignalSafePaths.h"
#include "app/runs/TSplitOutput.h"
#include "app/support/EQMException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavil {
namespace {

// The temporary files a signal handler removes.
TSignalSafePaths<16> gTempFiles;

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// ".NAME.tavil-PID-" : the prefix of this process's temporary files for NAME.
QString tempPrefix(const QString& name, long pid)
{
    return QLatin1Char('.') + name + QStringLiteral(".tavil-%1-").arg(pid);
}

}  // namespace

bool ProcessRuns(long pid)
{
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void RemoveStaleOutputs(const QString& folder, const QString& name)
{
    const QString prefix = QLatin1Char('.') + name + QStringLiteral(".tavil-");
    const QStringList found = QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : found) {
        bool ok = false;
        const long pid = entry.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLong(&ok);
        if (ok && pid != ::getpid() && !ProcessRuns(pid)) QFile::remove(folder + QLatin1Char('/') + entry);
    }
}

void RemoveTemporaryOutputs() noexcept
{
    gTempFiles.ForEach([](const char* path) { ::unlink(path); });
}

namespace {

extern "C" void onEndingSignal(int signal)
{
    RemoveTemporaryOutputs();
    RemoveTemporarySplitFolders();
    RemoveRunFolderNow();
    if (signal == SIGPIPE) {
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    ::_exit(128 + signal);
}

}  // namespace

void InstallExitCleanup()
{
    struct sigaction action{};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, s);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old{};
        // A signal the process was started ignoring (nohup, a shell's background job) stays ignored.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

void WriteAll(int fd, const char* data, std::size_t size, const QString& what)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EQMException(QStringLiteral("Unable to write %1: %2").arg(what, systemReason(errno)), EQMException::Warning);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

TOutputFile::TOutputFile(const QString& path) : path_(path), target_(path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            throw EQMException(QStringLiteral("Unable to write file '%1': %2").arg(path, systemReason(EISDIR)),
                               EQMException::Warning);
        // A FIFO waits here for its reader, as a writer of a FIFO does.
        inPlace_ = true;
        fd_ = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) fail(errno);
        return;
    }
    // A symbolic link to a regular file keeps being a link: its target is replaced.
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) target_ = info.canonicalFilePath();
    const QFileInfo target(target_);
    const QString folder = target.absolutePath();
    RemoveStaleOutputs(folder, target.fileName());
    QByteArray pattern = QFile::encodeName(folder + QLatin1Char('/') + tempPrefix(target.fileName(), ::getpid()) +
                                           QStringLiteral("XXXXXX"));
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail(errno);
    temp_ = QFile::decodeName(pattern);
    slot_ = gTempFiles.Claim(pattern);
    // The new file gets the old one's permissions, or those a new file gets.
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target_).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

TOutputFile::~TOutputFile() { discard(); }

void TOutputFile::discard() noexcept
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(QFile::encodeName(temp_).constData());
    temp_.clear();
    gTempFiles.Release(slot_);
    slot_ = -1;
}

void TOutputFile::fail(int error)
{
    discard();
    throw EQMException(QStringLiteral("Unable to write file '%1': %2").arg(path_, systemReason(error)),
                       EQMException::Warning);
}

void TOutputFile::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void TOutputFile::commit()
{
    if (inPlace_) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno);
        return;
    }
    // On disk before it replaces the old file: a crash leaves one or the other, whole.
    if (::fsync(fd_) != 0 && errno != EINVAL) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0) fail(errno);
    temp_.clear();
    gTempFiles.Release(slot_);
    slot_ = -1;
}

}  // namespace tavil
