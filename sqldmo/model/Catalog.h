// The catalogue model: plain data describing one server and its databases, filled by a reader
// (live server or snapshot) and read by the scripter and the object surface. No behaviour
// beyond small lookups; standard C++ only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sqldmo/model/Value.h"

namespace sqldmo::model {

// Catalogue id of an object, unique among all objects of one database (readers guarantee it;
// user-defined data types get ids of their own in the same space).
using ObjectId = std::int32_t;

// Kinds of schema object, with the management layer's type codes.
enum class ObjectType : std::int32_t {
    UserDefinedDatatype = 1,
    SystemTable = 2,
    View = 4,
    UserTable = 8,
    StoredProcedure = 16,
    Default = 64,
    Rule = 128,
    Trigger = 256,
    UserDefinedFunction = 4096,
};

// An extended property (sp_addextendedproperty); the value is a sql_variant.
struct ExtendedProperty {
    std::string name;
    Value value;

    friend bool operator==(const ExtendedProperty&, const ExtendedProperty&) = default;
};

// One GRANT or DENY on an object or one of its columns; from 2005 on also on a schema or on the
// database itself (GRANT CREATE TABLE TO x), where `column` stays empty.
struct Permission {
    enum class Action : std::uint8_t { Grant, Deny };
    Action action = Action::Grant;
    std::string privilege;  // SELECT, INSERT, UPDATE, DELETE, EXECUTE, REFERENCES; from 2005 on any permission name (ALTER, CREATE TABLE ...)
    std::string grantee;    // user or role
    std::string column;     // empty for the whole object
    bool withGrantOption = false;

    friend bool operator==(const Permission&, const Permission&) = default;
};

// What every schema object shares (the base record).
struct SchemaObject {
    ObjectId id = 0;
    std::string owner;
    std::string name;
    bool systemObject = false;
    std::vector<ObjectId> dependsOn;  // ids of objects of the same database this one uses, as the catalogue records them
    std::vector<Permission> permissions;
    std::vector<ExtendedProperty> properties;
    // Features of the object the scripter does not reproduce, as a reader found them
    // ("system-versioned temporal table"...); the script says so at the object.
    std::vector<std::string> notScripted;

    friend bool operator==(const SchemaObject&, const SchemaObject&) = default;
};

// SET options a module was created with.
struct ModuleSettings {
    bool quotedIdentifier = true;
    bool ansiNulls = true;

    friend bool operator==(const ModuleSettings&, const ModuleSettings&) = default;
};

struct Column {
    std::string name;
    std::string dataType;     // as the catalogue names it: "int", "nvarchar", or a user-defined type's name
    std::string baseType;     // the system type behind it ("varchar" for a user type over varchar); = dataType for system types
    int length = 0;           // declared length: characters for char/nchar/varchar/nvarchar, bytes for binary/varbinary; 0 where it has none
    int precision = 0;        // decimal/numeric
    int scale = 0;            // decimal/numeric; time, datetime2, datetimeoffset (-1: not known, old snapshots)
    bool nullable = true;
    bool identity = false;
    std::int64_t identitySeed = 1;
    std::int64_t identityIncrement = 1;
    bool identityNotForReplication = false;
    std::string computedText;  // the expression of a computed column, empty otherwise
    std::string collation;     // empty when the database default applies or the type has none
    bool rowGuidCol = false;
    std::string defaultConstraintName;  // DEFAULT constraint on the column (empty when none)
    std::string defaultConstraintText;  // its expression as stored, e.g. "(getdate())"
    std::string boundDefault;           // a default object bound with sp_bindefault: "owner.name", empty when none
    std::string boundRule;              // a rule bound with sp_bindrule: "owner.name", empty when none
    std::vector<ExtendedProperty> properties;
    std::string dataTypeSchema;         // schema of a user-defined type (2005 and later); empty for system types and on 2000
    std::string xmlSchemaCollection;  // typed xml: its XML schema collection, "owner.name"; empty otherwise
    bool xmlDocument = false;         // typed xml holding DOCUMENT (one root) rather than CONTENT
    bool persisted = false;  // a computed column stored in the row (PERSISTED)
    bool sparse = false;     // SPARSE (2008 and later)
    bool columnSet = false;  // the xml COLUMN_SET FOR ALL_SPARSE_COLUMNS (2008 and later)

