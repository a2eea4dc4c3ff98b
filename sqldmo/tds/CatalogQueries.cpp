// Texts of the catalogue queries.
//
// Version notes (where the texts differ):
//   | what                  | 2000 (8.x)                    | 2005 (9.x)                 | 2008+ (10.x and later)          |
//   |-----------------------|-------------------------------|----------------------------|---------------------------------|
//   | owner of an object    | a user: USER_NAME(uid)        | a schema: SCHEMA_NAME(uid) | as 2005                         |
//   | module text           | syscomments, 4000-char pieces | sys.sql_modules, one piece | as 2005                         |
//   | extended properties   | sysproperties                 | sys.extended_properties    | as 2005                         |
//   | dependencies          | sysdepends                    | sysdepends                 | sys.sql_expression_dependencies |
//   | users and roles       | sysusers, sysmembers          | sys.database_principals    | 2012: authentication_type       |
//   | schemas               | (none: owners are users)      | sys.schemas                | as 2005                         |
//   | permissions           | sysprotects (column bitmap)   | sys.database_permissions   | as 2005                         |
//   | database and schema   | (none)                        | sys.database_permissions   | as 2005                         |
//   |   permissions         |                               |   class 0 and 3            |                                 |
//   | login visibility      | every login sees syslogins    | IS_SRVROLEMEMBER,          | as 2005                         |
//   |                       |                               |   HAS_PERMS_BY_NAME        |                                 |
//   | indexes               | sysindexes, INDEXPROPERTY     | sys.indexes, sys.stats     | as 2005                         |
//   | full-text             | sysfulltextcatalogs, ftcatid  | sys.fulltext_indexes       | as 2005                         |
// The other queries read the compatibility views (sysobjects, syscolumns, sysforeignkeys,
// systypes ...), which 2005 and later still provide with the 2000 columns.
#include "sqldmo/tds/CatalogQueries.h"

#include "sqldmo/tds/ValueForms.h"

