// The management-object surface over a backend: connection, cached catalogues, collections,
// dependency enumeration and the transfer's script.
#include "sqldmo/objects/Sqldmo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "sqldmo/Backend.h"
#include "sqldmo/model/Names.h"
#include "sqldmo/objects/DependencyGraph.h"
#include "sqldmo/tds/Discovery.h"

namespace sqldmo {
namespace {

// The seven collections of a database, in the layer's kind order.
struct KindInfo {
    model::ObjectType type;
    const char* collection;
};
// Each entry's position is its slot: kindSlot returns it, and Database::Lookup::byName is indexed
// by it. Both lookups depend on this order.
constexpr KindInfo kKinds[] = {
    {model::ObjectType::UserTable, "Tables"},
    {model::ObjectType::View, "Views"},
    {model::ObjectType::StoredProcedure, "StoredProcedures"},
    {model::ObjectType::Default, "Defaults"},
    {model::ObjectType::Rule, "Rules"},
    {model::ObjectType::UserDefinedDatatype, "UserDefinedDatatypes"},
    {model::ObjectType::UserDefinedFunction, "UserDefinedFunctions"},
};

// Linear search over the seven kinds. A type with no entry throws InvalidArgument rather than
// returning a sentinel, so callers can index kKinds and byName with the result directly.
std::size_t kindSlot(model::ObjectType type) {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (kKinds[i].type == type) return i;
    throw Error(errors::InvalidArgument, "[SQL-DMO]Object type " + std::to_string(static_cast<int>(type)) +
                                             " has no collection.");
}

// Types outside the seven count as an empty collection (0) instead of throwing, so count() on such
// a collection reports zero.
std::size_t kindSize(const model::Database& db, model::ObjectType type) {
    switch (type) {
        case model::ObjectType::UserTable: return db.tables.size();
        case model::ObjectType::View: return db.views.size();
        case model::ObjectType::StoredProcedure: return db.procedures.size();
        case model::ObjectType::Default: return db.defaults.size();
        case model::ObjectType::Rule: return db.rules.size();
        case model::ObjectType::UserDefinedDatatype: return db.types.size();
        case model::ObjectType::UserDefinedFunction: return db.functions.size();
        default: return 0;
    }
}

// Any type other than the six named cases reads db.functions. Unlike kindSize there is no empty
// case, so `i` must already be below kindSize for the same type.
const model::SchemaObject& kindItem(const model::Database& db, model::ObjectType type, std::size_t i) {
    switch (type) {
        case model::ObjectType::UserTable: return db.tables[i];
        case model::ObjectType::View: return db.views[i];
        case model::ObjectType::StoredProcedure: return db.procedures[i];
        case model::ObjectType::Default: return db.defaults[i];
        case model::ObjectType::Rule: return db.rules[i];
        case model::ObjectType::UserDefinedDatatype: return db.types[i];
        default: return db.functions[i];
    }
}

// The message quotes the name exactly as the caller gave it, not the unbracketed form that was
// searched for.
[[noreturn]] void notFound(const std::string& name, const char* collection) {
    throw Error(errors::NotFound, "[SQL-DMO]The name '" + name + "' was not found in the " + collection +
                                      " collection. If the name is a qualified name, use [] to separate various "
                                      "parts of the name, and try again.");
}

// Adds the plural "s" only when the count is not 1, e.g. "holds 1 item" but "holds 0 items".
[[noreturn]] void outOfRange(std::int32_t index, std::size_t count, const char* collection) {
    throw Error(errors::OutOfRange, "[SQL-DMO]Item " + std::to_string(index) + " is out of range: the " + collection +
                                        " collection holds " + std::to_string(count) + " item" +
                                        (count == 1 ? "" : "s") + ".");
}

// Converts a 1-based index to a 0-based position. With count 3, index 3 gives 2, while 0, 4 or any
// negative index throws OutOfRange. The `index < 1` test runs first, so the unsigned cast never
// sees a negative value.
std::size_t checkIndex(std::int32_t index, std::size_t count, const char* collection) {
    if (index < 1 || static_cast<std::size_t>(index) > count) outOfRange(index, count, collection);
    return static_cast<std::size_t>(index - 1);
}

// Shared by every member that needs an open connection, so they all report the same NotConnected
// error.
[[noreturn]] void notConnected() {
    throw Error(errors::NotConnected, "[SQL-DMO]This operation requires a connection to SQL Server. Connect first.");
}

// ODBCPrefix: errors the server raised carry the prefix of the layer they came through, unless
// they already name their source.
[[noreturn]] void rethrowServerError(const ServerError& e, bool prefix) {
    // A description that already starts with '[' is rethrown unchanged, as is any error when
    // prefixing is off. Otherwise "[SQL Server]" is prepended and the number, severity, state,
    // procedure and line are kept.
    if (!prefix || e.description().rfind('[', 0) == 0) throw e;
    throw ServerError(e.number(), "[SQL Server]" + e.description(), e.severity(), e.state(), e.procedure(), e.line());
}

// A name given alone or in brackets, for the collections whose items have no owner.
std::string plainName(const std::string& text) {
    // "[Orders]" and "Orders" both yield "Orders". A multipart name such as "a.b", or text that
    // does not split, is returned whole and compared as is.
    auto parts = model::splitMultipartName(text);
    if (parts && parts->size() == 1) return parts->front();
    return text;
}

// Writes `text` to `path` through a temporary file renamed over it.
void writeFileAtomically(const std::string& path, const std::string& text) {
    // The process id in the temporary name keeps two processes writing the same path from sharing
    // one temporary file.
    const std::string temp = path + ".partial-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    std::size_t done = 0;
    // Loops until every byte is written, because write may return a short count. A zero or
    // negative return other than EINTR ends the loop as a failure.
    while (ok && done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Data is flushed to disk before the rename. Otherwise a crash could leave the final name
    // pointing at an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // errno is captured before close(), which could overwrite it. This preserves the reason an
    // open, write or fsync failed.
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    // rename replaces an existing file at `path`, so readers see either the old script or the
    // complete new one.
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return;
    // When every write succeeded, the failure came from rename and errno holds its reason.
    // Otherwise the saved errno from the earlier step is reported. The temporary file is removed
    // in both cases.
    const int reason = ok ? errno : saved;
    std::remove(temp.c_str());
    throw Error(errors::FileWriteFailed, "[SQL-DMO]The script file '" + path + "' cannot be written: " +
                                             std::strerror(reason) + ".");
}

}  // namespace

// ---- script stamp ------------------------------------------------------------------------------

namespace {

// The C locale under any of its names ("C", "POSIX", "C.UTF-8"...). Its short date has a
// two-digit year in one country's order ("12/10/26"), which no reader can be sure of.
bool isCLocale(const char* name) {
    // A null locale name, meaning the query failed, is treated as the C locale, so the output
    // falls back to ISO format.
    if (!name) return true;
    const std::string_view n(name);
    return n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0;
}

}  // namespace

ScriptStamp scriptStamp(std::time_t when) {
    // setlocale changes process-wide state. call_once adopts the environment's LC_TIME only on the
    // first stamp, and later calls leave whatever locale is current.
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_TIME, ""); });
    std::tm tm{};
    localtime_r(&when, &tm);
    // The locale's name is read back after the one-time setup. If the environment selects C or
    // POSIX, ISO formats are used instead of %x and %X.
    const bool iso = isCLocale(std::setlocale(LC_TIME, nullptr));
    char date[128], time[128];
    // strftime returns 0 when the text does not fit or is empty. The buffer is then set to an
    // empty string, so the stamp field is "" rather than undefined.
    if (std::strftime(date, sizeof date, iso ? "%Y-%m-%d" : "%x", &tm) == 0) date[0] = '\0';
    if (std::strftime(time, sizeof time, iso ? "%H:%M:%S" : "%X", &tm) == 0) time[0] = '\0';
    return {date, time};
}

