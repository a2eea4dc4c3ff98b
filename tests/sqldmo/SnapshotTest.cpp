// Snapshot files: catalogue and rows survive a write and a read unchanged; broken files are
// refused with the file's name; a failed write leaves the old file in place.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Fixtures.h"
#include "sqldmo/Backend.h"
#include "sqldmo/Error.h"
#include "sqldmo/snapshot/PageChecksums.h"
#include "sqldmo/snapshot/Snapshot.h"

using namespace sqldmo;
using fixtures::TempDir;

namespace {

// The stored row count is what was written, so the expectation carries it.
model::Server withRowCounts(model::Server s, std::int64_t rows) {
    for (auto& db : s.databases)
        for (auto& t : db->tables) t.rowCount = rows;
    return s;
}

void expectSameServer(const model::Server& expected, const model::Server& actual) {
    EXPECT_EQ(expected.name, actual.name);
    EXPECT_EQ(expected.logins, actual.logins);
    EXPECT_EQ(expected.loginsComplete, actual.loginsComplete);
    ASSERT_EQ(expected.databases.size(), actual.databases.size());
    for (std::size_t d = 0; d < expected.databases.size(); ++d) {
        const auto& e = *expected.databases[d];
        const auto& a = *actual.databases[d];
        ASSERT_EQ(e.tables.size(), a.tables.size());
        for (std::size_t i = 0; i < e.tables.size(); ++i) {
            EXPECT_EQ(e.tables[i].columns, a.tables[i].columns) << e.tables[i].name;
            EXPECT_EQ(e.tables[i], a.tables[i]) << e.tables[i].name;
        }
        EXPECT_EQ(e.views, a.views);
        EXPECT_EQ(e.procedures, a.procedures);
        EXPECT_EQ(e.functions, a.functions);
        EXPECT_EQ(e.types, a.types);
        EXPECT_EQ(e.users, a.users);
        EXPECT_EQ(e.roles, a.roles);
        EXPECT_EQ(e.schemas, a.schemas);
        EXPECT_EQ(e.permissions, a.permissions);
        EXPECT_EQ(e, a);
    }
    EXPECT_TRUE(expected == actual);
}

// The bytes of a snapshot whose header was changed, with the first page's checksum written anew
// (as the writer of such a file would have).
std::string resealedFirstPage(std::string bytes) {
    const std::size_t page = 8192;
    const auto sum = snapshot::detail::pageChecksum(reinterpret_cast<const unsigned char*>(bytes.data()), page, 1);
    std::memcpy(bytes.data() + page - snapshot::detail::kChecksumBytes, &sum, sizeof sum);
    return bytes;
}

std::string errorOf(const std::function<void()>& f, std::int32_t* number = nullptr) {
    try {
        f();
    } catch (const Error& e) {
        if (number) *number = e.number();
        return e.description();
    }
    return "(no error)";
}

}  // namespace

TEST(Snapshot, CatalogueRoundTripKeepsEveryField) {
    TempDir dir;
    const auto path = dir.file("ledger.snapshot");
    const auto server = fixtures::everyField();
    snapshot::writeSnapshot(path, server);
    expectSameServer(withRowCounts(server, 0), snapshot::readSnapshot(path));
}

