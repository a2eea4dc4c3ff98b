// Snapshots are checked as they are read: damage to any byte, values changed by another tool,
// content the model cannot hold, older files without checksums, and files being written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "Fixtures.h"
#include "sqldmo/Backend.h"
#include "sqldmo/Error.h"
#include "sqldmo/model/Checks.h"
#include "sqldmo/model/Names.h"
#include "sqldmo/snapshot/PageChecksums.h"
#include "sqldmo/snapshot/Snapshot.h"

using namespace sqldmo;
using fixtures::TempDir;

namespace {

// A server with a catalogue that uses every field and a table with rows of every type.
std::string writeGood(const TempDir& dir) {
    model::Server server = fixtures::everyField();
    server.databases.push_back(fixtures::allTypes().databases.front());
    const auto path = dir.file("good.snapshot");
    snapshot::writeSnapshot(path, server, fixtures::rowsFor("AllTypes", fixtures::allTypesRows()));
    return path;
}

// Everything a script could need: every database's catalogue and every table's rows.
struct Content {
    std::vector<std::shared_ptr<const model::Database>> databases;
    std::vector<Value> values;

    bool operator==(const Content& other) const {
        if (values != other.values || databases.size() != other.databases.size()) return false;
        for (std::size_t i = 0; i < databases.size(); ++i)
            if (!(*databases[i] == *other.databases[i])) return false;
        return true;
    }
};

Content readEverything(const std::string& path) {
    LoginOptions login;
    login.integrated = true;
    auto backend = openServerBackend("file:" + path, login);
    Content content;
    for (const auto& name : backend->databaseNames()) {
        const auto db = backend->database(name);
        content.databases.push_back(db);
        for (const auto& t : db->tables) {
            auto rows = backend->query(name, "SELECT * FROM " + model::quoteName(t.owner) + "." + model::quoteName(t.name));
            while (rows->next())
                for (std::size_t i = 0; i < rows->columns().size(); ++i) content.values.push_back(rows->value(i));
        }
    }
    return content;
}

// The error reading everything gives; "(no error)" when there is none.
std::string readError(const std::string& path, std::int32_t* number = nullptr, Content* content = nullptr) {
    try {
        Content read = readEverything(path);
        if (content) *content = std::move(read);
    } catch (const Error& e) {
        if (number) *number = e.number();
        return e.description();
    }
    return "(no error)";
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a copy of the file. Through `vfs` (the resealing one) the changed pages get their
// checksums anew, as if the writer had written the content; through the default VFS they do not,
// as when another program edits the file.
std::string edited(const TempDir& dir, const std::string& good, const std::string& name, const std::string& sql,
                   const char* vfs) {
    const auto path = dir.file(name);
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

// A copy as a release before the checksums would have written it: the same tables and rows in a
// file whose pages reserve nothing, without the entry that claims checksums.
std::string unsealed(const TempDir& dir, const std::string& good, const std::string& name, const std::string& sql = "") {
    const auto path = dir.file(name);
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto exec = [&](const std::string& statement) {
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << statement << ": " << sqlite3_errmsg(db);
    };
    exec("PRAGMA page_size = 8192; ATTACH '" + good + "' AS old; BEGIN");
    std::vector<std::array<std::string, 3>> schema;  // type, name, sql: tables first
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM old.sqlite_master WHERE sql IS NOT NULL ORDER BY type DESC",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::array<std::string, 3> entry;
        for (int i = 0; i < 3; ++i) entry[static_cast<std::size_t>(i)] = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        schema.push_back(entry);
    }
    sqlite3_finalize(s);
    for (const auto& [type, table, create] : schema) {
        exec(create);
        // The writer numbers rows from 1 without gaps: copied in order they keep their numbers.
        if (type == "table")
            exec("INSERT INTO main.\"" + table + "\" SELECT * FROM old.\"" + table + "\"" +
                 (create.find("WITHOUT ROWID") == std::string::npos ? " ORDER BY rowid" : ""));
    }
    exec("COMMIT; DETACH old; DELETE FROM meta WHERE key = 'integrity'");
    exec("PRAGMA application_id = " + std::to_string(0x5156534E) + "; PRAGMA user_version = " +
         std::to_string(snapshot::kFormatVersion));
    if (!sql.empty()) exec(sql);
    sqlite3_close(db);
    return path;
}

}  // namespace

// Any one byte changed anywhere in the file is found, or changes nothing that is read (a page of
// an index no query uses): nothing is ever read that differs from what was written.
TEST(SnapshotIntegrity, EveryChangedByteIsFoundOrUnused) {
    TempDir dir;
    const auto good = writeGood(dir);
    Content expected;
    ASSERT_EQ(readError(good, nullptr, &expected), "(no error)");
    const std::string bytes = fixtures::readFile(good);
    const auto path = dir.file("flipped.snapshot");
    int refused = 0, tried = 0;
    // Offsets spread over every page (header, cell pointers, cells, free space, checksums).
    for (std::size_t offset = 0; offset < bytes.size(); offset += 1999, ++tried) {
        std::string damaged = bytes;
        damaged[offset] = static_cast<char>(damaged[offset] ^ (tried % 2 ? 0x01 : 0x80));
        writeBytes(path, damaged);
        std::int32_t number = 0;
        Content read;
        const std::string message = readError(path, &number, &read);
        if (number == 0) {
            EXPECT_TRUE(read == expected) << "byte " << offset << " changed what is read";
            continue;
        }
        ++refused;
        EXPECT_EQ(number, errors::SnapshotInvalid) << "byte " << offset << ": " << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
    EXPECT_GT(refused, tried * 9 / 10);
}

// Content changed with SQLite by another program is found; content the model cannot hold is
// refused even when the checksums match (as in a file written by a faulty writer).
TEST(SnapshotIntegrity, ChangedOrImpossibleContentIsRefused) {
    TempDir dir;
    const auto good = writeGood(dir);
    const char* reseal = snapshot::detail::resealingVfs();
    const struct {
        const char* name;
        std::string sql;
        const char* vfs;
        const char* expected;
    } cases[] = {
        {"value.snapshot", "UPDATE columns SET name = 'Renamed' WHERE ordinal = 0", nullptr, "does not match its checksum"},
        {"deleted.snapshot", "DELETE FROM properties WHERE target = 'C'", nullptr, "does not match its checksum"},
        {"no-checksums.snapshot", "DELETE FROM meta WHERE key = 'integrity'", nullptr, "does not match its checksum"},
        {"key.snapshot", "DELETE FROM index_columns WHERE owner_kind = 'K'", reseal, "without columns"},
        {"index.snapshot", "DELETE FROM index_columns WHERE owner_kind = 'I'", reseal, "without columns"},
        {"fk.snapshot", "DELETE FROM foreign_key_columns WHERE side = 'R'", reseal, "without its columns"},
        {"fk-column.snapshot", "UPDATE foreign_key_columns SET name = 'Nowhere' WHERE side = 'C'", reseal,
         "on a missing column"},
        {"claims.snapshot", "UPDATE meta SET value = 'page-checksum-9' WHERE key = 'integrity'", reseal,
         "checksums are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = edited(dir, good, c.name, c.sql, c.vfs);
        std::int32_t number = 0;
        const std::string message = readError(path, &number);
        EXPECT_EQ(number, errors::SnapshotInvalid) << message;
        EXPECT_NE(message.find("Snapshot file '" + path + "' is damaged"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// A file without checksums still opens, with a warning; it is then checked as a whole: damage
// SQLite finds and values of the wrong storage type are refused.
TEST(SnapshotIntegrity, OlderFilesOpenWithAWarningAndAreCheckedWhole) {
    TempDir dir;
    const auto good = writeGood(dir);
    const auto old = unsealed(dir, good, "old.snapshot");
    ::testing::internal::CaptureStderr();
    const model::Server read = snapshot::readSnapshot(old);
    EXPECT_EQ(readError(old), "(no error)");
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(read == snapshot::readSnapshot(good));
    EXPECT_NE(warning.find("warning: snapshot file '" + old + "'"), std::string::npos) << warning;
    EXPECT_NE(warning.find("no checksums"), std::string::npos) << warning;
    EXPECT_EQ(warning.find("warning", 1), std::string::npos) << "said once per file: " << warning;

    const struct {
        const char* name;
        std::string sql;
        const char* expected;
    } cases[] = {
        {"old-type.snapshot", "UPDATE columns SET ordinal = 'first' WHERE ordinal = 0", "wrong storage type"},
        {"old-name-type.snapshot", "UPDATE objects SET name = x'00ff' WHERE oid = 1", "wrong storage type"},
        {"old-db-type.snapshot", "UPDATE objects SET db = 'one' WHERE db = 1 AND oid = 1", "wrong storage type"},
        {"old-key.snapshot", "DELETE FROM index_columns WHERE owner_kind = 'K'", "without columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const std::string message = readError(unsealed(dir, good, c.name, c.sql));
        EXPECT_NE(message, "(no error)");
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("is damaged"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }

    // A byte that breaks the file's structure where SQLite's check finds it: the first such
    // byte in the pages of the catalogue.
    const std::string bytes = fixtures::readFile(old);
    const auto path = dir.file("old-malformed.snapshot");
    bool found = false;
    for (std::size_t offset = 8192; offset < bytes.size() && !found; offset += 97) {
        std::string damaged = bytes;
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0x40);
        writeBytes(path, damaged);
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
        found = sqlite3_step(s) == SQLITE_ROW &&
                std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) != "ok";
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    ASSERT_TRUE(found);
    ::testing::internal::CaptureStderr();
    std::int32_t number = 0;
    const std::string message = readError(path, &number);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(number, errors::SnapshotInvalid) << message;
    EXPECT_NE(message.find("Snapshot file '" + path + "' is damaged"), std::string::npos) << message;
}

// A file another program holds a write lock on is waited for, and read once the lock is gone.
TEST(SnapshotIntegrity, AFileBeingWrittenIsWaitedFor) {
    TempDir dir;
    const auto good = writeGood(dir);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(good.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    });
    const std::string message = readError(good);
    release.join();
    sqlite3_close(writer);
    EXPECT_EQ(message, "(no error)");
}

// A snapshot is written to a file of its own: a device, a FIFO or a folder in its place is left
// as it is.
TEST(SnapshotIntegrity, OnlyARegularFileIsReplacedByANewSnapshot) {
    TempDir dir;
    const auto fifo = dir.file("pipe.snapshot");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> targets = {fifo, dir.path()};
    // A null device of the test's own, where it may make one (as root).
    if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) targets.push_back(dir.file("null"));
    for (const auto& target : targets) {
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        std::int32_t number = 0;
        std::string message;
        try {
            snapshot::writeSnapshot(target, fixtures::everyField());
        } catch (const Error& e) {
            number = e.number();
            message = e.description();
        }
        EXPECT_EQ(number, errors::FileWriteFailed) << target;
        EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << target;
        EXPECT_EQ(after.st_mode, before.st_mode) << target;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
}

// The model's own checks, on catalogues built in code.
TEST(SnapshotIntegrity, TheModelsChecksNameWhatIsWrong) {
    const model::Server server = fixtures::everyField();
    const model::Database& good = *server.databases.front();
    EXPECT_EQ(model::catalogueProblem(good), "");
    ASSERT_FALSE(good.tables.empty());
    const struct {
        const char* expected;
        std::function<void(model::Table&)> spoil;
    } cases[] = {
        {"key [PK_Account] without columns", [](model::Table& t) { t.primaryKey->columns.clear(); }},
        {"key [PK_Account] on a missing column", [](model::Table& t) { t.primaryKey->columns[0].name = "Nope"; }},
    };
    for (const auto& c : cases) {
        model::Database db = good;
        auto it = std::find_if(db.tables.begin(), db.tables.end(), [](const model::Table& t) { return t.primaryKey.has_value(); });
        ASSERT_NE(it, db.tables.end());
        c.spoil(*it);
        EXPECT_NE(model::catalogueProblem(db).find(c.expected), std::string::npos) << model::catalogueProblem(db);
    }
    // Columnstore indexes have no key columns: a clustered one holds the whole table, a
    // nonclustered one names its columns as included ones.
    model::Database db = good;
    model::Index whole;
    whole.name = "CCI_Whole", whole.kind = model::IndexKind::ClusteredColumnstore;
    model::Index part;
    part.name = "NCCI_Part", part.kind = model::IndexKind::NonClusteredColumnstore;
    part.includedColumns = {db.tables.front().columns.front().name};
    db.tables.front().indexes = {whole, part};
    EXPECT_EQ(model::catalogueProblem(db), "");
    db.tables.front().indexes.back().includedColumns.clear();
    EXPECT_NE(model::catalogueProblem(db).find("index [NCCI_Part] without columns"), std::string::npos)
        << model::catalogueProblem(db);
}
