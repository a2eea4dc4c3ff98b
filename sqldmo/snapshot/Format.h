// The layout of a snapshot file (format version 2; version 1 files lack column_type_schemas,
// the index, column, constraint and table option tables and the tables of kKindsSchema and
// kSecuritySchema, and hold no values of the 2008+ types). One row per schema object in `objects`
// (tables, views, procedures, defaults, rules, types, functions and triggers, numbered by
// `oid` in catalogue order) and one table per kind of detail keyed by (db, oid, ordinal); every
// catalogue table is read with one statement per database, in key order.
// The rows of all user tables share the table `rows`: column K of a user table is stored in cK
// (and the type of a sql_variant value in tK); a table's rows are the contiguous rowid range
// first_row..last_row of its `objects` row, read with a range scan. One SQLite table for all
// keeps the schema small: SQLite parses its whole schema whenever a file is opened.
#pragma once

#include <cstdint>

namespace sqldmo::snapshot::detail {

// PRAGMA application_id of a snapshot ("QVSN"): tells our files from other SQLite files.
inline constexpr std::int32_t kApplicationId = 0x5156534E;
inline constexpr const char* kFormatName = "tavilor-snapshot";

// Where an extended property hangs (column `target` of `properties`).
namespace target {
inline constexpr char Database = 'D';
inline constexpr char Object = 'O';
inline constexpr char Column = 'C';
inline constexpr char Key = 'K';          // ordinal 0: primary key; n: unique constraint n
inline constexpr char Index = 'I';
inline constexpr char ForeignKey = 'F';
inline constexpr char Check = 'H';
}  // namespace target

inline constexpr const char* kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE logins(position INTEGER PRIMARY KEY, name TEXT NOT NULL, default_database TEXT,
  default_language TEXT, windows_login INTEGER, windows_group INTEGER, deny_login INTEGER);
CREATE TABLE databases(db INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL, owner TEXT,
  collation TEXT, compatibility_level INTEGER, system_object INTEGER);
CREATE TABLE objects(db INTEGER, oid INTEGER, kind INTEGER NOT NULL, id INTEGER, owner TEXT, name TEXT,
  name_key TEXT, owner_key TEXT, system_object INTEGER, parent INTEGER, text TEXT,
  quoted_identifier INTEGER, ansi_nulls INTEGER, encrypted INTEGER, function_kind INTEGER,
  instead_of INTEGER, on_insert INTEGER, on_update INTEGER, on_delete INTEGER, disabled INTEGER,
  file_group TEXT, text_file_group TEXT, row_count INTEGER, first_row INTEGER, last_row INTEGER,
  base_type TEXT, length INTEGER, precision INTEGER, scale INTEGER, nullable INTEGER,
  bound_default TEXT, bound_rule TEXT, ft_catalog TEXT, ft_key_index TEXT, ft_active INTEGER,
  column_count INTEGER, PRIMARY KEY(db, oid)) WITHOUT ROWID;
CREATE TABLE columns(db INTEGER, oid INTEGER, ordinal INTEGER, name TEXT, data_type TEXT, base_type TEXT,
  storage_type TEXT, length INTEGER, precision INTEGER, scale INTEGER, nullable INTEGER,
  is_identity INTEGER, identity_seed INTEGER, identity_increment INTEGER, identity_nfr INTEGER,
  computed_text TEXT, collation TEXT, rowguidcol INTEGER, default_name TEXT, default_text TEXT,
  bound_default TEXT, bound_rule TEXT, PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE key_constraints(db INTEGER, oid INTEGER, ordinal INTEGER, name TEXT, primary_key INTEGER,
  clustered INTEGER, fill_factor INTEGER, file_group TEXT, PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE indexes(db INTEGER, oid INTEGER, ordinal INTEGER, name TEXT, clustered INTEGER, is_unique INTEGER,
  ignore_dup_key INTEGER, pad_index INTEGER, no_recompute INTEGER, fill_factor INTEGER, file_group TEXT,
  PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE index_columns(db INTEGER, oid INTEGER, owner_kind TEXT, ordinal INTEGER, position INTEGER,
  name TEXT, descending INTEGER, PRIMARY KEY(db, oid, owner_kind, ordinal, position)) WITHOUT ROWID;
CREATE TABLE foreign_keys(db INTEGER, oid INTEGER, ordinal INTEGER, name TEXT, ref_id INTEGER, ref_owner TEXT,
  ref_table TEXT, on_delete INTEGER, on_update INTEGER, nfr INTEGER, disabled INTEGER,
  PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE foreign_key_columns(db INTEGER, oid INTEGER, ordinal INTEGER, side TEXT, position INTEGER, name TEXT,
  PRIMARY KEY(db, oid, ordinal, side, position)) WITHOUT ROWID;
CREATE TABLE checks(db INTEGER, oid INTEGER, ordinal INTEGER, name TEXT, text TEXT, column_name TEXT,
  nfr INTEGER, disabled INTEGER, PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE fulltext_columns(db INTEGER, oid INTEGER, position INTEGER, name TEXT, language INTEGER,
  PRIMARY KEY(db, oid, position)) WITHOUT ROWID;
CREATE TABLE dependencies(db INTEGER, oid INTEGER, position INTEGER, depends_on INTEGER,
  PRIMARY KEY(db, oid, position)) WITHOUT ROWID;
CREATE TABLE permissions(db INTEGER, oid INTEGER, position INTEGER, action TEXT, privilege TEXT, grantee TEXT,
  column_name TEXT, with_grant INTEGER, PRIMARY KEY(db, oid, position)) WITHOUT ROWID;
CREATE TABLE properties(db INTEGER, oid INTEGER, target TEXT, ordinal INTEGER, position INTEGER, name TEXT,
  value, value_type TEXT, variant INTEGER, PRIMARY KEY(db, oid, target, ordinal, position)) WITHOUT ROWID;
CREATE TABLE users(db INTEGER, position INTEGER, name TEXT, login TEXT, system_object INTEGER,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE roles(db INTEGER, position INTEGER, name TEXT, application_role INTEGER, fixed_role INTEGER,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE role_members(db INTEGER, role INTEGER, position INTEGER, member TEXT,
  PRIMARY KEY(db, role, position)) WITHOUT ROWID;
CREATE TABLE column_type_schemas(db INTEGER, oid INTEGER, ordinal INTEGER, type_schema TEXT,
  PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE rows(c1);
CREATE TABLE index_options(db INTEGER, oid INTEGER, owner_kind TEXT, ordinal INTEGER, kind INTEGER, filter TEXT,
  pad_index INTEGER, ignore_dup_key INTEGER, no_recompute INTEGER, allow_row_locks INTEGER,
  allow_page_locks INTEGER, sequential_key INTEGER, compression INTEGER, xml_primary TEXT, xml_type TEXT,
  spatial_scheme TEXT, bounding_box INTEGER, xmin REAL, ymin REAL, xmax REAL, ymax REAL, level1 TEXT, level2 TEXT,
  level3 TEXT, level4 TEXT, cells_per_object INTEGER, PRIMARY KEY(db, oid, owner_kind, ordinal)) WITHOUT ROWID;
CREATE TABLE index_included(db INTEGER, oid INTEGER, ordinal INTEGER, position INTEGER, name TEXT,
  PRIMARY KEY(db, oid, ordinal, position)) WITHOUT ROWID;
CREATE TABLE column_options(db INTEGER, oid INTEGER, ordinal INTEGER, persisted INTEGER, sparse INTEGER,
  column_set INTEGER, PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE untrusted_constraints(db INTEGER, oid INTEGER, target TEXT, ordinal INTEGER,
  PRIMARY KEY(db, oid, target, ordinal)) WITHOUT ROWID;
CREATE TABLE table_options(db INTEGER, oid INTEGER, compression INTEGER, PRIMARY KEY(db, oid)) WITHOUT ROWID;
)sql";

// Kind code (column `kind` of `objects`) of a table type: its columns, keys, checks and indexes
// sit in the tables of a table's. Apart from the management layer's type codes.
inline constexpr std::int64_t kTableTypeKind = 0x40000000;

// Added in format version 2 (a version-1 file has none of them, and reads as holding none):
// the kinds outside the seven, partitioning, typed xml columns and the features no script
// reproduces. `partitioning.target`: T the table, K a key (ordinal as in key_constraints), I an
// index. `not_scripted.oid` 0 is the database. `sequence_positions` (the last value a sequence
// handed out, keyed by its position in `sequences`; no row: never used) came later within
// version 2: a file without it reads as its sequences never used. So did `kind_permissions` and
// `kind_properties`, those of sequences (kind Q), synonyms (S) and XML schema collections (X),
// keyed by their position in their table (types and table types are objects, whose own tables
// hold theirs): a file without them reads as those having none.
inline constexpr const char* kKindsSchema = R"sql(
CREATE TABLE sequences(db INTEGER, position INTEGER, id INTEGER, owner TEXT, name TEXT, data_type TEXT,
  precision INTEGER, scale INTEGER, start_value TEXT, increment TEXT, minimum_value TEXT, maximum_value TEXT,
  cycling INTEGER, cached INTEGER, cache_size INTEGER, PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE synonyms(db INTEGER, position INTEGER, id INTEGER, owner TEXT, name TEXT, base_object TEXT,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE xml_schema_collections(db INTEGER, position INTEGER, owner TEXT, name TEXT, text TEXT,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE partition_functions(db INTEGER, position INTEGER, name TEXT, parameter_type TEXT, range_right INTEGER,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE partition_boundaries(db INTEGER, function INTEGER, position INTEGER, literal TEXT,
  PRIMARY KEY(db, function, position)) WITHOUT ROWID;
CREATE TABLE partition_schemes(db INTEGER, position INTEGER, name TEXT, function TEXT,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE partition_file_groups(db INTEGER, scheme INTEGER, position INTEGER, file_group TEXT,
  PRIMARY KEY(db, scheme, position)) WITHOUT ROWID;
CREATE TABLE partitioning(db INTEGER, oid INTEGER, target TEXT, ordinal INTEGER, scheme TEXT, column_name TEXT,
  PRIMARY KEY(db, oid, target, ordinal)) WITHOUT ROWID;
CREATE TABLE xml_columns(db INTEGER, oid INTEGER, ordinal INTEGER, collection TEXT, document INTEGER,
  PRIMARY KEY(db, oid, ordinal)) WITHOUT ROWID;
CREATE TABLE not_scripted(db INTEGER, oid INTEGER, position INTEGER, what TEXT,
  PRIMARY KEY(db, oid, position)) WITHOUT ROWID;
CREATE TABLE sequence_positions(db INTEGER, position INTEGER, last_value TEXT,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE kind_permissions(db INTEGER, kind TEXT, position INTEGER, ordinal INTEGER, action TEXT,
  privilege TEXT, grantee TEXT, with_grant INTEGER, PRIMARY KEY(db, kind, position, ordinal)) WITHOUT ROWID;
CREATE TABLE kind_properties(db INTEGER, kind TEXT, position INTEGER, ordinal INTEGER, name TEXT, value,
  value_type TEXT, variant INTEGER, PRIMARY KEY(db, kind, position, ordinal)) WITHOUT ROWID;
)sql";

// What 2005 and later add to a database's security, in tables of their own: a file written
// before them lacks them and still opens (read as holding none). The details of users and
// roles are keyed by their position in `users` and `roles`; a scope permission's `scope` is -1
// for the database itself, else the position of its schema.
inline constexpr const char* kSecuritySchema = R"sql(
CREATE TABLE user_details(db INTEGER, position INTEGER, principal_type TEXT, default_schema TEXT,
  authentication_type INTEGER, mapped_to TEXT, PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE role_details(db INTEGER, position INTEGER, owner TEXT, default_schema TEXT,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE schemas(db INTEGER, position INTEGER, name TEXT, owner TEXT, system_object INTEGER,
  PRIMARY KEY(db, position)) WITHOUT ROWID;
CREATE TABLE scope_permissions(db INTEGER, scope INTEGER, position INTEGER, action TEXT, privilege TEXT,
  grantee TEXT, with_grant INTEGER, PRIMARY KEY(db, scope, position)) WITHOUT ROWID;
)sql";

// Tables that version 1 files lack; the reader leaves the model's defaults when they are missing.
// index_options: a row for each index (owner_kind I) or key (K) whose 2005+ options differ from
// the defaults; index_included: INCLUDE columns and the columns of a nonclustered columnstore
// index; column_options: persisted, sparse and column-set columns; untrusted_constraints:
// foreign keys (target F) and checks (H) the server does not trust; table_options: the data
// compression of a heap.
inline constexpr const char* kVersion2Tables[] = {"index_options", "index_included", "column_options",
                                                  "untrusted_constraints", "table_options"};

// Built after the bulk insert: the name lookup of row queries.
inline constexpr const char* kIndexes = R"sql(
CREATE INDEX objects_by_name ON objects(db, kind, name_key);
)sql";

}  // namespace sqldmo::snapshot::detail
