// Tables, indexes and constraints of a 2005+ source: the clauses 2000 lacks, as the source has
// them, and the 2000 and 7.0 forms unchanged for the same model.
#include <gtest/gtest.h>

#include <functional>

#include "tests/script/Fixtures.h"

using namespace sqldmo;
using namespace fixtures;
namespace f = sqldmo::script::flags;
namespace f2 = sqldmo::script::flags2;

namespace {

struct ModernRun {
    std::shared_ptr<model::Database> db = std::make_shared<model::Database>();
    model::Server server;

    explicit ModernRun(int versionMajor) {
        db->name = "Shop";
        server.versionMajor = versionMajor;
    }
    std::string operator()(std::int32_t type, std::int32_t type2 = 0, const std::string& only = "T") {
        script::TransferSettings settings;
        settings.copySchema = true;
        settings.scriptType = type | f::OwnerQualify;
        settings.script2Type = type2;
        settings.objects.push_back({only, model::ObjectType::UserTable, "dbo"});
        script::ScriptOptions options;
        options.scriptDate = "3/5/2002";
        options.scriptTime = "2:07:09 PM";
        options.newline = "\n";
        server.databases = {db};
        return script::scriptTransfer(server, *db, settings, options, nullptr);
    }
};

model::Index makeIndex(std::string name, std::vector<std::string> keys) {
    model::Index ix;
    ix.name = std::move(name);
    for (auto& k : keys) ix.columns.push_back({std::move(k), false});
    return ix;
}

// dbo.T (a int, b int, doc xml, shape geometry, place geography).
model::Table modernTable() {
    auto t = table(1, "T", {column("a", "int", 0, false), column("b", "int"), column("doc", "xml"),
                            column("shape", "geometry"), column("place", "geography")});
    t.primaryKey = primaryKey("PK_T", {"a"});
    return t;
}

}  // namespace

