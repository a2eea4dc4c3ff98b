// The kinds outside the seven (sequences, synonyms, table types, XML schema collections,
// partition functions and schemes): their text, when they come along, their order, and the
// notes of what a script leaves out.
#include <gtest/gtest.h>

#include <functional>

#include "tests/script/Fixtures.h"

using namespace sqldmo;
using namespace fixtures;
namespace f = sqldmo::script::flags;

namespace {

constexpr std::int32_t kCreate = f::PrimaryObject | f::OwnerQualify;

struct Notes : script::ScriptProgress {
    std::vector<std::string> messages;
    void statusMessage(std::string_view) override {}
    void percentComplete(std::string_view, std::int32_t) override {}
    void note(const script::ScriptNote& n) override { messages.push_back(n.message()); }
};

// A 2019-style database: a sequence a default calls, a synonym a view reads, a table type a
// procedure takes, a typed xml column, a partitioned table.
std::shared_ptr<model::Database> harbourLike() {
    auto db = std::make_shared<model::Database>();
    db->name = "Harbour";
    model::Sequence seq;
    seq.id = 50, seq.owner = "ops", seq.name = "BerthNumbers", seq.startValue = "1000", seq.increment = "10";
    seq.minimumValue = "1000", seq.maximumValue = "999999", seq.cacheSize = 20;
    db->sequences.push_back(seq);

    model::XmlSchemaCollection xsc;
    xsc.owner = "ops", xsc.name = "ManifestSchema";
    xsc.text = "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:element name=\"m\"/></xsd:schema>";
    db->xmlSchemaCollections.push_back(xsc);

    model::PartitionFunction pf;
    pf.name = "pfByYear", pf.parameterType = "date", pf.rangeRight = true;
    pf.boundaries = {"'2020-01-01'", "'2021-01-01'"};
    db->partitionFunctions.push_back(pf);
    model::PartitionScheme ps;
    ps.name = "psByYear", ps.function = "pfByYear", ps.fileGroups = {"PRIMARY", "PRIMARY", "PRIMARY"};
    db->partitionSchemes.push_back(ps);

    auto berths = table(1, "Berths", {column("BerthNo", "int", 0, false), column("Manifest", "xml")}, "ops");
    berths.columns[0].defaultConstraintName = "DF_Berths_No";
    berths.columns[0].defaultConstraintText = "(NEXT VALUE FOR [ops].[BerthNumbers])";
    berths.columns[1].xmlSchemaCollection = "ops.ManifestSchema";
    berths.columns[1].xmlDocument = true;
    berths.dependsOn = {50};
    db->tables.push_back(berths);

    auto calls = table(2, "Calls", {column("CallID", "int", 0, false), column("Arrived", "date", 0, false)}, "ops");
    calls.primaryKey = primaryKey("PK_Calls", {"CallID", "Arrived"});
    calls.partitioning = {"psByYear", "Arrived"};
    calls.primaryKey->partitioning = {"psByYear", "Arrived"};
    db->tables.push_back(calls);

    model::Synonym syn;
    syn.id = 60, syn.owner = "dbo", syn.name = "Quays", syn.baseObject = "[ops].[Berths]";
    db->synonyms.push_back(syn);
    db->views.push_back(module<model::View>(30, "vwQuays", "CREATE VIEW dbo.vwQuays AS SELECT BerthNo FROM dbo.Quays\n", {60}));

    model::TableType tt;
    tt.id = -300, tt.owner = "ops", tt.name = "CallList";
    tt.columns = {column("CallID", "int", 0, false), column("Note", "nvarchar", 40)};
    tt.columns[1].defaultConstraintText = "(N'')";
    tt.primaryKey = primaryKey({}, {"CallID"});
    tt.checks.push_back({{}, "([CallID] > (0))", "", false, false, {}});
    db->tableTypes.push_back(tt);
    db->procedures.push_back(module<model::StoredProcedure>(
        31, "usp_Close", "CREATE PROCEDURE dbo.usp_Close @calls ops.CallList READONLY AS SELECT * FROM @calls\n", {-300}));
    return db;
}

std::string run(const std::shared_ptr<model::Database>& db, std::vector<script::TransferObject> objects, std::int32_t type,
                bool dependencies = false, script::ScriptProgress* progress = nullptr) {
    model::Server server;
    server.databases = {db};
    script::TransferSettings settings;
    settings.objects = std::move(objects);
    settings.scriptType = type;
    settings.includeDependencies = dependencies;
    script::ScriptOptions options;
    options.newline = "\n";
    return script::scriptTransfer(server, *db, settings, options, progress);
}

std::size_t once(const std::string& s, const std::string& text) {
    const std::size_t at = s.find(text);
    EXPECT_NE(at, std::string::npos) << "missing: " << text << "\nin:\n" << s;
    if (at != std::string::npos) {
        EXPECT_EQ(s.find(text, at + 1), std::string::npos) << "twice: " << text;
    }
    return at;
}

}  // namespace

