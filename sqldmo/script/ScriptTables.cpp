// Emitters for a table and its parts: the CREATE TABLE, column bindings, keys, checks and
// defaults, indexes, full-text index, foreign keys and triggers.
#include <algorithm>
#include <charconv>

#include "sqldmo/model/Value.h"
#include "sqldmo/script/LeftOut70.h"
#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/ScriptBuilder.h"

namespace sqldmo::script {
namespace {

// A name counts as a system type when sqlTypeFromName recognises it, except sysname, which is sent
// down the user-type path. There it is written bare, with no length, and is qualified only when
// its schema is neither dbo nor sys.
bool isSystemTypeName(std::string_view name) {
    return sqlTypeFromName(name) != SqlType::Unknown && foldName(name) != "sysname";
}

// [type] with its length, precision or scale: [nvarchar] (40), [decimal] (10, 2),
// [datetime2] (3), [zipcode]; a user type of a schema other than dbo is qualified by it.
std::string columnType(const model::Column& c) {
    // The quoted type name is the base that every branch below extends. Only the xml branch and
    // the length, precision and scale switch append anything to it; the user-type branch may
    // instead put a schema in front.
    std::string out = quote::identifier(c.dataType);
    // Typed xml: its schema collection, always with its schema (the default one may differ).
    if (!c.xmlSchemaCollection.empty() && foldName(c.dataType) == "xml") {
        // The collection name is split at its first dot, giving a schema and a collection. For
        // example, "app.orders" is passed to quote::qualified as "app" and "orders". A name
        // without a dot is quoted whole and gets no schema.
        const auto dot = c.xmlSchemaCollection.find('.');
        // The xmlDocument flag chooses between DOCUMENT and CONTENT. The collection name then
        // follows inside the same parentheses.
        out += c.xmlDocument ? " (DOCUMENT " : " (CONTENT ";
        out += dot == std::string::npos ? quote::identifier(c.xmlSchemaCollection)
                                        : quote::qualified(c.xmlSchemaCollection.substr(0, dot),
                                                           c.xmlSchemaCollection.substr(dot + 1), true);
        out += ')';
        // Returns early because typed xml takes no length, precision or scale. The switch below
        // never sees it.
        return out;
    }
    // A user or alias type is returned bare, with no length, because its size is part of its
    // definition. For example, schema "app" with type "zipcode" gives [app].[zipcode], while
    // schema "dbo", "sys" or an empty schema gives [zipcode].
    if (!isSystemTypeName(c.dataType)) {
        if (!c.dataTypeSchema.empty() && foldName(c.dataTypeSchema) != "dbo" && foldName(c.dataTypeSchema) != "sys")
            out = quote::identifier(c.dataTypeSchema) + "." + out;
        return out;
    }
    switch (sqlTypeFromName(c.dataType)) {
        case SqlType::Char:
        case SqlType::VarChar:
        case SqlType::NChar:
        case SqlType::NVarChar:
        case SqlType::Binary:
        case SqlType::VarBinary:
            // A length of -1 is written as (max). For example, 40 gives " (40)". A length of zero
            // or any other negative value writes nothing, so the server's default length applies.
            if (c.length == -1) out += " (max)";
            else if (c.length > 0) out += " (" + std::to_string(c.length) + ")";
            break;
        case SqlType::Decimal:
        case SqlType::Numeric:
            // The scale is written only together with a known precision. For example, precision 10
            // and scale 2 give " (10, 2)". Precision 0 writes nothing at all, scale included.
            if (c.precision > 0) out += " (" + std::to_string(c.precision) + ", " + std::to_string(c.scale) + ")";
            break;
        case SqlType::Time:
        case SqlType::DateTime2:
        case SqlType::DateTimeOffset:
            // Scale 0 is still written, as " (0)". Only a negative scale leaves the server's
            // default fractional precision in place.
            if (c.scale >= 0) out += " (" + std::to_string(c.scale) + ")";  // < 0: not known (old snapshots)
            break;
        default: break;
    }
    return out;
}

// A column TEXTIMAGE_ON places: text, ntext, image, the (max) types, xml and the large CLR types.
bool isLargeObject(const model::Column& c) {
    // The base type is preferred when it is recorded. That way, an alias type defined over
    // varchar(max) or xml is classed by what it stores, not by the alias name.
    const std::string& type = c.baseType.empty() ? c.dataType : c.baseType;
    auto t = sqlTypeFromName(type);
    if (t == SqlType::Text || t == SqlType::NText || t == SqlType::Image) return true;
    // Only the variable-length types have a (max) form here, so char, nchar and binary with length
    // -1 do not count as large objects.
    if (c.length == -1 && (t == SqlType::VarChar || t == SqlType::NVarChar || t == SqlType::VarBinary)) return true;
    const std::string folded = foldName(type);
    // These three are matched by their folded name, because sqlTypeFromName is not used to
    // classify them here.
    return folded == "xml" || folded == "geography" || folded == "geometry";
}

// Joins the key columns with ", " and appends DESC to descending ones. For example, a ascending
// and b descending give "[a], [b] DESC". An empty vector gives an empty string.
std::string keyColumns(const std::vector<model::IndexColumn>& columns) {
    std::string out;
    for (const auto& c : columns) {
        if (!out.empty()) out += ", ";
        quote::appendIdentifier(out, c.name);
        if (c.descending) out += " DESC";
    }
    return out;
}

std::string columnList(const std::vector<std::string>& columns) {
    std::string out;
    for (const auto& c : columns) {
        if (!out.empty()) out += ", ";
        quote::appendIdentifier(out, c);
    }
    return out;
}

// Produces the pre-2005 option form, which has no parentheses and bare flags. For example,
// padIndex with fillFactor 80 gives " WITH PAD_INDEX, FILLFACTOR = 80". A fill factor of 0 is left
// out, and with no options the result is empty.
std::string indexOptions(bool padIndex, int fillFactor, bool ignoreDupKey, bool noRecompute) {
    std::vector<std::string> o;
    if (padIndex) o.emplace_back("PAD_INDEX");
    if (fillFactor > 0) o.push_back("FILLFACTOR = " + std::to_string(fillFactor));
    if (ignoreDupKey) o.emplace_back("IGNORE_DUP_KEY");
    if (noRecompute) o.emplace_back("STATISTICS_NORECOMPUTE");
    std::string out;
    for (const auto& s : o) {
        out += out.empty() ? " WITH " : ", ";
        out += s;
    }
    return out;
}

std::string onFileGroup(const std::string& fileGroup) {
    // An empty filegroup yields nothing, so the object lands in the default filegroup.
    return fileGroup.empty() ? std::string() : " ON " + quote::identifier(fileGroup);
}

// ON DELETE / ON UPDATE and the action; empty for NO ACTION, the default.
std::string referentialAction(const char* clause, model::ReferentialAction a) {
    // Cascade, SET NULL and SET DEFAULT get their clause. NO ACTION and any other value produce an
    // empty string, so nothing is appended.
    switch (a) {
        case model::ReferentialAction::Cascade: return std::string(clause) + " CASCADE";
        case model::ReferentialAction::SetNull: return std::string(clause) + " SET NULL";
        case model::ReferentialAction::SetDefault: return std::string(clause) + " SET DEFAULT";
        default: return {};
    }
}

// When an index is created among a table's indexes: clustered ones first (so the others are
// not built twice), then the nonclustered, then primary XML and spatial indexes (which need
// the clustered primary key), then the secondary XML indexes built on a primary one.
int indexPass(const model::Index& ix) {
    // Returns the pass number, 0 to 3, in which the index loop of emitTable writes the index. A
    // clustered columnstore index shares pass 0 with clustered rowstore indexes.
    switch (ix.kind) {
        case model::IndexKind::ClusteredColumnstore: return 0;
        case model::IndexKind::NonClusteredColumnstore: return 1;
        case model::IndexKind::Spatial: return 2;
        case model::IndexKind::Xml: return ix.xmlPrimaryIndex.empty() ? 2 : 3;
        default: return ix.clustered ? 0 : 1;
    }
}

// What an index that SQL Server 7.0 cannot build is, for the comment that leaves it out.
const char* kindFor70(const model::Index& ix) {
    // The default "filtered" is reached only for rowstore indexes. emitTable calls this only for
    // an index of another kind, or for a rowstore index with a filter.
    switch (ix.kind) {
        case model::IndexKind::ClusteredColumnstore:
        case model::IndexKind::NonClusteredColumnstore: return "columnstore";
        case model::IndexKind::Xml: return "XML";
        case model::IndexKind::Spatial: return "spatial";
        default: return "filtered";
    }
}

// The options of an index or of the index behind a key, as 2005 and later record them.
struct IndexOptionSet {
    bool padIndex = false;
    int fillFactor = 0;
    bool ignoreDupKey = false;
    bool noRecompute = false;
    // Row and page locks default to allowed, matching the server. modernOptions therefore writes
    // them only when they are turned off.
    bool rowLocks = true;
    bool pageLocks = true;
    bool sequentialKey = false;
    model::DataCompression compression = model::DataCompression::None;
};

// Positional initialisation: the order of the arguments must follow the field order of
// IndexOptionSet, or the flags land in the wrong fields.
IndexOptionSet optionsOf(const model::Index& x) {
    return {x.padIndex, x.fillFactor, x.ignoreDupKey, x.statisticsNoRecompute, x.allowRowLocks, x.allowPageLocks,
            x.optimizeForSequentialKey, x.compression};
}

// Same positional order as the index overload, so that keys and indexes feed modernOptions
// identically.
IndexOptionSet optionsOf(const model::KeyConstraint& k) {
    return {k.padIndex, k.fillFactor, k.ignoreDupKey, k.statisticsNoRecompute, k.allowRowLocks, k.allowPageLocks,
            k.optimizeForSequentialKey, k.compression};
}

const char* compressionName(model::DataCompression c) {
    switch (c) {
        case model::DataCompression::Row: return "ROW";
        case model::DataCompression::Page: return "PAGE";
        case model::DataCompression::Columnstore: return "COLUMNSTORE";
        case model::DataCompression::ColumnstoreArchive: return "COLUMNSTORE_ARCHIVE";
        // NONE also covers any unlisted value, including DataCompression::None itself.
        default: return "NONE";
    }
}

// " WITH (a, b)" from `options`, empty when there is none.
std::string withList(const std::vector<std::string>& options) {
    // Builds the parenthesised form. For example, {"A", "B"} gives " WITH (A, B)" and an empty
    // vector gives "". The closing parenthesis is added only when at least one option was written.
    std::string out;
    for (const auto& o : options) {
        out += out.empty() ? " WITH (" : ", ";
        out += o;
    }
    return out.empty() ? out : out + ')';
}

// The parenthesised options of 2005 and later that differ from the server's defaults, after
// `leading` (the options of the index kind). Rowstore compression NONE is the default.
std::string modernOptions(std::vector<std::string> o, const IndexOptionSet& x) {
    // Options already in o, such as the spatial BOUNDING_BOX and GRIDS, stay first, and the others
    // follow. For example, fillFactor 90 with page locks off gives " WITH (FILLFACTOR = 90,
    // ALLOW_PAGE_LOCKS = OFF)".
    if (x.padIndex) o.emplace_back("PAD_INDEX = ON");
    if (x.fillFactor > 0) o.push_back("FILLFACTOR = " + std::to_string(x.fillFactor));
    if (x.ignoreDupKey) o.emplace_back("IGNORE_DUP_KEY = ON");
    if (x.noRecompute) o.emplace_back("STATISTICS_NORECOMPUTE = ON");
    if (!x.rowLocks) o.emplace_back("ALLOW_ROW_LOCKS = OFF");
    if (!x.pageLocks) o.emplace_back("ALLOW_PAGE_LOCKS = OFF");
    if (x.sequentialKey) o.emplace_back("OPTIMIZE_FOR_SEQUENTIAL_KEY = ON");
    // Only the rowstore compressions are written here. Columnstore archive compression is written
    // by modernIndexStatement, and plain COLUMNSTORE is the default for a columnstore index.
    if (x.compression == model::DataCompression::Row || x.compression == model::DataCompression::Page)
        o.push_back(std::string("DATA_COMPRESSION = ") + compressionName(x.compression));
    return withList(o);
}

// A float as the shortest text that reads back to it.
std::string number(double v) {
    char buf[32];
    // std::to_chars without a format argument gives the shortest text that reads back to the same
    // double, for example 0.1 as "0.1". The 32-byte buffer holds any such text.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

LeftOutFor70 ScriptBuilder::leftOutFor70(const model::Table& t) const {
    // Outside 7.0 scripting a default-constructed LeftOutFor70 is returned, and the table's
    // functions are not looked up.
    if (!sw_.only70) return {};
    std::vector<const model::SchemaObject*> functions;
    // Only the dependencies that the index resolves to functions are passed on. LeftOutFor70
    // reports them through functionCalledBy when a computed column, default or check calls one.
    for (model::ObjectId id : t.dependsOn)
        if (ObjectRef r = index_.byId(id); r && r.kind == ObjectKind::Function) functions.push_back(r.object);
    return LeftOutFor70(t, functions);
}

// Adds the table's entries in a fixed order: the CREATE TABLE with its properties and bindings,
// then permissions, keys, defaults and checks, indexes, the full-text index, foreign keys and
// triggers. Each part entry is made by partEntry, so it depends on the CREATE entry whenever one
// was made.
void ScriptBuilder::emitTable(const PlannedObject& p) {
    const auto& t = static_cast<const model::Table&>(*p.ref.object);
    const std::string tn = name(t);
    const std::string tt = title(p);
    const LeftOutFor70 leftOut = leftOutFor70(t);

    // When no column survives for 7.0, only a comment entry is added. Keys, permissions, indexes
    // and triggers are all skipped, because the function returns at once.
    if (leftOut.everyColumn()) {
        Entry e;
        e.group = Group::Table;
        e.rank = p.rank;
        e.label = tt;
        e.comment = "-- Left out for SQL Server 7.0: every column of " + tt + " has a type it lacks." + nl_;
        addCreate(std::move(e));
        return;
    }

    // The entries of the table's parts wait for the CREATE TABLE when the script has one.
    std::vector<EntryId> tableDeps;
    // tableDeps is captured by reference, so each part entry copies the dependencies present when
    // partEntry is called. The bindings entry is made after the CREATE id is pushed, and so waits
    // for it.
    auto partEntry = [&](Group group, std::string label) {
        Entry e;
        e.group = group;
        e.rank = p.rank;
        e.label = std::move(label);
        e.deps = tableDeps;
        return e;
    };

    if (sw_.primaryObject) {
        Entry e;
        e.group = Group::Table;
        e.rank = p.rank;
        e.header = tt;
        e.label = tt;
        bool collationLeftOut = false;
        bool largeObjects = false;
        std::vector<std::string> lines;
        for (const auto& c : t.columns) {
            // A column whose type 7.0 lacks gets a comment line and no column line. Because of the
            // continue, it also never counts toward largeObjects.
            if (auto missing = typeMissingIn70(c); sw_.only70 && !missing.empty()) {
                e.comment += "-- Left out for SQL Server 7.0, which has no " + std::string(missing) + ": column " +
                             quote::commentText(quote::identifier(c.name)) +
                             ", with the keys, indexes and constraints on it." + nl_;
                continue;
            }
            // A computed column that LeftOutFor70 drops is explained in one of two ways. If it
            // calls a function, that function is named; otherwise the note says it depends on a
            // column that was left out.
            if (c.isComputed() && leftOut.column(c.name)) {
                const std::string column = quote::commentText(quote::identifier(c.name));
                if (std::string f = leftOut.functionCalledBy(c.computedText); !f.empty())
                    e.comment += "-- Left out for SQL Server 7.0, which has no user-defined functions: computed column " +
                                 column + ", which calls " + f + ", with the keys, indexes and constraints on it." + nl_;
                else
                    e.comment += "-- Left out for SQL Server 7.0: computed column " + column +
                                 ", which uses a column left out above." + nl_;
                continue;
            }
            // Checked before the computed branch, so a computed column of a large type can also
            // bring in TEXTIMAGE_ON.
            largeObjects = largeObjects || isLargeObject(c);
            std::string l = "\t" + quote::identifier(c.name);
            if (c.isComputed()) {
                l += " AS " + quote::parenthesized(c.computedText);
                // PERSISTED is written only for modern tables. A non-nullable persisted column
                // also gets NOT NULL; nullable ones take the default.
                if (modernTables() && c.persisted) l += c.nullable ? " PERSISTED" : " PERSISTED NOT NULL";
                lines.push_back(std::move(l));
                continue;
            }
            l += ' ';
            // From 2005 on an alias type outside dbo is found only by its schema.
            if (modern_ && !isSystemTypeName(c.dataType))
                if (const auto* udt = index_.type(c.dataType); udt && !udt->owner.empty() && foldName(udt->owner) != "dbo")
                    l += quote::identifier(udt->owner) + '.';
            l += columnType(c);
            // A column set line ends right after its type, with no collation, identity or
            // nullability.
            if (modernTables() && c.columnSet) {
                lines.push_back(l + " COLUMN_SET FOR ALL_SPARSE_COLUMNS");
                continue;
            }
            if (!c.collation.empty()) {
                // For 7.0 every COLLATE clause is dropped, and a single comment after the loop
                // reports it rather than one per column.
                if (sw_.only70) collationLeftOut = true;
                // Collation names are plain words; anything else cannot be one and is not written.
                else if (quote::isPlainWord(c.collation)) l += " COLLATE " + c.collation;
            }
            if (modernTables() && c.sparse) l += " SPARSE";
            if (c.identity) {
                l += " IDENTITY (" + std::to_string(c.identitySeed) + ", " + std::to_string(c.identityIncrement) + ")";
                if (c.identityNotForReplication) l += " NOT FOR REPLICATION";
            }
            if (c.rowGuidCol) l += " ROWGUIDCOL";
            // Nullability is always written explicitly, so the script does not depend on the
            // session's ANSI_NULL_DFLT settings.
            l += c.nullable ? " NULL" : " NOT NULL";
            lines.push_back(std::move(l));
        }
        if (collationLeftOut)
            e.comment += "-- Left out for SQL Server 7.0, which has no column collations: the COLLATE clauses." + nl_;
        if (sw_.only70 && !t.partitioning.empty())
            e.comment += "-- Left out for SQL Server 7.0, which has no partitioning: the placement on partition scheme " +
                         quote::commentText(quote::identifier(t.partitioning.scheme)) + "." + nl_;
        std::string b = "CREATE TABLE " + tn + " (" + nl_;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            b += lines[i];
            // A comma follows every column line except the last. For example, three lines get
            // commas after the first two.
            if (i + 1 < lines.size()) b += ',';
            b += nl_;
        }
        b += ')';
        // For 7.0 an empty PartitionPlacement is passed, so dataSpaceClause falls back to the
        // plain filegroup.
        b += dataSpaceClause(t.fileGroup, sw_.only70 ? model::PartitionPlacement{} : t.partitioning);
        // TEXTIMAGE_ON is written only when some written column is a large object, a text
        // filegroup is recorded, and the table is not partitioned.
        if (largeObjects && !t.textFileGroup.empty() && t.partitioning.empty()) b += " TEXTIMAGE_ON " + quote::identifier(t.textFileGroup);
        if (modernTables() && t.compression != model::DataCompression::None)
            b += withList({std::string("DATA_COMPRESSION = ") + compressionName(t.compression)});
        b += nl_;
        e.batches.push_back(std::move(b));
        EntryId id = addCreate(std::move(e));
        // createEntry_ maps the table to its CREATE entry. tableDeps now holds that entry, so
        // every later partEntry waits for it.
        createEntry_[&t] = id;
        tableDeps.push_back(id);
        needOwner(id, t.owner);
        // Defaults and rules are not made dependencies of the CREATE. They are bound afterwards by
        // the bindings entry, which depends on them instead.
        for (ObjectRef u : p.uses)
            if (u.kind != ObjectKind::Default && u.kind != ObjectKind::Rule) needObject(id, u.object);

        // The first target has an empty kind and name and carries the table's own properties.
        // Columns left out for 7.0 get no property statements.
        std::vector<PropertyTarget> props{{{}, {}, &t.properties}};
        for (const auto& c : t.columns)
            if (!leftOut.column(c.name)) props.push_back({"column", c.name, &c.properties});
        emitProperties(p, Group::Table, 2, id, true, tt, props);

        // sp_bindefault / sp_bindrule for columns. A column of a user-defined type inherits the
        // type's bindings when it is created, so only bindings of its own are written.
        if (sw_.bindings) {
            Entry bind = partEntry(Group::ColumnBinding, "bindings of " + tt);
            std::vector<const model::SchemaObject*> bound;
            std::string s;
            auto bindOne = [&](std::string_view proc, ObjectKind kind, const model::Column& c,
                               const std::string& ownerDotName, const std::string& inherited) {
                // A binding is skipped when it is empty or equals the one inherited from the
                // column's user type, compared by folded name. For example, a column of type
                // zipcode with the same rule as zipcode writes no sp_bindrule.
                if (ownerDotName.empty() || foldName(ownerDotName) == foldName(inherited)) return;
                std::string objectName;
                // A default or rule found in the index is named through name() and becomes a
                // dependency. Otherwise the owner.name text is split at its first dot and quoted
                // directly.
                if (ObjectRef ref = index_.bound(kind, ownerDotName)) {
                    objectName = name(*ref.object);
                    bound.push_back(ref.object);
                } else {
                    auto dot = ownerDotName.find('.');
                    objectName = dot == std::string::npos
                                     ? name({}, ownerDotName)
                                     : name(std::string_view(ownerDotName).substr(0, dot),
                                            std::string_view(ownerDotName).substr(dot + 1));
                }
                s += "EXEC ";
                s += proc;
                s += ' ';
                // Both procedure arguments are written as Unicode literals: the default or rule
                // name, and the column as table.column.
                quote::appendUnicode(s, objectName);
                s += ", ";
                quote::appendUnicode(s, tn + "." + quote::identifier(c.name));
                s += nl_;
            };
            for (const auto& c : t.columns) {
                if (leftOut.column(c.name)) continue;
                const auto* type = index_.type(c.dataType);
                bindOne("sp_bindefault", ObjectKind::Default, c, c.boundDefault, type ? type->boundDefault : std::string());
                bindOne("sp_bindrule", ObjectKind::Rule, c, c.boundRule, type ? type->boundRule : std::string());
            }
            if (!s.empty()) {
                bind.batches.push_back(std::move(s));
                EntryId bid = addCreate(std::move(bind));
                // The bindings entry is added only when at least one binding was written. It waits
                // for every bound default or rule that was found in the index.
                for (const auto* o : bound) needObject(bid, o);
            }
        }
    }

    // Without a CREATE TABLE, permissions get entry 0 and the flag false. With one, they depend on
    // it.
    emitPermissions(p, Group::Table, tableDeps.empty() ? 0 : tableDeps.front(), !tableDeps.empty());

    // PRIMARY KEY and UNIQUE constraints, or the unique indexes behind them.
    {
        Entry e = partEntry(Group::Key, "keys of " + tt);
        std::string s;
        std::vector<PropertyTarget> props;
        auto keyOptions = [&](const model::KeyConstraint& k) {
            // Modern tables get the parenthesised option list. Older ones get only a fill factor
            // in the bare WITH form.
            return modernTables() ? modernOptions({}, optionsOf(k)) : indexOptions(false, k.fillFactor, false, false);
        };
        auto key = [&](const model::KeyConstraint& k) {
            // A key that touches any left-out column is skipped without a comment here.
            if (leftOut.anyColumn(k.columns)) return;
            const char* kind = k.primaryKey ? "PRIMARY KEY" : "UNIQUE";
            const char* clustering = k.clustered ? "CLUSTERED" : "NONCLUSTERED";
            // The key's switch decides between the constraint and, when keyIndexes is set, a plain
            // unique index. An unnamed key cannot become an index, so it is dropped in that case.
            if (k.primaryKey ? sw_.primaryKeys : sw_.uniqueKeys) {
                s += "ALTER TABLE " + tn + " ADD ";
                if (!k.name.empty()) s += "CONSTRAINT " + quote::identifier(k.name) + ' ';
                s += std::string(kind) + ' ' + clustering + " (" + keyColumns(k.columns) + ')';
                s += keyOptions(k) + dataSpaceClause(k.fileGroup, sw_.only70 ? model::PartitionPlacement{} : k.partitioning) + nl_;
                props.push_back({"constraint", k.name, &k.properties});
            } else if (sw_.keyIndexes && !k.name.empty()) {
                s += std::string("CREATE UNIQUE ") + clustering + " INDEX " + quote::identifier(k.name) + " ON " + tn +
                     " (" + keyColumns(k.columns) + ')';
                s += keyOptions(k) + dataSpaceClause(k.fileGroup, sw_.only70 ? model::PartitionPlacement{} : k.partitioning) + nl_;
                props.push_back({"index", k.name, &k.properties});
            }
        };
        // The clustered one first, so that the others are not built twice.
        std::vector<const model::KeyConstraint*> keys;
        if (t.primaryKey) keys.push_back(&*t.primaryKey);
        for (const auto& u : t.uniqueConstraints) keys.push_back(&u);
        // stable_partition puts clustered keys first and keeps the declared order within each
        // group. For example, with unique U1, primary key PK (clustered) and unique U2, the result
        // is PK, U1, U2.
        std::stable_partition(keys.begin(), keys.end(), [](const auto* k) { return k->clustered; });
        for (const auto* k : keys) key(*k);
        if (!s.empty()) {
            e.batches.push_back(std::move(s));
            EntryId id = addCreate(std::move(e));
            // The keys entry is recorded so that the index entry and the full-text entry, both
            // made later, can depend on it.
            tableParts_[&t].keys.push_back(id);
            emitProperties(p, Group::Key, 1, id, true, "the keys of " + tt, props);
        }
    }

    // DEFAULT and CHECK constraints.
    {
        Entry e = partEntry(Group::CheckAndDefault, "constraints of " + tt);
        std::string s;
        std::vector<PropertyTarget> props;
        auto named = [](const std::string& constraint) {
            // Returns the quoted constraint name with a leading space for comment text, or nothing
            // for an unnamed constraint.
            return constraint.empty() ? std::string() : ' ' + quote::commentText(quote::identifier(constraint));
        };
        if (sw_.defaults)
            for (const auto& c : t.columns) {
                if (c.defaultConstraintText.empty() || leftOut.column(c.name)) continue;
                // A default that calls a function is left out with a comment naming the default
                // and the function.
                if (leftOut.defaultOf(c)) {
                    e.comment += "-- Left out for SQL Server 7.0, which has no user-defined functions: the default" +
                                 named(c.defaultConstraintName) + " of column " + quote::commentText(quote::identifier(c.name)) +
                                 ", which calls " + leftOut.functionCalledBy(c.defaultConstraintText) + "." + nl_;
                    continue;
                }
                s += "ALTER TABLE " + tn + " ADD ";
                if (!c.defaultConstraintName.empty()) s += "CONSTRAINT " + quote::identifier(c.defaultConstraintName) + ' ';
                s += "DEFAULT " + quote::parenthesized(c.defaultConstraintText) + " FOR " + quote::identifier(c.name) + nl_;
            }
        if (sw_.checks)
            for (const auto& k : t.checks) {
                if (leftOut.check(k)) {
                    // A left-out check gets a comment only when a called function can be named.
                    // Otherwise it is dropped without one.
                    if (std::string f = leftOut.functionCalledBy(k.text); !f.empty())
                        e.comment += "-- Left out for SQL Server 7.0, which has no user-defined functions: the check" +
                                     named(k.name) + ", which calls " + f + "." + nl_;
                    continue;
                }
                // WITH NOCHECK is used when the switch asks for it, or when a modern table records
                // the check as not trusted. Then existing rows are not validated.
                const bool noCheck = sw_.withNoCheck || (modernTables() && k.notTrusted);
                s += "ALTER TABLE " + tn + (noCheck ? " WITH NOCHECK ADD " : " ADD ");
                if (!k.name.empty()) s += "CONSTRAINT " + quote::identifier(k.name) + ' ';
                s += "CHECK ";
                if (k.notForReplication) s += "NOT FOR REPLICATION ";
                s += quote::parenthesized(k.text) + nl_;
                // A disabled check is added and then switched off. An unnamed one cannot be
                // referred to, so it stays enabled.
                if (k.disabled && !k.name.empty())
                    s += "ALTER TABLE " + tn + " NOCHECK CONSTRAINT " + quote::identifier(k.name) + nl_;
                props.push_back({"constraint", k.name, &k.properties});
            }
        if (!s.empty()) {
            e.batches.push_back(std::move(s));
            EntryId id = addCreate(std::move(e));
            emitProperties(p, Group::CheckAndDefault, 1, id, true, "the constraints of " + tt, props);
        } else if (!e.comment.empty()) {
            addCreate(std::move(e));
        }
    }

    // Indexes: clustered first.
    {
        Entry e = partEntry(Group::Index, "indexes of " + tt);
        // Indexes wait for the key entries, so a clustered key is built before any nonclustered
        // index.
        for (EntryId k : tableParts_[&t].keys) e.deps.push_back(k);
        std::string s;
        bool computed = false;
        bool quotedIdentifier = false;
        std::vector<PropertyTarget> props;
        // Four passes over the same list emit the indexes in indexPass order. Within a pass, the
        // declared order is kept.
        for (int pass = 0; pass < 4; ++pass) {
            for (const auto& ix : t.indexes) {
                if (indexPass(ix) != pass) continue;
                // A clustered columnstore index falls under the clustered-index switch, even
                // though its clustered flag may not be set.
                const bool clustered = ix.clustered || ix.kind == model::IndexKind::ClusteredColumnstore;
                if (!(clustered ? sw_.clusteredIndexes : sw_.nonClusteredIndexes) || leftOut.anyColumn(ix.columns)) continue;
                for (const auto& c : ix.columns)
                    if (const auto* col = t.findColumn(c.name); col && col->isComputed()) computed = true;
                // What 7.0 cannot build is left out, said so: an index of another kind, and a
                // filtered index (unfiltered, a unique one would refuse rows the source holds).
                if (sw_.only70 && (ix.kind != model::IndexKind::Rowstore || !ix.filter.empty())) {
                    e.comment += "-- Left out for SQL Server 7.0, which has no " + std::string(kindFor70(ix)) +
                                 " indexes: index " + quote::commentText(quote::identifier(ix.name)) + "." + nl_;
                    continue;
                }
                // Only a comment is added here. The index itself is not skipped, so processing
                // continues below.
                if (sw_.only70 && !ix.includedColumns.empty())
                    e.comment += "-- Left out for SQL Server 7.0, which has no included columns: the INCLUDE of index " +
                                 quote::commentText(quote::identifier(ix.name)) + "." + nl_;
                // Modern tables and every non-rowstore kind go through modernIndexStatement. Only
                // plain rowstore indexes on older targets use the bare syntax below.
                if (modernTables() || ix.kind != model::IndexKind::Rowstore) {
                    for (const auto& c : ix.includedColumns)
                        if (const auto* col = t.findColumn(c); col && col->isComputed()) computed = true;
                    // Filtered, XML and spatial indexes are refused unless QUOTED_IDENTIFIER
                    // and ARITHABORT are on, and sqlcmd starts with both off.
                    if (!ix.filter.empty() || ix.kind == model::IndexKind::Xml || ix.kind == model::IndexKind::Spatial)
                        quotedIdentifier = computed = true;
                    s += modernIndexStatement(ix, tn);
                    props.push_back({"index", ix.name, &ix.properties});
                    continue;
                }
                s += "CREATE ";
                if (ix.unique) s += "UNIQUE ";
                s += ix.clustered ? "CLUSTERED" : "NONCLUSTERED";
                s += " INDEX " + quote::identifier(ix.name) + " ON " + tn + " (" + keyColumns(ix.columns) + ')';
                s += indexOptions(ix.padIndex, ix.fillFactor, ix.ignoreDupKey, ix.statisticsNoRecompute);
                s += dataSpaceClause(ix.fileGroup, sw_.only70 ? model::PartitionPlacement{} : ix.partitioning) + nl_;
                props.push_back({"index", ix.name, &ix.properties});
            }
        }
        if (!s.empty()) {
            // An index on a computed column needs ARITHABORT on, which sqlcmd leaves off.
            if (computed) s = "SET ARITHABORT ON" + nl_ + s;
            // A batch of its own: the setting must hold when the batch with the index is parsed.
            if (quotedIdentifier) e.batches.push_back("SET QUOTED_IDENTIFIER ON" + nl_);
            e.batches.push_back(std::move(s));
            EntryId id = addCreate(std::move(e));
            // The index entry is appended to the keys list, so the full-text entry made next also
            // waits for indexes; its key index may be one of them.
            tableParts_[&t].keys.push_back(id);
            emitProperties(p, Group::Index, 1, id, true, "the indexes of " + tt, props);
        } else if (!e.comment.empty()) {
            addCreate(std::move(e));
        }
    }

    // The full-text entry gets tableDeps, so it too waits for the CREATE TABLE when one is
    // scripted.
    if (sw_.fullText && t.fullTextIndex) emitFullText(p, t, tableDeps);

    if (sw_.foreignKeys) {
        Entry e = partEntry(Group::ForeignKey, "foreign keys of " + tt);
        std::vector<PropertyTarget> props;
        std::string s;
        std::vector<const model::Table*> targets;
        for (const auto& fk : t.foreignKeys) {
            const model::Table* target = foreignKeyTarget(fk);
            // A foreign key is checked against the left-out sets of both its own table and the
            // referenced table. The latter is computed only when the target resolves.
            if (leftOut.foreignKey(fk, target ? leftOutFor70(*target) : LeftOutFor70())) continue;
            // foreignKeyStatement appends its own 7.0 notes to the entry's comment.
            s += foreignKeyStatement(t, fk, sw_.withNoCheck, e.comment);
            props.push_back({"constraint", fk.name, &fk.properties});
            if (target) targets.push_back(target);
        }
        if (!s.empty()) {
            e.batches.push_back(std::move(s));
            EntryId id = addCreate(std::move(e));
            // One pending pair is recorded for each resolved target table, linking it to the
            // foreign key entry.
            for (const auto* target : targets) pendingKeys_.emplace_back(id, target);
            emitProperties(p, Group::ForeignKey, 1, id, true, "the foreign keys of " + tt, props);
        }
    }

    if (sw_.triggers)
        for (const auto& tr : t.triggers) emitTrigger(p, tr, tn, false);
}

std::string ScriptBuilder::modernIndexStatement(const model::Index& ix, const std::string& target) const {
    // head is shared by every kind. where is appended only for nonclustered columnstore and
    // rowstore indexes, and archived only for the columnstore kinds.
    const std::string head = " INDEX " + quote::identifier(ix.name) + " ON " + target;
    const std::string where = ix.filter.empty() ? std::string() : " WHERE " + ix.filter;
    const bool archive = ix.compression == model::DataCompression::ColumnstoreArchive;
    const std::string archived = archive ? withList({"DATA_COMPRESSION = COLUMNSTORE_ARCHIVE"}) : std::string();
    std::string s = "CREATE ";
    switch (ix.kind) {
        case model::IndexKind::ClusteredColumnstore:
            // A clustered columnstore index takes no column list, since it covers the whole table.
            s += "CLUSTERED COLUMNSTORE" + head + archived + dataSpaceClause(ix.fileGroup, ix.partitioning);
            break;
        case model::IndexKind::NonClusteredColumnstore:
            // A nonclustered columnstore index lists its columns from includedColumns, not from
            // the key columns.
            s += "NONCLUSTERED COLUMNSTORE" + head + " (" + columnList(ix.includedColumns) + ')' + where + archived +
                 dataSpaceClause(ix.fileGroup, ix.partitioning);
            break;
        case model::IndexKind::Xml: {
            // An XML index lives with its table: it takes no filegroup, and no compression.
            IndexOptionSet o = optionsOf(ix);
            // XML indexes drop IGNORE_DUP_KEY, STATISTICS_NORECOMPUTE, OPTIMIZE_FOR_SEQUENTIAL_KEY
            // and compression. Pad, fill factor and lock options stay.
            o.ignoreDupKey = o.noRecompute = o.sequentialKey = false;
            o.compression = model::DataCompression::None;
            // Only the first key column is used. With no key columns the parentheses are written
            // empty.
            const std::string column = ix.columns.empty() ? std::string() : quote::identifier(ix.columns.front().name);
            if (ix.xmlPrimaryIndex.empty()) {
                s += "PRIMARY XML" + head + " (" + column + ')';
            } else {
                s += "XML" + head + " (" + column + ") USING XML INDEX " + quote::identifier(ix.xmlPrimaryIndex) + " FOR ";
                // A secondary type of 'P' gives PATH and 'R' gives PROPERTY. Any other value gives
                // VALUE.
                s += ix.xmlSecondaryType == 'P' ? "PATH" : ix.xmlSecondaryType == 'R' ? "PROPERTY" : "VALUE";
            }
            s += modernOptions({}, o);
            break;
        }
        case model::IndexKind::Spatial: {
            const model::SpatialTessellation& g = ix.spatial;
            std::vector<std::string> lead;
            // The four bounds are written through number(), so each reads back exactly. For
            // example, 0.1 is written as "0.1", not as a longer rounding.
            if (g.hasBoundingBox)
                lead.push_back("BOUNDING_BOX = (" + number(g.xmin) + ", " + number(g.ymin) + ", " + number(g.xmax) + ", " +
                               number(g.ymax) + ')');
            std::string grids;
            // The grid levels are numbered 1 to 4, and only plain-word levels are written. For
            // example, levels LOW, MEDIUM, MEDIUM and HIGH give "LEVEL_1 = LOW, LEVEL_2 = MEDIUM,
            // LEVEL_3 = MEDIUM, LEVEL_4 = HIGH".
            for (int l = 0; l < 4; ++l)
                if (quote::isPlainWord(g.levels[l]))
                    grids += (grids.empty() ? "" : ", ") + std::string("LEVEL_") + std::to_string(l + 1) + " = " + g.levels[l];
            if (!grids.empty()) lead.push_back("GRIDS = (" + grids + ')');
            if (g.cellsPerObject > 0) lead.push_back("CELLS_PER_OBJECT = " + std::to_string(g.cellsPerObject));
            const std::string column = ix.columns.empty() ? std::string() : quote::identifier(ix.columns.front().name);
            s += "SPATIAL" + head + " (" + column + ')';
            // The tessellation scheme is written only when it is a plain word. Otherwise the USING
            // clause is left out.
            if (quote::isPlainWord(g.scheme)) s += " USING " + g.scheme;
            IndexOptionSet o = optionsOf(ix);
            // A spatial index keeps STATISTICS_NORECOMPUTE and compression. Its placement is a
            // filegroup only; any partitioning is not written.
            o.ignoreDupKey = o.sequentialKey = false;
            s += modernOptions(std::move(lead), o) + onFileGroup(ix.fileGroup);
            break;
        }
        default:
            // A rowstore index gets UNIQUE, clustering, key columns, INCLUDE, filter, options and
            // placement, in that order.
            if (ix.unique) s += "UNIQUE ";
            s += ix.clustered ? "CLUSTERED" : "NONCLUSTERED";
            s += head + " (" + keyColumns(ix.columns) + ')';
            if (!ix.includedColumns.empty()) s += " INCLUDE (" + columnList(ix.includedColumns) + ')';
            s += where + modernOptions({}, optionsOf(ix)) + dataSpaceClause(ix.fileGroup, ix.partitioning);
            break;
    }
    // Every statement ends with the newline, so they can be concatenated into one batch.
    return s + nl_;
}

const model::Table* ScriptBuilder::foreignKeyTarget(const model::ForeignKey& fk) const {
    // The referenced table is looked up by id first. If that fails or is not a table, it is looked
    // up by owner and name. The result is null when neither finds a table.
    ObjectRef ref = index_.byId(fk.referencedTableId);
    if (!ref || ref.kind != ObjectKind::Table) ref = index_.find(ObjectKind::Table, fk.referencedOwner, fk.referencedTable);
    return ref && ref.kind == ObjectKind::Table ? static_cast<const model::Table*>(ref.object) : nullptr;
}

std::string ScriptBuilder::foreignKeyStatement(const model::Table& t, const model::ForeignKey& fk, bool withNoCheck,
                                               std::string& comment) const {
    const std::string tn = name(t);
    // Same NOCHECK rule as for checks: the switch, or a modern table recording the key as not
    // trusted.
    const bool noCheck = withNoCheck || (modernTables() && fk.notTrusted);
    std::string s = "ALTER TABLE " + tn + (noCheck ? " WITH NOCHECK ADD " : " ADD ");
    if (!fk.name.empty()) s += "CONSTRAINT " + quote::identifier(fk.name) + ' ';
    const model::Table* target = foreignKeyTarget(fk);
    // An unresolved target is still referenced, by its recorded owner and name.
    std::string rn = target ? name(*target) : name(fk.referencedOwner, fk.referencedTable);
    s += "FOREIGN KEY (" + columnList(fk.columns) + ") REFERENCES " + rn + " (" + columnList(fk.referencedColumns) + ')';
    bool actions = fk.onDelete != model::ReferentialAction::NoAction || fk.onUpdate != model::ReferentialAction::NoAction;
    // For 7.0 both actions are dropped with one note. The note says "actions" if any side is SET
    // NULL or SET DEFAULT, and "CASCADE" otherwise. For example, ON DELETE CASCADE alone gives
    // "...ON UPDATE CASCADE of [FK_x].".
    if (actions && sw_.only70) {
        comment += "-- Left out for SQL Server 7.0, which has no cascading actions: ON DELETE / ON UPDATE " +
                   std::string(fk.onDelete == model::ReferentialAction::SetNull || fk.onUpdate == model::ReferentialAction::SetNull ||
                                       fk.onDelete == model::ReferentialAction::SetDefault ||
                                       fk.onUpdate == model::ReferentialAction::SetDefault
                                   ? "actions"
                                   : "CASCADE") +
                   " of " + quote::commentText(quote::identifier(fk.name)) + "." + nl_;
    } else {
        s += referentialAction(" ON DELETE", fk.onDelete);
        s += referentialAction(" ON UPDATE", fk.onUpdate);
    }
    // NOT FOR REPLICATION comes after the actions, as the ALTER TABLE grammar orders them.
    if (fk.notForReplication) s += " NOT FOR REPLICATION";
    s += nl_;
    // A disabled foreign key is added, then switched off. An unnamed one stays enabled.
    if (fk.disabled && !fk.name.empty()) s += "ALTER TABLE " + tn + " NOCHECK CONSTRAINT " + quote::identifier(fk.name) + nl_;
    return s;
}

// Adds at most one database-enabling entry per builder and one catalog entry per folded catalog
// name. It then adds the table's entry, which depends on the table, its catalog, and the key and
// index entries recorded so far.
void ScriptBuilder::emitFullText(const PlannedObject& p, const model::Table& t, const std::vector<EntryId>& tableDeps) {
    const model::FullTextIndex& ft = *t.fullTextIndex;
    const std::string tn = name(t);
    if (!fullTextDatabase_) {
        Entry e;
        e.group = Group::FullTextDatabase;
        e.label = "full-text indexing of the database";
        // Enabling drops every full-text catalogue of the database, so it is done only when off.
        e.batches.push_back("if (select DATABASEPROPERTY(DB_NAME(), N'IsFullTextEnabled')) <> 1" + nl_ +
                            "\texec sp_fulltext_database N'enable'" + nl_);
        fullTextDatabase_ = addCreate(std::move(e));
    }
    EntryId catalog;
    auto it = fullTextCatalogs_.find(foldName(ft.catalog));
    if (it != fullTextCatalogs_.end()) {
        catalog = it->second;
    } else {
        Entry e;
        e.group = Group::FullTextCatalog;
        // Catalogues are ranked in the order they are first met: the first one gets 0, the next 1.
        e.rank = static_cast<std::uint32_t>(fullTextCatalogs_.size());
        e.part = ft.catalog;
        e.label = "full-text catalog " + quote::commentText(quote::identifier(ft.catalog));
        // The create call is guarded by a lookup in sysfulltextcatalogs, so a catalogue that
        // already exists is left as it is.
        e.batches.push_back("if not exists (select * from dbo.sysfulltextcatalogs where name = " + quote::unicode(ft.catalog) +
                            ")" + nl_ + "\texec sp_fulltext_catalog " + quote::unicode(ft.catalog) + ", N'create'" + nl_);
        e.deps.push_back(*fullTextDatabase_);
        catalog = addCreate(std::move(e));
        // The catalogue's entry is keyed by folded name, so later tables naming the same catalogue
        // in another case reuse this entry.
        fullTextCatalogs_.emplace(foldName(ft.catalog), catalog);
    }
    Entry e;
    e.group = Group::FullTextIndex;
    e.rank = p.rank;
    e.label = "full-text index of " + title(p);
    e.deps = tableDeps;
    e.deps.push_back(catalog);
    for (EntryId k : tableParts_[&t].keys) e.deps.push_back(k);
    const std::string target = quote::unicode(tn);
    std::string s = "exec sp_fulltext_table " + target + ", N'create', " + quote::unicode(ft.catalog) + ", " +
                    quote::unicode(ft.keyIndex) + nl_;
    for (const auto& c : ft.columns) {
        const auto* col = t.findColumn(c.name);
        // For 7.0, columns whose type it lacks are skipped. A column not found on the table is
        // still added.
        if (sw_.only70 && col && !typeMissingIn70(*col).empty()) continue;
        s += "exec sp_fulltext_column " + target + ", " + quote::unicode(c.name) + ", N'add'";
        // Language 0 is left out, so the column uses the server's default full-text language.
        if (c.language != 0) s += ", " + std::to_string(c.language);
        s += nl_;
    }
    // The table is activated only if the source index was active, and only after all its columns
    // are added.
    if (ft.active) s += "exec sp_fulltext_table " + target + ", N'activate'" + nl_;
    e.batches.push_back(std::move(s));
    addCreate(std::move(e));
}

// Exposes columnType outside the anonymous namespace without changing what it produces.
std::string columnTypeText(const model::Column& c) { return columnType(c); }

// A partition scheme takes precedence over the filegroup. For example, scheme ps on column d gives
// " ON [ps] ([d])". Without partitioning, the filegroup clause applies, or nothing at all.
std::string dataSpaceClause(const std::string& fileGroup, const model::PartitionPlacement& partitioning) {
    if (partitioning.empty()) return onFileGroup(fileGroup);
    return " ON " + quote::identifier(partitioning.scheme) + " (" + quote::identifier(partitioning.column) + ")";
}

}  // namespace sqldmo::script