namespace sqldmo::tds {
namespace {

using T = SqlType;

// Builds the server-level queries: the server's name, version and current login, the databases,
// and the logins. Each entry holds its tag, the declared result columns and one text per version
// slot. A slot left as {} is empty, and catalogSql then keeps the text of an earlier slot for that
// server version.
std::vector<CatalogQuery> makeServerQueries() {
    std::vector<CatalogQuery> q;
    // loginscomplete: from 2005 on sys.server_principals (and syslogins over it) shows a login
    // without sysadmin, VIEW ANY DEFINITION or ALTER ANY LOGIN only its own login and the
    // system ones (metadata visibility); 2000 shows every login to everyone.
    const std::string server = "SELECT CONVERT(nvarchar(128), @@SERVERNAME) AS servername,"
                               " CONVERT(nvarchar(128), SERVERPROPERTY('ProductVersion')) AS productversion,"
                               " CONVERT(nvarchar(128), SUSER_SNAME()) AS login,";
    // Both texts share the three leading columns and differ only in loginscomplete. The 2000 slot
    // reports a constant 1. The 2005 slot computes it from sysadmin membership and two server
    // permissions, so on 2005 and later a 0 means the logins query may return only part of the
    // list. Each text yields the declared four columns in the same order.
    q.push_back({"server",
                 {{"servername", T::NVarChar, 128}, {"productversion", T::NVarChar, 128}, {"login", T::NVarChar, 128},
                  {"loginscomplete", T::Int}},
                 server + " CONVERT(int, 1) AS loginscomplete",
                 server + " CASE WHEN IS_SRVROLEMEMBER('sysadmin') = 1"
                          " OR HAS_PERMS_BY_NAME(NULL, NULL, 'VIEW ANY DEFINITION') = 1"
                          " OR HAS_PERMS_BY_NAME(NULL, NULL, 'ALTER ANY LOGIN') = 1 THEN 1 ELSE 0 END AS loginscomplete",
                 {}});
    // Reads master.dbo.sysdatabases by its three-part name, so the rows do not depend on the
    // connection's current database. Both later slots are empty, so this one text serves every
    // version. The owner name is resolved at the server from the database's sid, and rows come in
    // dbid order.
    q.push_back({"databases",
                 {{"name", T::NVarChar, 128}, {"owner", T::NVarChar, 128}, {"collation", T::NVarChar, 128},
                  {"cmptlevel", T::Int}, {"dbid", T::Int}},
                 "SELECT d.name, CONVERT(nvarchar(128), SUSER_SNAME(d.sid)) AS owner,"
                 " CONVERT(nvarchar(128), DATABASEPROPERTYEX(d.name, 'Collation')) AS collation,"
                 " CONVERT(int, d.cmptlevel) AS cmptlevel, CONVERT(int, d.dbid) AS dbid"
                 " FROM master.dbo.sysdatabases d ORDER BY d.dbid",
                 {}, {}});
    // The flag columns are converted to int so they match the declared Int columns, and rows are
    // sorted by login name. One text serves every version. On 2005 and later the rows are limited
    // by the visibility that the server query's loginscomplete reports.
    q.push_back({"logins",
                 {{"name", T::NVarChar, 128}, {"dbname", T::NVarChar, 128}, {"language", T::NVarChar, 128},
                  {"isntname", T::Int}, {"isntgroup", T::Int}, {"denylogin", T::Int}},
                 "SELECT l.name, l.dbname, l.language, CONVERT(int, l.isntname) AS isntname,"
                 " CONVERT(int, l.isntgroup) AS isntgroup, CONVERT(int, l.denylogin) AS denylogin"
                 " FROM master.dbo.syslogins l ORDER BY l.name",
                 {}, {}});
    return q;
}

// What 2005 and later add to tables, indexes and constraints. These queries are not sent to
// SQL Server 2000 (their 2000 text is empty): the reader leaves the model's defaults there.
//   | view / column                               | 2005 | 2008 | 2012 | 2014 | 2019 |
//   |---------------------------------------------|------|------|------|------|------|
//   | sys.indexes allow_row_locks, allow_page_locks| yes  |      |      |      |      |
//   | sys.indexes has_filter, filter_definition   |      | yes  |      |      |      |
//   | sys.indexes type 3 XML, 4 spatial           | 3    | 4    |      |      |      |
//   | sys.indexes type 6 / 5 (columnstore)        |      |      | 6    | 5    |      |
//   | sys.indexes optimize_for_sequential_key     |      |      |      |      | yes  |
//   |   (its own query, sent to 2019 and later)   |      |      |      |      |      |
//   | sys.index_columns is_included_column        | yes  |      |      |      |      |
//   | sys.partitions data_compression             |      | yes  |      |      |      |
//   | sys.xml_indexes using_xml_index_id,          | yes  |      |      |      |      |
//   |   secondary_type                            |      |      |      |      |      |
//   | sys.spatial_index_tessellations             |      | yes  |      |      |      |
//   | sys.computed_columns is_persisted           | yes  |      |      |      |      |
//   | sys.columns is_sparse, is_column_set        |      | yes  |      |      |      |
//   | sys.foreign_keys delete/update_referential_ | yes  |      |      |      |      |
//   |   action, is_not_trusted                    |      |      |      |      |      |
//   | sys.check_constraints is_not_trusted        | yes  |      |      |      |      |
// ("yes" where the column first appears; every later version keeps it.)
void appendModernTableQueries(std::vector<CatalogQuery>& q) {
    // One row per index and heap of every table and view: its type and the options 2000 did not
    // have. data_compression is that of partition 1 (the only one of an unpartitioned index).
    {
        // Holds the leading select-list columns shared by the 2005 and 2008 texts. It ends with a
        // comma because the version-specific columns follow directly after it.
        const std::string head =
            "SELECT i.object_id AS tableid, i.index_id AS indid, CONVERT(int, i.type) AS indextype,"
            " CONVERT(int, i.allow_row_locks) AS allowrowlocks, CONVERT(int, i.allow_page_locks) AS allowpagelocks,";
        // Returns the name of the index a secondary XML index is built on (the px join through
        // using_xml_index_id) and its secondary kind. Both values come back NULL for every other
        // index because the joins are LEFT JOINs. Both texts use this piece, so it sits in the
        // middle of each select list in the same place.
        const std::string xml =
            " px.name AS xmlprimary, CONVERT(char(1), x.secondary_type) AS xmltype,";
        // The FROM clause shared by both texts. It stops before WHERE so the 2008 text can append
        // the tessellation join after it, because in SQL every join must come before the WHERE
        // clause.
        const std::string from =
            " FROM sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id"
            " LEFT JOIN sys.xml_indexes x ON x.object_id = i.object_id AND x.index_id = i.index_id"
            " LEFT JOIN sys.indexes px ON px.object_id = x.object_id AND px.index_id = x.using_xml_index_id";
        // Keeps only indexes of tables and views and drops hypothetical ones. index_id 0 is not
        // excluded here, so heaps get a row too. Rows are ordered by object id, then index id.
        const std::string where =
            " WHERE o.type IN ('U', 'V') AND i.is_hypothetical = 0"
            " ORDER BY i.object_id, i.index_id";
        // Builds the 2008 select-list tail. filter holds text only when has_filter is 1.
        // compression is a scalar subquery on partition 1, so it is NULL when no such partition
        // row exists. Then come the XML columns, and the spatial columns from a LEFT JOIN that
        // leaves them NULL for non-spatial indexes. The extra join is concatenated between from
        // and where.
        const std::string since2008 =
            " CASE WHEN i.has_filter = 1 THEN i.filter_definition END AS filter,"
            " (SELECT CONVERT(int, p.data_compression) FROM sys.partitions p"
            " WHERE p.object_id = i.object_id AND p.index_id = i.index_id AND p.partition_number = 1) AS compression," +
            xml +
            " st.tessellation_scheme AS spatialscheme, st.bounding_box_xmin AS bxmin, st.bounding_box_ymin AS bymin,"
            " st.bounding_box_xmax AS bxmax, st.bounding_box_ymax AS bymax, st.level_1_grid_desc AS level1,"
            " st.level_2_grid_desc AS level2, st.level_3_grid_desc AS level3, st.level_4_grid_desc AS level4,"
            " st.cells_per_object AS cellsperobject" +
            from + " LEFT JOIN sys.spatial_index_tessellations st ON st.object_id = i.object_id AND st.index_id = i.index_id" +
            where;
        // The 2000 slot is empty, so this query has no text on 2000. The 2005 text returns the
        // same nineteen columns in the same order as the 2008 text. There, filter and the spatial
        // columns are typed NULL casts and compression is a constant 0, so the reader gets one row
        // shape on every version that runs the query.
        q.push_back({"indexoptions",
                     {{"tableid", T::Int}, {"indid", T::Int}, {"indextype", T::Int}, {"allowrowlocks", T::Int},
                      {"allowpagelocks", T::Int}, {"filter", T::NVarChar, -1},
                      {"compression", T::Int}, {"xmlprimary", T::NVarChar, 128}, {"xmltype", T::Char, 1},
                      {"spatialscheme", T::NVarChar, 128}, {"bxmin", T::Float}, {"bymin", T::Float},
                      {"bxmax", T::Float}, {"bymax", T::Float}, {"level1", T::NVarChar, 60},
                      {"level2", T::NVarChar, 60}, {"level3", T::NVarChar, 60}, {"level4", T::NVarChar, 60},
                      {"cellsperobject", T::Int}},
                     {},
                     head + "CONVERT(nvarchar(max), NULL) AS filter, 0 AS compression," + xml +
                         " CONVERT(nvarchar(128), NULL) AS spatialscheme, CONVERT(float, NULL) AS bxmin,"
                         " CONVERT(float, NULL) AS bymin, CONVERT(float, NULL) AS bxmax, CONVERT(float, NULL) AS bymax,"
                         " CONVERT(nvarchar(60), NULL) AS level1, CONVERT(nvarchar(60), NULL) AS level2,"
                         " CONVERT(nvarchar(60), NULL) AS level3, CONVERT(nvarchar(60), NULL) AS level4,"
                         " CONVERT(int, NULL) AS cellsperobject" +
                         from + where,
                     head + since2008});
    }

    // Indexes created with OPTIMIZE_FOR_SEQUENTIAL_KEY = ON; sent to 2019 and later only,
    // the column's first version.
    q.push_back({"sequentialkey",
                 {{"tableid", T::Int}, {"indid", T::Int}},
                 {},
                 "SELECT i.object_id AS tableid, i.index_id AS indid FROM sys.indexes i"
                 " JOIN sys.objects o ON o.object_id = i.object_id"
                 " WHERE o.type IN ('U', 'V') AND i.optimize_for_sequential_key = 1"
                 " ORDER BY i.object_id, i.index_id",
                 {}});

    // The columns of indexes that are not keys: INCLUDE columns, the columns of a nonclustered
    // columnstore index (both is_included_column = 1) and the column of an XML or spatial
    // index (key_ordinal 0, not included), in index_column_id order.
    q.push_back({"includedcolumns",
                 {{"tableid", T::Int}, {"indid", T::Int}, {"colname", T::NVarChar, 128}},
                 {},
                 "SELECT ic.object_id AS tableid, ic.index_id AS indid, c.name AS colname"
                 " FROM sys.index_columns ic JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id"
                 " JOIN sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id"
                 " JOIN sys.objects o ON o.object_id = ic.object_id"
                 " WHERE o.type IN ('U', 'V') AND ic.key_ordinal = 0"
                 " AND (i.type IN (3, 4) OR (i.type IN (2, 6) AND ic.is_included_column = 1))"
                 " ORDER BY ic.object_id, ic.index_id, ic.index_column_id",
                 {}});

    // Columns stored differently: persisted computed columns; from 2008 sparse columns and
    // column sets. Only the columns that are one of these come back.
    q.push_back({"columnoptions",
                 {{"tableid", T::Int}, {"colid", T::Int}, {"persisted", T::Int}, {"sparse", T::Int}, {"columnset", T::Int}},
                 {},
                 "SELECT cc.object_id AS tableid, cc.column_id AS colid, 1 AS persisted, 0 AS sparse, 0 AS columnset"
                 " FROM sys.computed_columns cc JOIN sys.tables t ON t.object_id = cc.object_id"
                 " WHERE cc.is_persisted = 1 ORDER BY 1, 2",
                 "SELECT c.object_id AS tableid, c.column_id AS colid, CONVERT(int, ISNULL(cc.is_persisted, 0)) AS persisted,"
                 " CONVERT(int, c.is_sparse) AS sparse, CONVERT(int, c.is_column_set) AS columnset"
                 " FROM sys.columns c JOIN sys.tables t ON t.object_id = c.object_id"
                 " LEFT JOIN sys.computed_columns cc ON cc.object_id = c.object_id AND cc.column_id = c.column_id"
                 " WHERE cc.is_persisted = 1 OR c.is_sparse = 1 OR c.is_column_set = 1 ORDER BY 1, 2"});

    // Referential actions (0 NO ACTION, 1 CASCADE, 2 SET NULL, 3 SET DEFAULT) and trust of
    // foreign keys and checks, by constraint id.
    q.push_back({"constraintstate",
                 {{"id", T::Int}, {"ondelete", T::Int}, {"onupdate", T::Int}, {"nottrusted", T::Int}},
                 {},
                 "SELECT f.object_id AS id, CONVERT(int, f.delete_referential_action) AS ondelete,"
                 " CONVERT(int, f.update_referential_action) AS onupdate, CONVERT(int, f.is_not_trusted) AS nottrusted"
                 " FROM sys.foreign_keys f"
                 " UNION ALL SELECT k.object_id, 0, 0, CONVERT(int, k.is_not_trusted) FROM sys.check_constraints k"
                 " ORDER BY 1",
                 {}});
}

// Builds the per-database queries: objects, columns, module texts, indexes and their key columns,
// foreign keys, permissions, extended properties, dependencies, principals, role members, alias
// types, full-text, storage, schemas and scope permissions. The entries added by appendKindQueries
// and appendModernTableQueries follow. Many texts use OWNER(, which catalogSql rewrites to
// USER_NAME( or SCHEMA_NAME( depending on the version.
std::vector<CatalogQuery> makeDatabaseQueries() {
    std::vector<CatalogQuery> q;

    // Every schema object and constraint: kind, owner, parent, and the flags OBJECTPROPERTY knows.
    q.push_back({"objects",
                 {{"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128}, {"xtype", T::Char, 2},
                  {"parent", T::Int}, {"issystem", T::Int}, {"quotedident", T::Int}, {"ansinulls", T::Int},
                  {"encrypted", T::Int}, {"insteadof", T::Int}, {"oninsert", T::Int}, {"onupdate", T::Int},
                  {"ondelete", T::Int}, {"disabled", T::Int}, {"notrepl", T::Int}, {"colid", T::Int}},
                 "SELECT o.id, OWNER(o.uid) AS owner, o.name, CONVERT(char(2), o.xtype) AS xtype, o.parent_obj AS parent,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'IsMSShipped'), 0)) AS issystem,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsQuotedIdentOn'), 1)) AS quotedident,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsAnsiNullsOn'), 1)) AS ansinulls,"
                 " CASE WHEN EXISTS (SELECT * FROM syscomments c WHERE c.id = o.id AND c.encrypted = 1) THEN 1 ELSE 0 END AS encrypted,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsInsteadOfTrigger'), 0)) AS insteadof,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsInsertTrigger'), 0)) AS oninsert,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsUpdateTrigger'), 0)) AS onupdate,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsDeleteTrigger'), 0)) AS ondelete,"
                 " CONVERT(int, ISNULL(CASE WHEN o.xtype = 'TR' THEN OBJECTPROPERTY(o.id, 'ExecIsTriggerDisabled')"
                 " ELSE OBJECTPROPERTY(o.id, 'CnstIsDisabled') END, 0)) AS disabled,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'CnstIsNotRepl'), 0)) AS notrepl,"
                 " CONVERT(int, ISNULL((SELECT k.colid FROM sysconstraints k WHERE k.constid = o.id), 0)) AS colid"
                 " FROM sysobjects o"
                 " WHERE o.xtype IN ('U', 'V', 'P', 'D', 'R', 'TR', 'FN', 'IF', 'TF', 'C', 'PK', 'UQ', 'F')"
                 " ORDER BY o.name, o.id",
                 // 2005: an encrypted module has no definition.
                 "SELECT o.id, OWNER(o.uid) AS owner, o.name, CONVERT(char(2), o.xtype) AS xtype, o.parent_obj AS parent,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'IsMSShipped'), 0)) AS issystem,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsQuotedIdentOn'), 1)) AS quotedident,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsAnsiNullsOn'), 1)) AS ansinulls,"
                 " CASE WHEN EXISTS (SELECT * FROM sys.sql_modules m WHERE m.object_id = o.id AND m.definition IS NULL) THEN 1 ELSE 0 END AS encrypted,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsInsteadOfTrigger'), 0)) AS insteadof,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsInsertTrigger'), 0)) AS oninsert,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsUpdateTrigger'), 0)) AS onupdate,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'ExecIsDeleteTrigger'), 0)) AS ondelete,"
                 " CONVERT(int, ISNULL(CASE WHEN o.xtype = 'TR' THEN OBJECTPROPERTY(o.id, 'ExecIsTriggerDisabled')"
                 " ELSE OBJECTPROPERTY(o.id, 'CnstIsDisabled') END, 0)) AS disabled,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'CnstIsNotRepl'), 0)) AS notrepl,"
                 " CONVERT(int, ISNULL((SELECT k.colid FROM sysconstraints k WHERE k.constid = o.id), 0)) AS colid"
                 " FROM sysobjects o"
                 " WHERE o.xtype IN ('U', 'V', 'P', 'D', 'R', 'TR', 'FN', 'IF', 'TF', 'C', 'PK', 'UQ', 'F')"
                 " ORDER BY o.name, o.id",
                 {}});

    // All columns of all user tables.
    q.push_back({"columns",
                 {{"tableid", T::Int}, {"colid", T::Int}, {"name", T::NVarChar, 128}, {"typename", T::NVarChar, 128},
                  {"basetype", T::NVarChar, 128}, {"length", T::Int}, {"prec", T::Int}, {"scale", T::Int},
                  {"nullable", T::Int}, {"isidentity", T::Int}, {"seed", T::BigInt}, {"incr", T::BigInt},
                  {"notrepl", T::Int}, {"collation", T::NVarChar, 128}, {"rowguidcol", T::Int}, {"defaultid", T::Int},
                  {"ruleid", T::Int}, {"iscomputed", T::Int}, {"typeschema", T::NVarChar, 128}},
                 // CLR types (2005+) have no system type of their own in syscolumns.xtype (240):
                 // geography, geometry and hierarchyid keep their names, a user CLR type its own.
                 "SELECT c.id AS tableid, CONVERT(int, c.colid) AS colid, c.name,"
                 " TYPE_NAME(c.xusertype) AS typename, ISNULL(TYPE_NAME(c.xtype), TYPE_NAME(c.xusertype)) AS basetype,"
                 " CONVERT(int, c.length) AS length, CONVERT(int, c.xprec) AS prec, CONVERT(int, c.xscale) AS scale,"
                 " CONVERT(int, c.isnullable) AS nullable,"
                 " CONVERT(int, ISNULL(COLUMNPROPERTY(c.id, c.name, 'IsIdentity'), 0)) AS isidentity,"
                 " CASE WHEN COLUMNPROPERTY(c.id, c.name, 'IsIdentity') = 1"
                 " THEN CONVERT(bigint, IDENT_SEED(QUOTENAME(OWNER(o.uid)) + '.' + QUOTENAME(o.name))) END AS seed,"
                 " CASE WHEN COLUMNPROPERTY(c.id, c.name, 'IsIdentity') = 1"
                 " THEN CONVERT(bigint, IDENT_INCR(QUOTENAME(OWNER(o.uid)) + '.' + QUOTENAME(o.name))) END AS incr,"
                 " CONVERT(int, ISNULL(COLUMNPROPERTY(c.id, c.name, 'IsIdNotForRepl'), 0)) AS notrepl,"
                 " CONVERT(nvarchar(128), c.collation) AS collation,"
                 " CONVERT(int, ISNULL(COLUMNPROPERTY(c.id, c.name, 'IsRowGuidCol'), 0)) AS rowguidcol,"
                 " c.cdefault AS defaultid, c.domain AS ruleid, CONVERT(int, c.iscomputed) AS iscomputed,"
                 " (SELECT OWNER(t.uid) FROM systypes t WHERE t.xusertype = c.xusertype AND t.xusertype > 256) AS typeschema"
                 " FROM syscolumns c JOIN sysobjects o ON o.id = c.id"
                 " WHERE o.xtype = 'U'"
                 " ORDER BY c.id, c.colid",
                 {}, {}});

    // Stored text of modules, defaults, rules, computed columns and constraints. On 2000 a
    // text longer than 4000 characters spans several rows (seq 1, 2 ...) the reader joins.
    q.push_back({"texts",
                 {{"id", T::Int}, {"subid", T::Int}, {"seq", T::Int}, {"text", T::NVarChar, -1}},
                 "SELECT c.id, CONVERT(int, CASE WHEN o.xtype = 'U' THEN c.number ELSE 0 END) AS subid,"
                 " CONVERT(int, c.colid) AS seq, c.text"
                 " FROM syscomments c JOIN sysobjects o ON o.id = c.id"
                 " WHERE c.encrypted = 0 AND (o.xtype = 'U' OR c.number <= 1)"
                 " ORDER BY c.id, subid, seq",
                 "SELECT m.object_id AS id, 0 AS subid, 1 AS seq, m.definition AS text"
                 " FROM sys.sql_modules m WHERE m.definition IS NOT NULL"
                 " UNION ALL SELECT cc.object_id, cc.column_id, 1, cc.definition FROM sys.computed_columns cc"
                 " UNION ALL SELECT dc.object_id, 0, 1, dc.definition FROM sys.default_constraints dc"
                 " UNION ALL SELECT ck.object_id, 0, 1, ck.definition FROM sys.check_constraints ck"
                 " ORDER BY id, subid, seq",
                 {}});

    // Indexes of tables and views (statistics and hypothetical indexes left out); the ones
    // behind PRIMARY KEY and UNIQUE constraints are flagged. A NULL filegroup is the default one.
    // From 2014 selective XML indexes (sys.xml_indexes.xml_index_type 2 and 3, since 2012 SP1)
    // are left out too: no statement here recreates them, and the "notscripted" query names them.
    const std::string indexes2005 =
        "SELECT i.object_id AS tableid, i.index_id AS indid, i.name,"
        " CASE WHEN i.type = 1 THEN 1 ELSE 0 END AS isclustered, CONVERT(int, i.is_unique) AS isunique,"
        " CONVERT(int, i.ignore_dup_key) AS ignoredupkey, CONVERT(int, i.is_padded) AS padindex,"
        " CONVERT(int, ISNULL(s.no_recompute, 0)) AS norecompute, CONVERT(int, i.fill_factor) AS fill,"
        " CASE WHEN fg.is_default = 1 THEN NULL ELSE fg.name END AS fgroup,"
        " CONVERT(int, i.is_primary_key) AS primarykey, CONVERT(int, i.is_unique_constraint) AS uniqueconstraint"
        " FROM sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id"
        " LEFT JOIN sys.stats s ON s.object_id = i.object_id AND s.stats_id = i.index_id"
        " LEFT JOIN sys.filegroups fg ON fg.data_space_id = i.data_space_id"
        " WHERE o.type IN ('U', 'V') AND i.index_id > 0 AND i.is_hypothetical = 0";
    // Kept apart from indexes2005 so the 2014 text can add its NOT EXISTS condition after the
    // WHERE clause and still end with the same ORDER BY.
    const std::string indexesOrder = " ORDER BY i.object_id, i.index_id";
    // Registers one more text for the "indexes" tag, used from major version 12 on. catalogSql
    // looks it up by tag after the four fixed slots, so on those versions it replaces the 2005
    // text. The assignment runs while this list is built, so it is in place once databaseQueries()
    // has returned.
    queryVersionsOf("indexes").later = {
        {12, indexes2005 + " AND NOT EXISTS (SELECT 1 FROM sys.xml_indexes x WHERE x.object_id = i.object_id"
                           " AND x.index_id = i.index_id AND x.xml_index_type IN (2, 3))" + indexesOrder}};
    // The 2000 text reads sysindexes with indid 1 to 254 and drops statistics and hypothetical
    // entries through INDEXPROPERTY. Its flags come from the status bits and properties named by
    // the aliases, and an index is clustered when indid is 1. Its fgroup uses NULLIF against the
    // default filegroup's name, to match the NULL that the 2005 text gives for the default
    // filegroup. The 2005 text serves majors 9 to 11.
    q.push_back({"indexes",
                 {{"tableid", T::Int}, {"indid", T::Int}, {"name", T::NVarChar, 128}, {"isclustered", T::Int},
                  {"isunique", T::Int}, {"ignoredupkey", T::Int}, {"padindex", T::Int}, {"norecompute", T::Int},
                  {"fill", T::Int}, {"fgroup", T::NVarChar, 128}, {"primarykey", T::Int},
                  {"uniqueconstraint", T::Int}},
                 "SELECT i.id AS tableid, CONVERT(int, i.indid) AS indid, i.name,"
                 " CASE WHEN i.indid = 1 THEN 1 ELSE 0 END AS isclustered,"
                 " CONVERT(int, ISNULL(INDEXPROPERTY(i.id, i.name, 'IsUnique'), 0)) AS isunique,"
                 " CASE WHEN (i.status & 1) <> 0 THEN 1 ELSE 0 END AS ignoredupkey,"
                 " CONVERT(int, ISNULL(INDEXPROPERTY(i.id, i.name, 'IsPadIndex'), 0)) AS padindex,"
                 " CASE WHEN (i.status & 16777216) <> 0 THEN 1 ELSE 0 END AS norecompute,"
                 " CONVERT(int, i.OrigFillFactor) AS fill,"
                 " NULLIF(FILEGROUP_NAME(i.groupid), (SELECT TOP 1 f.groupname FROM sysfilegroups f WHERE (f.status & 16) <> 0)) AS fgroup,"
                 " CASE WHEN (i.status & 2048) <> 0 THEN 1 ELSE 0 END AS primarykey,"
                 " CASE WHEN (i.status & 4096) <> 0 THEN 1 ELSE 0 END AS uniqueconstraint"
                 " FROM sysindexes i JOIN sysobjects o ON o.id = i.id"
                 " WHERE o.xtype IN ('U', 'V') AND i.indid BETWEEN 1 AND 254"
                 " AND INDEXPROPERTY(i.id, i.name, 'IsStatistics') = 0 AND INDEXPROPERTY(i.id, i.name, 'IsHypothetical') = 0"
                 " ORDER BY i.id, i.indid",
                 indexes2005 + indexesOrder,
                 {}});

    // Returns key columns only, in key order. The 2005 text keeps rows with key_ordinal above 0,
    // so INCLUDE and other non-key columns come from includedcolumns instead. Both texts return
    // keyno and the descending flag as int and sort by table, index and key position.
    q.push_back({"indexcolumns",
                 {{"tableid", T::Int}, {"indid", T::Int}, {"keyno", T::Int}, {"colname", T::NVarChar, 128},
                  {"isdescending", T::Int}},
                 "SELECT k.id AS tableid, CONVERT(int, k.indid) AS indid, CONVERT(int, k.keyno) AS keyno, c.name AS colname,"
                 " CONVERT(int, ISNULL(INDEXKEY_PROPERTY(k.id, k.indid, k.keyno, 'IsDescending'), 0)) AS isdescending"
                 " FROM sysindexkeys k JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid"
                 " JOIN sysobjects o ON o.id = k.id"
                 " WHERE o.xtype IN ('U', 'V')"
                 " ORDER BY k.id, k.indid, k.keyno",
                 "SELECT ic.object_id AS tableid, ic.index_id AS indid, CONVERT(int, ic.key_ordinal) AS keyno,"
                 " c.name AS colname, CONVERT(int, ic.is_descending_key) AS isdescending"
                 " FROM sys.index_columns ic JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id"
                 " JOIN sys.objects o ON o.object_id = ic.object_id"
                 " WHERE o.type IN ('U', 'V') AND ic.key_ordinal > 0"
                 " ORDER BY ic.object_id, ic.index_id, ic.key_ordinal",
                 {}});

    // One row per column pair of every foreign key.
    q.push_back({"foreignkeys",
                 {{"constid", T::Int}, {"name", T::NVarChar, 128}, {"tableid", T::Int}, {"reftableid", T::Int},
                  {"refowner", T::NVarChar, 128}, {"reftable", T::NVarChar, 128}, {"keyno", T::Int},
                  {"colname", T::NVarChar, 128}, {"refcolname", T::NVarChar, 128}, {"deletecascade", T::Int},
                  {"updatecascade", T::Int}, {"notrepl", T::Int}, {"disabled", T::Int}},
                 "SELECT f.constid, k.name, f.fkeyid AS tableid, f.rkeyid AS reftableid, OWNER(r.uid) AS refowner,"
                 " r.name AS reftable, CONVERT(int, f.keyno) AS keyno, fc.name AS colname, rc.name AS refcolname,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(f.constid, 'CnstIsDeleteCascade'), 0)) AS deletecascade,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(f.constid, 'CnstIsUpdateCascade'), 0)) AS updatecascade,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(f.constid, 'CnstIsNotRepl'), 0)) AS notrepl,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(f.constid, 'CnstIsDisabled'), 0)) AS disabled"
                 " FROM sysforeignkeys f"
                 " JOIN sysobjects k ON k.id = f.constid"
                 " JOIN sysobjects r ON r.id = f.rkeyid"
                 " JOIN syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey"
                 " JOIN syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey"
                 " ORDER BY f.fkeyid, k.name, f.keyno",
                 {}, {}});

    // GRANT and DENY on objects and columns. On 2000 a column permission is a bitmap in
    // sysprotects.columns (bit colid % 8 of byte colid / 8 + 1); 0x01 alone means the whole object.
    q.push_back({"permissions",
                 {{"id", T::Int}, {"colname", T::NVarChar, 128}, {"grantee", T::NVarChar, 128},
                  {"privilege", T::VarChar, 20}, {"permstate", T::Char, 1}},
                 "SELECT p.id, CONVERT(nvarchar(128), NULL) AS colname, USER_NAME(p.uid) AS grantee,"
                 " CASE p.action WHEN 26 THEN 'REFERENCES' WHEN 193 THEN 'SELECT' WHEN 195 THEN 'INSERT'"
                 " WHEN 196 THEN 'DELETE' WHEN 197 THEN 'UPDATE' ELSE 'EXECUTE' END AS privilege,"
                 " CASE p.protecttype WHEN 204 THEN 'W' WHEN 205 THEN 'G' ELSE 'D' END AS permstate"
                 " FROM sysprotects p JOIN sysobjects o ON o.id = p.id"
                 " WHERE p.action IN (26, 193, 195, 196, 197, 224) AND (p.columns IS NULL OR p.columns = 0x01)"
                 " UNION ALL"
                 " SELECT p.id, c.name, USER_NAME(p.uid),"
                 " CASE p.action WHEN 26 THEN 'REFERENCES' WHEN 193 THEN 'SELECT' ELSE 'UPDATE' END,"
                 " CASE p.protecttype WHEN 204 THEN 'W' WHEN 205 THEN 'G' ELSE 'D' END"
                 " FROM sysprotects p JOIN syscolumns c ON c.id = p.id"
                 " WHERE p.action IN (26, 193, 197) AND p.columns IS NOT NULL AND p.columns <> 0x01"
                 " AND (CONVERT(int, SUBSTRING(p.columns, c.colid / 8 + 1, 1)) & POWER(2, c.colid % 8)) <> 0"
                 " ORDER BY 1, 2, 3, 4",
                 // 2005: class 1 is an object or column (minor_id); every permission name
                 // (ALTER, CONTROL, VIEW DEFINITION ... beside the six verbs); state G grant,
                 // W with grant option, D deny (R, revoke, leaves nothing to script).
                 "SELECT p.major_id AS id, CASE WHEN p.minor_id > 0 THEN COL_NAME(p.major_id, p.minor_id) END AS colname,"
                 " USER_NAME(p.grantee_principal_id) AS grantee, CONVERT(varchar(20), p.permission_name) AS privilege,"
                 " CONVERT(char(1), p.state) AS permstate"
                 " FROM sys.database_permissions p"
                 " WHERE p.class = 1 AND p.state IN ('G', 'W', 'D')"
                 " ORDER BY 1, 2, 3, 4",
                 {}});

    // Extended properties of the database (D), objects (O), columns (C), indexes (I) and
    // types (T, 2005 and later). The value, a sql_variant, travels in the plain forms of
    // ValueForms.h (value_t ... value_b).
    {
        // Builds the select-list columns for the sql_variant value once. The same piece is
        // appended to both texts, so the value columns line up with the declared value_t to
        // value_b list on every version.
        const std::string parts = variantPartsSql("p.value", "value_");
        // Both texts reduce the catalogue's classification to one letter. On 2000, type 4 gives C,
        // type 5 gives I, an id of 0 gives D and anything else O. On 2005, class 0 gives D; class
        // 1 gives O when minor_id is 0 and C otherwise; class 6 gives T; the ELSE branch gives I,
        // which only class 7 can reach given the WHERE clause. Rows sort by class letter, major
        // id, minor id, then name.
        q.push_back({"properties",
                     {{"propclass", T::Char, 1}, {"majorid", T::Int}, {"minorid", T::Int}, {"name", T::NVarChar, 128},
                      {"value_t", T::NVarChar, 128}, {"value_p", T::Int}, {"value_s", T::Int}, {"value_m", T::Int},
                      {"value_n", T::NVarChar, 4000}, {"value_c", T::VarChar, 8000}, {"value_b", T::VarBinary, 8000}},
                     "SELECT CASE WHEN p.type = 4 THEN 'C' WHEN p.type = 5 THEN 'I' WHEN p.id = 0 THEN 'D' ELSE 'O' END AS propclass,"
                     " p.id AS majorid, CONVERT(int, p.smallid) AS minorid, p.name, " + parts +
                     " FROM sysproperties p"
                     " ORDER BY 1, 2, 3, p.name",
                     "SELECT CASE p.class WHEN 0 THEN 'D' WHEN 1 THEN CASE WHEN p.minor_id = 0 THEN 'O' ELSE 'C' END"
                     " WHEN 6 THEN 'T' ELSE 'I' END AS propclass,"
                     " p.major_id AS majorid, p.minor_id AS minorid, p.name, " + parts +
                     " FROM sys.extended_properties p WHERE p.class IN (0, 1, 6, 7)"
                     " ORDER BY 1, 2, 3, p.name",
                     {}});
    }

    // Which object uses which, as the catalogue records it (2000 and 2005 do not record the use
    // of types).
    q.push_back({"dependencies",
                 {{"id", T::Int}, {"depid", T::Int}},
                 "SELECT DISTINCT d.id, d.depid FROM sysdepends d WHERE d.depid <> d.id ORDER BY d.id, d.depid",
                 {},
                 // A type (class 6) is named by its negated id, as the model numbers types.
                 "SELECT DISTINCT d.referencing_id AS id,"
                 " CASE WHEN d.referenced_class = 6 THEN -d.referenced_id ELSE d.referenced_id END AS depid"
                 " FROM sys.sql_expression_dependencies d"
                 " WHERE d.referencing_class = 1 AND d.referenced_class IN (1, 6) AND d.referenced_id IS NOT NULL"
                 " AND d.referenced_id <> d.referencing_id"
                 " AND d.referenced_server_name IS NULL AND d.referenced_database_name IS NULL"
                 " ORDER BY 1, 2"});

    // sys.database_principals, 2005: type S SQL user, U Windows user, G Windows group, A
    // application role, R database role, C and K users mapped to a certificate or an asymmetric
    // key (sys.certificates / sys.asymmetric_keys carry the same sid); default_schema_name;
    // owning_principal_id (every principal but a role is owned by dbo). 2012 adds
    // authentication_type: 0 none (WITHOUT LOGIN), 1 instance, 2 database (password), 3 Windows.
    {
        // The select-list head shared by the 2005 and 2012 texts. Every type other than A and R is
        // reported as kind U. loginname is resolved only for S, U and G principals. fixed marks
        // fixed roles and public, and issystem marks the four built-in names. It ends with a comma
        // because authtype goes between it and principalsRest.
        const std::string principals2005 =
            "SELECT p.principal_id AS id, p.name,"
            " CASE p.type WHEN 'A' THEN 'A' WHEN 'R' THEN 'R' ELSE 'U' END AS kind,"
            " CASE WHEN p.type IN ('S', 'U', 'G') THEN SUSER_SNAME(p.sid) END AS loginname,"
            " CASE WHEN p.is_fixed_role = 1 OR p.name = 'public' THEN 1 ELSE 0 END AS fixed,"
            " CASE WHEN p.name IN ('dbo', 'guest', 'INFORMATION_SCHEMA', 'sys') THEN 1 ELSE 0 END AS issystem,"
            " CONVERT(char(1), p.type) AS ptype, p.default_schema_name AS defaultschema,";
        // The tail that follows authtype. ownername is filled only for roles. mappedto is the
        // certificate or asymmetric key with the same sid for C and K principals, and NULL
        // otherwise. The filter keeps the seven listed principal types, ordered by principal id.
        const std::string principalsRest =
            " CASE WHEN p.type = 'R' THEN USER_NAME(p.owning_principal_id) END AS ownername,"
            " CASE p.type WHEN 'C' THEN (SELECT c.name FROM sys.certificates c WHERE c.sid = p.sid)"
            " WHEN 'K' THEN (SELECT k.name FROM sys.asymmetric_keys k WHERE k.sid = p.sid) END AS mappedto"
            " FROM sys.database_principals p WHERE p.type IN ('S', 'U', 'G', 'R', 'A', 'C', 'K') ORDER BY p.principal_id";
        // Four slots, with the 2008 one empty, so major 10 uses the 2005 text and 11 or later uses
        // the 2012 text. The 2000 text derives kind from isapprole and issqlrole and treats a role
        // as fixed by the uid ranges it tests. It fills the 2005-only columns with typed NULLs, so
        // every text returns the declared eleven columns. The 2005 text sends a NULL authtype
        // because authentication_type only appears in 2012.
        q.push_back({"principals",
                     {{"id", T::Int}, {"name", T::NVarChar, 128}, {"kind", T::Char, 1}, {"loginname", T::NVarChar, 128},
                      {"fixed", T::Int}, {"issystem", T::Int}, {"ptype", T::Char, 1}, {"defaultschema", T::NVarChar, 128},
                      {"authtype", T::Int}, {"ownername", T::NVarChar, 128}, {"mappedto", T::NVarChar, 128}},
                     "SELECT CONVERT(int, u.uid) AS id, u.name,"
                     " CASE WHEN u.isapprole = 1 THEN 'A' WHEN u.issqlrole = 1 THEN 'R' ELSE 'U' END AS kind,"
                     " CASE WHEN u.issqlrole = 0 AND u.isapprole = 0 THEN SUSER_SNAME(u.sid) END AS loginname,"
                     " CASE WHEN u.issqlrole = 1 AND (u.uid = 0 OR u.uid >= 16384) THEN 1 ELSE 0 END AS fixed,"
                     " CASE WHEN u.name IN ('dbo', 'guest', 'INFORMATION_SCHEMA', 'sys') THEN 1 ELSE 0 END AS issystem,"
                     " CONVERT(char(1), NULL) AS ptype, CONVERT(nvarchar(128), NULL) AS defaultschema,"
                     " CONVERT(int, NULL) AS authtype, CONVERT(nvarchar(128), NULL) AS ownername,"
                     " CONVERT(nvarchar(128), NULL) AS mappedto"
                     " FROM sysusers u ORDER BY u.uid",
                     principals2005 + " CONVERT(int, NULL) AS authtype," + principalsRest,
                     {},
                     principals2005 + " CONVERT(int, p.authentication_type) AS authtype," + principalsRest});
    }

    // The role is returned by id and the member by the name USER_NAME resolves. Both texts return
    // the same two columns, sorted by role, then member name.
    q.push_back({"rolemembers",
                 {{"roleid", T::Int}, {"member", T::NVarChar, 128}},
                 "SELECT CONVERT(int, m.groupuid) AS roleid, USER_NAME(m.memberuid) AS member"
                 " FROM sysmembers m ORDER BY m.groupuid, member",
                 "SELECT m.role_principal_id AS roleid, USER_NAME(m.member_principal_id) AS member"
                 " FROM sys.database_role_members m ORDER BY m.role_principal_id, member",
                 {}});

    // User-defined data types (alias types). Their ids share the object id space as negative
    // numbers in the model.
    q.push_back({"types",
                 {{"id", T::Int}, {"owner", T::NVarChar, 128}, {"name", T::NVarChar, 128},
                  {"basetype", T::NVarChar, 128}, {"length", T::Int}, {"prec", T::Int}, {"scale", T::Int},
                  {"nullable", T::Int}, {"defaultid", T::Int}, {"ruleid", T::Int}},
                 "SELECT CONVERT(int, t.xusertype) AS id, OWNER(t.uid) AS owner, t.name, TYPE_NAME(t.xtype) AS basetype,"
                 " CONVERT(int, t.length) AS length, CONVERT(int, t.xprec) AS prec, CONVERT(int, t.xscale) AS scale,"
                 " CONVERT(int, t.allownulls) AS nullable, t.tdefault AS defaultid, t.domain AS ruleid"
                 " FROM systypes t WHERE t.xusertype > 256 ORDER BY t.name",
                 "SELECT t.user_type_id AS id, OWNER(t.schema_id) AS owner, t.name, TYPE_NAME(t.system_type_id) AS basetype,"
                 " CONVERT(int, t.max_length) AS length, CONVERT(int, t.[precision]) AS prec, CONVERT(int, t.scale) AS scale,"
                 " CONVERT(int, t.is_nullable) AS nullable, t.default_object_id AS defaultid, t.rule_object_id AS ruleid"
                 " FROM sys.types t"
                 " WHERE t.is_user_defined = 1 AND t.is_assembly_type = 0 AND t.system_type_id <> 243"
                 " ORDER BY t.name",
                 {}});

    // Full-text indexes: catalogue, key index, state; then their columns.
    q.push_back({"fulltext",
                 {{"tableid", T::Int}, {"catalogname", T::NVarChar, 128}, {"keyindex", T::NVarChar, 128},
                  {"active", T::Int}},
                 "SELECT o.id AS tableid, c.name AS catalogname,"
                 " (SELECT TOP 1 i.name FROM sysindexes i WHERE i.id = o.id AND i.indid BETWEEN 1 AND 254"
                 " AND INDEXPROPERTY(i.id, i.name, 'IsUnique') = 1"
                 " AND INDEX_COL(QUOTENAME(OWNER(o.uid)) + '.' + QUOTENAME(o.name), i.indid, 1)"
                 " = COL_NAME(o.id, OBJECTPROPERTY(o.id, 'TableFulltextKeyColumn'))"
                 " AND INDEX_COL(QUOTENAME(OWNER(o.uid)) + '.' + QUOTENAME(o.name), i.indid, 2) IS NULL) AS keyindex,"
                 " CONVERT(int, ISNULL(OBJECTPROPERTY(o.id, 'TableHasActiveFulltextIndex'), 0)) AS active"
                 " FROM sysobjects o JOIN sysfulltextcatalogs c ON c.ftcatid = o.ftcatid"
                 " WHERE o.xtype = 'U' AND o.ftcatid > 0"
                 " ORDER BY o.id",
                 "SELECT fi.object_id AS tableid, c.name AS catalogname, i.name AS keyindex,"
                 " CONVERT(int, fi.is_enabled) AS active"
                 " FROM sys.fulltext_indexes fi"
                 " JOIN sys.fulltext_catalogs c ON c.fulltext_catalog_id = fi.fulltext_catalog_id"
                 " JOIN sys.indexes i ON i.object_id = fi.object_id AND i.index_id = fi.unique_index_id"
                 " ORDER BY fi.object_id",
                 {}});

    // Returns only columns of full-text indexed tables. On 2000 that means tables with a catalogue
    // id above 0 and columns whose IsFulltextIndexed property is 1. On 2005 it is every row of
    // sys.fulltext_index_columns, with the name taken through COL_NAME. lcid is the column's
    // language value as an int.
    q.push_back({"fulltextcolumns",
                 {{"tableid", T::Int}, {"colname", T::NVarChar, 128}, {"lcid", T::Int}},
                 "SELECT c.id AS tableid, c.name AS colname, CONVERT(int, c.language) AS lcid"
                 " FROM syscolumns c JOIN sysobjects o ON o.id = c.id"
                 " WHERE o.xtype = 'U' AND o.ftcatid > 0 AND COLUMNPROPERTY(c.id, c.name, 'IsFulltextIndexed') = 1"
                 " ORDER BY c.id, c.colid",
                 "SELECT fc.object_id AS tableid, COL_NAME(fc.object_id, fc.column_id) AS colname,"
                 " CONVERT(int, fc.language_id) AS lcid"
                 " FROM sys.fulltext_index_columns fc ORDER BY fc.object_id, fc.column_id",
                 {}});

    // Storage of every table: data and text/image filegroups (NULL = the default one) and rows.
    q.push_back({"tablestorage",
                 {{"tableid", T::Int}, {"fgroup", T::NVarChar, 128}, {"textfgroup", T::NVarChar, 128},
                  {"rowcnt", T::BigInt}},
                 "SELECT o.id AS tableid,"
                 " NULLIF(FILEGROUP_NAME(d.groupid), (SELECT TOP 1 f.groupname FROM sysfilegroups f WHERE (f.status & 16) <> 0)) AS fgroup,"
                 " NULLIF((SELECT FILEGROUP_NAME(t.groupid) FROM sysindexes t WHERE t.id = o.id AND t.indid = 255),"
                 " (SELECT TOP 1 f.groupname FROM sysfilegroups f WHERE (f.status & 16) <> 0)) AS textfgroup,"
                 " CONVERT(bigint, d.rows) AS rowcnt"
                 " FROM sysobjects o JOIN sysindexes d ON d.id = o.id AND d.indid IN (0, 1)"
                 " WHERE o.xtype = 'U' ORDER BY o.id",
                 "SELECT t.object_id AS tableid,"
                 " CASE WHEN fg.is_default = 1 THEN NULL ELSE fg.name END AS fgroup,"
                 " CASE WHEN lf.is_default = 1 THEN NULL ELSE lf.name END AS textfgroup,"
                 " (SELECT SUM(p.rows) FROM sys.partitions p WHERE p.object_id = t.object_id AND p.index_id IN (0, 1)) AS rowcnt"
                 " FROM sys.tables t JOIN sys.indexes i ON i.object_id = t.object_id AND i.index_id IN (0, 1)"
                 " LEFT JOIN sys.filegroups fg ON fg.data_space_id = i.data_space_id"
                 " LEFT JOIN sys.filegroups lf ON lf.data_space_id = t.lob_data_space_id"
                 " ORDER BY t.object_id",
                 {}});

    // 2005 and later: sys.schemas (name, principal_id: its owner). The built-in schemas and
    // those of the fixed roles (owned by a role with is_fixed_role) exist in every database.
    q.push_back({"schemas",
                 {{"id", T::Int}, {"name", T::NVarChar, 128}, {"owner", T::NVarChar, 128}, {"issystem", T::Int}},
                 {},
                 "SELECT s.schema_id AS id, s.name, USER_NAME(s.principal_id) AS owner,"
                 " CASE WHEN s.name IN ('dbo', 'guest', 'sys', 'INFORMATION_SCHEMA') OR r.is_fixed_role = 1 THEN 1 ELSE 0 END AS issystem"
                 " FROM sys.schemas s LEFT JOIN sys.database_principals r ON r.principal_id = s.principal_id"
                 " ORDER BY s.name",
                 {}});

    // 2005 and later: sys.database_permissions of class 0 (the database itself, major_id 0) and
    // 3 (a schema, major_id its schema_id); state G, W (with grant option) or D.
    q.push_back({"scopepermissions",
                 {{"permclass", T::Char, 1}, {"schemaname", T::NVarChar, 128}, {"grantee", T::NVarChar, 128},
                  {"privilege", T::NVarChar, 128}, {"permstate", T::Char, 1}},
                 {},
                 "SELECT CASE p.class WHEN 0 THEN 'D' ELSE 'S' END AS permclass,"
                 " CASE WHEN p.class = 3 THEN SCHEMA_NAME(p.major_id) END AS schemaname,"
                 " USER_NAME(p.grantee_principal_id) AS grantee, CONVERT(nvarchar(128), p.permission_name) AS privilege,"
                 " CONVERT(char(1), p.state) AS permstate"
                 " FROM sys.database_permissions p WHERE p.class IN (0, 3) AND p.state IN ('G', 'W', 'D')"
                 " ORDER BY 1, 2, 3, 4",
                 {}});
    // Its queries are appended after the ones above. findCatalogQuery returns the first entry
    // whose tag matches, so a tag that repeated an earlier one would never be found through it.
    appendKindQueries(q);
    // Appended last. Every entry it adds has an empty 2000 slot, so on major 8 catalogSql returns
    // an empty string for each of them.
    appendModernTableQueries(q);
    return q;
}

}  // namespace

// Built on the first call and kept for the program's lifetime. A function-local static is
// initialised only once, even if several threads make the first call at the same moment, so the
// returned reference and any pointers into it stay valid.
const std::vector<CatalogQuery>& serverQueries() {
    static const std::vector<CatalogQuery> q = makeServerQueries();
    return q;
}

// Same pattern as serverQueries. The first call also registers the extra "indexes" text that
// catalogSql reads by tag.
const std::vector<CatalogQuery>& databaseQueries() {
    static const std::vector<CatalogQuery> q = makeDatabaseQueries();
    return q;
}

// Converts a catalogue length in bytes into the length used in a type declaration. For char,
// varchar, binary and varbinary it is the byte count unchanged. For nchar and nvarchar it is half,
// since each character takes two bytes. Any other type gives 0. For example, nvarchar with 100
// bytes gives 50, and varchar with 100 gives 100.
int declaredLength(const std::string& baseType, std::int64_t bytes) {
    // The case is chosen by the SqlType that sqlTypeFromName returns for the base type's name.
    switch (sqlTypeFromName(baseType)) {
    case SqlType::Char: case SqlType::VarChar: case SqlType::Binary: case SqlType::VarBinary:
        return static_cast<int>(bytes);
    case SqlType::NChar: case SqlType::NVarChar:
        // Without the sign test, -1 / 2 would truncate to 0 in C++. The test keeps a byte count of
        // -1 as -1, just as the single-byte types above pass -1 through unchanged.
        return bytes < 0 ? -1 : static_cast<int>(bytes / 2);
    default:
        // Every other type gets 0, including any name that maps to none of the six types above.
        return 0;
    }
}

// A single query with the tag "resultcolumns", kept outside both lists and built once on first
// use. Only its 2000 slot has text, so catalogSql returns that text on every version. It contains
// no OWNER(, so the rewrite leaves it as it is. $NAME is a placeholder that tableColumnsSql fills
// in.
const CatalogQuery& tableColumnsQuery() {
    static const CatalogQuery q{
        "resultcolumns",
        {{"name", T::NVarChar, 128}, {"basetype", T::NVarChar, 128}, {"length", T::Int}, {"prec", T::Int}, {"scale", T::Int}},
        "SELECT c.name, ISNULL(TYPE_NAME(c.xtype), TYPE_NAME(c.xusertype)) AS basetype, CONVERT(int, c.length) AS length,"
        " CONVERT(int, c.xprec) AS prec, CONVERT(int, c.xscale) AS scale"
        " FROM syscolumns c WHERE c.id = OBJECT_ID($NAME) ORDER BY c.colid",
        {}, {}};
    return q;
}

// Builds the resultcolumns text for one object name. The name becomes an N'...' literal with each
// single quote doubled; for example, O'Brien becomes N'O''Brien'. That literal replaces the first
// $NAME in the text from catalogSql. OBJECT_ID receives the name exactly as given, so any schema
// prefix or brackets must already be in objectName.
std::string tableColumnsSql(const std::string& objectName, int versionMajor) {
    std::string literal = "N'";
    // Copies the name one char at a time. Only the quote character is doubled; every other byte
    // passes through unchanged.
    for (char c : objectName) {
        literal.push_back(c);
        if (c == '\'') literal.push_back('\'');
    }
    literal.push_back('\'');
    // catalogSql puts the tag comment in front of the text, so the placeholder is searched for in
    // the finished string rather than taken from a fixed position.
    std::string sql = catalogSql(tableColumnsQuery(), versionMajor);
    // Five is the length of "$NAME", so exactly the placeholder is replaced by the literal.
    sql.replace(sql.find("$NAME"), 5, literal);
    return sql;
}

// Searches the server list, then the database list, then the standalone resultcolumns query. It
// returns the first entry whose tag equals the argument, or nullptr when none does. The pointers
// refer to function-local statics, so they stay valid for the program's lifetime, and the first
// call also builds both lists.
const CatalogQuery* findCatalogQuery(std::string_view tag) {
    for (const auto* list : {&serverQueries(), &databaseQueries()})
        for (const auto& q : *list)
            if (q.tag == tag) return &q;
    if (tag == tableColumnsQuery().tag) return &tableColumnsQuery();
    return nullptr;
}

// Picks the text for a server major version and then rewrites it. The slots are tried from oldest
// to newest, and a later slot replaces the choice only when the version reaches it and its text is
// not empty. For example, for "dependencies" (2005 slot empty, 2008 slot set), major 9 keeps the
// sysdepends text and major 10 takes the sys.sql_expression_dependencies text.
std::string catalogSql(const CatalogQuery& query, int versionMajor) {
    std::string_view text = query.sql2000;
    if (versionMajor >= 9 && !query.sql2005.empty()) text = query.sql2005;
    if (versionMajor >= 10 && !query.sql2008.empty()) text = query.sql2008;
    if (versionMajor >= 11 && !query.sql2012.empty()) text = query.sql2012;
    // Extra texts registered by tag, such as the one for "indexes" from major 12, are tried after
    // the fixed slots in list order. Each entry whose major the version reaches replaces the
    // choice, so with entries in ascending order the highest one reached wins.
    if (const QueryVersions* v = queryVersions(query.tag))
        for (const auto& [major, sql] : v->later)
            if (versionMajor >= major) text = sql;
    // An empty choice gives an empty string rather than a lone tag comment. The queries that have
    // only 2005 or later texts return this on major 8.
    if (text.empty()) return {};
    // The output begins with a SQL block comment holding the query's tag, followed by one space,
    // and then the rewritten text.
    std::string out = "/* tavil:" + std::string(query.tag) + " */ ";
    // Every OWNER( in the chosen text is rewritten, because up to 2000 an owner is a user and from
    // 2005 it is a schema. For example, OWNER(o.uid) becomes USER_NAME(o.uid) on major 8 and
    // SCHEMA_NAME(o.uid) on 9 and later.
    const std::string_view owner = versionMajor >= 9 ? "SCHEMA_NAME(" : "USER_NAME(";
    // at marks the first character of text that has not yet been copied to out.
    std::size_t at = 0;
    while (at < text.size()) {
        // This is plain substring matching, so the rewrite applies wherever those six characters
        // occur in the text.
        std::size_t hit = text.find("OWNER(", at);
        // When no match is left, the rest of the text is copied and the loop ends. A text with no
        // OWNER( at all is copied whole in one step.
        if (hit == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        // Copies the stretch between the previous match and this one unchanged, then writes the
        // replacement function name.
        out.append(text.substr(at, hit - at));
        out.append(owner);
        // Skips the six characters of "OWNER(", so the argument and closing parenthesis are copied
        // unchanged with the next segment.
        at = hit + 6;
    }
    return out;
}

}  // namespace sqldmo::tds
