// The generation run and its result file.
#include "app/runs/TGeneration.h"

#include "app/catalogue/TDBDependencies.h"
#include "app/catalogue/TDMOServer.h"
#include "app/model/TCmdFile.h"
#include "app/model/TNamePatterns.h"
#include "app/runs/TOutputFile.h"
#include "app/runs/TScripter.h"
#include "app/shell/core/TVELKOptions.h"
#include "app/support/EQMException.h"
#include "app/support/QMTools.h"
#include "sqldmo/objects/Sqldmo.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <unistd.h>

namespace tavil {

namespace {

const QString kResultFileName = QStringLiteral("ScriptResult.tmp");

std::mutex gFolderMutex;

// The run folder's path and its result file, where a signal handler can find them.
char gRunFolderPath[PATH_MAX];
char gResultPath[PATH_MAX];

void rememberFolder(const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray file = QFile::encodeName(IncludeTrailingBackslash(folder) + kResultFileName);
    if (file.size() >= PATH_MAX) return;
    std::memcpy(gResultPath, file.constData(), static_cast<std::size_t>(file.size()) + 1);
    std::memcpy(gRunFolderPath, dir.constData(), static_cast<std::size_t>(dir.size()) + 1);
}

// Run folders of processes that no longer run: "tavil-run-PID-XXXXXX".
void removeStaleRunFolders(const QString& base)
{
    const QString prefix = QStringLiteral("tavil-run-");
    const QStringList found = QDir(base).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : found) {
        const QString rest = entry.mid(prefix.size());
        if (rest.count(QLatin1Char('-')) != 1) continue;
        bool ok = false;
        const long pid = rest.section(QLatin1Char('-'), 0, 0).toLong(&ok);
        if (ok && pid != ::getpid() && !ProcessRuns(pid)) QDir(base + entry).removeRecursively();
    }
}

// Lines ended by CR LF whatever the component ended them with, as the result file keeps them:
// a CR, an LF or the pair ends a line, and a last line without an end gets one. Nothing is
// passed on before the first character that is not blank, so a blank script writes nothing.
class CrLfLines {
public:
    explicit CrLfLines(const ScriptWriter& out, const PartStarter* parts = nullptr) : out_(out), parts_(parts) {}

    // The text put from here on is the named part's (a script written as a folder of files).
    void mark(const QString& folder, const QString& name)
    {
        if (pendingCr_) {
            pendingCr_ = lineOpen_ = false;
            buffer_ += "\r\n";
        }
        marks_.push_back({buffer_.size(), folder, name});
    }