    bool isComputed() const noexcept { return !computedText.empty(); }

    friend bool operator==(const Column&, const Column&) = default;
};

// Where a table or index partitioned over a scheme lives: ON [scheme] ([column]).
struct PartitionPlacement {
    std::string scheme;  // empty: not partitioned
    std::string column;

    bool empty() const noexcept { return scheme.empty(); }
    friend bool operator==(const PartitionPlacement&, const PartitionPlacement&) = default;
};

// DATA_COMPRESSION of an index, a heap or a columnstore (sys.partitions.data_compression).
enum class DataCompression : std::uint8_t { None, Row, Page, Columnstore, ColumnstoreArchive };

// What an index is (sys.indexes.type); every kind but Rowstore has a CREATE statement of its own.
enum class IndexKind : std::uint8_t { Rowstore, ClusteredColumnstore, NonClusteredColumnstore, Xml, Spatial };

// The grid of a spatial index (sys.spatial_index_tessellations).
struct SpatialTessellation {
    std::string scheme;              // GEOMETRY_GRID, GEOGRAPHY_GRID, GEOMETRY_AUTO_GRID, GEOGRAPHY_AUTO_GRID
    bool hasBoundingBox = false;     // geometry grids have one
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::string levels[4];           // LOW, MEDIUM, HIGH; empty for the automatic grids
    int cellsPerObject = 0;          // 0 = the default

    friend bool operator==(const SpatialTessellation&, const SpatialTessellation&) = default;
};

struct IndexColumn {
    std::string name;
    bool descending = false;

    friend bool operator==(const IndexColumn&, const IndexColumn&) = default;
};

struct Index {
    std::string name;
    bool clustered = false;
    bool unique = false;
    bool ignoreDupKey = false;
    bool padIndex = false;
    bool statisticsNoRecompute = false;
    int fillFactor = 0;         // 0 = server default
    std::string fileGroup;      // empty = default filegroup
    std::vector<IndexColumn> columns;
    std::vector<ExtendedProperty> properties;
    PartitionPlacement partitioning;  // on a partition scheme instead of a filegroup
    // What 2005 and later add; the defaults are what an index has on 2000.
    std::vector<std::string> includedColumns{};  // INCLUDE (...); the columns of a nonclustered columnstore index
    std::string filter{};                      // the WHERE of a filtered index as stored, e.g. "([Active]=(1))"
    bool allowRowLocks = true;
    bool allowPageLocks = true;
    bool optimizeForSequentialKey = false;
    DataCompression compression = DataCompression::None;
    IndexKind kind = IndexKind::Rowstore;
    std::string xmlPrimaryIndex{};  // a secondary XML index: the primary XML index it is built on
    char xmlSecondaryType = 0;    // 'V' (VALUE), 'P' (PATH), 'R' (PROPERTY); 0 for a primary XML index
    SpatialTessellation spatial{};

    friend bool operator==(const Index&, const Index&) = default;
};

// PRIMARY KEY or UNIQUE constraint (and the index behind it).
struct KeyConstraint {
    std::string name;
    bool primaryKey = false;
    bool clustered = false;
    int fillFactor = 0;
    std::string fileGroup;
    std::vector<IndexColumn> columns;
    std::vector<ExtendedProperty> properties;
    PartitionPlacement partitioning;
    // The options of the index behind it, as read from 2005 and later.
    bool padIndex = false;
    bool ignoreDupKey = false;
    bool statisticsNoRecompute = false;
    bool allowRowLocks = true;
    bool allowPageLocks = true;
    bool optimizeForSequentialKey = false;
    DataCompression compression = DataCompression::None;

