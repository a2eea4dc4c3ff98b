// Texts of the catalogue queries for the kinds of SQL Server 2005 and later that the seven
// kinds may need, and for the features no script reproduces. Each names the catalog view it
// reads and the first version that has it; older servers are not asked.
//
//   | view                                                    | since                          |
//   |---------------------------------------------------------|--------------------------------|
//   | sys.synonyms, sys.xml_schema_collections                | 2005 (9)                       |
//   | sys.database_permissions class 6 (TYPE) and 10          | 2005 (9)                       |
//   |   (XML_SCHEMA_COLLECTION); sys.extended_properties      |                                |
//   |   class 10                                              |                                |
//   | sys.partition_functions, sys.partition_parameters,      | 2005 (9)                       |
//   |   sys.partition_range_values, sys.partition_schemes,    |                                |
//   |   sys.destination_data_spaces, sys.index_columns        |                                |
//   |   .partition_ordinal, sys.assemblies                    |                                |
//   | sys.table_types (type_table_object_id)                  | 2008 (10)                      |
//   | sys.sequences                                           | 2012 (11)                      |
//   | sys.sequences.last_used_value                           | 2017 (14)                      |
//   | sys.tables.is_memory_optimized, sys.table_types         | 2014 (12)                      |
//   |   .is_memory_optimized                                  |                                |
//   | sys.xml_indexes.xml_index_type                          | 2012 SP1; asked from 2014 (12) |
//   | sys.tables.temporal_type / history_table_id,            | 2016 (13)                      |
//   |   sys.columns.encryption_type                           |                                |
//   | sys.indexes.compression_delay                           | 2016 (13)                      |
//   | sys.tables.ledger_type,                                 | 2022 (16)                      |
//   |   sys.index_columns.column_store_order_ordinal          |                                |
#include "sqldmo/tds/CatalogQueries.h"

#include <map>

#include "sqldmo/tds/ValueForms.h"