ScriptStamp scriptStampNow() { return scriptStamp(std::time(nullptr)); }

// ---- lists and results ---------------------------------------------------------------------------

const std::string& NameList::item(std::int32_t index) const { return names_[checkIndex(index, names_.size(), "name list")]; }

const Value& QueryResults::at(std::int32_t row, std::int32_t column) const {
    // Rows are checked before columns, so a call where both are out of range reports the row.
    if (row < 1 || static_cast<std::size_t>(row) > rows_.size())
        throw Error(errors::OutOfRange, "[SQL-DMO]Row " + std::to_string(row) + " is out of range: the results hold " +
                                            std::to_string(rows_.size()) + " rows.");
    if (column < 1 || static_cast<std::size_t>(column) > columnNames_.size())
        throw Error(errors::OutOfRange, "[SQL-DMO]Column " + std::to_string(column) +
                                            " is out of range: the results hold " +
                                            std::to_string(columnNames_.size()) + " columns.");
    // Both indices are 1-based; row 1, column 1 is rows_[0][0].
    return rows_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::int32_t QueryResults::getColumnLong(std::int32_t row, std::int32_t column) const {
    const Value& v = at(row, column);
    switch (v.kind) {
        // SQL NULL reads as 0, not as an error.
        case Value::Kind::Null: return 0;
        case Value::Kind::Integer: return static_cast<std::int32_t>(v.integer);
        // static_cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
        case Value::Kind::Float: return static_cast<std::int32_t>(v.real);
        default: {
            char* end = nullptr;
            // Text must be a base-10 integer with nothing after it. "12" gives 12, while "12a" and
            // "" throw InvalidArgument.
            const long n = std::strtol(v.text.c_str(), &end, 10);
            if (v.text.empty() || *end != '\0')
                throw Error(errors::InvalidArgument, "[SQL-DMO]Column " + std::to_string(column) + " of row " +
                                                         std::to_string(row) + " does not hold a number.");
            return static_cast<std::int32_t>(n);
        }
    }
}

std::string QueryResults::getColumnString(std::int32_t row, std::int32_t column) const {
    const Value& v = at(row, column);
    switch (v.kind) {
        // NULL reads as an empty string, so it cannot be told apart from an empty text value here.
        case Value::Kind::Null: return {};
        case Value::Kind::Integer: return std::to_string(v.integer);
        case Value::Kind::Float: {
            char buffer[32];
            // Seventeen significant digits are enough to round-trip any double, e.g. 0.1 prints as
            // "0.10000000000000001".
            std::snprintf(buffer, sizeof buffer, "%.17g", v.real);
            return buffer;
        }
        default: return v.text;
    }
}

// ---- columns and objects -------------------------------------------------------------------------

std::int32_t Columns::count() const noexcept { return static_cast<std::int32_t>(table_->columns.size()); }

Column Columns::item(std::int32_t index) const {
    // The returned Column points into the table's model and stays valid only as long as that model
    // does.
    return Column(table_->columns[checkIndex(index, table_->columns.size(), "Columns")]);
}

Column Columns::item(const std::string& name) const {
    // Brackets are stripped before a case-insensitive comparison, so "[id]" finds column "ID".
    const std::string wanted = plainName(name);
    for (const auto& c : table_->columns)
        if (model::sameName(c.name, wanted)) return Column(c);
    notFound(name, "Columns");
}

struct Database::Lookup {
    // Builds one folded-name index per kind. Positions are pushed in increasing order, so each
    // list is in collection order, which the "first of that name" fallback in item(name) depends
    // on.
    explicit Lookup(const model::Database& db) : graph(db) {
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            const auto n = kindSize(db, kKinds[k].type);
            auto& map = byName[k];
            map.reserve(n);
            // Several objects may share a folded name under different owners, so each key maps to
            // a list of positions rather than a single one.
            for (std::size_t i = 0; i < n; ++i) map[model::foldName(kindItem(db, kKinds[k].type, i).name)].push_back(i);
        }
    }
    // Per collection: folded name → positions, in collection order.
    std::unordered_map<std::string, std::vector<std::size_t>> byName[std::size(kKinds)];
    // The dependency graph is built from the whole catalogue at the same time as the name maps, on
    // the first lookup().
    DependencyGraph graph;
};

