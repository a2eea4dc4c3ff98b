// The rows of the catalogue queries for the kinds outside the seven, built from a model as the
// catalog views would give them (each function names its view). Ids the model does not carry
// are given out here in a fixed order: the object behind a table type's columns
// (sys.table_types.type_table_object_id), partition function ids (sys.partition_functions
// .function_id, from 65536) and scheme data space ids (sys.partition_schemes.data_space_id,
// from 65601), index ids (sys.indexes.index_id: 0 for a heap, 1 for the clustered index).
#include <algorithm>
#include <map>
#include <strings.h>

#include "sqldmo/tds/CatalogQueries.h"
#include "tests/tdsserver/CatalogResults.h"

namespace tdstest {

using namespace sqldmo;
using model::Database;

namespace {

Value vint(std::int64_t i) { return Value::ofInteger(SqlType::Int, i); }
Value vbig(std::int64_t i) { return Value::ofInteger(SqlType::BigInt, i); }
Value vstr(const std::string& s) { return Value::ofText(SqlType::NVarChar, s); }
Value vstrOrNull(const std::string& s) { return s.empty() ? Value::null(SqlType::NVarChar) : vstr(s); }
Value vnull() { return Value::null(); }

bool iequals(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

using Rows = std::vector<std::vector<Value>>;

std::int32_t typeTableObjectId(std::size_t position) { return 1900000000 + static_cast<std::int32_t>(position); }

// sys.columns.max_length of a column: bytes, -1 for (max).
std::int64_t maxLength(const model::Column& c) {
    const std::string& t = c.baseType.empty() ? c.dataType : c.baseType;
    switch (sqlTypeFromName(t)) {
        case SqlType::Char: case SqlType::VarChar: case SqlType::Binary: case SqlType::VarBinary: return c.length;
        case SqlType::NChar: case SqlType::NVarChar: return c.length < 0 ? -1 : c.length * 2;
        case SqlType::Bit: case SqlType::TinyInt: return 1;
        case SqlType::SmallInt: return 2;
        case SqlType::Int: case SqlType::Real: case SqlType::SmallDateTime: case SqlType::SmallMoney: return 4;
        case SqlType::BigInt: case SqlType::Float: case SqlType::DateTime: case SqlType::Money: return 8;
        case SqlType::UniqueIdentifier: return 16;
        default: return iequals(t, "xml") ? -1 : 0;
    }
}

// sys.sequences (2012 and later). Where the sequence stands: last_used_value (2017 and later)
// is NULL until NEXT VALUE FOR has given a value; current_value, asked before 2017, is the
// START WITH value until then.
Rows sequences(const Database& db, int major) {
    Rows rows;
    for (const auto& q : db.sequences) {
        const Value last = major >= 14 ? vstrOrNull(q.lastValue) : vstr(q.lastValue.empty() ? q.startValue : q.lastValue);
        rows.push_back({vint(q.id), vstr(q.owner), vstr(q.name), vstr(q.dataType), vint(q.precision), vint(q.scale),
                        vstr(q.startValue), vstr(q.increment), vstrOrNull(q.minimumValue), vstrOrNull(q.maximumValue),
                        vint(q.cycling), vint(q.cached), q.cached && q.cacheSize > 0 ? vint(q.cacheSize) : vnull(), last});
    }
    return rows;
}

// sys.sql_expression_dependencies of the defaults that call NEXT VALUE FOR: the model keeps
// them on the table.
Rows sequenceUses(const Database& db) {
    Rows rows;
    for (const auto& t : db.tables) {
        std::vector<std::int32_t> deps;
        for (auto d : t.dependsOn)
            for (const auto& q : db.sequences)
                if (q.id == d) deps.push_back(d);
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
        for (auto d : deps) rows.push_back({vint(t.id), vint(d)});
    }
    return rows;
}

// sys.synonyms (2005 and later).
Rows synonyms(const Database& db) {
    Rows rows;
    for (const auto& y : db.synonyms) rows.push_back({vint(y.id), vstr(y.owner), vstr(y.name), vstr(y.baseObject)});
    return rows;
}

// sys.table_types (2008 and later).
Rows tableTypes(const Database& db) {
    Rows rows;
    for (std::size_t i = 0; i < db.tableTypes.size(); ++i) {
        const auto& t = db.tableTypes[i];
        rows.push_back({vint(-t.id), vstr(t.owner), vstr(t.name), vint(typeTableObjectId(i))});
    }
    return rows;
}

// sys.columns of each table type's object, with sys.identity_columns, sys.default_constraints
// and sys.computed_columns.
Rows tableTypeColumns(const Database& db) {
    Rows rows;
    for (std::size_t i = 0; i < db.tableTypes.size(); ++i) {
        const auto& t = db.tableTypes[i];
        for (std::size_t k = 0; k < t.columns.size(); ++k) {
            const auto& c = t.columns[k];
            const std::string base = c.baseType.empty() ? c.dataType : c.baseType;
            rows.push_back({vint(typeTableObjectId(i)), vint(static_cast<std::int64_t>(k + 1)), vstr(c.name),
                            vstr(c.dataType), vstr(base), vint(maxLength(c)), vint(c.precision), vint(c.scale),
                            vint(c.nullable), vint(c.identity), c.identity ? vbig(c.identitySeed) : Value::null(SqlType::BigInt),
                            c.identity ? vbig(c.identityIncrement) : Value::null(SqlType::BigInt),
                            vstrOrNull(c.collation.empty() && (sqlTypeFromName(base) == SqlType::VarChar ||
                                                               sqlTypeFromName(base) == SqlType::NVarChar ||
                                                               sqlTypeFromName(base) == SqlType::Char ||
                                                               sqlTypeFromName(base) == SqlType::NChar)
                                           ? db.collation
                                           : c.collation),
                            vint(c.rowGuidCol), vstrOrNull(c.defaultConstraintText), vstrOrNull(c.computedText)});
        }
    }
    return rows;
}

// sys.indexes and sys.index_columns (key_ordinal order) of the table types' objects.
Rows tableTypeIndexes(const Database& db) {
    Rows rows;
    for (std::size_t i = 0; i < db.tableTypes.size(); ++i) {
        const auto& t = db.tableTypes[i];
        std::int64_t next = 2;
        struct One { std::int64_t indid; const std::string* name; bool pk, uq, clustered, unique, ignoreDup;
                     const std::vector<model::IndexColumn>* cols; };
        std::vector<One> all;
        auto id = [&](bool clustered) { return clustered ? 1 : next++; };
        if (t.primaryKey) all.push_back({id(t.primaryKey->clustered), &t.primaryKey->name, true, false, t.primaryKey->clustered, true, false, &t.primaryKey->columns});
        for (const auto& k : t.uniqueConstraints) all.push_back({id(k.clustered), &k.name, false, true, k.clustered, true, false, &k.columns});
        for (const auto& x : t.indexes) all.push_back({id(x.clustered), &x.name, false, false, x.clustered, x.unique, x.ignoreDupKey, &x.columns});
        std::stable_sort(all.begin(), all.end(), [](const One& a, const One& b) { return a.indid < b.indid; });
        for (const auto& o : all)
            for (const auto& c : *o.cols)
                rows.push_back({vint(typeTableObjectId(i)), vint(o.indid), vstr(*o.name), vint(o.pk), vint(o.uq),
                                vint(o.clustered), vint(o.unique), vint(o.ignoreDup), vstr(c.name), vint(c.descending)});
    }
    return rows;
}

// sys.check_constraints of the table types' objects.
Rows tableTypeChecks(const Database& db) {
    Rows rows;
    for (std::size_t i = 0; i < db.tableTypes.size(); ++i)
        for (const auto& k : db.tableTypes[i].checks)
            rows.push_back({vint(typeTableObjectId(i)), vstrOrNull(k.column), vstr(k.text)});
    return rows;
}

// sys.xml_schema_collections with XML_SCHEMA_NAMESPACE (2005 and later); ids from 65536.
Rows xmlSchemaCollections(const Database& db) {
    Rows rows;
    std::int64_t id = 65536;
    for (const auto& x : db.xmlSchemaCollections) rows.push_back({vint(id++), vstr(x.owner), vstr(x.name), vstr(x.text)});
    return rows;
}

// sys.columns.xml_collection_id / is_xml_document of tables and table types.
Rows xmlColumns(const Database& db) {
    Rows rows;
    auto add = [&](std::int32_t object, const model::Table& t) {
        for (std::size_t k = 0; k < t.columns.size(); ++k) {
            const auto& c = t.columns[k];
            if (c.xmlSchemaCollection.empty()) continue;
            const auto dot = c.xmlSchemaCollection.find('.');
            rows.push_back({vint(object), vint(static_cast<std::int64_t>(k + 1)), vstr(c.xmlSchemaCollection.substr(0, dot)),
                            vstr(c.xmlSchemaCollection.substr(dot + 1)), vint(c.xmlDocument)});
        }
    };
    for (const auto& t : db.tables) add(t.id, t);
    for (std::size_t i = 0; i < db.tableTypes.size(); ++i) add(typeTableObjectId(i), db.tableTypes[i]);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a[0].integer, a[1].integer) < std::tie(b[0].integer, b[1].integer);
    });
    return rows;
}

