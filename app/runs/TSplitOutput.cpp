// The folder writer of split scripts.
#include "app/runs/TSplitOutput.h"

#include "app/runs/TOutputFile.h"
#include "app/runs/TSignalSafePaths.h"
#include "app/support/EQMException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavil {
namespace {

// File names stay well below the 255 bytes most file systems take, with room for a suffix.
constexpr qsizetype kMaxStem = 200;

bool unsafeByte(unsigned char c, bool first, bool last)
{
    if (c < 0x20 || c == 0x7F) return true;
    if (std::strchr("/\\:*?\"<>|$%", c)) return true;
    return (first || last) && (c == '.' || c == ' ');
}

void appendEscaped(QByteArray& out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

// The names Windows keeps for devices, whatever follows them after a dot.
bool deviceName(const QByteArray& stem)
{
    const QByteArray base = stem.left(stem.indexOf('.') < 0 ? stem.size() : stem.indexOf('.')).toUpper();
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* n : kNames)
        if (base == n) return true;
    return base.size() == 4 && (base.startsWith("COM") || base.startsWith("LPT")) && base[3] >= '1' && base[3] <= '9';
}

quint32 fnv1a(const QByteArray& bytes)
{
    quint32 h = 2166136261u;
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void failWith(const QString& what, const QString& reason)
{
    throw EQMException(QStringLiteral("Unable to write %1: %2").arg(what, reason), EQMException::Warning);
}

// ".NAME.tavil-PID-": the prefix of this process's temporary folders for NAME.
QString tempPrefix(const QString& name, long pid)
{
    return QLatin1Char('.') + name + QStringLiteral(".tavil-%1-").arg(pid);
}

// Temporary folders for `name` left in `parent` by processes that no longer run.
void removeStaleFolders(const QString& parent, const QString& name)
{
    const QString prefix = QLatin1Char('.') + name + QStringLiteral(".tavil-");
    const QStringList found = QDir(parent).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : found) {
        bool ok = false;
        const long pid = entry.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLong(&ok);
        if (ok && pid != ::getpid() && !ProcessRuns(pid)) QDir(parent + QLatin1Char('/') + entry).removeRecursively();
    }
}

// The temporary folders a signal handler removes, as TOutputFile keeps its temporary files.
TSignalSafePaths<4> gTempFolders;

// Removes `name` in the folder `parentFd` and, when it is a folder, what it holds: with system
// calls only, so that a signal handler may call it. A split folder is three levels deep.
void removeTreeNow(int parentFd, const char* name, int depth) noexcept
{
    if (::unlinkat(parentFd, name, 0) == 0 || depth > 4) return;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        // Entries removed while the folder is read may hide others: read it again from the
        // start until a pass removes nothing.
        for (bool removed = true; removed;) {
            removed = false;
            ::lseek(fd, 0, SEEK_SET);
            for (long n; (n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
                for (long at = 0; at < n;) {
                    struct Entry64 {
                        std::uint64_t ino;
                        std::int64_t off;
                        unsigned short reclen;
                        unsigned char type;
                        char name[1];
                    };
                    const auto* e = reinterpret_cast<const Entry64*>(buffer + at);
                    at += e->reclen;
                    if (e->name[0] == '.' && (e->name[1] == 0 || (e->name[1] == '.' && e->name[2] == 0))) continue;
                    removeTreeNow(fd, e->name, depth + 1);
                    removed = true;
                }
            }
        }
        ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Refuses a target this writer must not replace.
void checkTarget(const QString& dir, const QString& target)
{
    const QFileInfo info(target);
    if (!info.exists()) return;
    if (!info.isDir())
        throw EQMException(QStringLiteral("Unable to write the folder '%1': it exists and is not a folder.").arg(dir),
                           EQMException::Warning);
    const QDir folder(target);
    if (!folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) &&
        !QFileInfo(folder.filePath(QLatin1String(kRunAllName))).isFile())
        throw EQMException(QStringLiteral("Unable to write the folder '%1': it holds files but no %2, so it was not "
                                          "written by a split generation; only such a folder, or an empty one, is "
                                          "replaced. Choose a new or empty folder.")
                               .arg(dir, QLatin1String(kRunAllName)),
                           EQMException::Warning);
}

// The process's file mode mask, read without changing it (umask() would change it for every
// thread for a moment); 022 when the system does not tell.
mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return static_cast<mode_t>(mask & 0777);
            }
    return 022;
}

void renameOrFail(const QString& from, const QString& to, const QString& what)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        failWith(what, systemReason(errno));
}

}  // namespace

void RemoveTemporarySplitFolders() noexcept
{
    gTempFolders.ForEach([](const char* path) { removeTreeNow(AT_FDCWD, path, 0); });
}

QString SplitFileStem(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.isEmpty()) return QStringLiteral("%00");
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (unsafeByte(c, i == 0, i == utf8.size() - 1) || (i == 0 && deviceName(utf8)))
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    if (out.size() > kMaxStem) {
        qsizetype cut = kMaxStem;
        // Never inside a %XX or a UTF-8 sequence.
        while (cut > 0 && (out[cut - 1] == '%' || (cut > 1 && out[cut - 2] == '%') ||
                           (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80))
            --cut;
        out.truncate(cut);
        out += QStringLiteral("~%1").arg(fnv1a(utf8), 8, 16, QLatin1Char('0')).toLatin1();
    }
    return QString::fromUtf8(out);
}