const Database::Lookup& Database::lookup() const {
    // Built on the first call and reused afterwards. The catalogue behind model_ is const, so the
    // cached maps and graph never go stale.
    if (!lookup_) lookup_ = std::make_shared<const Lookup>(*model_);
    return *lookup_;
}

QueryResults Table::enumDependencies(std::int32_t type) const {
    // Only type 0 is accepted; any other value throws NotSupported.
    if (type != 0)
        throw Error(errors::NotSupported, "[SQL-DMO]EnumDependencies supports only type 0 (the objects " +
                                              name() + " depends on).");
    std::vector<std::vector<Value>> rows;
    for (const auto& d : database_->lookup().graph.enumerate(table())) {
        // Each dependency becomes one row: type as an int, then name and owner as nvarchar, then
        // sequence. Rows keep the order enumerate returns.
        rows.push_back({Value::ofInteger(SqlType::Int, static_cast<std::int32_t>(d.type)),
                        Value::ofText(SqlType::NVarChar, d.name), Value::ofText(SqlType::NVarChar, d.owner),
                        Value::ofInteger(SqlType::Int, d.sequence)});
    }
    return QueryResults({"oType", "oObjName", "oOwner", "oSequence"}, std::move(rows));
}

template <class Item>
std::int32_t ObjectCollection<Item>::count() const {
    // Reads the live vector size of this collection's kind on every call; nothing is cached.
    return static_cast<std::int32_t>(kindSize(database_->model(), type_));
}