TEST(ScriptModernTables, IndexesKeepIncludeFilterOptionsAndKind) {
    struct Case {
        const char* what;
        std::function<void(model::Table&)> shape;
        const char* expected;
    };
    const Case cases[] = {
        {"include, filter and options",
         [](model::Table& t) {
             auto ix = makeIndex("IX_T_b", {"b"});
             ix.unique = true;
             ix.includedColumns = {"a", "doc"};
             ix.filter = "([b] IS NOT NULL)";
             ix.padIndex = true;
             ix.fillFactor = 80;
             ix.ignoreDupKey = true;
             ix.statisticsNoRecompute = true;
             ix.allowRowLocks = false;
             ix.allowPageLocks = false;
             ix.optimizeForSequentialKey = true;
             ix.compression = model::DataCompression::Page;
             ix.fileGroup = "INDEXES";
             t.indexes.push_back(ix);
         },
         "SET QUOTED_IDENTIFIER ON\nGO\nSET ARITHABORT ON\n"
         "CREATE UNIQUE NONCLUSTERED INDEX [IX_T_b] ON [dbo].[T] ([b]) INCLUDE ([a], [doc]) WHERE ([b] IS NOT NULL) "
         "WITH (PAD_INDEX = ON, FILLFACTOR = 80, IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, "
         "ALLOW_PAGE_LOCKS = OFF, OPTIMIZE_FOR_SEQUENTIAL_KEY = ON, DATA_COMPRESSION = PAGE) ON [INDEXES]\nGO\n\n"},
        {"defaults give no WITH",
         [](model::Table& t) { t.indexes.push_back(makeIndex("IX_T_b", {"b"})); },
         "CREATE NONCLUSTERED INDEX [IX_T_b] ON [dbo].[T] ([b])\nGO\n\n"},
        {"row compression alone",
         [](model::Table& t) {
             auto ix = makeIndex("IX_T_b", {"b"});
             ix.compression = model::DataCompression::Row;
             t.indexes.push_back(ix);
         },
         "CREATE NONCLUSTERED INDEX [IX_T_b] ON [dbo].[T] ([b]) WITH (DATA_COMPRESSION = ROW)\nGO\n\n"},
        {"columnstore indexes, the clustered one first",
         [](model::Table& t) {
             t.primaryKey.reset();
             auto n = makeIndex("NCCI_T", {});
             n.kind = model::IndexKind::NonClusteredColumnstore;
             n.includedColumns = {"a", "b"};
             n.filter = "([a]>(0))";
             n.compression = model::DataCompression::Columnstore;
             auto c = makeIndex("CCI_T", {});
             c.kind = model::IndexKind::ClusteredColumnstore;
             c.compression = model::DataCompression::ColumnstoreArchive;
             t.indexes = {n, c};
         },
         "SET QUOTED_IDENTIFIER ON\nGO\nSET ARITHABORT ON\n"
         "CREATE CLUSTERED COLUMNSTORE INDEX [CCI_T] ON [dbo].[T] WITH (DATA_COMPRESSION = COLUMNSTORE_ARCHIVE)\n"
         "CREATE NONCLUSTERED COLUMNSTORE INDEX [NCCI_T] ON [dbo].[T] ([a], [b]) WHERE ([a]>(0))\nGO\n\n"},
        {"XML indexes, the primary one before the secondary",
         [](model::Table& t) {
             auto path = makeIndex("XP_T_path", {"doc"});
             path.kind = model::IndexKind::Xml;
             path.xmlPrimaryIndex = "XP_T";
             path.xmlSecondaryType = 'P';
             auto value = path;
             value.name = "XP_T_value";
             value.xmlSecondaryType = 'V';
             auto property = path;
             property.name = "XP_T_property";
             property.xmlSecondaryType = 'R';
             auto primary = makeIndex("XP_T", {"doc"});
             primary.kind = model::IndexKind::Xml;
             primary.fillFactor = 90;
             primary.allowPageLocks = false;
             primary.compression = model::DataCompression::Page;  // not an option of XML indexes
             primary.fileGroup = "INDEXES";                       // nor is a filegroup
             t.indexes = {path, value, property, primary};
         },
         "SET QUOTED_IDENTIFIER ON\nGO\nSET ARITHABORT ON\n"
         "CREATE PRIMARY XML INDEX [XP_T] ON [dbo].[T] ([doc]) WITH (FILLFACTOR = 90, ALLOW_PAGE_LOCKS = OFF)\n"
         "CREATE XML INDEX [XP_T_path] ON [dbo].[T] ([doc]) USING XML INDEX [XP_T] FOR PATH\n"
         "CREATE XML INDEX [XP_T_value] ON [dbo].[T] ([doc]) USING XML INDEX [XP_T] FOR VALUE\n"
         "CREATE XML INDEX [XP_T_property] ON [dbo].[T] ([doc]) USING XML INDEX [XP_T] FOR PROPERTY\nGO\n\n"},
        {"spatial indexes with a grid and an automatic grid",
         [](model::Table& t) {
             auto shape = makeIndex("SX_T_shape", {"shape"});
             shape.kind = model::IndexKind::Spatial;
             shape.spatial.scheme = "GEOMETRY_GRID";
             shape.spatial.hasBoundingBox = true;
             shape.spatial.xmin = -180;
             shape.spatial.ymin = -90.5;
             shape.spatial.xmax = 180;
             shape.spatial.ymax = 1e7;
             shape.spatial.levels[0] = "LOW";
             shape.spatial.levels[1] = "MEDIUM";
             shape.spatial.levels[2] = "MEDIUM";
             shape.spatial.levels[3] = "HIGH";
             shape.spatial.cellsPerObject = 16;
             shape.compression = model::DataCompression::Page;
             auto place = makeIndex("SX_T_place", {"place"});
             place.kind = model::IndexKind::Spatial;
             place.spatial.scheme = "GEOGRAPHY_AUTO_GRID";
             place.spatial.cellsPerObject = 12;
             t.indexes = {shape, place};
         },
         "SET QUOTED_IDENTIFIER ON\nGO\nSET ARITHABORT ON\n"
         "CREATE SPATIAL INDEX [SX_T_shape] ON [dbo].[T] ([shape]) USING GEOMETRY_GRID WITH (BOUNDING_BOX = (-180, -90.5, "
         "180, 1e+07), GRIDS = (LEVEL_1 = LOW, LEVEL_2 = MEDIUM, LEVEL_3 = MEDIUM, LEVEL_4 = HIGH), CELLS_PER_OBJECT = 16, "
         "DATA_COMPRESSION = PAGE)\n"
         "CREATE SPATIAL INDEX [SX_T_place] ON [dbo].[T] ([place]) USING GEOGRAPHY_AUTO_GRID WITH (CELLS_PER_OBJECT = 12)\n"
         "GO\n\n"},
    };
    for (const auto& c : cases) {
        ModernRun run(15);
        auto t = modernTable();
        c.shape(t);
        run.db->tables.push_back(t);
        EXPECT_EQ(run(f::ClusteredIndexes | f::NonClusteredIndexes), c.expected) << c.what;
    }
}