QString TSplitNames::take(const QString& folder, const QString& name)
{
    QString dir;
    for (const QString& level : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) dir += SplitFileStem(level) + QLatin1Char('/');
    if (dir.isEmpty()) dir = SplitFileStem(folder) + QLatin1Char('/');
    const QString stem = SplitFileStem(name);
    QString chosen = stem;
    for (int n = 2; taken_.contains((dir + chosen).toCaseFolded()); ++n) chosen = stem + QStringLiteral("~%1").arg(n);
    taken_.insert((dir + chosen).toCaseFolded());
    return dir + chosen + QStringLiteral(".sql");
}

TSplitOutput::TSplitOutput(const QString& dir) : dir_(dir)
{
    target_ = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // A symbolic link to a folder stays a link: its target is replaced.
    const QFileInfo link(target_);
    if (link.isSymLink() && link.exists()) target_ = link.canonicalFilePath();
    checkTarget(dir_, target_);
    const QFileInfo info(target_);
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir())
        failWith(QStringLiteral("the folder '%1'").arg(dir_), QStringLiteral("the folder '%1' does not exist").arg(parent));
    removeStaleFolders(parent, info.fileName());
    temp_ = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + tempPrefix(info.fileName(), ::getpid()) +
                                            QStringLiteral("XXXXXX"));
    if (!temp_->isValid()) failWith(QStringLiteral("the folder '%1'").arg(dir_), temp_->errorString());
    slot_ = gTempFolders.Claim(QFile::encodeName(temp_->path()));
}

TSplitOutput::~TSplitOutput()
{
    file_.reset();
    temp_.reset();
    gTempFolders.Release(slot_);
}

void TSplitOutput::beginPart(const QString& folder, const QString& name)
{
    if (started_ && folder == folder_ && name == name_) return;  // the same object goes on
    closeFile();
    started_ = true;
    folder_ = folder;
    name_ = name;
}

void TSplitOutput::openFile()
{
    // Bytes before any part (none come from the component) still land in a file.
    if (!started_) folder_ = name_ = QStringLiteral("Script");
    const QString relative = names_.take(folder_, name_);
    const QString path = temp_->path() + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        failWith(QStringLiteral("the folder '%1'").arg(dir_), QStringLiteral("cannot make '%1'").arg(relative));
    file_ = std::make_unique<QFile>(path);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        failWith(QStringLiteral("file '%1'").arg(dir_ + QLatin1Char('/') + relative), file_->errorString());
    files_ << relative;
}

void TSplitOutput::closeFile()
{
    if (file_) {
        const bool ok = file_->flush();
        const QString reason = file_->errorString();
        file_->close();
        file_.reset();
        if (!ok) failWith(QStringLiteral("file '%1'").arg(dir_ + QLatin1Char('/') + files_.last()), reason);
    }
}

void TSplitOutput::write(const char* data, std::size_t size)
{
    if (size == 0) return;
    if (!file_) openFile();  // the part's first bytes
    if (file_->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        failWith(QStringLiteral("file '%1'").arg(dir_ + QLatin1Char('/') + files_.last()), file_->errorString());
}

void TSplitOutput::commit()
{
    closeFile();
    QByteArray runAll;
    runAll += "-- Runs the files of this script in order. Run it from this folder, where sqlcmd looks for the\r\n"
              "-- files that :r names: sqlcmd -S <server> -d <database> -i run-all.sql\r\n";
    for (const QString& f : files_) runAll += ":r \"" + f.toUtf8() + "\"\r\n";
    QFile file(temp_->path() + QLatin1Char('/') + QLatin1String(kRunAllName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(runAll) != runAll.size() || !file.flush())
        failWith(QStringLiteral("file '%1'").arg(dir_ + QLatin1Char('/') + QLatin1String(kRunAllName)), file.errorString());
    file.close();

    // The target may have changed while the script was made.
    checkTarget(dir_, target_);
    const QString what = QStringLiteral("the folder '%1'").arg(dir_);
    const QByteArray tempName = QFile::encodeName(temp_->path());
    // The new folder gets the old one's permissions, or those a new folder gets (a temporary
    // folder is made private).
    struct stat st{};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target_).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode = 0777 & ~processUmask();
    }
    ::chmod(tempName.constData(), mode);
    // On disk before it replaces the old folder: a crash leaves one or the other, whole.
    const int fd = ::open(tempName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const bool synced = ::syncfs(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!synced) failWith(what, systemReason(error));
    }
    if (QFileInfo::exists(target_)) {
        // One step where the file system can: the old folder takes the temporary name, which is
        // then removed as after a failure (by a signal handler too).
        const QByteArray targetName = QFile::encodeName(target_);
        if (::renameat2(AT_FDCWD, tempName.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) == 0) {
            temp_.reset();
            return;
        }
        const QString aside = temp_->path() + QStringLiteral("-old");
        renameOrFail(target_, aside, what);
        if (::rename(tempName.constData(), targetName.constData()) != 0) {
            const int error = errno;
            ::rename(QFile::encodeName(aside).constData(), targetName.constData());
            failWith(what, systemReason(error));
        }
        temp_->setAutoRemove(false);
        QDir(aside).removeRecursively();
    } else {
        renameOrFail(temp_->path(), target_, what);
        temp_->setAutoRemove(false);
    }
}

void GenerateToFolder(const TCmdFile& cmdFile, const QString& dir, PercentSink percent, MessageSink message,
                      RunCancel* cancel)
{
    TSplitOutput out(dir);
    GenerateParts(
        cmdFile, [&out](const char* data, std::size_t size) { out.write(data, size); },
        [&out](const QString& folder, const QString& name) { out.beginPart(folder, name); }, std::move(percent),
        std::move(message), cancel);
    CheckCancel(cancel);
    out.commit();
}

}  // namespace tavil