namespace sqldmo::tds {
namespace {

using T = SqlType;

// A sql_variant boundary value as a T-SQL literal of its base type (SQL_VARIANT_PROPERTY
// BaseType): strings quoted (N'' for the Unicode ones), dates and times in ISO 8601 form
// (CONVERT style 126 of the value cast to its own type first, so that the style applies),
// binary as 0x (style 1), numbers as they convert. The types of 2008 (date, time, datetime2,
// datetimeoffset) are named only in the text for 2008 and later: 2005 would not compile it.
std::string variantLiteralSql(const std::string& v, bool types2008) {
    const std::string base = "CONVERT(sysname, SQL_VARIANT_PROPERTY(" + v + ", 'BaseType'))";
    auto iso = [&](const char* type) {
        return " WHEN " + base + " = '" + type + "' THEN N'''' + CONVERT(nvarchar(40), CONVERT(" + type + ", " + v +
               "), 126) + N''''";
    };
    std::string out = "CASE WHEN " + v + " IS NULL THEN N'NULL'"
                      " WHEN " + base + " IN ('nchar', 'nvarchar') THEN N'N''' + REPLACE(CONVERT(nvarchar(4000), " + v +
                      "), N'''', N'''''') + N''''"
                      " WHEN " + base + " IN ('char', 'varchar', 'uniqueidentifier') THEN N'''' + REPLACE(CONVERT(nvarchar(4000), " +
                      v + "), N'''', N'''''') + N''''";
    out += iso("datetime") + iso("smalldatetime");
    if (types2008) out += iso("date") + iso("time") + iso("datetime2") + iso("datetimeoffset");
    out += " WHEN " + base + " IN ('binary', 'varbinary') THEN CONVERT(nvarchar(4000), CONVERT(varbinary(8000), " + v +
           "), 1)"
           " ELSE CONVERT(nvarchar(4000), " + v + ") END";
    return out;
}

// The pieces of the "notscripted" query: one row per feature, on the object that has it
// (0: the database itself), with the words the script's comment uses.
const char* const kClr =
    // sys.assemblies and the CLR modules of sys.objects (PC, FS, FT, TA, AF): 2005 and later.
    "SELECT 0 AS id, CONVERT(nvarchar(400), N'CLR assembly ' + QUOTENAME(a.name)) AS what"
    " FROM sys.assemblies a WHERE a.is_user_defined = 1"
    " UNION ALL SELECT CASE WHEN o.type = 'TA' THEN o.parent_object_id ELSE 0 END,"
    " CONVERT(nvarchar(400), CASE o.type WHEN 'PC' THEN N'CLR procedure ' WHEN 'FS' THEN N'CLR scalar function '"
    " WHEN 'FT' THEN N'CLR table-valued function ' WHEN 'TA' THEN N'CLR trigger ' ELSE N'CLR aggregate ' END"
    " + QUOTENAME(SCHEMA_NAME(o.schema_id)) + N'.' + QUOTENAME(o.name))"
    " FROM sys.objects o WHERE o.type IN ('PC', 'FS', 'FT', 'TA', 'AF') AND o.is_ms_shipped = 0";
const char* const kTableTypeColumnProperties =
    // sys.extended_properties class 8, the columns of user-defined table types (TYPE_COLUMN,
    // which came with table types in 2008). The page does not say how major_id and minor_id
    // name the column, so they are told of for the whole database.
    " UNION ALL SELECT 0, CONVERT(nvarchar(400), N'extended properties of the columns of table types ('"
    " + CONVERT(nvarchar(11), COUNT(*)) + N')') FROM sys.extended_properties p WHERE p.class = 8 HAVING COUNT(*) > 0";
const char* const kMemoryOptimized =
    // sys.tables.is_memory_optimized and durability_desc, sys.table_types.is_memory_optimized: 2014.
    " UNION ALL SELECT t.object_id, CONVERT(nvarchar(400), N'memory-optimized table (DURABILITY = '"
    " + t.durability_desc + N')') FROM sys.tables t WHERE t.is_memory_optimized = 1"
    " UNION ALL SELECT -tt.user_type_id, CONVERT(nvarchar(400), N'memory-optimized table type')"
    " FROM sys.table_types tt WHERE tt.is_memory_optimized = 1";
const char* const kSelectiveXml =
    // sys.xml_indexes.xml_index_type 2 (selective) and 3 (secondary selective): 2012 SP1, sent
    // from 2014. The "indexes" query leaves these indexes out.
    " UNION ALL SELECT x.object_id, CONVERT(nvarchar(400), CASE x.xml_index_type WHEN 2 THEN N'selective XML index '"
    " ELSE N'secondary selective XML index ' END + QUOTENAME(x.name))"
    " FROM sys.xml_indexes x WHERE x.xml_index_type IN (2, 3)";
const char* const kTemporalAndEncrypted =
    // sys.tables.temporal_type (2 = system-versioned, 1 = its history table) and
    // history_table_id; sys.columns.encryption_type (NULL when not encrypted): 2016.
    " UNION ALL SELECT t.object_id, CONVERT(nvarchar(400), N'system-versioned temporal table (history in '"
    " + QUOTENAME(OBJECT_SCHEMA_NAME(t.history_table_id)) + N'.' + QUOTENAME(OBJECT_NAME(t.history_table_id)) + N')')"
    " FROM sys.tables t WHERE t.temporal_type = 2"
    " UNION ALL SELECT t.object_id, CONVERT(nvarchar(400), N'history table of a system-versioned temporal table')"
    " FROM sys.tables t WHERE t.temporal_type = 1"
    " UNION ALL SELECT c.object_id, CONVERT(nvarchar(400), N'Always Encrypted column ' + QUOTENAME(c.name))"
    " FROM sys.columns c JOIN sys.tables t ON t.object_id = c.object_id WHERE c.encryption_type IS NOT NULL";
const char* const kCompressionDelay =
    // sys.indexes.compression_delay: minutes a columnstore index waits before compressing a
    // closed row group (NULL: managed by the server): 2016. Not written by the scripter.
    " UNION ALL SELECT i.object_id, CONVERT(nvarchar(400), N'COMPRESSION_DELAY = '"
    " + CONVERT(nvarchar(11), i.compression_delay) + N' minutes of columnstore index ' + QUOTENAME(i.name))"
    " FROM sys.indexes i JOIN sys.tables t ON t.object_id = i.object_id"
    " WHERE i.type IN (5, 6) AND i.compression_delay > 0";
const char* const kOrderedColumnstore =
    // sys.index_columns.column_store_order_ordinal, the place of a column in the ORDER of an
    // ordered columnstore index (0: not an order column): 2022. Not written by the scripter.
    " UNION ALL SELECT DISTINCT ic.object_id, CONVERT(nvarchar(400), N'ORDER of columnstore index ' + QUOTENAME(i.name))"
    " FROM sys.index_columns ic JOIN sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id"
    " JOIN sys.tables t ON t.object_id = ic.object_id WHERE ic.column_store_order_ordinal > 0";
const char* const kLedger =
    // sys.tables.ledger_type: 2 = updatable ledger table, 3 = append-only; 1 = a history table: 2022.
    " UNION ALL SELECT t.object_id, CONVERT(nvarchar(400), CASE t.ledger_type WHEN 1 THEN N'history table of a ledger table'"
    " WHEN 2 THEN N'updatable ledger table' ELSE N'append-only ledger table' END)"
    " FROM sys.tables t WHERE t.ledger_type IN (1, 2, 3)";
const char* const kOrder = " ORDER BY 1, 2";

std::map<std::string, QueryVersions, std::less<>>& versions() {
    static std::map<std::string, QueryVersions, std::less<>> v;
    return v;
}

}  // namespace

QueryVersions& queryVersionsOf(std::string_view tag) { return versions()[std::string(tag)]; }

const QueryVersions* queryVersions(std::string_view tag) {
    databaseQueries();  // fills the rules
    auto it = versions().find(tag);
    return it == versions().end() ? nullptr : &it->second;
}

bool runsOn(const CatalogQuery& query, int versionMajor) {
    const QueryVersions* v = queryVersions(query.tag);
    return !v || versionMajor >= v->firstMajor;
}

void appendKindQueries(std::vector<CatalogQuery>& q) {
    // sys.sequences (2012 and later). minimum_value and maximum_value hold the type's limits
    // when none was given; cache_size is NULL for NO CACHE and for CACHE without a size.
    // lastvalue, where the sequence stands: from 2017 last_used_value, the last value NEXT VALUE
    // FOR gave (NULL when never used); before it current_value, the last value given out or the
    // START WITH value when never used. The two cannot be told apart there, so a sequence never
    // used reads as used once: its copy skips one number, where the other way round a copied key
    // would be handed out again.
    {
        const std::string head =
            "SELECT s.object_id AS id, OWNER(s.schema_id) AS owner, s.name, TYPE_NAME(s.user_type_id) AS typename,"
            " CONVERT(int, s.[precision]) AS prec, CONVERT(int, s.scale) AS scale,"
            " CONVERT(nvarchar(40), s.start_value) AS startvalue, CONVERT(nvarchar(40), s.increment) AS increment,"
            " CONVERT(nvarchar(40), s.minimum_value) AS minvalue, CONVERT(nvarchar(40), s.maximum_value) AS maxvalue,"
            " CONVERT(int, s.is_cycling) AS iscycling, CONVERT(int, s.is_cached) AS iscached, s.cache_size AS cachesize,";
        const std::string tail = " FROM sys.sequences s ORDER BY s.object_id";
        CatalogQuery s{"sequences",
                       {{"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128},
                        {"typename", T::NVarChar, 128}, {"prec", T::Int}, {"scale", T::Int},
                        {"startvalue", T::NVarChar, 40}, {"increment", T::NVarChar, 40}, {"minvalue", T::NVarChar, 40},
                        {"maxvalue", T::NVarChar, 40}, {"iscycling", T::Int}, {"iscached", T::Int}, {"cachesize", T::Int},
                        {"lastvalue", T::NVarChar, 40}},
                       head + " CONVERT(nvarchar(40), s.current_value) AS lastvalue" + tail,
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 11;
        queryVersionsOf(s.tag).later = {{14, head + " CONVERT(nvarchar(40), s.last_used_value) AS lastvalue" + tail}};
        q.push_back(std::move(s));
    }
    // The tables whose defaults and checks call NEXT VALUE FOR a sequence: the dependencies
    // query names the constraint (sys.sql_expression_dependencies.referencing_id), which the
    // model does not keep, so its table stands for it. 2012 and later (sys.sequences).
    {
        CatalogQuery s{"sequenceuses",
                       {{"id", T::Int}, {"depid", T::Int}},
                       "SELECT DISTINCT CASE WHEN o.parent_object_id <> 0 THEN o.parent_object_id ELSE o.object_id END AS id,"
                       " d.referenced_id AS depid"
                       " FROM sys.sql_expression_dependencies d"
                       " JOIN sys.objects o ON o.object_id = d.referencing_id"
                       " JOIN sys.sequences s ON s.object_id = d.referenced_id"
                       " WHERE o.type IN ('U', 'D', 'C') ORDER BY 1, 2",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 11;
        q.push_back(std::move(s));
    }
    // sys.synonyms (2005 and later): base_object_name is nvarchar(1035), up to four quoted parts.
    {
        CatalogQuery s{"synonyms",
                       {{"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128},
                        {"baseobject", T::NVarChar, 1035}},
                       "SELECT s.object_id AS id, OWNER(s.schema_id) AS owner, s.name, s.base_object_name AS baseobject"
                       " FROM sys.synonyms s ORDER BY s.object_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // sys.table_types (2008 and later): the type, and the object that holds its columns,
    // keys and checks (type_table_object_id).
    {
        CatalogQuery s{"tabletypes",
                       {{"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128}, {"tableid", T::Int}},
                       "SELECT tt.user_type_id AS id, OWNER(tt.schema_id) AS owner, tt.name, tt.type_table_object_id AS tableid"
                       " FROM sys.table_types tt ORDER BY tt.user_type_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 10;
        q.push_back(std::move(s));
    }
    // The columns of table types: sys.columns of type_table_object_id, with sys.identity_columns,
    // sys.default_constraints (parent_column_id) and sys.computed_columns. 2008 and later.
    {
        CatalogQuery s{"tabletypecolumns",
                       {{"tableid", T::Int}, {"colid", T::Int}, {"name", T::NVarChar, 128}, {"typename", T::NVarChar, 128},
                        {"basetype", T::NVarChar, 128}, {"length", T::Int}, {"prec", T::Int}, {"scale", T::Int},
                        {"nullable", T::Int}, {"isidentity", T::Int}, {"seed", T::BigInt}, {"incr", T::BigInt},
                        {"collation", T::NVarChar, 128}, {"rowguidcol", T::Int}, {"defaulttext", T::NVarChar, -1},
                        {"computedtext", T::NVarChar, -1}},
                       "SELECT c.object_id AS tableid, c.column_id AS colid, c.name, TYPE_NAME(c.user_type_id) AS typename,"
                       " TYPE_NAME(c.system_type_id) AS basetype, CONVERT(int, c.max_length) AS length,"
                       " CONVERT(int, c.[precision]) AS prec, CONVERT(int, c.scale) AS scale, CONVERT(int, c.is_nullable) AS nullable,"
                       " CONVERT(int, c.is_identity) AS isidentity, CONVERT(bigint, ic.seed_value) AS seed,"
                       " CONVERT(bigint, ic.increment_value) AS incr, CONVERT(nvarchar(128), c.collation_name) AS collation,"
                       " CONVERT(int, c.is_rowguidcol) AS rowguidcol, dc.definition AS defaulttext, cc.definition AS computedtext"
                       " FROM sys.table_types tt JOIN sys.columns c ON c.object_id = tt.type_table_object_id"
                       " LEFT JOIN sys.identity_columns ic ON ic.object_id = c.object_id AND ic.column_id = c.column_id"
                       " LEFT JOIN sys.default_constraints dc ON dc.parent_object_id = c.object_id AND dc.parent_column_id = c.column_id"
                       " LEFT JOIN sys.computed_columns cc ON cc.object_id = c.object_id AND cc.column_id = c.column_id"
                       " ORDER BY c.object_id, c.column_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 10;
        q.push_back(std::move(s));
    }
    // Keys and indexes of table types, one row per key column (sys.indexes, sys.index_columns
    // with key_ordinal > 0), and their checks (sys.check_constraints, parent_column_id 0 for a
    // table-level one). 2008 and later.
    {
        CatalogQuery s{"tabletypeindexes",
                       {{"tableid", T::Int}, {"indid", T::Int}, {"name", T::NVarChar, 128}, {"primarykey", T::Int},
                        {"uniqueconstraint", T::Int}, {"isclustered", T::Int}, {"isunique", T::Int},
                        {"ignoredupkey", T::Int}, {"colname", T::NVarChar, 128}, {"isdescending", T::Int}},
                       "SELECT i.object_id AS tableid, i.index_id AS indid, i.name, CONVERT(int, i.is_primary_key) AS primarykey,"
                       " CONVERT(int, i.is_unique_constraint) AS uniqueconstraint,"
                       " CASE WHEN i.type = 1 THEN 1 ELSE 0 END AS isclustered, CONVERT(int, i.is_unique) AS isunique,"
                       " CONVERT(int, i.ignore_dup_key) AS ignoredupkey, COL_NAME(ic.object_id, ic.column_id) AS colname,"
                       " CONVERT(int, ic.is_descending_key) AS isdescending"
                       " FROM sys.table_types tt JOIN sys.indexes i ON i.object_id = tt.type_table_object_id"
                       " JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id AND ic.key_ordinal > 0"
                       " WHERE i.type IN (1, 2) ORDER BY i.object_id, i.index_id, ic.key_ordinal",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 10;
        q.push_back(std::move(s));
    }
    {
        CatalogQuery s{"tabletypechecks",
                       {{"tableid", T::Int}, {"colname", T::NVarChar, 128}, {"text", T::NVarChar, -1}},
                       "SELECT ck.parent_object_id AS tableid,"
                       " CASE WHEN ck.parent_column_id > 0 THEN COL_NAME(ck.parent_object_id, ck.parent_column_id) END AS colname,"
                       " ck.definition AS text"
                       " FROM sys.table_types tt JOIN sys.check_constraints ck ON ck.parent_object_id = tt.type_table_object_id"
                       " ORDER BY ck.parent_object_id, ck.object_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 10;
        q.push_back(std::move(s));
    }
    // sys.xml_schema_collections (2005 and later), but for sys.sys; the schemas come from
    // XML_SCHEMA_NAMESPACE(schema, name), which returns them as one xml value.
    {
        CatalogQuery s{"xmlschemacollections",
                       {{"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128}, {"text", T::NVarChar, -1}},
                       "SELECT x.xml_collection_id AS id, OWNER(x.schema_id) AS owner, x.name,"
                       " CONVERT(nvarchar(max), XML_SCHEMA_NAMESPACE(SCHEMA_NAME(x.schema_id), x.name)) AS text"
                       " FROM sys.xml_schema_collections x WHERE x.schema_id <> SCHEMA_ID('sys')"
                       " ORDER BY x.xml_collection_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // Permissions on types and XML schema collections: sys.database_permissions (2005 and
    // later) class 6, TYPE (major_id: sys.types.user_type_id of an alias or table type; the
    // model numbers a type by its negated id), and class 10, XML_SCHEMA_COLLECTION (major_id:
    // sys.xml_schema_collections.xml_collection_id, named by schema and name, as the model keeps
    // collections). State G grant, W with grant option, D deny; R (revoke) leaves nothing.
    // Class 1 rows of sequences and synonyms come with the "permissions" query.
    {
        CatalogQuery s{"kindpermissions",
                       {{"permclass", T::Char, 1}, {"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128},
                        {"grantee", T::NVarChar, 128}, {"privilege", T::NVarChar, 128}, {"permstate", T::Char, 1}},
                       "SELECT CONVERT(char(1), CASE p.class WHEN 6 THEN 'T' ELSE 'X' END) AS permclass,"
                       " CASE p.class WHEN 6 THEN -p.major_id ELSE 0 END AS id,"
                       " CASE p.class WHEN 6 THEN OWNER(t.schema_id) ELSE OWNER(x.schema_id) END AS owner,"
                       " CASE p.class WHEN 6 THEN t.name ELSE x.name END AS name,"
                       " USER_NAME(p.grantee_principal_id) AS grantee, CONVERT(nvarchar(128), p.permission_name) AS privilege,"
                       " CONVERT(char(1), p.state) AS permstate"
                       " FROM sys.database_permissions p"
                       " LEFT JOIN sys.types t ON p.class = 6 AND t.user_type_id = p.major_id"
                       " LEFT JOIN sys.xml_schema_collections x ON p.class = 10 AND x.xml_collection_id = p.major_id"
                       " WHERE p.class IN (6, 10) AND p.state IN ('G', 'W', 'D')"
                       " ORDER BY 1, 2, 3, 4, 5, 6",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // Extended properties of XML schema collections: sys.extended_properties (2005 and later)
    // class 10 (major_id: sys.xml_schema_collections.xml_collection_id, minor_id 0). Those of
    // sequences and synonyms (class 1) and of types (class 6) come with the "properties" query.
    {
        CatalogQuery s{"kindproperties",
                       {{"owner", T::NVarChar, 128}, {"objname", T::NVarChar, 128}, {"name", T::NVarChar, 128},
                        {"value_t", T::NVarChar, 128}, {"value_p", T::Int}, {"value_s", T::Int}, {"value_m", T::Int},
                        {"value_n", T::NVarChar, 4000}, {"value_c", T::VarChar, 8000}, {"value_b", T::VarBinary, 8000}},
                       "SELECT OWNER(x.schema_id) AS owner, x.name AS objname, p.name, " + variantPartsSql("p.value", "value_") +
                           " FROM sys.extended_properties p"
                           " JOIN sys.xml_schema_collections x ON x.xml_collection_id = p.major_id"
                           " WHERE p.class = 10 ORDER BY 1, 2, p.name",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // Typed xml columns of tables and table types: sys.columns.xml_collection_id (0 for untyped
    // xml and every other type) and is_xml_document. 2005 and later.
    {
        CatalogQuery s{"xmlcolumns",
                       {{"tableid", T::Int}, {"colid", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128},
                        {"isdocument", T::Int}},
                       "SELECT c.object_id AS tableid, c.column_id AS colid, OWNER(x.schema_id) AS owner, x.name,"
                       " CONVERT(int, c.is_xml_document) AS isdocument"
                       " FROM sys.columns c JOIN sys.xml_schema_collections x ON x.xml_collection_id = c.xml_collection_id"
                       " WHERE c.xml_collection_id <> 0 ORDER BY c.object_id, c.column_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // sys.partition_functions with the type of their one parameter (sys.partition_parameters,
    // parameter_id 1). 2005 and later.
    {
        CatalogQuery s{"partitionfunctions",
                       {{"id", T::Int}, {"name", T::NVarChar, 128}, {"rangeright", T::Int}, {"typename", T::NVarChar, 128},
                        {"length", T::Int}, {"prec", T::Int}, {"scale", T::Int}},
                       "SELECT pf.function_id AS id, pf.name, CONVERT(int, pf.boundary_value_on_right) AS rangeright,"
                       " TYPE_NAME(pp.user_type_id) AS typename, CONVERT(int, pp.max_length) AS length,"
                       " CONVERT(int, pp.[precision]) AS prec, CONVERT(int, pp.scale) AS scale"
                       " FROM sys.partition_functions pf"
                       " JOIN sys.partition_parameters pp ON pp.function_id = pf.function_id AND pp.parameter_id = 1"
                       " ORDER BY pf.function_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // sys.partition_range_values: the boundaries in order (boundary_id from 1), as literals.
    {
        auto text = [](bool types2008) {
            return "SELECT v.function_id AS id, v.boundary_id AS boundary, " + variantLiteralSql("v.value", types2008) +
                   " AS literal FROM sys.partition_range_values v WHERE v.parameter_id = 1 ORDER BY 1, 2";
        };
        CatalogQuery s{"partitionvalues",
                       {{"id", T::Int}, {"boundary", T::Int}, {"literal", T::NVarChar, 4000}},
                       text(false), {}, text(true)};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // sys.partition_schemes with their function and their filegroups in partition order
    // (sys.destination_data_spaces.destination_id, data_space_id into sys.data_spaces).
    {
        CatalogQuery s{"partitionschemes",
                       {{"id", T::Int}, {"name", T::NVarChar, 128}, {"functionname", T::NVarChar, 128},
                        {"position", T::Int}, {"filegroup", T::NVarChar, 128}},
                       "SELECT ps.data_space_id AS id, ps.name, pf.name AS functionname, dds.destination_id AS position,"
                       " fg.name AS filegroup"
                       " FROM sys.partition_schemes ps JOIN sys.partition_functions pf ON pf.function_id = ps.function_id"
                       " JOIN sys.destination_data_spaces dds ON dds.partition_scheme_id = ps.data_space_id"
                       " JOIN sys.data_spaces fg ON fg.data_space_id = dds.data_space_id"
                       " ORDER BY ps.data_space_id, dds.destination_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // Heaps, clustered and other indexes placed on a partition scheme (sys.indexes.data_space_id
    // into sys.partition_schemes), with their partitioning column (sys.index_columns
    // .partition_ordinal = 1). Index 0 is a heap, 1 the clustered index. 2005 and later.
    {
        CatalogQuery s{"partitioning",
                       {{"tableid", T::Int}, {"indid", T::Int}, {"indexname", T::NVarChar, 128},
                        {"scheme", T::NVarChar, 128}, {"colname", T::NVarChar, 128}},
                       "SELECT i.object_id AS tableid, i.index_id AS indid, i.name AS indexname, ps.name AS scheme,"
                       " COL_NAME(ic.object_id, ic.column_id) AS colname"
                       " FROM sys.indexes i JOIN sys.partition_schemes ps ON ps.data_space_id = i.data_space_id"
                       " JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id"
                       " AND ic.partition_ordinal = 1"
                       " ORDER BY i.object_id, i.index_id",
                       {}, {}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
    // What the database has that no script reproduces, by version (see the pieces above).
    {
        const std::string clr = kClr;
        CatalogQuery s{"notscripted", {{"id", T::Int}, {"what", T::NVarChar, 400}}, clr + kOrder, {}, {}};
        const std::string since2008 = clr + kTableTypeColumnProperties;
        const std::string since2014 = since2008 + kMemoryOptimized + kSelectiveXml;
        const std::string since2016 = since2014 + kTemporalAndEncrypted + kCompressionDelay;
        queryVersionsOf(s.tag).later = {{10, since2008 + kOrder},
                   {12, since2014 + kOrder},
                   {13, since2016 + kOrder},
                   {16, since2016 + kLedger + kOrderedColumnstore + kOrder}};
        queryVersionsOf(s.tag).firstMajor = 9;
        q.push_back(std::move(s));
    }
}

}  // namespace sqldmo::tds