TEST(ScriptModernTables, KeysAndForeignKeysKeepTheirOptionsActionsAndTrust) {
    ModernRun run(15);
    auto a = modernTable();
    a.name = "A";
    a.id = 2;
    auto& pk = *a.primaryKey;
    pk.name = "PK_A";
    pk.fillFactor = 90;
    pk.padIndex = true;
    pk.ignoreDupKey = true;
    pk.statisticsNoRecompute = true;
    pk.allowRowLocks = false;
    pk.optimizeForSequentialKey = true;
    pk.compression = model::DataCompression::Row;
    pk.fileGroup = "PRIMARY";
    model::KeyConstraint uq;
    uq.name = "UQ_A_b";
    uq.columns = {{"b", false}};
    uq.allowPageLocks = false;
    a.uniqueConstraints.push_back(uq);
    auto t = modernTable();
    auto setNull = foreignKey("FK_T_A", "b", a, "a");
    setNull.onDelete = model::ReferentialAction::SetNull;
    setNull.onUpdate = model::ReferentialAction::SetDefault;
    auto untrusted = foreignKey("FK_T_A2", "a", a, "a");
    untrusted.notTrusted = true;
    untrusted.onDelete = model::ReferentialAction::Cascade;
    t.foreignKeys = {setNull, untrusted};
    t.checks.push_back({"CK_T_b", "([b]>(0))", "", false, false, {}, true});
    t.checks.push_back({"CK_T_a", "([a]>(0))", "", false, false, {}, false});
    run.db->tables = {a, t};

    EXPECT_EQ(run(f::DRI_PrimaryKey | f::DRI_Unique, 0, "A"),
              "ALTER TABLE [dbo].[A] ADD CONSTRAINT [PK_A] PRIMARY KEY CLUSTERED ([a]) WITH (PAD_INDEX = ON, FILLFACTOR = 90, "
              "IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, OPTIMIZE_FOR_SEQUENTIAL_KEY = ON, "
              "DATA_COMPRESSION = ROW) ON [PRIMARY]\n"
              "ALTER TABLE [dbo].[A] ADD CONSTRAINT [UQ_A_b] UNIQUE NONCLUSTERED ([b]) WITH (ALLOW_PAGE_LOCKS = OFF)\n"
              "GO\n\n");
    EXPECT_EQ(run(f::DRIIndexes, 0, "A"),
              "CREATE UNIQUE CLUSTERED INDEX [PK_A] ON [dbo].[A] ([a]) WITH (PAD_INDEX = ON, FILLFACTOR = 90, "
              "IGNORE_DUP_KEY = ON, STATISTICS_NORECOMPUTE = ON, ALLOW_ROW_LOCKS = OFF, OPTIMIZE_FOR_SEQUENTIAL_KEY = ON, "
              "DATA_COMPRESSION = ROW) ON [PRIMARY]\n"
              "CREATE UNIQUE NONCLUSTERED INDEX [UQ_A_b] ON [dbo].[A] ([b]) WITH (ALLOW_PAGE_LOCKS = OFF)\n"
              "GO\n\n");
    // An untrusted constraint is created without checking the rows, as the source has it.
    EXPECT_EQ(run(f::DRI_ForeignKeys | f::DRI_Checks),
              "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_T_b] CHECK ([b]>(0))\n"
              "ALTER TABLE [dbo].[T] ADD CONSTRAINT [CK_T_a] CHECK ([a]>(0))\n"
              "GO\n\n"
              "ALTER TABLE [dbo].[T] ADD CONSTRAINT [FK_T_A] FOREIGN KEY ([b]) REFERENCES [dbo].[A] ([a]) "
              "ON DELETE SET NULL ON UPDATE SET DEFAULT\n"
              "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [FK_T_A2] FOREIGN KEY ([a]) REFERENCES [dbo].[A] ([a]) "
              "ON DELETE CASCADE\n"
              "GO\n\n");
}