// What 2005 and later add to tables and indexes survives the file; a file of version 1, which has
// none of it, still opens, with the defaults.
TEST(Snapshot, ModernTableFeaturesRoundTripAndVersion1FilesStillOpen) {
    TempDir dir;
    model::Server modern = fixtures::everyField();
    modern.versionMajor = 15;
    auto db = std::make_shared<model::Database>(*modern.databases.front());
    modern.databases.front() = db;
    bool index = false, key = false, foreignKey = false, check = false, viewIndex = false;
    for (auto& t : db->tables) {
        t.compression = model::DataCompression::Row;
        for (auto& c : t.columns) {
            c.persisted = c.isComputed();
            c.sparse = !c.isComputed() && c.nullable;
        }
        t.columns.front().columnSet = true;
        if (t.primaryKey && !key) {
            key = true;
            auto& k = *t.primaryKey;
            k.padIndex = k.ignoreDupKey = k.statisticsNoRecompute = k.optimizeForSequentialKey = true;
            k.allowRowLocks = k.allowPageLocks = false;
            k.compression = model::DataCompression::Page;
        }
        for (auto& f : t.foreignKeys) {
            foreignKey = true;
            f.onDelete = model::ReferentialAction::SetNull;
            f.onUpdate = model::ReferentialAction::SetDefault;
            f.notTrusted = true;
        }
        for (auto& c : t.checks) c.notTrusted = check = true;
        for (auto& ix : t.indexes) {
            index = true;
            ix.includedColumns = {"x", "y]"};
            ix.filter = "([x] IS NOT NULL)";
            ix.allowRowLocks = false;
            ix.optimizeForSequentialKey = true;
            ix.compression = model::DataCompression::ColumnstoreArchive;
            ix.kind = model::IndexKind::Spatial;
            ix.xmlPrimaryIndex = "PX";
            ix.xmlSecondaryType = 'R';
            ix.spatial = {"GEOMETRY_GRID", true, -1.5, 2, 3e10, 4, {"LOW", "MEDIUM", "HIGH", "LOW"}, 64};
        }
    }
    for (auto& v : db->views)
        for (auto& ix : v.indexes) {
            viewIndex = true;
            ix.kind = model::IndexKind::Xml;
            ix.xmlPrimaryIndex = "P";
        }
    ASSERT_TRUE(index && key && foreignKey && check && viewIndex);
    const auto path = dir.file("modern.snapshot");
    snapshot::writeSnapshot(path, modern);
    expectSameServer(withRowCounts(modern, 0), snapshot::readSnapshot(path));

    // The same file made a version 1 file: the tables it lacks dropped, its version lowered.
    const auto old = dir.file("old.snapshot");
    snapshot::writeSnapshot(old, fixtures::everyField());
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(old.c_str(), &handle, SQLITE_OPEN_READWRITE, snapshot::detail::resealingVfs()), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle,
                           "DROP TABLE index_options; DROP TABLE index_included; DROP TABLE column_options; "
                           "DROP TABLE untrusted_constraints; DROP TABLE table_options; PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
    expectSameServer(withRowCounts(fixtures::everyField(), 0), snapshot::readSnapshot(old));
}

TEST(Snapshot, RowsOfEveryTypeComeBackExactly) {
    TempDir dir;
    const auto path = dir.file("types.snapshot");
    const auto rows = fixtures::allTypesRows();
    snapshot::writeSnapshot(path, fixtures::allTypes(), fixtures::rowsFor("AllTypes", rows));

    EXPECT_EQ(snapshot::readSnapshot(path).databases[0]->tables[0].rowCount, static_cast<std::int64_t>(rows.size()));

    auto backend = openServerBackend("file:" + path, {});
    auto set = backend->query("Types", "SELECT * FROM dbo.AllTypes");
    ASSERT_EQ(set->columns().size(), rows[0].size());
    EXPECT_EQ(set->columns()[24].type, SqlType::SqlVariant);
    EXPECT_EQ(set->columns()[3].typeName, "int");
    std::size_t r = 0;
    while (set->next()) {
        ASSERT_LT(r, rows.size());
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(set->value(c), rows[r][c]) << "row " << r << ", column " << set->columns()[c].name;
        ++r;
    }
    EXPECT_EQ(r, rows.size());
    EXPECT_FALSE(set->next());
}

TEST(Snapshot, WrittenFromAnOpenBackendCatalogueAndRowsArrive) {
    TempDir dir;
    // The source holds two databases: the catalogue of everything and the table of all types.
    auto source = fixtures::everyField();
    source.databases.push_back(fixtures::allTypes().databases[0]);
    const auto rows = fixtures::allTypesRows();
    const auto first = dir.file("first.snapshot");
    snapshot::writeSnapshot(first, source, fixtures::rowsFor("AllTypes", rows));

    LoginOptions login;
    login.integrated = true;
    auto backend = openServerBackend("file:" + first, login);
    const auto copy = dir.file("copy.snapshot");
    std::vector<int> percents;
    snapshot::writeSnapshot(copy, *backend, {}, [&](const std::string&, int p) { percents.push_back(p); });
    expectSameServer(snapshot::readSnapshot(first), snapshot::readSnapshot(copy));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);

    auto copied = openServerBackend("file:" + copy, login);
    auto set = copied->query("Types", "SELECT * FROM [dbo].[AllTypes]");
    for (const auto& expected : rows) {
        ASSERT_TRUE(set->next());
        for (std::size_t c = 0; c < expected.size(); ++c) EXPECT_EQ(set->value(c), expected[c]) << c;
    }
    EXPECT_FALSE(set->next());

    // Chosen databases only, named in any letter case; a name the server lacks writes nothing.
    const auto some = dir.file("some.snapshot");
    snapshot::writeSnapshot(some, *backend, {"TYPES", "types"});
    const auto only = snapshot::readSnapshot(some);
    ASSERT_EQ(only.databases.size(), 1u);
    EXPECT_EQ(only.databases[0]->name, "Types");
    std::int32_t number = 0;
    EXPECT_EQ(errorOf([&] { snapshot::writeSnapshot(dir.file("none.snapshot"), *backend, {"Nowhere"}); }, &number),
              "[SQL-DMO]Database 'Nowhere' not found");
    EXPECT_EQ(number, errors::NotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.snapshot")));
}