template <class Item>
Item ObjectCollection<Item>::item(std::int32_t index) const {
    const auto& db = database_->model();
    // kindSlot supplies the collection name used in the out-of-range message, and throws first if
    // the type has no collection.
    const auto i = checkIndex(index, kindSize(db, type_), kKinds[kindSlot(type_)].collection);
    if constexpr (std::is_same_v<Item, Table>) {
        // Tables are built from db.tables directly, so the Table gets a model::Table reference
        // without a cast.
        return Table(*database_, db.tables[i]);
    } else {
        return DBObject(*database_, kindItem(db, type_, i), type_);
    }
}

template <class Item>
Item ObjectCollection<Item>::item(const std::string& name) const {
    const auto& db = database_->model();
    const auto slot = kindSlot(type_);
    const auto& map = database_->lookup().byName[slot];
    // The object of the given owner; without one, dbo's, else the first of that name.
    const auto find = [&](const std::string& owner, const std::string& object) -> const model::SchemaObject* {
        const auto it = map.find(model::foldName(object));
        if (it == map.end()) return nullptr;
        const model::SchemaObject* first = nullptr;
        for (const auto i : it->second) {
            const auto& o = kindItem(db, type_, i);
            if (owner.empty() ? model::sameName(o.owner, "dbo") : model::sameName(o.owner, owner)) return &o;
            if (!first) first = &o;
        }
        // A named owner that matches nothing yields null instead of the first object, so
        // "x.Orders" does not quietly pick another owner's table.
        return owner.empty() ? first : nullptr;
    };
    const model::SchemaObject* found = nullptr;
    // parseQualifiedName splits "owner.name" or "[owner].[name]". When it yields nothing, the
    // fallback below is the only lookup.
    if (const auto q = model::parseQualifiedName(name)) found = find(q->owner, q->name);
    // A plain name with a dot in it may be the whole name of an object ("Sales.2003").
    if (!found && name.find_first_of("[\"") == std::string::npos) found = find({}, name);
    if (!found) notFound(name, kKinds[slot].collection);
    if constexpr (std::is_same_v<Item, Table>) {
        // The cast holds because the Table instantiation's slot is the tables collection, so
        // `found` points into db.tables.
        return Table(*database_, static_cast<const model::Table&>(*found));
    } else {
        return DBObject(*database_, *found, type_);
    }
}