// "datetime2(3)" into its name and its length, precision and scale as sys.partition_parameters
// has them (max_length in bytes).
void splitType(const std::string& text, std::string& name, std::int64_t& bytes, std::int64_t& prec, std::int64_t& scale) {
    const auto open = text.find('(');
    name = text.substr(0, open);
    bytes = prec = scale = 0;
    if (open == std::string::npos) return;
    const std::string inside = text.substr(open + 1, text.find(')') - open - 1);
    const auto comma = inside.find(',');
    const std::int64_t first = inside == "max" ? -1 : std::atoll(inside.c_str());
    switch (sqlTypeFromName(name)) {
        case SqlType::NChar: case SqlType::NVarChar: bytes = first < 0 ? -1 : first * 2; break;
        case SqlType::Char: case SqlType::VarChar: case SqlType::Binary: case SqlType::VarBinary: bytes = first; break;
        case SqlType::Decimal: case SqlType::Numeric:
            prec = first;
            scale = comma == std::string::npos ? 0 : std::atoll(inside.c_str() + comma + 1);
            break;
        default: scale = first; break;
    }
}

// sys.partition_functions with sys.partition_parameters (parameter_id 1).
Rows partitionFunctions(const Database& db) {
    Rows rows;
    std::int64_t id = 65536;
    for (const auto& f : db.partitionFunctions) {
        std::string name;
        std::int64_t bytes, prec, scale;
        splitType(f.parameterType, name, bytes, prec, scale);
        rows.push_back({vint(id++), vstr(f.name), vint(f.rangeRight), vstr(name), vint(bytes), vint(prec), vint(scale)});
    }
    return rows;
}