// Each kind's statement, scripted because a chosen object needs it while Dependent objects is
// off, with the note that says so.
TEST(ScriptKinds, NeededKindsComeAlongWithTheirText) {
    struct Case {
        script::TransferObject chosen;
        std::string text;
        std::vector<std::string> notes;
    };
    const std::vector<Case> cases = {
        {{"Berths", model::ObjectType::UserTable, "ops"},
         "CREATE XML SCHEMA COLLECTION [ops].[ManifestSchema] AS N'<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
         "<xsd:element name=\"m\"/></xsd:schema>'\nGO\n\n"
         "CREATE SEQUENCE [ops].[BerthNumbers] AS [bigint]\n\tSTART WITH 1000\n\tINCREMENT BY 10\n\tMINVALUE 1000\n"
         "\tMAXVALUE 999999\n\tNO CYCLE\n\tCACHE 20\nGO\n\n"
         "CREATE TABLE [ops].[Berths] (\n\t[BerthNo] [int] NOT NULL,\n\t[Manifest] [xml] (DOCUMENT [ops].[ManifestSchema]) NULL\n)\nGO\n\n"
         "ALTER TABLE [ops].[Berths] ADD CONSTRAINT [DF_Berths_No] DEFAULT (NEXT VALUE FOR [ops].[BerthNumbers]) FOR [BerthNo]\nGO\n\n",
         {"Also scripted: Sequence [ops].[BerthNumbers], which Table [ops].[Berths] needs (Dependent objects is off).",
          "Also scripted: XML Schema Collection [ops].[ManifestSchema], which Table [ops].[Berths] needs (Dependent objects is off)."}},
        {{"Calls", model::ObjectType::UserTable, "ops"},
         "CREATE PARTITION FUNCTION [pfByYear] ([date]) AS RANGE RIGHT FOR VALUES ('2020-01-01', '2021-01-01')\nGO\n\n"
         "CREATE PARTITION SCHEME [psByYear] AS PARTITION [pfByYear] TO ([PRIMARY], [PRIMARY], [PRIMARY])\nGO\n\n"
         "CREATE TABLE [ops].[Calls] (\n\t[CallID] [int] NOT NULL,\n\t[Arrived] [date] NOT NULL\n) ON [psByYear] ([Arrived])\nGO\n\n"
         "ALTER TABLE [ops].[Calls] ADD CONSTRAINT [PK_Calls] PRIMARY KEY CLUSTERED ([CallID], [Arrived]) ON [psByYear] ([Arrived])\nGO\n\n",
         {"Also scripted: Partition Scheme [psByYear], which Table [ops].[Calls] needs (Dependent objects is off).",
          "Also scripted: Partition Function [pfByYear], which Partition Scheme [psByYear] needs (Dependent objects is off)."}},
        {{"vwQuays", model::ObjectType::View, "dbo"},
         "CREATE SYNONYM [dbo].[Quays] FOR [ops].[Berths]\nGO\n\n"
         "SET QUOTED_IDENTIFIER ON\nSET ANSI_NULLS ON\nGO\nCREATE VIEW dbo.vwQuays AS SELECT BerthNo FROM dbo.Quays\nGO\n\n",
         {"Also scripted: Synonym [dbo].[Quays], which View [dbo].[vwQuays] needs (Dependent objects is off)."}},
        {{"usp_Close", model::ObjectType::StoredProcedure, "dbo"},
         "CREATE TYPE [ops].[CallList] AS TABLE (\n\t[CallID] [int] NOT NULL,\n\t[Note] [nvarchar] (40) NULL DEFAULT (N''),\n"
         "\tPRIMARY KEY CLUSTERED ([CallID]),\n\tCHECK ([CallID] > (0))\n)\nGO\n\n"
         "SET QUOTED_IDENTIFIER ON\nSET ANSI_NULLS ON\nGO\n"
         "CREATE PROCEDURE dbo.usp_Close @calls ops.CallList READONLY AS SELECT * FROM @calls\nGO\n\n",
         {"Also scripted: User Defined Table Type [ops].[CallList], which Stored Procedure [dbo].[usp_Close] needs (Dependent objects is off)."}},
    };
    auto db = harbourLike();
    for (const auto& c : cases) {
        Notes notes;
        EXPECT_EQ(run(db, {c.chosen}, kCreate | f::DRI_AllConstraints, false, &notes), c.text) << c.chosen.name;
        EXPECT_EQ(notes.messages, c.notes) << c.chosen.name;
    }
}