// Member definitions live in this file, so only these two Item types can be used.
template class ObjectCollection<Table>;
template class ObjectCollection<DBObject>;

// ---- database and transfer -----------------------------------------------------------------------

namespace {

// Relays the scripter's progress to every advised sink, in advise order.
class EventRelay final : public script::ScriptProgress {
public:
    // Holds a reference only; the relay must not outlive the Transfer, which scriptTransfer
    // ensures by keeping it on the stack.
    explicit EventRelay(const Transfer& transfer) : transfer_(transfer) {}
    void statusMessage(std::string_view message) override {
        const std::string text(message);
        // The sink list is copied before the loop. A sink that unadvises itself or another sink
        // during the call does not invalidate the iteration, and every sink present at the start
        // still gets this event.
        const auto sinks = transfer_.sinks();  // a sink may unadvise while it is called
        for (auto* sink : sinks) sink->statusMessage(text);
    }
    void percentComplete(std::string_view message, std::int32_t percent) override {
        const std::string text(message);
        const auto sinks = transfer_.sinks();
        for (auto* sink : sinks) sink->scriptTransferPercentComplete(text, percent);
    }
    void note(const script::ScriptNote& note) override {
        // The note's message is built once and the same text goes to every sink.
        const std::string text = note.message();
        const auto sinks = transfer_.sinks();
        for (auto* sink : sinks) sink->scriptNote(text);
    }

private:
    const Transfer& transfer_;
};

}  // namespace

std::string Database::scriptTransfer(Transfer& transfer, std::int32_t mode, const std::string& path,
                                     std::vector<script::ScriptPart>* parts) const {
    // Mode 1 and 2 both give the whole script as one text; per-object files are not offered.
    if (mode != 1 && mode != 2)
        throw Error(errors::NotSupported, "[SQL-DMO]Script file mode " + std::to_string(mode) +
                                              " is not supported; use 1 (one script).");
    // Mode is checked before the connection, so an unsupported mode throws NotSupported even while
    // disconnected.
    if (!server_->isConnected()) notConnected();
    script::ScriptOptions options;
    options.scriptDates = transfer.scriptDates();
    // The stamp is taken once per script, so every header in one script shows the same date and
    // time.
    if (options.scriptDates) {
        const auto stamp = scriptStampNow();
        options.scriptDate = stamp.date;
        options.scriptTime = stamp.time;
    }
    EventRelay relay(transfer);
    // scriptingModel loads the server's logins on first use, so this call can reach the server.
    std::string text = script::scriptTransfer(server_->scriptingModel(), *model_, transfer.settings(), options, &relay, parts);
    // The file is written only after the whole script is produced. A failed write throws, and the
    // text is not returned.
    if (!path.empty()) writeFileAtomically(path, text);
    return text;
}

void Transfer::addObjectByName(const std::string& name, std::int32_t type, const std::string& owner) {
    switch (type) {
        // Only these type codes are accepted. The number is cast straight to model::ObjectType,
        // and the owner is stored as given.
        case 1: case 4: case 8: case 16: case 64: case 128: case 4096: break;
        default:
            throw Error(errors::InvalidArgument, "[SQL-DMO]Object type " + std::to_string(type) + " of '" + name +
                                                     "' is not one AddObjectByName takes (1, 4, 8, 16, 64, 128, 4096).");
    }
    settings_.objects.push_back({name, static_cast<model::ObjectType>(type), owner});
}

