// Data sources of the test server.
#include "tests/tdsserver/DataSource.h"

#include <algorithm>
#include <cctype>

#include "sqldmo/Backend.h"
#include "sqldmo/Error.h"

namespace tdstest {

using namespace sqldmo;

namespace {

// Lowers every byte so that FixtureData keys ignore the case of database, owner and table names.
// Going through unsigned char keeps std::tolower from getting a negative value for bytes of UTF-8
// text.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Streams the rows of a backend's RowSet.
// The rows of one query over a backend that several sessions share: each touch of the backend
// holds its lock (a snapshot's SQLite connection may be used by one thread at a time).
class BackendRows : public RowSource {
public:
    // Takes the same mutex that BackendData holds in lock_, so every BackendRows of one backend
    // and every query it starts share one lock.
    BackendRows(std::unique_ptr<RowSet> rows, std::shared_ptr<std::mutex> lock) : rows_(std::move(rows)), lock_(std::move(lock)) {}
    // Frees the RowSet under the lock, because releasing it touches the shared backend while
    // another session may be reading.
    ~BackendRows() override {
        std::lock_guard<std::mutex> hold(*lock_);
        rows_.reset();
    }
    // Holds the lock for one row at a time, so sessions reading different tables take turns row by
    // row. The row is resized to the RowSet's column count and filled by position.
    bool next(std::vector<Value>& row) override {
        std::lock_guard<std::mutex> hold(*lock_);
        if (!rows_->next()) return false;
        row.resize(rows_->columns().size());
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = rows_->value(i);
        return true;
    }

private:
    std::unique_ptr<RowSet> rows_;
    std::shared_ptr<std::mutex> lock_;
};

// Quotes a name for the SELECT text by doubling each ']'. For example, Odd]Name becomes
// [Odd]]Name].
std::string bracket(const std::string& name) {
    std::string out = "[";
    for (char c : name) {
        out.push_back(c);
        if (c == ']') out.push_back(']');
    }
    return out + "]";
}

}  // namespace

FixtureData::Key FixtureData::key(const std::string& db, const std::string& owner, const std::string& table) {
    return {lower(db), lower(owner), lower(table)};
}

// Stores the rows once behind a shared_ptr, and each request builds a fresh VectorRows over them,
// so a table can be read any number of times. A later call for the same lowered key replaces the
// earlier entry.
void FixtureData::setRows(const std::string& db, const std::string& owner, const std::string& table,
                          std::vector<std::vector<Value>> rows) {
    auto shared = std::make_shared<std::vector<std::vector<Value>>>(std::move(rows));
    rows_[key(db, owner, table)] = [shared] { return std::make_unique<VectorRows>(*shared); };
}

void FixtureData::setRowFactory(const std::string& db, const std::string& owner, const std::string& table,
                                RowFactory f) {
    rows_[key(db, owner, table)] = std::move(f);
}

// Looks up the database's name with the table's owner and name through key, so case does not
// matter. Returns nullptr when nothing was set for that table.
std::unique_ptr<RowSource> FixtureData::tableRows(const model::Database& db, const model::Table& table) const {
    auto it = rows_.find(key(db.name, table.owner, table.name));
    if (it == rows_.end()) return nullptr;
    return it->second();
}

// Reads the catalogue once. It clears whatever database list serverInfo returned and copies each
// database the backend names into server_.
BackendData::BackendData(std::shared_ptr<ServerBackend> backend) : backend_(std::move(backend)) {
    server_ = backend_->serverInfo();
    server_.logins = backend_->logins();
    server_.databases.clear();
    for (const auto& name : backend_->databaseNames()) {
        auto db = backend_->database(name);
        server_.databases.push_back(std::make_shared<model::Database>(*db));
    }
}

// Selects the catalogue's columns by name in catalogue order, so the values line up with
// tableColumns. Returns nullptr when the table has no columns. The query runs under lock_, and the
// returned BackendRows keeps sharing that lock.
std::unique_ptr<RowSource> BackendData::tableRows(const model::Database& db, const model::Table& table) const {
    std::string list;
    for (const auto& c : table.columns) {
        if (!list.empty()) list += ", ";
        list += bracket(c.name);
    }
    if (list.empty()) return nullptr;
    std::lock_guard<std::mutex> hold(*lock_);
    auto rows = backend_->query(db.name, "SELECT " + list + " FROM " + bracket(table.owner) + "." + bracket(table.name));
    return std::make_unique<BackendRows>(std::move(rows), lock_);
}

// Picks the type from baseType, falling back to dataType. An unknown type with a schema becomes a
// UDT, and any other unknown type is sent as varchar. A collation starting with "Cyrillic_" marks
// the column, and timestamp always gets length 8.
std::vector<ColumnDef> tableColumns(const model::Table& table) {
    std::vector<ColumnDef> out;
    for (const auto& c : table.columns) {
        ColumnDef d;
        d.name = c.name;
        d.type = sqlTypeFromName(c.baseType.empty() ? c.dataType : c.baseType);
        if (d.type == SqlType::Unknown && !c.dataTypeSchema.empty()) {
            // A user CLR type: its values travel as UDTTYPE with the type's schema and name.
            d.type = SqlType::Udt;
            d.udtSchema = c.dataTypeSchema;
            d.udtName = c.dataType;
        }
        if (d.type == SqlType::Unknown) d.type = SqlType::VarChar;
        d.cyrillic = c.collation.rfind("Cyrillic_", 0) == 0;
        d.length = c.length;
        d.precision = c.precision;
        d.scale = c.scale;
        d.nullable = c.nullable;
        d.table = table.name;
        if (d.type == SqlType::Timestamp) d.length = 8;
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace tdstest