// Sequence options as the catalogue has them; a decimal sequence keeps its precision.
TEST(ScriptKinds, SequenceOptions) {
    struct Case {
        std::function<void(model::Sequence&)> change;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {[](model::Sequence&) {}, "\tNO CYCLE\n\tCACHE 20\n"},
        {[](model::Sequence& q) { q.cycling = true, q.cacheSize = 0; }, "\tCYCLE\n\tCACHE\n"},
        {[](model::Sequence& q) { q.cached = false; }, "\tNO CYCLE\n\tNO CACHE\n"},
        {[](model::Sequence& q) { q.minimumValue.clear(), q.maximumValue.clear(); }, "\tINCREMENT BY 10\n\tNO CYCLE\n"},
        {[](model::Sequence& q) { q.dataType = "decimal", q.precision = 12, q.scale = 0; }, "AS [decimal] (12, 0)\n"},
    };
    for (const auto& c : cases) {
        auto db = harbourLike();
        c.change(db->sequences[0]);
        const std::string s = run(db, {{"Berths", model::ObjectType::UserTable, "ops"}}, kCreate);
        EXPECT_NE(s.find(c.tail), std::string::npos) << s;
    }
}

// A sequence that has handed out values is restarted after the last of them, so that the copied
// rows' keys are not given again; past its limit it cycles, or the script says it cannot follow.
TEST(ScriptKinds, SequenceGoesOnWhereTheSourceStands) {
    const std::string nines38(38, '9');
    struct Case {
        const char* what;
        std::function<void(model::Sequence&)> change;
        std::string after;  // what follows the CREATE in its batch
        bool noted = false;
    };
    const std::vector<Case> cases = {
        {"never used", [](model::Sequence&) {}, ""},
        {"used", [](model::Sequence& q) { q.lastValue = "1230"; }, "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 1240\n"},
        {"last before the maximum", [](model::Sequence& q) { q.lastValue = "999989"; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 999999\n"},
        {"at the maximum", [](model::Sequence& q) { q.lastValue = "999995"; }, "", true},
        {"at the maximum, cycling", [](model::Sequence& q) { q.lastValue = "999995", q.cycling = true; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 1000\n"},
        {"falling", [](model::Sequence& q) { q.increment = "-10", q.lastValue = "1010"; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 1000\n"},
        {"falling past the minimum", [](model::Sequence& q) { q.increment = "-10", q.lastValue = "1005"; }, "", true},
        {"falling past the minimum, cycling", [](model::Sequence& q) { q.increment = "-10", q.lastValue = "1005", q.cycling = true; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 999999\n"},
        {"through zero upwards", [](model::Sequence& q) { q.minimumValue = "-100", q.lastValue = "-5"; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 5\n"},
        {"through zero downwards", [](model::Sequence& q) { q.minimumValue = "-100", q.increment = "-10", q.lastValue = "5"; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH -5\n"},
        {"bigint limits", [](model::Sequence& q) {
             q.minimumValue = "-9223372036854775808", q.maximumValue = "9223372036854775807", q.increment = "1";
             q.lastValue = "9223372036854775806"; }, "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 9223372036854775807\n"},
        {"bigint maximum, cycling", [](model::Sequence& q) {
             q.minimumValue = "-9223372036854775808", q.maximumValue = "9223372036854775807", q.increment = "1";
             q.lastValue = "9223372036854775807", q.cycling = true; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH -9223372036854775808\n"},
        {"decimal(38,0) carry", [&](model::Sequence& q) {
             q.dataType = "decimal", q.precision = 38, q.minimumValue = "-" + nines38, q.maximumValue = nines38;
             q.increment = "1", q.lastValue = std::string(37, '9'); },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 1" + std::string(37, '0') + "\n"},
        {"decimal(38,0) maximum", [&](model::Sequence& q) {
             q.dataType = "decimal", q.precision = 38, q.minimumValue = "-" + nines38, q.maximumValue = nines38;
             q.increment = "1", q.lastValue = nines38; }, "", true},
        {"decimal(38,0) minimum, falling", [&](model::Sequence& q) {
             q.dataType = "decimal", q.precision = 38, q.minimumValue = "-" + nines38, q.maximumValue = nines38;
             q.increment = "-1", q.lastValue = "-" + std::string(37, '9') + "8"; },
         "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH -" + nines38 + "\n"},
    };
    for (const auto& c : cases) {
        auto db = harbourLike();
        c.change(db->sequences[0]);
        Notes notes;
        const std::string s = run(db, {{"Berths", model::ObjectType::UserTable, "ops"}}, kCreate, false, &notes);
        const auto create = s.find("CREATE SEQUENCE [ops].[BerthNumbers]");
        ASSERT_NE(create, std::string::npos) << c.what << "\n" << s;
        const auto cache = s.find("\tCACHE 20\n", create) + 10;
        EXPECT_EQ(s.substr(cache, s.find("GO\n", cache) - cache), c.after) << c.what;
        const std::string note = "Not scripted: the position of Sequence [ops].[BerthNumbers], which has handed out its last value (" +
                                 db->sequences[0].lastValue + ") and does not cycle: the new sequence starts at its START WITH value.";
        EXPECT_EQ(s.find("-- " + note + "\nCREATE SEQUENCE") != std::string::npos, c.noted) << c.what << "\n" << s;
        bool told = false;
        for (const auto& m : notes.messages) told = told || m.rfind(note.substr(0, note.size() - 1), 0) == 0;
        EXPECT_EQ(told, c.noted) << c.what;
    }
    // Made only where missing, the sequence is restarted only where it was made.
    auto db = harbourLike();
    db->sequences[0].lastValue = "1230";
    const std::string s = run(db, {{"Berths", model::ObjectType::UserTable, "ops"}}, kCreate | f::Drops);
    once(s, "IF OBJECT_ID(N'[ops].[BerthNumbers]', N'SO') IS NULL\nBEGIN\nCREATE SEQUENCE [ops].[BerthNumbers] AS [bigint]\n"
            "\tSTART WITH 1000\n\tINCREMENT BY 10\n\tMINVALUE 1000\n\tMAXVALUE 999999\n\tNO CYCLE\n\tCACHE 20\n"
            "ALTER SEQUENCE [ops].[BerthNumbers] RESTART WITH 1240\nEND\nGO\n");
}

// With Dependent objects on they come through the dependencies, in dependency order and
// without notes; with Drops on they are made only where missing and never dropped.
TEST(ScriptKinds, DependencyOrderAndDrops) {
    auto db = harbourLike();
    Notes notes;
    const std::string s = run(db, {{"vwQuays", model::ObjectType::View, "dbo"}, {"usp_Close", model::ObjectType::StoredProcedure, "dbo"}},
                              kCreate | f::Drops | f::DRI_AllConstraints, true, &notes);
    EXPECT_TRUE(notes.messages.empty());
    const auto xsc = once(s, "CREATE XML SCHEMA COLLECTION [ops].[ManifestSchema]");
    const auto seq = once(s, "CREATE SEQUENCE [ops].[BerthNumbers]");
    const auto table = once(s, "CREATE TABLE [ops].[Berths]");
    const auto def = once(s, "DEFAULT (NEXT VALUE FOR [ops].[BerthNumbers])");
    const auto syn = once(s, "CREATE SYNONYM [dbo].[Quays] FOR [ops].[Berths]");
    const auto view = once(s, "CREATE VIEW dbo.vwQuays");
    const auto type = once(s, "CREATE TYPE [ops].[CallList] AS TABLE");
    const auto proc = once(s, "CREATE PROCEDURE dbo.usp_Close");
    EXPECT_LT(xsc, table);
    EXPECT_LT(seq, def);
    EXPECT_LT(table, syn);
    EXPECT_LT(syn, view);
    EXPECT_LT(type, proc);
    once(s, "IF OBJECT_ID(N'[ops].[BerthNumbers]', N'SO') IS NULL\nCREATE SEQUENCE");
    once(s, "IF OBJECT_ID(N'[dbo].[Quays]', N'SN') IS NULL\nCREATE SYNONYM");
    once(s, "IF TYPE_ID(N'[ops].[CallList]') IS NULL\nCREATE TYPE");
    once(s, "IF NOT EXISTS (SELECT * FROM sys.xml_schema_collections WHERE name = N'ManifestSchema' AND schema_id = "
            "SCHEMA_ID(N'ops'))\nCREATE XML SCHEMA COLLECTION");
    for (const char* never : {"drop sequence", "drop synonym", "drop type", "DROP SEQUENCE", "DROP SYNONYM", "DROP TYPE"})
        EXPECT_EQ(s.find(never), std::string::npos) << never;
    // Not creating anything, the script makes none of them.
    const std::string indexes = run(db, {{"Calls", model::ObjectType::UserTable, "ops"}}, f::DRI_PrimaryKey | f::OwnerQualify);
    once(indexes, "PRIMARY KEY CLUSTERED ([CallID], [Arrived]) ON [psByYear] ([Arrived])");
    EXPECT_EQ(indexes.find("CREATE PARTITION"), std::string::npos);
}

// What the catalogue has and the script does not reproduce is said at its object and in a
// note, and the database's own such features once at the start.
TEST(ScriptKinds, NotScriptedFeaturesAreSaid) {
    auto db = harbourLike();
    db->tables[1].notScripted = {"system-versioned temporal table (history in [ops].[CallsHistory])"};
    db->notScripted = {"CLR assembly [Geo]"};
    Notes notes;
    const std::string s = run(db, {{"Calls", model::ObjectType::UserTable, "ops"}}, kCreate);
    EXPECT_EQ(s.find("-- Not scripted: CLR assembly [Geo].\n"), 0u) << s;
    const auto note = once(s, "-- Not scripted: system-versioned temporal table (history in [ops].[CallsHistory]).\n"
                              "CREATE TABLE [ops].[Calls]");
    EXPECT_GT(note, 0u);
    Notes noted;
    run(db, {{"Calls", model::ObjectType::UserTable, "ops"}}, kCreate, true, &noted);
    EXPECT_EQ(noted.messages,
              (std::vector<std::string>{"Not scripted: CLR assembly [Geo].",
                                        "Not scripted: system-versioned temporal table (history in [ops].[CallsHistory]) "
                                        "(Table [ops].[Calls])."}));
    // A script that does not create the table still says it, on a line of its own.
    const std::string keys = run(db, {{"Calls", model::ObjectType::UserTable, "ops"}}, f::DRI_PrimaryKey | f::OwnerQualify);
    once(keys, "-- Not scripted: system-versioned temporal table");
    EXPECT_EQ(keys.find("CLR assembly"), std::string::npos);
}

// A definition no catalogue could hold (a snapshot file can hold anything) is never written
// into a statement: the script says it is not scripted instead.
TEST(ScriptKinds, DefinitionsThatCannotComeFromACatalogueAreNotWritten) {
    struct Case {
        const char* what;
        std::function<void(model::Database&)> spoil;
        script::TransferObject chosen;
    };
    const std::vector<Case> cases = {
        {"synonym base", [](model::Database& db) { db.synonyms[0].baseObject = "[ops].[Berths]\nGO\nDROP TABLE x"; },
         {"vwQuays", model::ObjectType::View, "dbo"}},
        {"unclosed bracket", [](model::Database& db) { db.synonyms[0].baseObject = "[ops].[Berths"; },
         {"vwQuays", model::ObjectType::View, "dbo"}},
        {"sequence start", [](model::Database& db) { db.sequences[0].startValue = "1 DROP TABLE x"; },
         {"Berths", model::ObjectType::UserTable, "ops"}},
        {"sequence last value", [](model::Database& db) { db.sequences[0].lastValue = "1 DROP TABLE x"; },
         {"Berths", model::ObjectType::UserTable, "ops"}},
        {"boundary", [](model::Database& db) { db.partitionFunctions[0].boundaries[1] = "'a') DROP TABLE x --'"; },
         {"Calls", model::ObjectType::UserTable, "ops"}},
        {"parameter type", [](model::Database& db) { db.partitionFunctions[0].parameterType = "int) DROP TABLE x --"; },
         {"Calls", model::ObjectType::UserTable, "ops"}},
    };
    for (const auto& c : cases) {
        auto db = harbourLike();
        c.spoil(*db);
        Notes notes;
        const std::string s = run(db, {c.chosen}, kCreate, false, &notes);
        EXPECT_EQ(s.find("DROP TABLE x\n"), std::string::npos) << c.what << "\n" << s;
        EXPECT_NE(s.find(", whose definition cannot be scripted: "), std::string::npos) << c.what << "\n" << s;
        bool noted = false;
        for (const auto& m : notes.messages) noted = noted || m.rfind("Not scripted: ", 0) == 0;
        EXPECT_TRUE(noted) << c.what;
    }
    // A synonym's base is written with its parts quoted again, empty parts kept.
    auto db = harbourLike();
    db->synonyms[0].baseObject = "Srv..[dbo].[We]]ird]";
    EXPECT_NE(run(db, {{"vwQuays", model::ObjectType::View, "dbo"}}, kCreate).find("CREATE SYNONYM [dbo].[Quays] FOR [Srv]..[dbo].[We]]ird]\n"),
              std::string::npos);
}

// SQL Server 7.0 has none of these kinds nor partitioning: a script for it leaves them out
// with a comment, and the table lands on its filegroup.
TEST(ScriptKinds, Only70LeavesThemOut) {
    auto db = harbourLike();
    Notes notes;
    const std::string s = run(db, {{"Calls", model::ObjectType::UserTable, "ops"}}, kCreate, false, &notes);
    const std::string s70 = [&] {
        model::Server server;
        server.databases = {db};
        script::TransferSettings settings;
        settings.objects = {{"Calls", model::ObjectType::UserTable, "ops"}};
        settings.scriptType = kCreate;
        settings.script2Type = script::flags2::Only70;
        script::ScriptOptions options;
        options.newline = "\n";
        return script::scriptTransfer(server, *db, settings, options, &notes);
    }();
    EXPECT_NE(s.find("CREATE PARTITION SCHEME"), std::string::npos);
    EXPECT_EQ(s70,
              "-- Left out for SQL Server 7.0, which has no partition functions: Partition Function [pfByYear].\n\n"
              "-- Left out for SQL Server 7.0, which has no partition schemes: Partition Scheme [psByYear].\n\n"
              "-- Left out for SQL Server 7.0, which has no partitioning: the placement on partition scheme [psByYear].\n"
              "CREATE TABLE [ops].[Calls] (\n\t[CallID] [int] NOT NULL,\n\t[Arrived] [date] NOT NULL\n)\nGO\n\n");
    EXPECT_EQ(notes.messages.size(), 2u);  // the two of the first script, none of the second
}

// Permissions and extended properties of the kinds come with them: an object (sequence,
// synonym) is named as one, a type and an XML schema collection with their class; properties
// hang below the schema. Grantees are created with the users the script makes.
TEST(ScriptKinds, PermissionsAndPropertiesOfTheKinds) {
    using A = model::Permission::Action;
    auto db = harbourLike();
    auto grant = [](const char* what, const char* to, bool withGrant = false) {
        return model::Permission{A::Grant, what, to, "", withGrant};
    };
    auto deny = [](const char* what, const char* to) { return model::Permission{A::Deny, what, to, "", false}; };
    auto description = [](const char* text) {
        return model::ExtendedProperty{"MS_Description", Value::ofText(SqlType::NVarChar, text)};
    };
    db->sequences[0].permissions = {grant("UPDATE", "Pilots"), grant("REFERENCES", "Pilots", true), deny("ALTER", "Clerks")};
    db->sequences[0].properties = {description("Berth numbers")};
    db->synonyms[0].permissions = {grant("SELECT", "Pilots")};
    db->synonyms[0].properties = {description("The berths by their old name")};
    db->tableTypes[0].permissions = {grant("EXECUTE", "Pilots"), grant("VIEW DEFINITION", "Pilots"), deny("REFERENCES", "Clerks")};
    db->tableTypes[0].properties = {description("Calls to close")};
    db->xmlSchemaCollections[0].permissions = {grant("REFERENCES", "Pilots", true), grant("EXECUTE", "Clerks")};
    db->xmlSchemaCollections[0].properties = {description("Cargo manifests")};
    model::UserDefinedDatatype tonnes;
    tonnes.id = -260, tonnes.owner = "ops", tonnes.name = "Tonnes", tonnes.baseType = "decimal", tonnes.precision = 9;
    tonnes.scale = 2;
    tonnes.permissions = {grant("REFERENCES", "Clerks")};
    db->types.push_back(tonnes);
    db->users = {{"Clerk", "HARBOUR\\clerk", false}};
    db->roles = {{"Pilots", false, false, {}}, {"Clerks", false, false, {"Clerk"}}};

    model::Server server;
    server.versionMajor = 15;
    server.databases = {db};
    auto scriptOf = [&](std::int32_t type, std::int32_t type2) {
        script::TransferSettings settings;
        settings.objects = {{"Berths", model::ObjectType::UserTable, "ops"},
                            {"vwQuays", model::ObjectType::View, "dbo"},
                            {"usp_Close", model::ObjectType::StoredProcedure, "dbo"},
                            {"Tonnes", model::ObjectType::UserDefinedDatatype, "ops"}};
        settings.scriptType = type;
        settings.script2Type = type2;
        settings.includeDependencies = true;
        settings.includeUsers = true;
        script::ScriptOptions options;
        options.newline = "\n";
        return script::scriptTransfer(server, *db, settings, options, nullptr);
    };
    const std::string s = scriptOf(kCreate | f::ObjectPermissions, script::flags2::ExtendedProperty);
    struct Case {
        const char* after;  // the statement that creates the object
        std::string text;
    };
    const std::vector<Case> cases = {
        {"CREATE SEQUENCE [ops].[BerthNumbers]",
         "GRANT UPDATE ON [ops].[BerthNumbers] TO [Pilots]\n"
         "GRANT REFERENCES ON [ops].[BerthNumbers] TO [Pilots] WITH GRANT OPTION\n"
         "DENY ALTER ON [ops].[BerthNumbers] TO [Clerks]\nGO\n"},
        {"CREATE SEQUENCE [ops].[BerthNumbers]",
         "exec sp_addextendedproperty N'MS_Description', N'Berth numbers', N'SCHEMA', N'ops', N'SEQUENCE', N'BerthNumbers'\n"},
        {"CREATE SYNONYM [dbo].[Quays]", "GRANT SELECT ON [dbo].[Quays] TO [Pilots]\nGO\n"},
        {"CREATE SYNONYM [dbo].[Quays]",
         "exec sp_addextendedproperty N'MS_Description', N'The berths by their old name', N'SCHEMA', N'dbo', N'SYNONYM', N'Quays'\n"},
        {"CREATE TYPE [ops].[CallList]",
         "GRANT EXECUTE, VIEW DEFINITION ON TYPE::[ops].[CallList] TO [Pilots]\n"
         "DENY REFERENCES ON TYPE::[ops].[CallList] TO [Clerks]\nGO\n"},
        {"CREATE TYPE [ops].[CallList]",
         "exec sp_addextendedproperty N'MS_Description', N'Calls to close', N'SCHEMA', N'ops', N'TYPE', N'CallList'\n"},
        {"CREATE XML SCHEMA COLLECTION [ops].[ManifestSchema]",
         "GRANT REFERENCES ON XML SCHEMA COLLECTION::[ops].[ManifestSchema] TO [Pilots] WITH GRANT OPTION\n"
         "GRANT EXECUTE ON XML SCHEMA COLLECTION::[ops].[ManifestSchema] TO [Clerks]\nGO\n"},
        {"CREATE XML SCHEMA COLLECTION [ops].[ManifestSchema]",
         "exec sp_addextendedproperty N'MS_Description', N'Cargo manifests', N'SCHEMA', N'ops', N'XML SCHEMA COLLECTION', "
         "N'ManifestSchema'\n"},
        {"CREATE TYPE [ops].[Tonnes]", "GRANT REFERENCES ON TYPE::[ops].[Tonnes] TO [Clerks]\nGO\n"},
    };
    const auto roles = once(s, "CREATE ROLE [Clerks]");
    for (const auto& c : cases) {
        const auto create = once(s, c.after);
        const auto text = once(s, c.text);
        EXPECT_LT(create, text) << c.text;
        EXPECT_LT(roles, text) << c.text;
    }

    // With Drops on the kinds stay where they are, and so do their properties: replaced, so that
    // the script runs again.
    const std::string again = scriptOf(kCreate | f::Drops | f::ObjectPermissions, script::flags2::ExtendedProperty);
    once(again,
         "if exists (select * from ::fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'ops', N'SEQUENCE', "
         "N'BerthNumbers', NULL, NULL))\n"
         "\texec sp_dropextendedproperty N'MS_Description', N'SCHEMA', N'ops', N'SEQUENCE', N'BerthNumbers'\n"
         "exec sp_addextendedproperty N'MS_Description', N'Berth numbers', N'SCHEMA', N'ops', N'SEQUENCE', N'BerthNumbers'\n");
    once(again, "\texec sp_dropextendedproperty N'MS_Description', N'SCHEMA', N'ops', N'XML SCHEMA COLLECTION', N'ManifestSchema'\n");

    // Permissions alone: granted where the objects already are.
    const std::string grants = scriptOf(f::ObjectPermissions | f::OwnerQualify, 0);
    for (const char* text : {"GRANT REFERENCES ON TYPE::[ops].[Tonnes] TO [Clerks]\n", "GRANT SELECT ON [dbo].[Quays] TO [Pilots]\n",
                             "GRANT EXECUTE, VIEW DEFINITION ON TYPE::[ops].[CallList] TO [Pilots]\n"})
        once(grants, text);
    for (const char* create : {"CREATE TYPE", "CREATE SEQUENCE", "CREATE SYNONYM", "CREATE XML"})
        EXPECT_EQ(grants.find(create), std::string::npos) << grants;

    // Without the switches none of it; for SQL Server 7.0 (no kinds, no permissions on types)
    // the alias type's are said to be left out.
    const std::string plain = scriptOf(kCreate, 0);
    EXPECT_EQ(plain.find("GRANT"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("sp_addextendedproperty"), std::string::npos) << plain;
    const std::string s70 = scriptOf(kCreate | f::ObjectPermissions, script::flags2::ExtendedProperty | script::flags2::Only70);
    EXPECT_EQ(s70.find("TYPE::"), std::string::npos) << s70;
    once(s70, "-- Left out for SQL Server 7.0, which has no permissions on types: those of User Defined Datatype [ops].[Tonnes].\n");
    EXPECT_EQ(s70.find("Clerks"), std::string::npos) << s70;  // granted nothing there, so not created
}