    friend bool operator==(const KeyConstraint&, const KeyConstraint&) = default;
};

enum class ReferentialAction : std::uint8_t { NoAction, Cascade, SetNull, SetDefault };

struct ForeignKey {
    std::string name;
    std::vector<std::string> columns;
    ObjectId referencedTableId = 0;
    std::string referencedOwner;
    std::string referencedTable;
    std::vector<std::string> referencedColumns;
    ReferentialAction onDelete = ReferentialAction::NoAction;
    ReferentialAction onUpdate = ReferentialAction::NoAction;
    bool notForReplication = false;
    bool disabled = false;  // created or altered WITH NOCHECK / NOCHECK CONSTRAINT
    std::vector<ExtendedProperty> properties;
    bool notTrusted = false;  // the rows were not all checked against it (is_not_trusted; 2005 and later)

    friend bool operator==(const ForeignKey&, const ForeignKey&) = default;
};

struct CheckConstraint {
    std::string name;
    std::string text;     // the expression as stored, e.g. "([Quantity] > 0)"
    std::string column;   // the column of a column-level check, empty for a table-level one
    bool notForReplication = false;
    bool disabled = false;
    std::vector<ExtendedProperty> properties;
    bool notTrusted = false;  // as for foreign keys

    friend bool operator==(const CheckConstraint&, const CheckConstraint&) = default;
};

struct Trigger : SchemaObject {
    std::string text;     // CREATE TRIGGER ... as stored
    ModuleSettings settings;
    bool encrypted = false;
    bool insteadOf = false;
    bool onInsert = false;
    bool onUpdate = false;
    bool onDelete = false;
    bool disabled = false;

    friend bool operator==(const Trigger&, const Trigger&) = default;
};

struct FullTextColumn {
    std::string name;
    int language = 0;  // LCID, 0 = neutral/server default

    friend bool operator==(const FullTextColumn&, const FullTextColumn&) = default;
};

struct FullTextIndex {
    std::string catalog;    // full-text catalogue name
    std::string keyIndex;   // unique index the full-text index is keyed on
    std::vector<FullTextColumn> columns;
    bool active = true;

    friend bool operator==(const FullTextIndex&, const FullTextIndex&) = default;
};

struct Table : SchemaObject {
    std::vector<Column> columns;
    std::optional<KeyConstraint> primaryKey;
    std::vector<KeyConstraint> uniqueConstraints;
    std::vector<ForeignKey> foreignKeys;
    std::vector<CheckConstraint> checks;
    std::vector<Index> indexes;  // indexes that are not behind a PRIMARY KEY or UNIQUE constraint
    std::vector<Trigger> triggers;
    std::optional<FullTextIndex> fullTextIndex;
    std::string fileGroup;      // empty = default
    std::string textFileGroup;  // TEXTIMAGE_ON, empty = default
    std::int64_t rowCount = 0;  // as known to the reader (snapshot: rows stored)
    PartitionPlacement partitioning;  // the heap's or clustered index's partition scheme
    DataCompression compression = DataCompression::None;  // of the heap; an index carries its own

    const Column* findColumn(const std::string& columnName) const;

    friend bool operator==(const Table&, const Table&) = default;
};

// A module whose definition is stored text: views, procedures, functions.
struct Module : SchemaObject {
    std::string text;  // CREATE ... exactly as stored
    ModuleSettings settings;
    bool encrypted = false;

    friend bool operator==(const Module&, const Module&) = default;
};

struct View : Module {
    std::vector<Trigger> triggers;  // INSTEAD OF triggers on the view
    std::vector<Index> indexes;     // indexes of an indexed view

    friend bool operator==(const View&, const View&) = default;
};

struct StoredProcedure : Module {
    friend bool operator==(const StoredProcedure&, const StoredProcedure&) = default;
};

enum class FunctionKind : std::uint8_t { Scalar, InlineTable, Table };

struct UserDefinedFunction : Module {
    FunctionKind kind = FunctionKind::Scalar;