    void put(const char* p, std::size_t n)
    {
        const char* end = p + n;
        while (p < end) {
            if (pendingCr_) {
                pendingCr_ = false;
                buffer_ += "\r\n";
                lineOpen_ = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char* q = p;
            while (q < end && *q != '\r' && *q != '\n') ++q;
            if (q > p) {
                if (!seen_)
                    for (const char* c = p; c < q; ++c)
                        if (static_cast<unsigned char>(*c) > 0x20) seen_ = true;
                buffer_.append(p, static_cast<std::size_t>(q - p));
                lineOpen_ = true;
            }
            if (q == end) break;
            if (*q == '\r') {
                pendingCr_ = true;
            } else {
                buffer_ += "\r\n";
                lineOpen_ = false;
            }
            p = q + 1;
        }
        if (seen_ && buffer_.size() >= kChunk) flush();
    }

    void finish()
    {
        if (pendingCr_ || lineOpen_) buffer_ += "\r\n";
        pendingCr_ = lineOpen_ = false;
        if (!seen_) throw EQMException(QStringLiteral("Empty result script."), EQMException::Warning);
        flush();
    }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    void flush()
    {
        std::size_t at = 0;
        for (const Mark& m : marks_) {
            if (m.at > at) out_(buffer_.data() + at, m.at - at);
            at = m.at;
            if (parts_) (*parts_)(m.folder, m.name);
        }
        marks_.clear();
        if (buffer_.size() > at) out_(buffer_.data() + at, buffer_.size() - at);
        buffer_.clear();
    }

    struct Mark {
        std::size_t at;
        QString folder;
        QString name;
    };
    const ScriptWriter& out_;
    const PartStarter* parts_;
    std::vector<Mark> marks_;
    std::string buffer_;
    bool pendingCr_ = false;
    bool lineOpen_ = false;
    bool seen_ = false;
};

// Created once per process; its destructor removes the folder when the process ends.
std::unique_ptr<QTemporaryDir>& folderSlot()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

using AddFunction = void (TScripter::*)(const QString&, const QString&);
const AddFunction kAdd[TCmdFile::KindCount] = {
    &TScripter::AddTable,   &TScripter::AddView,
    &TScripter::AddStoredProcedure, &TScripter::AddDefault,
    &TScripter::AddRule,    &TScripter::AddUserDefinedDatatype,
    &TScripter::AddUserDefinedFunction,
};

}  // namespace

QString RunFolder()
{
    std::lock_guard lock(gFolderMutex);
    auto& folder = folderSlot();
    if (folder && folder->isValid()) {
        // A cleaner may have removed it while the process ran: make it again, private as before.
        const QString path = folder->path();
        if (!QFileInfo(path).isDir()) {
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return IncludeTrailingBackslash(path);
    }
    const QString base = TempFolder();
    removeStaleRunFolders(base);
    auto made = std::make_unique<QTemporaryDir>(base + QStringLiteral("tavil-run-%1-XXXXXX").arg(::getpid()));
    if (!made->isValid())
        throw EQMException(QStringLiteral("Unable to create a temporary folder in '%1': %2").arg(base, made->errorString()),
                           EQMException::Warning);
    folder = std::move(made);
    rememberFolder(folder->path());
    return IncludeTrailingBackslash(folder->path());
}

QString ResultFilePath() { return RunFolder() + kResultFileName; }

void RemoveRunFolderNow() noexcept
{
    if (!gResultPath[0]) return;
    ::unlink(gResultPath);
    ::rmdir(gRunFolderPath);
}

void RunCancel::request()
{
    requested_.store(true);
    std::lock_guard lock(mutex_);
    if (stop_) stop_();
}

void RunCancel::attach(std::function<void()> stop)
{
    std::lock_guard lock(mutex_);
    stop_ = std::move(stop);
    if (requested_.load() && stop_) stop_();
}

void RunCancel::detach()
{
    std::lock_guard lock(mutex_);
    stop_ = nullptr;
}

ERunCancelled::ERunCancelled() : EQMException(QStringLiteral("Cancelled."), EQMException::Information) {}

void CheckCancel(const RunCancel* cancel)
{
    if (cancel && cancel->requested()) throw ERunCancelled();
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

void WriteLinesCrLf(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    auto failed = [&](const QString& reason) {
        file.cancelWriting();
        return EQMException(QStringLiteral("Unable to write file '%1': %2").arg(path, reason), EQMException::Warning);
    };
    if (!file.open(QIODevice::WriteOnly)) throw failed(file.errorString());
    QByteArray chunk;
    for (const QString& line : lines) {
        chunk += line.toUtf8();
        chunk += "\r\n";
        if (chunk.size() >= (1 << 16)) {
            if (file.write(chunk) != chunk.size()) throw failed(file.errorString());
            chunk.clear();
        }
    }
    if (!chunk.isEmpty() && file.write(chunk) != chunk.size()) throw failed(file.errorString());
    if (!file.commit())
        throw EQMException(QStringLiteral("Unable to write file '%1': %2").arg(path, file.errorString()),
                           EQMException::Warning);
}

bool IsBlankScript(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x20) return false;
    return true;
}

namespace {

// The (owner, name) of every object of a kind the catalogue holds, system objects left out.
QList<QPair<QString, QString>> catalogueObjects(sqldmo::Server& server, const QString& database, int kind)
{
    const sqldmo::Database& db = server.databases().item(database.toStdString());
    QList<QPair<QString, QString>> out;
    auto take = [&](const auto& collection) {
        const std::int32_t count = collection.count();
        for (std::int32_t i = 1; i <= count; ++i) {
            const auto object = collection.item(i);
            if (!object.systemObject())
                out.append({QString::fromStdString(object.owner()), QString::fromStdString(object.name())});
        }
    };
    switch (kind) {
    case TCmdFile::KindTables: take(db.tables()); break;
    case TCmdFile::KindViews: take(db.views()); break;
    case TCmdFile::KindStoredProcs: take(db.storedProcedures()); break;
    case TCmdFile::KindDefaults: take(db.defaults()); break;
    case TCmdFile::KindRules: take(db.rules()); break;
    case TCmdFile::KindTypes: take(db.userDefinedDatatypes()); break;
    case TCmdFile::KindFunctions: take(db.userDefinedFunctions()); break;
    default: break;
    }
    return out;
}

void runGeneration(const TCmdFile& cmdFile, const ScriptWriter& write, const PartStarter* parts, PercentSink percent,
                   MessageSink message, RunCancel* cancel)
{
    CheckCancel(cancel);
    // The component instance lives for this call only and is released on every path.
    TScripter scripter;
    if (percent) scripter.OnScriptTransferPercentComplete = [percent](TScripter*, int p) { percent(p); };
    if (message) scripter.OnScriptTransferMessage = [message](TScripter*, const QString& m) { message(m); };

    const TVELKOptions& options = VELKOptions();
    TScripterSettings settings = scripter.Settings();
    settings.SetLoginTimeout(options.LoginTimeout);
    settings.SetQueryTimeout(options.QueryTimeout);
    settings.SetBlockingTimeout(options.BlockingTimeout);  // seconds; the component converts
    settings.SetNetPacketSize(options.NetPacketSize);

    const TDBConnection& c = cmdFile.Connection;
    TScripterConnection connection = scripter.Connection();
    connection.SetServerName(CommandFileServerName(c.ServerName, cmdFile.FileName));
    connection.SetWindowsAuthentication(c.WindowsAuthentication);
    connection.SetUsername(c.Username);
    connection.SetPassword(c.Password);
    connection.SetDatabaseName(c.DatabaseName);

    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
        const TDBObjects& list = cmdFile.Objects(kind);
        for (int i = 0; i < list.Count(); ++i) (scripter.*kAdd[kind])(list.Items(i)->Owner, list.Items(i)->Name);
    }

    TScripterTableOptions table = scripter.TableOptions();
    table.SetScriptSchema(cmdFile.TableOptions.ScriptSchema);
    table.SetScriptData(cmdFile.TableOptions.ScriptData);

    const TDBFormatOptions& f = cmdFile.FormatOptions;
    TScripterFormatOptions format = scripter.FormatOptions();
    format.SetGenerateCreateCommand(f.GenerateCreateCommand);
    format.SetGenerateDropCommand(f.GenerateDropCommand);
    format.SetScriptDependentObjects(f.ScriptDependantObjects);
    format.SetIncludeHeaders(f.IncludeHeaders);
    format.SetIncludeExtendedProperties(f.IncludeExtendedProperties);
    format.SetScriptOnly70Compatible(f.ScriptOnly70Compatible);

    const TDBOtherOptions& o = cmdFile.OtherOptions;
    TScripterAdvancedOptions advanced = scripter.AdvancedOptions();
    advanced.SetScriptUsersRoles(o.ScriptUsersRoles);
    advanced.SetScriptLogins(o.ScriptLogins);
    advanced.SetScriptObjectPermissions(o.ScriptObjectPermissions);
    advanced.SetScriptTableIndexes(o.ScriptTableIndexes);
    advanced.SetScriptTableFullTextIndexes(o.ScriptTableFullTextIndexes);
    advanced.SetScriptTableTriggers(o.ScriptTableTriggers);
    advanced.SetScriptTableConstraints(o.ScriptTableConstraints);
    advanced.SetScriptTableIncludeColumnNames(o.ScriptTableIncludeColumnNames);
    const TDBDataOptions& d = cmdFile.DataOptions;
    advanced.SetRowsPerInsert(d.RowsPerInsert);
    advanced.SetOrderRows(d.OrderRows);
    advanced.SetOmitScriptDates(!d.ScriptDates);
    advanced.SetJobs(d.Jobs);
    for (const TDBRowFilter& f : d.RowFilters) {
        TDBObject table;
        table.SetFullName(f.Table);
        scripter.SetRowFilter(table.Owner, table.Name, f.Where);
    }

    // From here Cancel reaches the component, whatever thread asks.
    struct Attached {
        RunCancel* cancel;
        ~Attached()
        {
            if (cancel) cancel->detach();
        }
    } attached{cancel};
    if (cancel) cancel->attach([&scripter] { scripter.Cancel(); });

    scripter.EstablishConnection();

    // After a failure from here to the script no CloseConnection is sent: releasing the
    // component ends its connection.
    // Name patterns are resolved against the catalogue of this run; what they bring is scripted
    // as if it were listed, and the run's messages tell how much each pattern brought.
    TDBObjects tables;
    for (int i = 0; i < cmdFile.Tables.Count(); ++i)
        tables.Add(new TDBObject(cmdFile.Tables.Items(i)->Owner, cmdFile.Tables.Items(i)->Name));
    static const char* const kKindNames[TCmdFile::KindCount] = {"tables", "views", "stored procedures", "defaults",
                                                                "rules", "user-defined data types", "functions"};
    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
        QStringList includes;
        for (const TDBNamePattern& p : cmdFile.DataOptions.NamePatterns)
            if (p.Kind == kind && !p.Exclude)
                includes << p.Pattern;
        if (includes.isEmpty())
            continue;
        const TPatternResult brought = ResolvePatterns(cmdFile.DataOptions.NamePatterns, kind,
                                                       catalogueObjects(*scripter.Server(), c.DatabaseName, kind),
                                                       cmdFile.Objects(kind));
        for (const auto& [owner, name] : brought.Objects) {
            (scripter.*kAdd[kind])(owner, name);
            if (kind == TCmdFile::KindTables)
                tables.Add(new TDBObject(owner, name));
        }
        for (qsizetype i = 0; i < includes.size() && message; ++i)
            message(QStringLiteral("Pattern '%1' matched %2 %3.")
                        .arg(includes[i])
                        .arg(brought.Counts.value(i))
                        .arg(QLatin1String(kKindNames[kind])));
    }

    QStringList order;
    ListTableDependencies(scripter.Server(), c.DatabaseName, tables, order, f.ScriptDependantObjects);
    TScripterDependencies dependencies = scripter.Dependencies();
    for (const QString& name : order) dependencies.Add(name);
    CheckCancel(cancel);

    CrLfLines lines(write, parts);
    const auto put = [&lines](const char* data, std::size_t size) { lines.put(data, size); };
    if (parts)
        scripter.GenerateScriptParts(put, [&lines](const QString& folder, const QString& name) { lines.mark(folder, name); });
    else
        scripter.GenerateScriptTo(put);
    scripter.CloseConnection();
    lines.finish();
}

}  // namespace