void Transfer::advise(TransferEvents* sink) {
    // Null sinks and sinks already advised are ignored, so each sink receives each event at most
    // once.
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

// Removes every occurrence of the sink; a sink that was never advised is a no-op.
void Transfer::unadvise(TransferEvents* sink) { sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end()); }

NameList Application::listAvailableSQLServers() const { return NameList(listConfiguredServers()); }

// ---- server --------------------------------------------------------------------------------------

struct Server::Cache {
    // The options of the last successful open, reused when withBackend reconnects.
    LoginOptions options;
    model::Server info;
    // Set only after databaseNames succeeds, so a failed fetch is retried on the next call.
    bool namesLoaded = false;
    std::vector<std::string> names;
    bool loginsLoaded = false;
    // Keyed by the folded database name, so lookups that differ only in case share one Database.
    std::unordered_map<std::string, std::unique_ptr<Database>> databases;  // folded name
    // Databases of earlier connections: handles a caller still holds stay valid until the
    // server object goes.
    std::vector<std::unique_ptr<Database>> retired;
};

Server::Server() : cache_(std::make_unique<Cache>()) {}
Server::~Server() = default;

LoginOptions Server::loginOptions(const std::string& login, const std::string& password) const {
    LoginOptions o;
    o.applicationName = applicationName_;
    o.integrated = loginSecure_;
    // With integrated login the login and password are dropped and left empty.
    if (!loginSecure_) {
        o.login = login;
        o.password = password;
    }
    o.loginTimeout = loginTimeout_;
    o.queryTimeout = queryTimeout_;
    o.lockTimeoutMs = blockingTimeout_;
    o.packetSize = netPacketSize_;
    return o;
}

void Server::open(const std::string& serverName, const LoginOptions& options) {
    // Connecting twice throws AlreadyConnected; the caller must disconnect first.
    if (backend_) throw Error(errors::AlreadyConnected, "[SQL-DMO]The server object is already connected to '" +
                                                            serverName_ + "'. Disconnect first.");
    std::unique_ptr<ServerBackend> backend;
    try {
        // The backend is opened before any cache is touched, so a failed connect leaves the caches
        // as they were.
        backend = openServerBackend(serverName, options);
    } catch (const ServerError& e) {
        rethrowServerError(e, odbcPrefix_);
    }
    model::Server info = backend->serverInfo();
    // Databases from the previous connection move to `retired` instead of being destroyed, so
    // Database references callers hold stay valid.
    for (auto& [name, db] : cache_->databases) cache_->retired.push_back(std::move(db));
    cache_->databases.clear();
    cache_->names.clear();
    cache_->namesLoaded = false;
    cache_->info = std::move(info);
    // Logins and databases are cleared from the new info because they load lazily through
    // scriptingModel and database().
    cache_->info.logins.clear();
    cache_->info.databases.clear();
    cache_->loginsLoaded = false;
    cache_->options = options;
    backend_ = std::move(backend);
    serverName_ = serverName;
}

void Server::connect(const std::string& serverName) { open(serverName, loginOptions({}, {})); }

void Server::connect(const std::string& serverName, const std::string& login, const std::string& password) {
    open(serverName, loginOptions(login, password));
}

// Keeps `info` and loginsLoaded. The next open replaces both.
void Server::disconnect() {
    if (!backend_) notConnected();
    backend_.reset();
    for (auto& [name, db] : cache_->databases) cache_->retired.push_back(std::move(db));
    cache_->databases.clear();
    cache_->names.clear();
    cache_->namesLoaded = false;
}

bool Server::isConnected() const noexcept { return backend_ != nullptr; }

std::string Server::login() const {
    if (!backend_) notConnected();
    return cache_->info.login;
}

std::int32_t Server::versionMajor() const {
    if (!backend_) notConnected();
    return cache_->info.versionMajor;
}

NameList Server::listInstalledInstances() const { return NameList(listLocalInstances()); }

ServerBackend& Server::backend() const {
    if (!backend_) notConnected();
    return *backend_;
}