    friend bool operator==(const UserDefinedFunction&, const UserDefinedFunction&) = default;
};

// CREATE DEFAULT / CREATE RULE objects.
struct DefaultObject : SchemaObject {
    std::string text;  // CREATE DEFAULT ... AS ... as stored

    friend bool operator==(const DefaultObject&, const DefaultObject&) = default;
};

struct Rule : SchemaObject {
    std::string text;  // CREATE RULE ... AS ... as stored

    friend bool operator==(const Rule&, const Rule&) = default;
};

struct UserDefinedDatatype : SchemaObject {
    std::string baseType;  // system type name
    int length = 0;
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    std::string boundDefault;  // "owner.name", empty when none
    std::string boundRule;

    friend bool operator==(const UserDefinedDatatype&, const UserDefinedDatatype&) = default;
};

// Kinds of SQL Server 2005 and later that objects of the kinds above may need.

// CREATE SEQUENCE (2012 and later). The numbers are kept as the catalogue's text of them.
struct Sequence : SchemaObject {
    std::string dataType = "bigint";  // a system type or a user-defined type over one
    int precision = 0;                // decimal and numeric
    int scale = 0;
    std::string startValue = "1";
    std::string increment = "1";
    std::string minimumValue;  // empty: the type's least value
    std::string maximumValue;
    bool cycling = false;
    bool cached = true;
    int cacheSize = 0;  // 0 with cached: the server's default size
    // The last value handed out, where the source's sequence stands; empty: never used, or not
    // known. A script restarts the new sequence after it, so that copied keys do not recur.
    std::string lastValue;

    friend bool operator==(const Sequence&, const Sequence&) = default;
};

// CREATE SYNONYM. The base object is kept as the catalogue holds it ("[db].[dbo].[T]").
struct Synonym : SchemaObject {
    std::string baseObject;

    friend bool operator==(const Synonym&, const Synonym&) = default;
};

// CREATE TYPE ... AS TABLE (2008 and later): its columns, keys, checks and indexes as a table
// has them. Its id is the negated type id, as for user-defined data types.
struct TableType : Table {
    friend bool operator==(const TableType&, const TableType&) = default;
};

// CREATE XML SCHEMA COLLECTION: the schemas it holds, as XML_SCHEMA_NAMESPACE gives them.
// Not in the object id space (its id is 0); columns name it by owner and name.
struct XmlSchemaCollection : SchemaObject {
    std::string text;

    friend bool operator==(const XmlSchemaCollection&, const XmlSchemaCollection&) = default;
};

// CREATE PARTITION FUNCTION: the boundary values are kept as literals ("100", "N'M'",
// "'2020-01-01T00:00:00'"). Database-level (no owner, id 0).
struct PartitionFunction : SchemaObject {
    std::string parameterType;  // "int", "datetime2(3)", "nvarchar(20)"... as written in the statement
    bool rangeRight = false;
    std::vector<std::string> boundaries;

    friend bool operator==(const PartitionFunction&, const PartitionFunction&) = default;
};

// CREATE PARTITION SCHEME: a function and a filegroup per partition. Database-level.
struct PartitionScheme : SchemaObject {
    std::string function;
    std::vector<std::string> fileGroups;

    friend bool operator==(const PartitionScheme&, const PartitionScheme&) = default;
};

struct User {
    User() = default;
    User(std::string name_, std::string login_, bool systemObject_)
        : name(std::move(name_)), login(std::move(login_)), systemObject(systemObject_) {}

    std::string name;
    std::string login;          // empty for users without a login (guest, dbo mapping kept as given)
    bool systemObject = false;  // dbo, guest, INFORMATION_SCHEMA, sys
    // Read from 2005 and later (left empty from 2000):
    std::string principalType;    // sys.database_principals.type: S SQL user, U Windows user, G Windows group,
                                  // C mapped to a certificate, K mapped to an asymmetric key
    std::string defaultSchema;    // empty when none
    int authenticationType = -1;  // 0 none (WITHOUT LOGIN), 1 instance, 2 database (password), 3 Windows; -1 not known (before 2012)
    std::string mappedTo;         // the certificate or asymmetric key of a C or K user

