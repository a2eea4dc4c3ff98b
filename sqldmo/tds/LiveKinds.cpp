// The kinds of SQL Server 2005 and later from their catalogue queries, assembled by id.
#include "sqldmo/tds/LiveKinds.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <strings.h>
#include <unordered_map>

#include "sqldmo/Error.h"
#include "sqldmo/tds/CatalogQueries.h"
#include "sqldmo/tds/CatalogRows.h"
#include "sqldmo/tds/TdsRowSet.h"
#include "sqldmo/tds/ValueForms.h"

namespace sqldmo::tds {

using namespace sqldmo::model;

namespace {

using Rows = CatalogRows;

Rows run(TdsConnection& c, const char* tag) { return runCatalogQuery(c, tag); }

// Reads a catalogue value as a 64-bit integer. Null gives 0, an integer value gives its number,
// and text is parsed with atoll, so "12abc" gives 12 and "abc" gives 0.
std::int64_t num(const Value& v) {
    if (v.isNull()) return 0;
    if (v.kind == Value::Kind::Integer) return v.integer;
    return std::atoll(v.text.c_str());
}
// Truncates to 32 bits, the width every object id is keyed by in this file. flag treats any
// nonzero number as true, so null and "0" are both false. str turns null into the empty string, so
// after it a missing value and empty text look the same.
std::int32_t id32(const Value& v) { return static_cast<std::int32_t>(num(v)); }
bool flag(const Value& v) { return num(v) != 0; }
std::string str(const Value& v) { return v.isNull() ? std::string() : v.text; }

// Case-insensitive comparison through strcasecmp, so "DECIMAL" matches "decimal". It is used for
// type names, collations and object names alike.
bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Precision and scale as the model keeps them: decimal and numeric have both, the time types a
// scale (fractional digits), the other types neither.
void precisionAndScale(const std::string& baseType, std::int64_t prec, std::int64_t scale, int& p, int& s) {
    // Both outputs start at 0, so unlisted types report neither. For example, ("datetime2", 27, 7)
    // gives p = 0, s = 7, and ("int", 10, 0) gives p = 0, s = 0.
    p = s = 0;
    const std::string t = baseType;
    if (same(t, "decimal") || same(t, "numeric")) {
        p = static_cast<int>(prec);
        s = static_cast<int>(scale);
    } else if (same(t, "time") || same(t, "datetime2") || same(t, "datetimeoffset")) {
        s = static_cast<int>(scale);
    }
}

// A parameter type as CREATE PARTITION FUNCTION writes it: int, nvarchar(20), decimal(10, 2),
// datetime2(3).
std::string typeText(const std::string& name, std::int64_t bytes, std::int64_t prec, std::int64_t scale) {
    std::string out = name;
    // declaredLength decides the length suffix. A result of -1 appends "(max)", a positive length
    // appends it in parentheses, and 0 appends nothing.
    if (int len = declaredLength(name, bytes); len == -1) out += "(max)";
    else if (len > 0) out += "(" + std::to_string(len) + ")";
    int p = 0, s = 0;
    precisionAndScale(name, prec, scale, p, s);
    // Decimal and numeric with positive precision get "(p, s)", so precision 10 and scale 2 give
    // "decimal(10, 2)". The time types always get their scale, even a scale of 0, as in "time(0)".
    if (p > 0) out += "(" + std::to_string(p) + ", " + std::to_string(s) + ")";
    else if (same(name, "time") || same(name, "datetime2") || same(name, "datetimeoffset")) out += "(" + std::to_string(s) + ")";
    return out;
}

// Reads the table types; gives each by the object that holds its columns (type_table_object_id).
std::unordered_map<std::int32_t, Table*> readTableTypes(TdsConnection& c, Database& db) {
    // All four queries run before the early return, so they are issued even when there are no
    // table types.
    const Rows types = run(c, "tabletypes");
    const Rows columns = run(c, "tabletypecolumns");
    const Rows indexes = run(c, "tabletypeindexes");
    const Rows checks = run(c, "tabletypechecks");
    std::unordered_map<std::int32_t, Table*> out;
    // With no types, an empty map comes back and the rows of the other three queries are never
    // examined.
    if (types.rows.empty()) return out;
    const auto cId = types.col("id"), cOwner = types.col("owner"), cName = types.col("name"), cTable = types.col("tableid");
    // This map stores positions, not pointers, because push_back on db.tableTypes can reallocate
    // while the loop runs and invalidate earlier addresses.
    std::unordered_map<std::int32_t, std::size_t> byTable;  // type_table_object_id -> position
    for (const auto& row : types.rows) {
        TableType t;
        // The type's id is stored negated, so row id 257 becomes -257. That negated value is the
        // key the later lookups in readKinds use for table types.
        t.id = -id32(row[cId]);
        t.owner = str(row[cOwner]);
        t.name = str(row[cName]);
        // Keyed by the object that holds the columns, not by the type id. If two rows share a
        // tableid, the later type wins.
        byTable[id32(row[cTable])] = db.tableTypes.size();
        db.tableTypes.push_back(std::move(t));
    }
    // Resolves a row's tableid to its type; ids of types not read above give nullptr, and each
    // caller skips those rows. It is called only after every push_back, so the addresses it
    // returns stay fixed.
    auto typeOf = [&](const Value& table) -> TableType* {
        auto it = byTable.find(id32(table));
        return it == byTable.end() ? nullptr : &db.tableTypes[it->second];
    };
    {
        // col("tableid") is looked up only when there are rows; with none, the position 0 is never
        // used.
        const auto cT = columns.rows.empty() ? 0 : columns.col("tableid");
        for (const auto& row : columns.rows) {
            TableType* t = typeOf(row[cT]);
            if (!t) continue;
            auto at = [&](const char* name) -> const Value& { return row[columns.col(name)]; };
            Column col;
            col.name = str(at("name"));
            col.dataType = str(at("typename"));
            col.baseType = str(at("basetype"));
            // An empty or null basetype falls back to the declared type name, so the length,
            // precision and scale rules apply to that name.
            if (col.baseType.empty()) col.baseType = col.dataType;
            col.length = declaredLength(col.baseType, num(at("length")));
            precisionAndScale(col.baseType, num(at("prec")), num(at("scale")), col.precision, col.scale);
            col.nullable = flag(at("nullable"));
            col.identity = flag(at("isidentity"));
            // Seed and increment are read only for identity columns; other columns keep Column's
            // defaults.
            if (col.identity) {
                col.identitySeed = num(at("seed"));
                col.identityIncrement = num(at("incr"));
            }
            col.collation = str(at("collation"));
            // A collation that matches the database's own, ignoring case, is cleared, so only
            // differing collations are kept.
            if (same(col.collation, db.collation)) col.collation.clear();
            col.rowGuidCol = flag(at("rowguidcol"));
            col.defaultConstraintText = str(at("defaulttext"));
            col.computedText = str(at("computedtext"));
            t->columns.push_back(std::move(col));
        }
    }
    {
        // Index rows arrive one per key column; Found gathers them into one entry per (tableid,
        // index id) pair.
        struct Found {
            TableType* type = nullptr;
            char kind = 'I';  // P: primary key, U: unique constraint, I: index
            Index index;
        };
        // Because std::map is ordered, results come out sorted by tableid and then by index id,
        // whatever the row order.
        std::map<std::pair<std::int32_t, std::int32_t>, Found> found;  // in (type, index id) order
        for (const auto& row : indexes.rows) {
            auto at = [&](const char* name) -> const Value& { return row[indexes.col(name)]; };
            TableType* t = typeOf(at("tableid"));
            if (!t) continue;
            // The first row for a pair sets the index's attributes. Later rows for the same pair
            // only append key columns, which keep row order.
            auto [it, added] = found.try_emplace({id32(at("tableid")), id32(at("indid"))});
            Found& f = it->second;
            if (added) {
                f.type = t;
                // A row flagged both as primary key and as unique constraint counts as a primary
                // key.
                f.kind = flag(at("primarykey")) ? 'P' : flag(at("uniqueconstraint")) ? 'U' : 'I';
                f.index.name = str(at("name"));
                f.index.clustered = flag(at("isclustered"));
                f.index.unique = flag(at("isunique"));
                f.index.ignoreDupKey = flag(at("ignoredupkey"));
            }
            f.index.columns.push_back({str(at("colname")), flag(at("isdescending"))});
        }
        for (auto& [key, f] : found) {
            TableType* t = f.type;
            Index& ix = f.index;
            // Key constraints keep only name, clustered and columns; the unique and ignoreDupKey
            // flags are dropped. A second primary key for the same type replaces the first.
            if (f.kind != 'I') {
                KeyConstraint k;
                k.name = ix.name;
                k.primaryKey = f.kind == 'P';
                k.clustered = ix.clustered;
                k.columns = std::move(ix.columns);
                if (k.primaryKey) t->primaryKey = std::move(k);
                else t->uniqueConstraints.push_back(std::move(k));
            } else {
                t->indexes.push_back(std::move(ix));
            }
        }
    }
    // Check rows whose tableid matches no type are dropped. Each kept row adds its column name and
    // text to that type.
    for (const auto& row : checks.rows) {
        TableType* t = typeOf(row[checks.col("tableid")]);
        if (!t) continue;
        CheckConstraint k;
        k.column = str(row[checks.col("colname")]);
        k.text = str(row[checks.col("text")]);
        t->checks.push_back(std::move(k));
    }
    // Pointers are taken only now, after this function has finished growing db.tableTypes. They
    // stay valid only while nothing more is appended to it.
    for (auto& [table, at] : byTable) out[table] = &db.tableTypes[at];
    return out;
}

}  // namespace

// Adds sequences, synonyms, table types, XML schema collections and partition functions and
// schemes to db from catalogue queries. It then attaches partitioning, typed xml, sequence
// dependencies, permissions, properties and unscripted features to objects already there.
// db.tables, views, procedures, functions and types are only looked up, never added, so the caller
// must fill them first.
void readKinds(TdsConnection& c, Database& db, KindRows kindRows) {
    // Sequences, and the tables whose defaults use them.
    {
        const Rows r = run(c, "sequences");
        for (const auto& row : r.rows) {
            auto at = [&](const char* name) -> const Value& { return row[r.col(name)]; };
            Sequence s;
            s.id = id32(at("id"));
            s.owner = str(at("owner"));
            s.name = str(at("name"));
            s.dataType = str(at("typename"));
            precisionAndScale(s.dataType, num(at("prec")), num(at("scale")), s.precision, s.scale);
            // Start, increment, limits and last value stay as text and are not converted through
            // num.
            s.startValue = str(at("startvalue"));
            s.increment = str(at("increment"));
            s.minimumValue = str(at("minvalue"));
            s.maximumValue = str(at("maxvalue"));
            s.cycling = flag(at("iscycling"));
            s.cached = flag(at("iscached"));
            s.cacheSize = static_cast<int>(num(at("cachesize")));
            s.lastValue = str(at("lastvalue"));
            db.sequences.push_back(std::move(s));
        }
    }
    {
        const Rows r = run(c, "synonyms");
        for (const auto& row : r.rows) {
            Synonym s;
            s.id = id32(row[r.col("id")]);
            s.owner = str(row[r.col("owner")]);
            s.name = str(row[r.col("name")]);
            s.baseObject = str(row[r.col("baseobject")]);
            db.synonyms.push_back(std::move(s));
        }
    }
    // Table types are read here because the xml-column pass below resolves column owners through
    // this map.
    const auto tableTypeColumns = readTableTypes(c, db);
    {
        const Rows r = run(c, "xmlschemacollections");
        for (const auto& row : r.rows) {
            XmlSchemaCollection x;
            x.owner = str(row[r.col("owner")]);
            x.name = str(row[r.col("name")]);
            x.text = str(row[r.col("text")]);
            db.xmlSchemaCollections.push_back(std::move(x));
        }
    }
    {
        const Rows f = run(c, "partitionfunctions");
        const Rows v = run(c, "partitionvalues");
        std::unordered_map<std::int32_t, std::size_t> byId;
        for (const auto& row : f.rows) {
            auto at = [&](const char* name) -> const Value& { return row[f.col(name)]; };
            PartitionFunction pf;
            pf.name = str(at("name"));
            pf.rangeRight = flag(at("rangeright"));
            pf.parameterType = typeText(str(at("typename")), num(at("length")), num(at("prec")), num(at("scale")));
            byId[id32(at("id"))] = db.partitionFunctions.size();
            db.partitionFunctions.push_back(std::move(pf));
        }
        // Boundary rows are matched by function id and keep row order; rows whose id matches no
        // function are dropped.
        for (const auto& row : v.rows)
            if (auto it = byId.find(id32(row[v.col("id")])); it != byId.end())
                db.partitionFunctions[it->second].boundaries.push_back(str(row[v.col("literal")]));
    }
    {
        const Rows r = run(c, "partitionschemes");
        std::unordered_map<std::int32_t, std::size_t> byId;
        for (const auto& row : r.rows) {
            const auto id = id32(row[r.col("id")]);
            // Scheme rows repeat once per filegroup. The first row for an id creates the scheme,
            // and every row, that first one included, appends its filegroup in row order.
            auto [it, added] = byId.try_emplace(id, db.partitionSchemes.size());
            if (added) {
                PartitionScheme ps;
                ps.name = str(row[r.col("name")]);
                ps.function = str(row[r.col("functionname")]);
                db.partitionSchemes.push_back(std::move(ps));
            }
            db.partitionSchemes[it->second].fileGroups.push_back(str(row[r.col("filegroup")]));
        }
    }

    std::unordered_map<std::int32_t, Table*> tables;
    // These pointers into db.tables stay valid because this function never resizes db.tables.
    for (auto& t : db.tables) tables[t.id] = &t;
    // Tables and table types by the object that holds their columns.
    std::unordered_map<std::int32_t, Table*> columnOwners = tables;
    // insert does not overwrite existing keys, so if a table id equals a table type's column-owner
    // id, the table wins.
    columnOwners.insert(tableTypeColumns.begin(), tableTypeColumns.end());

    // Partitioned heaps, clustered indexes, keys and indexes.
    {
        const Rows r = run(c, "partitioning");
        for (const auto& row : r.rows) {
            auto t = tables.find(id32(row[r.col("tableid")]));
            if (t == tables.end()) continue;
            Table& tb = *t->second;
            const PartitionPlacement place{str(row[r.col("scheme")]), str(row[r.col("colname")])};
            const auto indid = id32(row[r.col("indid")]);
            // Index id 0 or 1 sets the table's own partitioning. Id 0 stops here; id 1 and above
            // also go on to match key constraints and indexes by name.
            if (indid <= 1) tb.partitioning = place;
            if (indid == 0) continue;
            const std::string ixName = str(row[r.col("indexname")]);
            // One index name is compared, ignoring case, against the primary key, every unique
            // constraint and every index, and each match receives the placement.
            if (tb.primaryKey && same(tb.primaryKey->name, ixName)) tb.primaryKey->partitioning = place;
            for (auto& k : tb.uniqueConstraints)
                if (same(k.name, ixName)) k.partitioning = place;
            for (auto& ix : tb.indexes)
                if (same(ix.name, ixName)) ix.partitioning = place;
        }
    }

    // Typed xml columns of tables (by object id and column position).
    {
        const Rows r = run(c, "xmlcolumns");
        for (const auto& row : r.rows) {
            auto t = columnOwners.find(id32(row[r.col("tableid")]));
            if (t == columnOwners.end()) continue;
            const auto colid = num(row[r.col("colid")]);
            auto& cols = t->second->columns;
            // colid is a 1-based position in the owner's columns, so colid 3 picks columns[2];
            // values outside 1 to size are skipped.
            if (colid < 1 || colid > static_cast<std::int64_t>(cols.size())) continue;
            Column& col = cols[static_cast<std::size_t>(colid - 1)];
            // The collection is stored as "owner.name", built from the row's owner and name.
            col.xmlSchemaCollection = str(row[r.col("owner")]) + "." + str(row[r.col("name")]);
            col.xmlDocument = flag(row[r.col("isdocument")]);
        }
    }

    // Tables whose defaults call NEXT VALUE FOR.
    {
        const Rows r = run(c, "sequenceuses");
        for (const auto& row : r.rows)
            if (auto t = tables.find(id32(row[r.col("id")])); t != tables.end()) {
                const auto dep = id32(row[r.col("depid")]);
                auto& deps = t->second->dependsOn;
                // A sequence id is added to dependsOn at most once, even when several defaults of
                // one table use it.
                if (std::find(deps.begin(), deps.end(), dep) == deps.end()) deps.push_back(dep);
            }
    }

    // Permissions and extended properties of sequences, synonyms, types and XML schema
    // collections. Types and collections may share a name with each other, never within kind.
    {
        std::unordered_map<std::int32_t, SchemaObject*> byId;
        // One map spans sequences, synonyms, table types (under negated ids) and types. A later
        // kind overwrites an earlier one that has the same id.
        for (auto& q : db.sequences) byId[q.id] = &q;
        for (auto& y : db.synonyms) byId[y.id] = &y;
        for (auto& t : db.tableTypes) byId[t.id] = &t;
        for (auto& t : db.types) byId[t.id] = &t;
        // Entries whose id matches one of these objects are moved out of kindRows; the rest are
        // left untouched.
        for (auto& [id, p] : kindRows.permissions)
            if (auto o = byId.find(id); o != byId.end()) o->second->permissions.push_back(std::move(p));
        for (auto& [id, p] : kindRows.properties)
            if (auto o = byId.find(id); o != byId.end()) o->second->properties.push_back(std::move(p));
        // Linear search, ignoring case on both owner and name, that returns the first matching
        // collection.
        auto collection = [&](const std::string& owner, const std::string& name) -> XmlSchemaCollection* {
            for (auto& x : db.xmlSchemaCollections)
                if (same(x.owner, owner) && same(x.name, name)) return &x;
            return nullptr;
        };
        const Rows perms = run(c, "kindpermissions");
        for (const auto& row : perms.rows) {
            auto at = [&](const char* name) -> const Value& { return row[perms.col(name)]; };
            SchemaObject* o = nullptr;
            // Class "T" rows are resolved by id through byId; any other class is resolved by owner
            // and name among the XML schema collections.
            if (str(at("permclass")) == "T") {
                if (auto t = byId.find(id32(at("id"))); t != byId.end()) o = t->second;
            } else {
                o = collection(str(at("owner")), str(at("name")));
            }
            if (!o) continue;
            Permission p;
            const std::string state = str(at("permstate"));
            // "D" becomes Deny and any other state Grant; "W" is a grant that also sets
            // withGrantOption.
            p.action = state == "D" ? Permission::Action::Deny : Permission::Action::Grant;
            p.withGrantOption = state == "W";
            p.privilege = str(at("privilege"));
            p.grantee = str(at("grantee"));
            o->permissions.push_back(std::move(p));
        }
        const Rows props = run(c, "kindproperties");
        for (const auto& row : props.rows) {
            auto at = [&](const char* name) -> const Value& { return row[props.col(name)]; };
            // Properties from this query attach only to XML schema collections; rows naming none
            // are dropped.
            auto* x = collection(str(at("owner")), str(at("objname")));
            if (!x) continue;
            // Unlike str, this keeps null apart from empty text, so variantFromParts receives an
            // absent part as nullopt.
            auto optional = [&](const char* name) -> std::optional<std::string> {
                if (at(name).isNull()) return std::nullopt;
                return at(name).text;
            };
            VariantParts parts;
            parts.baseType = optional("value_t");
            // Precision, scale and max length go through num, so null gives 0.
            parts.precision = static_cast<int>(num(at("value_p")));
            parts.scale = static_cast<int>(num(at("value_s")));
            parts.maxLength = static_cast<int>(num(at("value_m")));
            parts.unicodeText = optional("value_n");
            parts.charText = optional("value_c");
            parts.binary = optional("value_b");
            x->properties.push_back({str(at("name")), variantFromParts(parts)});
        }
    }

    // Features no script reproduces, on their object or on the database.
    {
        std::unordered_map<std::int32_t, SchemaObject*> objects;
        for (auto& t : db.tables) objects[t.id] = &t;
        for (auto& v : db.views) objects[v.id] = &v;
        for (auto& p : db.procedures) objects[p.id] = &p;
        for (auto& f : db.functions) objects[f.id] = &f;
        for (auto& t : db.tableTypes) objects[t.id] = &t;
        const Rows r = run(c, "notscripted");
        for (const auto& row : r.rows) {
            std::string what = str(row[r.col("what")]);
            // Ids that match no table, view, procedure, function or table type put the text on the
            // database instead.
            if (auto o = objects.find(id32(row[r.col("id")])); o != objects.end())
                o->second->notScripted.push_back(std::move(what));
            else
                db.notScripted.push_back(std::move(what));
        }
    }
}

}  // namespace sqldmo::tds