// sys.partition_range_values (boundary_id from 1), their values as literals.
Rows partitionValues(const Database& db) {
    Rows rows;
    std::int64_t id = 65536;
    for (const auto& f : db.partitionFunctions) {
        std::int64_t boundary = 1;
        for (const auto& v : f.boundaries) rows.push_back({vint(id), vint(boundary++), vstr(v)});
        ++id;
    }
    return rows;
}

// sys.partition_schemes, sys.destination_data_spaces (destination_id from 1), sys.data_spaces.
Rows partitionSchemes(const Database& db) {
    Rows rows;
    std::int64_t id = 65601;
    for (const auto& s : db.partitionSchemes) {
        std::int64_t position = 1;
        for (const auto& fg : s.fileGroups) rows.push_back({vint(id), vstr(s.name), vstr(s.function), vint(position++), vstr(fg)});
        ++id;
    }
    return rows;
}

// sys.indexes on a partition scheme with sys.index_columns.partition_ordinal 1.
Rows partitioning(const Database& db) {
    Rows rows;
    for (const auto& t : db.tables) {
        std::int64_t next = 2;
        const model::KeyConstraint* clusteredKey = nullptr;
        const model::Index* clusteredIndex = nullptr;
        if (t.primaryKey && t.primaryKey->clustered) clusteredKey = &*t.primaryKey;
        for (const auto& k : t.uniqueConstraints)
            if (k.clustered) clusteredKey = &k;
        for (const auto& x : t.indexes)
            if (x.clustered) clusteredIndex = &x;
        auto row = [&](std::int64_t indid, const std::string& name, const model::PartitionPlacement& p) {
            if (!p.empty()) rows.push_back({vint(t.id), vint(indid), vstrOrNull(name), vstr(p.scheme), vstr(p.column)});
        };
        if (!clusteredKey && !clusteredIndex) row(0, {}, t.partitioning);
        if (clusteredKey) row(1, clusteredKey->name, clusteredKey->partitioning);
        if (clusteredIndex) row(1, clusteredIndex->name, clusteredIndex->partitioning);
        if (t.primaryKey && !t.primaryKey->clustered) row(next++, t.primaryKey->name, t.primaryKey->partitioning);
        for (const auto& k : t.uniqueConstraints)
            if (!k.clustered) row(next++, k.name, k.partitioning);
        for (const auto& x : t.indexes)
            if (!x.clustered) row(next++, x.name, x.partitioning);
    }
    return rows;
}