    friend bool operator==(const User&, const User&) = default;
};

struct Role {
    Role() = default;
    Role(std::string name_, bool applicationRole_, bool fixedRole_, std::vector<std::string> members_)
        : name(std::move(name_)), applicationRole(applicationRole_), fixedRole(fixedRole_), members(std::move(members_)) {}

    std::string name;
    bool applicationRole = false;
    bool fixedRole = false;           // db_owner, db_datareader ... and public
    std::vector<std::string> members; // users and roles
    // Read from 2005 and later (left empty from 2000):
    std::string owner;          // principal that owns the role
    std::string defaultSchema;  // of an application role

    friend bool operator==(const Role&, const Role&) = default;
};

// A schema (2005 and later): the namespace objects live in, owned by a database principal.
struct Schema {
    std::string name;
    std::string owner;          // user or role
    bool systemObject = false;  // dbo, guest, sys, INFORMATION_SCHEMA and the fixed roles' schemas
    std::vector<Permission> permissions;

    friend bool operator==(const Schema&, const Schema&) = default;
};

struct Login {
    std::string name;
    std::string defaultDatabase;
    std::string defaultLanguage;
    bool windowsLogin = false;
    bool windowsGroup = false;
    bool denyLogin = false;

    friend bool operator==(const Login&, const Login&) = default;
};

struct Database {
    std::string name;
    std::string owner;      // login that owns the database
    std::string collation;
    int compatibilityLevel = 80;
    bool systemObject = false;  // master, model, msdb, tempdb
    std::vector<ExtendedProperty> properties;

    std::vector<Table> tables;
    std::vector<View> views;
    std::vector<StoredProcedure> procedures;
    std::vector<DefaultObject> defaults;
    std::vector<Rule> rules;
    std::vector<UserDefinedDatatype> types;
    std::vector<UserDefinedFunction> functions;

    std::vector<User> users;
    std::vector<Role> roles;

    std::vector<Sequence> sequences;
    std::vector<Synonym> synonyms;
    std::vector<TableType> tableTypes;
    std::vector<XmlSchemaCollection> xmlSchemaCollections;
    std::vector<PartitionFunction> partitionFunctions;
    std::vector<PartitionScheme> partitionSchemes;
    // What the database holds that no script reproduces and no object carries (CLR assemblies
    // and the modules over them...), as a reader found it.
    std::vector<std::string> notScripted;
    // Read from 2005 and later (left empty from 2000):
    std::vector<Schema> schemas;
    std::vector<Permission> permissions;  // on the database itself (GRANT CREATE TABLE TO ...)

    // Lookups by owner and name with SQL Server's default (case-insensitive) comparison;
    // nullptr when there is none. An empty owner matches any owner (the first found).
    const Table* findTable(const std::string& owner, const std::string& name) const;
    const SchemaObject* findById(ObjectId id) const;

    friend bool operator==(const Database&, const Database&) = default;
};

struct Server {
    std::string name;          // as connected to
    int versionMajor = 8;      // 8 = SQL Server 2000, 9 = 2005 ...
    int versionMinor = 0;
    std::string versionString; // e.g. "8.00.2039"
    std::string login;         // login of the connection that read the catalogue
    std::vector<Login> logins;
    std::vector<std::shared_ptr<Database>> databases;  // in the server's order (sysdatabases)
    // False when the login that read the catalogue may see only part of the logins (2005 and
    // later: it is not sysadmin and lacks VIEW ANY DEFINITION and ALTER ANY LOGIN).
    bool loginsComplete = true;

    const Database* findDatabase(const std::string& databaseName) const;
    const Login* findLogin(const std::string& loginName) const;

    // Equal when every field and every database (compared by content) are equal.
    friend bool operator==(const Server& a, const Server& b);
};

}  // namespace sqldmo::model