TEST(ScriptModernTables, ColumnsAndTableStorage) {
    ModernRun run(10);
    auto t = table(1, "T", {column("a", "int", 0, false), column("b", "int"), column("notes", "nvarchar", -1),
                            column("tags", "xml")});
    auto twice = column("twice", "int", 0, false);
    twice.computedText = "([a]*(2))";
    twice.persisted = true;
    auto half = column("half", "int");
    half.computedText = "([a]/(2))";
    half.persisted = true;
    auto plain = column("plain", "int");
    plain.computedText = "([a]+(1))";
    t.columns.push_back(twice);
    t.columns.push_back(half);
    t.columns.push_back(plain);
    t.columns[1].sparse = true;
    t.columns[3].columnSet = true;
    t.textFileGroup = "LOBS";
    t.compression = model::DataCompression::Page;
    run.db->tables.push_back(t);
    EXPECT_EQ(run(f::PrimaryObject),
              "CREATE TABLE [dbo].[T] (\n"
              "\t[a] [int] NOT NULL,\n"
              "\t[b] [int] SPARSE NULL,\n"
              "\t[notes] [nvarchar] (max) NULL,\n"
              "\t[tags] [xml] COLUMN_SET FOR ALL_SPARSE_COLUMNS,\n"
              "\t[twice] AS ([a]*(2)) PERSISTED NOT NULL,\n"
              "\t[half] AS ([a]/(2)) PERSISTED,\n"
              "\t[plain] AS ([a]+(1))\n"
              ") TEXTIMAGE_ON [LOBS] WITH (DATA_COMPRESSION = PAGE)\n"
              "GO\n\n");
}

// The same model from a 2000 source, or in a script for 7.0, keeps the statements of before:
// the 2005+ options and column attributes are not written.
TEST(ScriptModernTables, SourcesOf2000AndScriptsFor70KeepTheOldForms) {
    auto shape = [](model::Database& db) {
        auto t = modernTable();
        t.columns = {column("a", "int", 0, false), column("b", "int")};
        t.columns[1].sparse = true;
        t.compression = model::DataCompression::Page;
        t.primaryKey->fillFactor = 90;
        t.primaryKey->padIndex = true;
        t.primaryKey->compression = model::DataCompression::Row;
        auto ix = makeIndex("IX_T_b", {"b"});
        ix.fillFactor = 70;
        ix.padIndex = true;
        ix.allowRowLocks = false;
        ix.compression = model::DataCompression::Row;
        t.indexes.push_back(ix);
        db.tables.push_back(t);
    };
    const char* expected =
        "CREATE TABLE [dbo].[T] (\n\t[a] [int] NOT NULL,\n\t[b] [int] NULL\n)\nGO\n\n"
        "ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ([a]) WITH FILLFACTOR = 90\nGO\n\n"
        "CREATE NONCLUSTERED INDEX [IX_T_b] ON [dbo].[T] ([b]) WITH PAD_INDEX, FILLFACTOR = 70\nGO\n\n";
    for (auto [major, type2] : {std::pair{8, 0}, std::pair{15, f2::Only70}}) {
        ModernRun run(major);
        shape(*run.db);
        EXPECT_EQ(run(f::PrimaryObject | f::DRI_PrimaryKey | f::NonClusteredIndexes, type2), expected) << major;
    }
}

TEST(ScriptModernTables, Only70LeavesOutSetNullWithAComment) {
    ModernRun run(15);
    auto a = modernTable();
    a.name = "A";
    a.id = 2;
    auto t = modernTable();
    auto fk = foreignKey("FK_T_A", "b", a, "a");
    fk.onDelete = model::ReferentialAction::SetNull;
    t.foreignKeys = {fk};
    run.db->tables = {a, t};
    EXPECT_EQ(run(f::DRI_ForeignKeys, f2::Only70),
              "-- Left out for SQL Server 7.0, which has no cascading actions: ON DELETE / ON UPDATE actions of [FK_T_A].\n"
              "ALTER TABLE [dbo].[T] ADD CONSTRAINT [FK_T_A] FOREIGN KEY ([b]) REFERENCES [dbo].[A] ([a])\nGO\n\n");
}

TEST(ScriptModernTables, Only70LeavesOutIndexesItCannotBuildWithAComment) {
    ModernRun run(15);
    auto t = modernTable();
    auto cci = makeIndex("CCI_T", {});
    cci.kind = model::IndexKind::ClusteredColumnstore;
    auto filtered = makeIndex("UX_T_b", {"b"});
    filtered.unique = true;
    filtered.filter = "([b] IS NOT NULL)";
    auto covering = makeIndex("IX_T_a", {"a"});
    covering.includedColumns = {"b"};
    t.indexes = {covering, filtered, cci};
    run.db->tables.push_back(t);
    EXPECT_EQ(run(f::ClusteredIndexes | f::NonClusteredIndexes, f2::Only70),
              "-- Left out for SQL Server 7.0, which has no columnstore indexes: index [CCI_T].\n"
              "-- Left out for SQL Server 7.0, which has no included columns: the INCLUDE of index [IX_T_a].\n"
              "-- Left out for SQL Server 7.0, which has no filtered indexes: index [UX_T_b].\n"
              "CREATE NONCLUSTERED INDEX [IX_T_a] ON [dbo].[T] ([a])\nGO\n\n");
}