void Server::withBackend(const std::function<void(ServerBackend&)>& f) {
    if (!backend_) notConnected();
    try {
        try {
            f(*backend_);
        } catch (const Error& e) {
            // Only a ConnectionBroken Error with AutoReconnect set triggers one reopen, using the
            // stored options, and one retry. A second failure propagates.
            if (!autoReconnect_ || e.number() != errors::ConnectionBroken) throw;
            // If reopening throws, backend_ keeps the broken backend and the exception propagates.
            backend_ = openServerBackend(serverName_, cache_->options);
            f(*backend_);
        }
    } catch (const ServerError& e) {
        // The outer handler covers the first attempt, the reopen and the retry, so each one's
        // server errors get the same prefixing.
        rethrowServerError(e, odbcPrefix_);
    }
}

const std::vector<std::string>& Server::databaseNames() {
    if (!cache_->namesLoaded) {
        withBackend([this](ServerBackend& b) { cache_->names = b.databaseNames(); });
        cache_->namesLoaded = true;
    }
    return cache_->names;
}

Database& Server::database(const std::string& name) {
    // The requested name is matched case-insensitively against the server's list. The server's
    // spelling is then used for the cache key and the catalogue read.
    const std::string wanted = plainName(name);
    const std::string* canonical = nullptr;
    for (const auto& n : databaseNames())
        if (model::sameName(n, wanted)) {
            canonical = &n;
            break;
        }
    if (!canonical) throw Error(errors::NotFound, "[SQL-DMO]Database '" + name + "' not found");
    const std::string key = model::foldName(*canonical);
    if (auto it = cache_->databases.find(key); it != cache_->databases.end()) return *it->second;
    std::shared_ptr<const model::Database> model;
    // The lambda gets its own copy of the canonical name instead of a pointer into the names
    // vector.
    const std::string dbName = *canonical;
    withBackend([&](ServerBackend& b) { model = b.database(dbName); });
    auto db = std::make_unique<Database>(*this, std::move(model));
    // The reference is taken before the unique_ptr is moved into the map; the object itself does
    // not move.
    auto& ref = *db;
    cache_->databases.emplace(key, std::move(db));
    return ref;
}

const model::Server& Server::scriptingModel() {
    // Logins are fetched once while connected. Without a backend, the cached info is returned as
    // it stands.
    if (!cache_->loginsLoaded && backend_) {
        withBackend([this](ServerBackend& b) { cache_->info.logins = b.logins(); });
        cache_->loginsLoaded = true;
    }
    return cache_->info;
}

std::int32_t Databases::count() const { return static_cast<std::int32_t>(server_->databaseNames().size()); }

Database& Databases::item(std::int32_t index) const {
    const auto& names = server_->databaseNames();
    // Resolves the index to a name, then goes through database(), which uses the same cache as a
    // lookup by name.
    return server_->database(names[checkIndex(index, names.size(), "Databases")]);
}

Database& Databases::item(const std::string& name) const { return server_->database(name); }

std::int32_t Logins::count() const {
    if (!server_->isConnected()) notConnected();
    // The connection check comes first because scriptingModel would otherwise return the cached
    // info without reporting NotConnected.
    return static_cast<std::int32_t>(server_->scriptingModel().logins.size());
}

LoginObject Logins::item(const std::string& name) const {
    if (!server_->isConnected()) notConnected();
    const std::string wanted = plainName(name);
    for (const auto& l : server_->scriptingModel().logins)
        if (model::sameName(l.name, wanted)) return LoginObject(l);
    notFound(name, "Logins");
}

LoginObject Logins::item(std::int32_t index) const {
    if (!server_->isConnected()) notConnected();
    const auto& logins = server_->scriptingModel().logins;
    // Index 1 is logins[0], in the order the backend returned them.
    return LoginObject(logins[checkIndex(index, logins.size(), "Logins")]);
}

}  // namespace sqldmo