namespace {

void generateGuarded(const TCmdFile& cmdFile, const ScriptWriter& write, const PartStarter* parts, PercentSink percent,
                     MessageSink message, RunCancel* cancel)
{
    try {
        runGeneration(cmdFile, write, parts, std::move(percent), std::move(message), cancel);
    } catch (const ERunCancelled&) {
        throw;
    } catch (...) {
        // Whatever the stopped work reported (a closed connection ...), the run was cancelled.
        if (cancel && cancel->requested()) throw ERunCancelled();
        throw;
    }
}

}  // namespace

void GenerateTo(const TCmdFile& cmdFile, const ScriptWriter& write, PercentSink percent, MessageSink message,
                RunCancel* cancel)
{
    generateGuarded(cmdFile, write, nullptr, std::move(percent), std::move(message), cancel);
}

void GenerateParts(const TCmdFile& cmdFile, const ScriptWriter& write, const PartStarter& begin, PercentSink percent,
                   MessageSink message, RunCancel* cancel)
{
    generateGuarded(cmdFile, write, &begin, std::move(percent), std::move(message), cancel);
}

void GenerateToFile(const TCmdFile& cmdFile, const QString& path, PercentSink percent, MessageSink message,
                    RunCancel* cancel)
{
    TOutputFile out(path);
    GenerateTo(
        cmdFile, [&out](const char* data, std::size_t size) { out.write(data, size); }, std::move(percent),
        std::move(message), cancel);
    CheckCancel(cancel);
    out.commit();
}

QString Generate(const TCmdFile& cmdFile, PercentSink percent, MessageSink message, RunCancel* cancel)
{
    const QString path = ResultFilePath();
    GenerateToFile(cmdFile, path, std::move(percent), std::move(message), cancel);
    return path;
}

}  // namespace tavil