TEST(Snapshot, RowsThatDoNotFitTheTableAreRefusedAndNothingIsWritten) {
    TempDir dir;
    const auto path = dir.file("bad.snapshot");
    {
        std::ofstream old(path);
        old << "the old file";
    }
    const auto server = fixtures::allTypes();
    auto row = fixtures::allTypesRows()[0];
    row[3] = Value::ofText(SqlType::VarChar, "not a number");
    std::int32_t number = 0;
    const auto message = errorOf([&] { snapshot::writeSnapshot(path, server, fixtures::rowsFor("AllTypes", {row})); }, &number);
    EXPECT_EQ(number, errors::InvalidArgument);
    EXPECT_NE(message.find("[dbo].[AllTypes]"), std::string::npos) << message;
    EXPECT_NE(message.find("[c_int]"), std::string::npos) << message;

    row.pop_back();
    EXPECT_NE(errorOf([&] { snapshot::writeSnapshot(path, server, fixtures::rowsFor("AllTypes", {row})); }).find("24 values"),
              std::string::npos);

    EXPECT_EQ(fixtures::readFile(path), "the old file");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename(), "bad.snapshot") << "left behind: " << entry.path();
}

TEST(Snapshot, BrokenFilesAreRefusedNamingTheFile) {
    TempDir dir;
    const auto good = dir.file("good.snapshot");
    snapshot::writeSnapshot(good, fixtures::everyField());
    const auto size = std::filesystem::file_size(good);

    const auto writeBytes = [&](const std::string& name, const std::string& bytes) {
        const auto path = dir.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::string goodBytes = fixtures::readFile(good);
    ASSERT_EQ(goodBytes.size(), size);
    // Every page after the first overwritten: the header stays readable, the catalogue not.
    std::string scrambled = goodBytes.substr(0, 8192);
    for (std::size_t i = 8192; i < goodBytes.size(); ++i) scrambled += static_cast<char>(i * 7 + 3);
    // Made with the writer, then its version raised past what this build reads.
    const auto newer = writeBytes("newer.snapshot", resealedFirstPage([&] {
        std::string b = goodBytes;
        b[60] = 0;
        b[61] = 0;
        b[62] = 0;
        b[63] = 99;  // PRAGMA user_version lives at offset 60, big-endian
        return b;
    }()));
    const auto foreignBytes = resealedFirstPage([&] {
        std::string b = goodBytes;
        b[68] = b[69] = b[70] = b[71] = 0;  // application_id at offset 68
        return b;
    }());

    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir.file("missing.snapshot"), "not found"},
        {dir.path(), "not a file"},
        {writeBytes("text.snapshot", "[Header]\r\nApplication=nothing\r\n"), "is not a snapshot file"},
        {writeBytes("empty.snapshot", ""), "is not a snapshot file"},
        {writeBytes("foreign.snapshot", foreignBytes), "is not a snapshot file"},  // a SQLite file of another kind
        {writeBytes("truncated.snapshot", goodBytes.substr(0, goodBytes.size() / 2)), "damaged"},
        {writeBytes("scrambled.snapshot", scrambled), "damaged"},
        {newer, "format version 99"},
    };
    for (const auto& c : cases) {
        std::int32_t number = 0;
        const auto message = errorOf(
            [&] {
                // Opening alone must find the fault, or reading the catalogue must.
                auto b = openServerBackend("file:" + c.path, {});
                for (const auto& name : b->databaseNames()) b->database(name);
            },
            &number);
        EXPECT_EQ(number, errors::SnapshotInvalid) << c.path << ": " << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(errorOf([&] { snapshot::readSnapshot(c.path); }), message);
    }
}