// sys.database_permissions of class 6 (TYPE: alias and table types; major_id the
// user_type_id, which the model negates) and 10 (XML_SCHEMA_COLLECTION, named by schema and
// name), 2005 and later; state G, W (with grant option) or D.
Rows kindPermissions(const Database& db) {
    Rows rows;
    auto add = [&](const char* cls, std::int32_t id, const model::SchemaObject& o) {
        for (const auto& p : o.permissions) {
            const char* state = p.action == model::Permission::Action::Deny ? "D" : p.withGrantOption ? "W" : "G";
            rows.push_back({Value::ofText(SqlType::Char, cls), vint(id), vstr(o.owner), vstr(o.name), vstr(p.grantee),
                            vstr(p.privilege), Value::ofText(SqlType::Char, state)});
        }
    };
    for (const auto& t : db.types) add("T", t.id < 0 ? t.id : -t.id, t);
    for (const auto& t : db.tableTypes) add("T", t.id, t);
    for (const auto& x : db.xmlSchemaCollections) add("X", 0, x);
    return rows;
}

// sys.extended_properties of class 10 (XML_SCHEMA_COLLECTION), 2005 and later, with the
// collection's schema and name and the value in the plain forms the reader asks for.
Rows kindProperties(const Database& db) {
    Rows rows;
    for (const auto& x : db.xmlSchemaCollections)
        for (const auto& p : x.properties) {
            Value v = p.value;
            v.variant = true;
            std::vector<Value> row = {vstr(x.owner), vstr(x.name), vstr(p.name)};
            std::vector<Value> parts = variantParts(v);
            parts.pop_back();  // no collation asked for
            for (auto& part : parts) row.push_back(std::move(part));
            rows.push_back(std::move(row));
        }
    return rows;
}

// What no script reproduces (sys.assemblies, CLR modules, memory-optimized, temporal, Always
// Encrypted and ledger tables), one row per feature, in (id, what) order.
Rows notScripted(const Database& db, int major) {
    Rows rows;
    auto add = [&](std::int32_t id, const std::vector<std::string>& list) {
        for (const auto& w : list) rows.push_back({vint(id), vstr(w)});
    };
    add(0, db.notScripted);
    // sys.extended_properties class 8 (TYPE_COLUMN), counted for the database from 2008 on.
    std::size_t typeColumnProperties = 0;
    for (const auto& t : db.tableTypes)
        for (const auto& c : t.columns) typeColumnProperties += c.properties.size();
    if (major >= 10 && typeColumnProperties > 0)
        add(0, {"extended properties of the columns of table types (" + std::to_string(typeColumnProperties) + ")"});
    for (const auto& t : db.tables) add(t.id, t.notScripted);
    for (const auto& v : db.views) add(v.id, v.notScripted);
    for (const auto& p : db.procedures) add(p.id, p.notScripted);
    for (const auto& f : db.functions) add(f.id, f.notScripted);
    for (const auto& t : db.tableTypes) add(t.id, t.notScripted);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a[0].integer, a[1].text) < std::tie(b[0].integer, b[1].text);
    });
    return rows;
}

}  // namespace

bool kindRows(const std::string& tag, const Database& db, int major, std::vector<std::vector<Value>>& rows) {
    if (tag == "sequences") rows = sequences(db, major);
    else if (tag == "sequenceuses") rows = sequenceUses(db);
    else if (tag == "synonyms") rows = synonyms(db);
    else if (tag == "tabletypes") rows = tableTypes(db);
    else if (tag == "tabletypecolumns") rows = tableTypeColumns(db);
    else if (tag == "tabletypeindexes") rows = tableTypeIndexes(db);
    else if (tag == "tabletypechecks") rows = tableTypeChecks(db);
    else if (tag == "xmlschemacollections") rows = xmlSchemaCollections(db);
    else if (tag == "xmlcolumns") rows = xmlColumns(db);
    else if (tag == "partitionfunctions") rows = partitionFunctions(db);
    else if (tag == "partitionvalues") rows = partitionValues(db);
    else if (tag == "partitionschemes") rows = partitionSchemes(db);
    else if (tag == "partitioning") rows = partitioning(db);
    else if (tag == "notscripted") rows = notScripted(db, major);
    else if (tag == "kindpermissions") rows = kindPermissions(db);
    else if (tag == "kindproperties") rows = kindProperties(db);
    else return false;
    return true;
}

}  // namespace tdstest
