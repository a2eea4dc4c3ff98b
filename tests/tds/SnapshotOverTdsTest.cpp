// The sample database, served over TDS from its snapshot, reads back equal; a snapshot written
// from the live backend holds what the first one held.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "samples/bookshop/SampleBuilder.h"
#include "sqldmo/script/Scripter.h"
#include "sqldmo/snapshot/Snapshot.h"
#include "tests/tds/Harness.h"
#include "tests/tdsserver/ModelText.h"

namespace tdstest {
namespace {

namespace fs = std::filesystem;
using namespace sqldmo;

// Where a catalogue built by hand says things differently from a live server, the hand-built
// one is brought to the server's way of saying them; each difference is one named step.
void asALiveServerSaysIt(model::Database& db, int versionMajor) {
    // Extended property values are sql_variants carrying the declared length of character and
    // binary values.
    auto variantOf = [](std::vector<model::ExtendedProperty>& ps) {
        for (auto& p : ps) {
            p.value.variant = true;
            const SqlType t = p.value.type;
            if (p.value.maxLength == 0 && (t == SqlType::Char || t == SqlType::VarChar || t == SqlType::NChar ||
                                           t == SqlType::NVarChar || t == SqlType::Binary || t == SqlType::VarBinary))
                p.value.maxLength = static_cast<int>(p.value.text.size());
        }
    };
    // Precision belongs to decimal and numeric only, a scale to them and to the fraction
    // digits of time, datetime2 and datetimeoffset, a length to the character and binary types.
    auto exactOnly = [](const std::string& base, int& length, int& precision, int& scale) {
        SqlType t = sqlTypeFromName(base);
        if (t != SqlType::Decimal && t != SqlType::Numeric) precision = 0;
        if (t != SqlType::Decimal && t != SqlType::Numeric && t != SqlType::Time && t != SqlType::DateTime2 &&
            t != SqlType::DateTimeOffset)
            scale = 0;
        if (t != SqlType::Char && t != SqlType::VarChar && t != SqlType::NChar && t != SqlType::NVarChar &&
            t != SqlType::Binary && t != SqlType::VarBinary)
            length = 0;
    };
    // A user-defined type is numbered by its negated user type id; uses of types are recorded
    // from 2008 on only.
    std::map<model::ObjectId, model::ObjectId> typeIds;
    for (auto& t : db.types) {
        model::ObjectId live = t.id > 0 ? -t.id : t.id;
        typeIds[t.id] = live;
        t.id = live;
        exactOnly(t.baseType, t.length, t.precision, t.scale);
        variantOf(t.properties);
    }
    auto deps = [&](model::SchemaObject& o) {
        std::vector<model::ObjectId> kept;
        for (auto d : o.dependsOn) {
            auto it = typeIds.find(d);
            if (it == typeIds.end()) kept.push_back(d);
            else if (versionMajor >= 10) kept.push_back(it->second);
        }
        o.dependsOn = kept;
        variantOf(o.properties);
    };
    variantOf(db.properties);
    for (auto& t : db.tables) {
        deps(t);
        for (auto& c : t.columns) {
            exactOnly(c.baseType.empty() ? c.dataType : c.baseType, c.length, c.precision, c.scale);
            variantOf(c.properties);
        }
        if (t.primaryKey) variantOf(t.primaryKey->properties);
        for (auto& u : t.uniqueConstraints) variantOf(u.properties);
        for (auto& f : t.foreignKeys) variantOf(f.properties);
        for (auto& k : t.checks) variantOf(k.properties);
        for (auto& i : t.indexes) variantOf(i.properties);
        for (auto& g : t.triggers) deps(g);
    }
    for (auto& v : db.views) {
        deps(v);
        for (auto& i : v.indexes) variantOf(i.properties);
        for (auto& g : v.triggers) deps(g);
    }
    for (auto& p : db.procedures) deps(p);
    for (auto& f : db.functions) deps(f);
    for (auto& d : db.defaults) deps(d);
    for (auto& r : db.rules) deps(r);
}

// money and smallmoney values come from a server with their four decimals; a NULL carries its
// column's type.
Value asALiveServerSendsIt(Value v, SqlType column) {
    if (v.isNull()) v.type = column;
    if (v.kind == Value::Kind::Exact && (v.type == SqlType::Money || v.type == SqlType::SmallMoney)) {
        std::size_t dot = v.text.find('.');
        if (dot == std::string::npos) v.text += ".";
        dot = v.text.find('.');
        while (v.text.size() - dot - 1 < 4) v.text += "0";
    }
    return v;
}

std::string rowsOf(sqldmo::ServerBackend& b, const sqldmo::model::Database& db, const sqldmo::model::Table& t,
                   bool normalise = false) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + bracket(t.columns[i].name);
    sql += " FROM " + bracket(t.owner) + "." + bracket(t.name);
    auto rs = b.query(db.name, sql);
    std::string out;
    while (rs->next()) {
        for (std::size_t i = 0; i < rs->columns().size(); ++i)
            out += valueText(normalise ? asALiveServerSendsIt(rs->value(i), rs->columns()[i].type) : rs->value(i)) + " | ";
        out += "\n";
    }
    return out;
}

TEST(SnapshotOverTds, TheSampleReadsBackEqual) {
    const fs::path dir = fs::temp_directory_path() / ("tavil-tds-snap-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string original = (dir / "bookshop.snapshot").string();
    const std::string copy = (dir / "copy.snapshot").string();

    const auto server = sample::bookshopServer();
    const auto& bookshop = *server.databases.back();
    const auto rows = sample::bookshopRows(bookshop);
    sqldmo::snapshot::writeSnapshot(original, server, [&](const sqldmo::model::Database& db, const sqldmo::model::Table& t,
                                                          sqldmo::snapshot::RowWriter& out) {
        if (db.name != bookshop.name) return;
        for (const auto& row : rows.at(t.name)) out.add(row);
    });

    sqldmo::LoginOptions asSa;
    asSa.login = "sa";
    std::shared_ptr<sqldmo::ServerBackend> snapshot = sqldmo::openServerBackend("file:" + original, asSa);
    auto data = std::make_shared<BackendData>(snapshot);
    Running run(data);
    auto live = run.open();

    ASSERT_EQ(live->databaseNames(), snapshot->databaseNames());
    for (const auto& name : snapshot->databaseNames()) {
        SCOPED_TRACE(name);
        auto expected = std::make_shared<model::Database>(*snapshot->database(name));
        asALiveServerSaysIt(*expected, server.versionMajor);
        auto got = live->database(name);
        EXPECT_EQ(databaseText(*expected), databaseText(*got));
        for (const auto& t : expected->tables) {
            SCOPED_TRACE(t.name);
            EXPECT_EQ(rowsOf(*snapshot, *expected, t, true), rowsOf(*live, *got, t));
        }
    }

    // The snapshot writer over the live backend.
    sqldmo::snapshot::writeSnapshot(copy, *live);
    const auto a = sqldmo::snapshot::readSnapshot(original);
    const auto b = sqldmo::snapshot::readSnapshot(copy);
    // The copy was read with the login sa.
    model::Server expectedServer = a;
    expectedServer.login = "sa";
    EXPECT_EQ(serverText(expectedServer), serverText(b));
    ASSERT_EQ(a.databases.size(), b.databases.size());
    for (std::size_t i = 0; i < a.databases.size(); ++i) {
        model::Database expected = *a.databases[i];
        asALiveServerSaysIt(expected, server.versionMajor);
        EXPECT_EQ(databaseText(expected), databaseText(*b.databases[i]));
    }
    auto copied = sqldmo::openServerBackend("file:" + copy, asSa);
    auto db = copied->database(bookshop.name);
    for (const auto& t : db->tables) EXPECT_EQ(rowsOf(*snapshot, *db, t, true), rowsOf(*copied, *db, t)) << t.name;
    fs::remove_all(dir);
}

// The modern sample: its snapshot holds what it was built from, and a SQL Server 2019 serving
// it gives the same model and so the same script; older versions have fewer of its kinds.
TEST(SnapshotOverTds, TheHarbourScriptsTheSameFromItsSnapshotAndOverTds) {
    const fs::path dir = fs::temp_directory_path() / ("tavil-tds-harbour-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "harbour.snapshot").string();
    const auto built = sample::harbourServer();
    const auto& harbour = *built.databases.back();
    const auto rows = sample::harbourRows(harbour);
    sqldmo::snapshot::writeSnapshot(file, built, [&](const model::Database&, const model::Table& t,
                                                     sqldmo::snapshot::RowWriter& out) {
        for (const auto& row : rows.at(t.name)) out.add(row);
    });
    const model::Server read = sqldmo::snapshot::readSnapshot(file);
    ASSERT_EQ(read.databases.size(), 1u);
    model::Database withRows = harbour;  // a snapshot counts the rows it holds
    for (auto& t : withRows.tables) t.rowCount = static_cast<std::int64_t>(rows.at(t.name).size());
    EXPECT_EQ(databaseText(*read.databases[0]), databaseText(withRows));
    EXPECT_TRUE(*read.databases[0] == withRows);

    sqldmo::LoginOptions asSa;
    asSa.login = "sa";
    std::shared_ptr<sqldmo::ServerBackend> snapshot = sqldmo::openServerBackend("file:" + file, asSa);
    auto data = std::make_shared<BackendData>(snapshot);
    Running run(data);
    auto live = run.open();
    auto expected = std::make_shared<model::Database>(*snapshot->database("Harbour"));
    asALiveServerSaysIt(*expected, 15);
    auto got = live->database("Harbour");
    EXPECT_EQ(databaseText(*expected), databaseText(*got));

    script::TransferSettings settings;
    settings.scriptType = 0x3F000000 | 0x00040080 | 0x00000004 | 0x00000001 | 0x00020000 | 0x00000002 | 0x00012008 | 0x00000010;
    settings.script2Type = script::flags2::ExtendedProperty;
    settings.includeDependencies = true;
    for (const auto& t : expected->tables) settings.objects.push_back({t.name, model::ObjectType::UserTable, t.owner});
    for (const auto& v : expected->views) settings.objects.push_back({v.name, model::ObjectType::View, v.owner});
    for (const auto& p : expected->procedures) settings.objects.push_back({p.name, model::ObjectType::StoredProcedure, p.owner});
    script::ScriptOptions options;
    options.newline = "\n";
    model::Server fromSnapshot = read, fromLive = read;
    fromSnapshot.databases = {std::make_shared<model::Database>(*read.databases[0])};
    fromLive.databases = {std::make_shared<model::Database>(*got)};
    const std::string a = script::scriptTransfer(fromSnapshot, *fromSnapshot.databases[0], settings, options, nullptr);
    const std::string b = script::scriptTransfer(fromLive, *fromLive.databases[0], settings, options, nullptr);
    EXPECT_EQ(a, b);
    for (const char* kind : {"CREATE SEQUENCE [ops].[BerthNumbers]", "CREATE SYNONYM [dbo].[Quays]", "CREATE TYPE [ops].[CallList]",
                             "CREATE XML SCHEMA COLLECTION [ops].[ManifestSchema]", "CREATE PARTITION FUNCTION [pfCallYear]",
                             "CREATE PARTITION SCHEME [psCallYear]", ") ON [psCallYear] ([Arrived])",
                             "[xml] (CONTENT [ops].[ManifestSchema])", "-- Not scripted: system-versioned temporal table",
                             "CREATE SCHEMA [billing] AUTHORIZATION [Accountants]", "GRANT SELECT ON SCHEMA::[ops] TO [Pilots]",
                             "[Registered] [datetimeoffset] (7) NULL", "[DeckArea] AS ([LengthM]*[BeamM]) PERSISTED",
                             "[IceClass] [varchar] (10) SPARSE NULL", "([Imo]) WHERE ([Imo] IS NOT NULL)",
                             "INCLUDE ([Imo], [HomeBerth])", "DATA_COMPRESSION = PAGE", "CREATE CLUSTERED COLUMNSTORE INDEX [CCI_Tides]",
                             "CREATE PRIMARY XML INDEX [PXML_Cargo_Manifest]", "USING GEOGRAPHY_GRID",
                             "ON DELETE SET NULL ON UPDATE SET DEFAULT"})
        EXPECT_NE(b.find(kind), std::string::npos) << kind;
    fs::remove_all(dir);
}

// Each version is asked only for the views it has: a 2008 server has table types but no
// sequences, a 2005 one synonyms and partitioning but no table types.
TEST(SnapshotOverTds, OlderServersAreAskedOnlyForTheirViews) {
    struct Case {
        const char* version;
        std::size_t sequences, synonyms, tableTypes, partitionSchemes;
    };
    const Case cases[] = {{"9.00.5000", 0, 1, 0, 1}, {"10.50.6000", 0, 1, 1, 1}, {"11.0.7001", 2, 1, 1, 1},
                          {"13.0.5026", 2, 1, 1, 1}, {"16.0.1000", 2, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto server = sample::harbourServer();
        server.versionString = c.version;
        server.versionMajor = std::atoi(c.version);
        auto data = std::make_shared<FixtureData>(server);
        Running run(data);
        auto live = run.open();
        auto got = live->database("Harbour");
        EXPECT_EQ(got->sequences.size(), c.sequences);
        EXPECT_EQ(got->synonyms.size(), c.synonyms);
        EXPECT_EQ(got->tableTypes.size(), c.tableTypes);
        EXPECT_EQ(got->partitionSchemes.size(), c.partitionSchemes);
        const auto* tariffs = got->findTable("billing", "Tariffs");
        ASSERT_NE(tariffs, nullptr);
        EXPECT_EQ(tariffs->notScripted.size(), 1u);
    }
}

// Permissions and extended properties of the later kinds come back from every version that
// has the kind (sequences from 2012, table types from 2008): grants, denies and grant options
// on sequences and synonyms (objects), types and XML schema collections (classes of their own),
// and the properties of each; then the script grants them in the form each class takes.
TEST(SnapshotOverTds, PermissionsAndPropertiesOfTheKindsReadBack) {
    using A = model::Permission::Action;
    const auto note = [](const char* text) { return sample::description(text); };
    Value version = Value::ofInteger(SqlType::Int, 2);
    version.variant = true;
    struct Case {
        const char* version;
        bool sequences, tableTypes;
    };
    const Case cases[] = {{"9.00.5000", false, false}, {"11.0.7001", true, true}, {"16.0.1000", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto server = sample::harbourServer();
        server.versionString = c.version;
        server.versionMajor = std::atoi(c.version);
        auto& source = *server.databases.front();
        source.sequences[1].permissions = {{A::Grant, "UPDATE", "Accountants", "", true}, {A::Deny, "ALTER", "Pilots", "", false}};
        source.synonyms[0].permissions = {{A::Grant, "SELECT", "Pilots", "", false}};
        source.synonyms[0].properties = {note("The berths by their old name.")};
        source.tableTypes[0].properties = {note("Calls to close.")};
        source.tableTypes[0].columns[0].properties = {note("The call.")};  // not read: said for the database
        source.xmlSchemaCollections[0].permissions.push_back({A::Deny, "ALTER", "Pilots", "", false});
        source.xmlSchemaCollections[0].properties = {note("Cargo manifests."), {"Version", version}};
        model::UserDefinedDatatype tonnes;
        tonnes.id = -258, tonnes.owner = "ops", tonnes.name = "Tonnes", tonnes.baseType = "decimal";
        tonnes.precision = 9, tonnes.scale = 2;
        tonnes.permissions = {{A::Grant, "REFERENCES", "Pilots", "", false}};
        source.types.push_back(tonnes);
        Running run(std::make_shared<FixtureData>(server));
        auto live = run.open();
        auto got = live->database("Harbour");
        ASSERT_EQ(got->sequences.size(), c.sequences ? 2u : 0u);
        ASSERT_EQ(got->tableTypes.size(), c.tableTypes ? 1u : 0u);
        for (std::size_t i = 0; i < got->sequences.size(); ++i) {
            EXPECT_EQ(got->sequences[i].permissions, source.sequences[i].permissions) << i;
            EXPECT_EQ(got->sequences[i].properties, source.sequences[i].properties) << i;
        }
        ASSERT_EQ(got->synonyms.size(), 1u);
        EXPECT_EQ(got->synonyms[0].permissions, source.synonyms[0].permissions);
        EXPECT_EQ(got->synonyms[0].properties, source.synonyms[0].properties);
        if (c.tableTypes) {
            EXPECT_EQ(got->tableTypes[0].permissions, source.tableTypes[0].permissions);
            EXPECT_EQ(got->tableTypes[0].properties, source.tableTypes[0].properties);
        }
        ASSERT_EQ(got->xmlSchemaCollections.size(), 1u);
        EXPECT_EQ(got->xmlSchemaCollections[0].permissions, source.xmlSchemaCollections[0].permissions);
        EXPECT_EQ(got->xmlSchemaCollections[0].properties, source.xmlSchemaCollections[0].properties);
        ASSERT_EQ(got->types.size(), 1u);
        EXPECT_EQ(got->types[0].permissions, tonnes.permissions);
        const auto& notes = got->notScripted;
        EXPECT_EQ(std::count(notes.begin(), notes.end(), "extended properties of the columns of table types (1)"),
                  c.tableTypes ? 1 : 0);

        model::Server read = server;
        read.databases = {std::make_shared<model::Database>(*got)};
        script::TransferSettings settings;
        settings.scriptType = script::flags::PrimaryObject | script::flags::OwnerQualify | script::flags::ObjectPermissions;
        settings.script2Type = script::flags2::ExtendedProperty;
        settings.includeDependencies = true;
        settings.objects = {{"Berths", model::ObjectType::UserTable, "ops"}, {"Cargo", model::ObjectType::UserTable, "ops"},
                            {"Tonnes", model::ObjectType::UserDefinedDatatype, "ops"}, {"vwQuays", model::ObjectType::View, "dbo"}};
        script::ScriptOptions options;
        options.newline = "\n";
        const std::string s = script::scriptTransfer(read, *read.databases[0], settings, options, nullptr);
        EXPECT_NE(s.find("GRANT REFERENCES ON TYPE::[ops].[Tonnes] TO [Pilots]\n"), std::string::npos) << s;
        EXPECT_NE(s.find("GRANT SELECT ON [dbo].[Quays] TO [Pilots]\n"), std::string::npos) << s;
        EXPECT_NE(s.find("GRANT REFERENCES ON XML SCHEMA COLLECTION::[ops].[ManifestSchema] TO [Pilots]\n"
                         "DENY ALTER ON XML SCHEMA COLLECTION::[ops].[ManifestSchema] TO [Pilots]\n"), std::string::npos) << s;
        EXPECT_NE(s.find("N'Cargo manifests.', N'SCHEMA', N'ops', N'XML SCHEMA COLLECTION', N'ManifestSchema'\n"),
                  std::string::npos) << s;
        EXPECT_EQ(s.find("GRANT UPDATE ON [ops].[BerthNumbers] TO [Pilots]\n") != std::string::npos, c.sequences) << s;
        EXPECT_EQ(s.find("-- Not scripted: extended properties of the columns of table types (1).\n") != std::string::npos,
                  c.tableTypes) << s;
    }
}

// Where a sequence stands: from 2017 on last_used_value, NULL until it is used; before it
// current_value, which shows the START WITH value until then, so a never used sequence reads as
// used once and its copy restarts one step on.
TEST(SnapshotOverTds, SequencesAreReadWhereTheyStand) {
    struct Case {
        const char* version;
        std::string used, unused;  // lastValue read of a used and of a never used sequence
        const char* unusedRestart;    // the ALTER of the never used one, if any
    };
    const Case cases[] = {{"11.0.7001", "123", "20190001", "ALTER SEQUENCE [billing].[InvoiceNumbers] RESTART WITH 20190002\n"},
                          {"13.0.5026", "123", "20190001", "ALTER SEQUENCE [billing].[InvoiceNumbers] RESTART WITH 20190002\n"},
                          {"14.0.3000", "123", "", nullptr},
                          {"16.0.1000", "123", "", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto server = sample::harbourServer();
        server.versionString = c.version;
        server.versionMajor = std::atoi(c.version);
        auto& source = *server.databases.front();
        ASSERT_EQ(source.sequences.size(), 2u);
        source.sequences[0].lastValue = "123";
        Running run(std::make_shared<FixtureData>(server));
        auto live = run.open();
        auto got = live->database("Harbour");
        ASSERT_EQ(got->sequences.size(), 2u);
        EXPECT_EQ(got->sequences[0].lastValue, c.used);
        EXPECT_EQ(got->sequences[1].lastValue, c.unused);

        model::Server read = server;
        read.databases = {std::make_shared<model::Database>(*got)};
        script::TransferSettings settings;
        settings.scriptType = script::flags::PrimaryObject | script::flags::OwnerQualify;
        settings.objects = {{"Berths", model::ObjectType::UserTable, "ops"}, {"Invoices", model::ObjectType::UserTable, "billing"}};
        script::ScriptOptions options;
        options.newline = "\n";
        const std::string s = script::scriptTransfer(read, *read.databases[0], settings, options, nullptr);
        EXPECT_NE(s.find("ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 124\n"), std::string::npos) << s;
        EXPECT_EQ(s.find("ALTER SEQUENCE [billing].[InvoiceNumbers]") != std::string::npos, c.unusedRestart != nullptr) << s;
        if (c.unusedRestart) {
            EXPECT_NE(s.find(c.unusedRestart), std::string::npos) << s;
        }
    }
}

// The catalogue of a 2019 database costs the same queries whatever the number of its
// sequences, synonyms, table types and partition functions.
TEST(SnapshotOverTds, LaterKindsCostTheSameQueriesWhateverTheirNumber) {
    auto count = [](int n) {
        auto server = sample::harbourServer();
        auto& db = *server.databases.front();
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            model::Sequence q = db.sequences.front();
            q.id = 1400000000 + i, q.name = "S" + k;
            db.sequences.push_back(q);
            model::Synonym y = db.synonyms.front();
            y.id = 1500000000 + i, y.name = "Y" + k;
            db.synonyms.push_back(y);
            model::TableType t = db.tableTypes.front();
            t.id = -1000 - i, t.name = "T" + k;
            db.tableTypes.push_back(t);
            model::PartitionFunction f = db.partitionFunctions.front();
            f.name = "F" + k;
            db.partitionFunctions.push_back(f);
        }
        Running run(std::make_shared<FixtureData>(server));
        auto backend = run.open();
        backend->databaseNames();
        const std::int64_t before = backend->queriesSent();
        auto got = backend->database("Harbour");
        EXPECT_EQ(got->tableTypes.size(), static_cast<std::size_t>(n + 1));
        EXPECT_EQ(got->sequences.size(), static_cast<std::size_t>(n + 2));  // the sample has two
        return backend->queriesSent() - before;
    };
    const std::int64_t one = count(1);
    EXPECT_EQ(one, count(300));
    EXPECT_LE(one, 40);  // one query per catalogue view read, whatever the database holds
}

}  // namespace
}  // namespace tdstest