namespace {

// A copy of a good snapshot changed with SQL, as someone editing the file by hand would, with
// the checksums of the pages it changes written anew: what the reader makes of the content is
// tested, not the checksums.
std::string editedCopy(const TempDir& dir, const std::string& good, const std::string& name, const std::string& sql) {
    const auto path = dir.file(name);
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, snapshot::detail::resealingVfs()), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

}  // namespace

// A file written before the tables of 2005+ security opens, read as holding none of it.
TEST(Snapshot, FilesWithoutTheSecurityTablesStillOpen) {
    TempDir dir;
    const auto good = dir.file("good.snapshot");
    auto server = fixtures::everyField();
    snapshot::writeSnapshot(good, server);
    const auto old = editedCopy(dir, good, "old.snapshot",
                                "DROP TABLE user_details; DROP TABLE role_details; DROP TABLE schemas; "
                                "DROP TABLE scope_permissions; DELETE FROM meta WHERE key = 'logins_complete'; "
                                "PRAGMA user_version = 1;");
    server.loginsComplete = true;
    for (auto& db : server.databases) {
        for (auto& u : db->users) u = model::User(u.name, u.login, u.systemObject);
        for (auto& r : db->roles) r = model::Role(r.name, r.applicationRole, r.fixedRole, r.members);
        db->schemas.clear();
        db->permissions.clear();
    }
    expectSameServer(withRowCounts(server, 0), snapshot::readSnapshot(old));
}

// The row range of a table comes from the file: an edited range, or a row taken out of it, is
// reported (not read as fewer rows, and with no arithmetic overflow on extreme rowids).
TEST(Snapshot, RowsOutOfTheirPlaceAreReportedNamingTheFile) {
    TempDir dir;
    const auto good = dir.file("good.snapshot");
    const auto rows = fixtures::allTypesRows();
    snapshot::writeSnapshot(good, fixtures::allTypes(), fixtures::rowsFor("AllTypes", rows));
    const std::string setRange = "UPDATE objects SET first_row = ";
    const struct {
        std::string name;
        std::string sql;
        std::string expected;
    } cases[] = {
        {"full-range.snapshot", setRange + "-9223372036854775808, last_row = 9223372036854775807", "out of place"},
        // Backwards, and one wrapped subtraction away from looking like four rows.
        {"wrapped.snapshot", setRange + "9223372036854775807, last_row = -9223372036854775806", "out of place"},
        {"negative-count.snapshot", "UPDATE objects SET row_count = -4", "out of place"},
        {"deleted-row.snapshot", "DELETE FROM rows WHERE rowid = (SELECT max(rowid) FROM rows)", "rows of a table missing"},
        {"past-the-end.snapshot", setRange + "first_row + 1, last_row = last_row + 1", "rows of a table missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = editedCopy(dir, good, c.name, c.sql);
        std::int32_t number = 0;
        const auto message = errorOf(
            [&] {
                auto set = openServerBackend("file:" + path, {})->query("Types", "SELECT [c_int] FROM dbo.AllTypes");
                while (set->next()) {
                }
            },
            &number);
        EXPECT_EQ(number, errors::SnapshotInvalid) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// A view, a trigger or a generated column computes while the file is read, without bound in time
// or memory (a recursive view never ends): files that hold one are refused before any is read.
TEST(Snapshot, FilesThatComputeWhileReadAreRefused) {
    TempDir dir;
    const auto good = dir.file("good.snapshot");
    snapshot::writeSnapshot(good, fixtures::everyField());
    const struct {
        std::string name;
        std::string sql;
    } cases[] = {
        {"view.snapshot",
         "DROP TABLE logins; CREATE VIEW logins AS SELECT 1 AS position, 'sa' AS name, '' AS default_database, "
         "'' AS default_language, 0 AS windows_login, 0 AS windows_group, 0 AS deny_login"},
        {"generated.snapshot",
         "DROP TABLE meta; CREATE TABLE meta(key TEXT PRIMARY KEY, v TEXT, value TEXT AS (v)) WITHOUT ROWID; "
         "INSERT INTO meta(key, v) VALUES ('format', 'tavilor-snapshot')"},
        {"trigger.snapshot", "CREATE TRIGGER t AFTER INSERT ON logins BEGIN DELETE FROM logins; END"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = editedCopy(dir, good, c.name, c.sql);
        std::int32_t number = 0;
        const auto message = errorOf([&] { snapshot::readSnapshot(path); }, &number);
        EXPECT_EQ(number, errors::SnapshotInvalid) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("views, triggers or computed columns"), std::string::npos) << message;
        EXPECT_EQ(errorOf([&] { openServerBackend("file:" + path, {}); }), message);
    }
}

// Numbers of the catalogue rows come from the file too: the extremes are damage like any other
// wrong number (no arithmetic overflow on the way).
TEST(Snapshot, ExtremeNumbersInTheCatalogueAreDamage) {
    TempDir dir;
    const auto good = dir.file("good.snapshot");
    snapshot::writeSnapshot(good, fixtures::everyField());
    const std::string min = "-9223372036854775808";
    const std::string edits[] = {
        "UPDATE key_constraints SET ordinal = " + min + " WHERE ordinal = 1",
        "UPDATE index_columns SET ordinal = " + min + " WHERE owner_kind = 'K' AND ordinal = 1",
        "UPDATE properties SET ordinal = " + min + " WHERE target = 'K'",
        "UPDATE columns SET oid = -1 WHERE oid = (SELECT min(oid) FROM columns)",
    };
    int n = 0;
    for (const auto& sql : edits) {
        SCOPED_TRACE(sql);
        const auto path = editedCopy(dir, good, "edited" + std::to_string(++n) + ".snapshot", sql);
        std::int32_t number = 0;
        const auto message = errorOf([&] { snapshot::readSnapshot(path); }, &number);
        EXPECT_EQ(number, errors::SnapshotInvalid) << message;
        EXPECT_NE(message.find("Snapshot file '" + path + "' is damaged"), std::string::npos) << message;
    }
}

// Values of the 2008+ types keep their type, scale, offset and collation; their columns keep
// scale and schema. A file of format version 1 still opens, its date and time columns without a
// scale (version 1 did not keep one), so that it scripts as it did.
TEST(Snapshot, ModernValuesComeBackExactlyAndVersion1FilesStillOpen) {
    TempDir dir;
    auto column = [](const char* name, const char* type, int scale = 0) {
        model::Column c;
        c.name = name;
        c.dataType = c.baseType = type;
        c.scale = scale;
        return c;
    };
    model::Column point = column("P", "Point");
    point.dataTypeSchema = "geo";
    model::Table t;
    t.id = 1;
    t.owner = "dbo";
    t.name = "Modern";
    t.columns = {column("D", "date"), column("T", "time", 7), column("DT", "datetime2", 3), column("DTO", "datetimeoffset", 0),
                 column("X", "xml"), column("G", "geography"), point, column("V", "sql_variant")};
    auto db = std::make_shared<model::Database>();
    db->name = "M";
    db->tables.push_back(t);
    model::Server server;
    server.name = "S";
    server.databases.push_back(db);

    auto at = [](SqlType type, int y, int mo, int d, int h, int mi, int s, int fraction, int scale, int offset) {
        DateTimeValue v{y, mo, d, h, mi, s, 0};
        v.fraction = fraction;
        v.offsetMinutes = offset;
        Value out = Value::ofDateTime(type, v);
        out.scale = scale;
        return out;
    };
    Value variant = Value::ofText(SqlType::VarChar, "\xD0\x9F\xD1\x80\xD0\xB8");
    variant.variant = true;
    variant.maxLength = 3;
    variant.collation = "Cyrillic_General_CI_AS";
    Value variantTime = at(SqlType::Time, 1900, 1, 1, 23, 59, 59, 9999999, 7, 0);
    variantTime.variant = true;
    const std::vector<std::vector<Value>> rows = {
        {at(SqlType::Date, 1, 1, 1, 0, 0, 0, 0, 0, 0), at(SqlType::Time, 1900, 1, 1, 23, 59, 59, 9999999, 7, 0),
         at(SqlType::DateTime2, 9999, 12, 31, 23, 59, 59, 9990000, 3, 0), at(SqlType::DateTimeOffset, 1, 1, 1, 0, 0, 0, 0, 0, -840),
         Value::ofText(SqlType::Xml, "<a>\xE4\xB8\x96</a>"), Value::ofBinary(SqlType::Geography, std::string("\xE6\x10\0\0", 4)),
         Value::ofBinary(SqlType::Unknown, std::string("\x01\0", 2)), variant},
        {Value::null(SqlType::Date), Value::null(SqlType::Time), Value::null(SqlType::DateTime2),
         at(SqlType::DateTimeOffset, 9999, 12, 31, 23, 59, 59, 0, 0, 840), Value::ofText(SqlType::Xml, ""),
         Value::ofBinary(SqlType::Geography, ""), Value::null(), variantTime},
    };
    const auto path = dir.file("modern.snapshot");
    snapshot::writeSnapshot(path, server, fixtures::rowsFor("Modern", rows));

    const auto read = snapshot::readSnapshot(path);
    EXPECT_EQ(read.databases[0]->tables[0].columns, t.columns);
    auto backend = openServerBackend("file:" + path, {});
    auto set = backend->query("M", "SELECT * FROM dbo.Modern");
    for (const auto& expected : rows) {
        ASSERT_TRUE(set->next());
        for (std::size_t c = 0; c < expected.size(); ++c)
            EXPECT_EQ(set->value(c), expected[c]) << "column " << t.columns[c].name;
    }
    EXPECT_FALSE(set->next());

    const auto old = editedCopy(dir, path, "v1.snapshot", "PRAGMA user_version = 1; DROP TABLE column_type_schemas;");
    const auto columns = snapshot::readSnapshot(old).databases[0]->tables[0].columns;
    EXPECT_EQ(columns[0].scale, 0);   // date has none
    EXPECT_EQ(columns[1].scale, -1);  // time, datetime2, datetimeoffset: not known
    EXPECT_EQ(columns[2].scale, -1);
    EXPECT_EQ(columns[3].scale, -1);
    EXPECT_EQ(columns[6].dataTypeSchema, "");
}

// The kinds of later versions, partitioning, typed xml columns and the notes of what is not
// scripted survive a write and a read; a file of format version 1, which has none of their
// tables, still opens.
TEST(Snapshot, LaterKindsRoundTripAndVersionOneFilesStillOpen) {
    TempDir dir;
    auto server = fixtures::everyField();
    auto& db = *server.databases.front();
    model::Sequence q;
    q.id = 900, q.owner = "dbo", q.name = "Numbers", q.dataType = "decimal", q.precision = 12, q.startValue = "-5";
    q.increment = "5", q.minimumValue = "-5", q.cycling = true, q.cached = false;
    db.sequences.push_back(q);
    q.id = 902, q.name = "Used", q.lastValue = "-99999999999999999999999999999999999998";
    db.sequences.push_back(q);
    model::Synonym y;
    y.id = 901, y.owner = "dbo", y.name = "Elsewhere", y.baseObject = "[Other].[dbo].[T]";
    db.synonyms.push_back(y);
    model::TableType tt;
    tt.id = -400, tt.owner = "dbo", tt.name = "Keys";
    tt.columns.resize(2);
    tt.columns[0].name = "K", tt.columns[0].dataType = tt.columns[0].baseType = "int", tt.columns[0].nullable = false;
    tt.columns[1].name = "Doc", tt.columns[1].dataType = tt.columns[1].baseType = "xml";
    tt.columns[1].xmlSchemaCollection = "dbo.Docs", tt.columns[1].xmlDocument = true;
    tt.primaryKey = model::KeyConstraint{};
    tt.primaryKey->primaryKey = true;
    tt.primaryKey->columns = {{"K", true}};
    tt.checks.push_back({{}, "([K]>(0))", "K", false, false, {}});
    tt.indexes.resize(1);
    tt.indexes[0].name = "IX_K", tt.indexes[0].columns = {{"K", false}};
    tt.notScripted = {"memory-optimized table type"};
    db.tableTypes.push_back(tt);
    model::XmlSchemaCollection x;
    x.owner = "dbo", x.name = "Docs", x.text = "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/>";
    db.xmlSchemaCollections.push_back(x);
    model::PartitionFunction f;
    f.name = "pf", f.parameterType = "nvarchar(20)", f.boundaries = {"N'M'", "N'T'"};
    db.partitionFunctions.push_back(f);
    model::PartitionScheme ps;
    ps.name = "ps", ps.function = "pf", ps.fileGroups = {"A", "B", "C"};
    db.partitionSchemes.push_back(ps);
    auto& t = db.tables.front();
    t.partitioning = {"ps", t.columns.front().name};
    if (t.primaryKey) t.primaryKey->partitioning = {"ps", t.columns.front().name};
    if (!t.indexes.empty()) t.indexes.back().partitioning = {"ps", t.columns.front().name};
    t.columns.back().xmlSchemaCollection = "dbo.Docs";
    t.notScripted = {"Always Encrypted column [Secret]", "ledger table"};
    db.procedures.front().notScripted = {"something a procedure has"};
    db.notScripted = {"CLR assembly [Geo]"};
    // Permissions and properties of the kinds kept outside the objects, and of a table type.
    using A = model::Permission::Action;
    const auto note = [](const char* text) {
        return model::ExtendedProperty{"MS_Description", Value::ofText(SqlType::NVarChar, text)};
    };
    db.sequences[1].permissions = {{A::Grant, "UPDATE", "guest", "", true}, {A::Deny, "ALTER", "guest", "", false}};
    db.sequences[1].properties = {note("used"), {"Step", Value::ofInteger(SqlType::Int, 5)}};
    db.synonyms[0].permissions = {{A::Grant, "SELECT", "public", "", false}};
    db.synonyms[0].properties = {note("elsewhere")};
    db.xmlSchemaCollections[0].permissions = {{A::Grant, "REFERENCES", "public", "", false}};
    db.xmlSchemaCollections[0].properties = {note("documents")};
    db.tableTypes[0].permissions = {{A::Grant, "EXECUTE", "public", "", false}};
    db.tableTypes[0].properties = {note("keys")};

    const auto path = dir.file("later.snapshot");
    snapshot::writeSnapshot(path, server);
    const auto read = snapshot::readSnapshot(path);
    expectSameServer(withRowCounts(server, 0), read);
    EXPECT_EQ(read.databases.front()->tableTypes, db.tableTypes);
    // A file written before sequences kept where they stand reads as their never being used.
    const auto unplaced = editedCopy(dir, path, "unplaced.snapshot", "DROP TABLE sequence_positions;");
    const auto sequences = snapshot::readSnapshot(unplaced).databases.front()->sequences;
    ASSERT_EQ(sequences.size(), 2u);
    EXPECT_EQ(sequences[1].name, "Used");
    EXPECT_EQ(sequences[1].lastValue, "");
    // One written before their permissions and properties were kept reads as their having none.
    const auto bare = snapshot::readSnapshot(
        editedCopy(dir, path, "bare.snapshot", "DROP TABLE kind_permissions; DROP TABLE kind_properties;")).databases.front();
    EXPECT_TRUE(bare->sequences[1].permissions.empty());
    EXPECT_TRUE(bare->synonyms[0].properties.empty());
    EXPECT_TRUE(bare->xmlSchemaCollections[0].permissions.empty());
    EXPECT_EQ(bare->xmlSchemaCollections[0].text, db.xmlSchemaCollections[0].text);

    // Version 1: the same file without the tables version 2 added.
    const auto plain = dir.file("plain.snapshot");
    snapshot::writeSnapshot(plain, fixtures::everyField());
    const auto old = editedCopy(dir, plain, "version1.snapshot",
                                "DROP TABLE sequences; DROP TABLE synonyms; DROP TABLE xml_schema_collections; "
                                "DROP TABLE partition_functions; DROP TABLE partition_boundaries; DROP TABLE partition_schemes; "
                                "DROP TABLE partition_file_groups; DROP TABLE partitioning; DROP TABLE xml_columns; "
                                "DROP TABLE not_scripted; DROP TABLE sequence_positions; DROP TABLE kind_permissions; "
                                "DROP TABLE kind_properties; PRAGMA user_version = 1;");
    expectSameServer(withRowCounts(fixtures::everyField(), 0), snapshot::readSnapshot(old));
}
