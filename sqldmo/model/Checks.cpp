// The checks a catalogue from a file has to pass before anything is scripted from it.
#include "sqldmo/model/Checks.h"

#include "sqldmo/model/Names.h"

namespace sqldmo::model {
namespace {

std::string objectName(const SchemaObject& o) { return quoteName(o.owner) + "." + quoteName(o.name); }

std::string keyProblem(const Table& t, const KeyConstraint& k) {
    if (k.columns.empty()) return "key " + quoteName(k.name) + " without columns on " + objectName(t);
    for (const auto& c : k.columns)
        if (!t.findColumn(c.name)) return "key " + quoteName(k.name) + " on a missing column of " + objectName(t);
    return {};
}

}  // namespace

std::string catalogueProblem(const Database& database) {
    for (const Table& t : database.tables) {
        if (t.primaryKey)
            if (auto problem = keyProblem(t, *t.primaryKey); !problem.empty()) return problem;
        for (const auto& k : t.uniqueConstraints)
            if (auto problem = keyProblem(t, k); !problem.empty()) return problem;
        for (const auto& x : t.indexes) {
            // A clustered columnstore index holds the whole table and has no key; a nonclustered
            // one lists its columns as included ones.
            const bool keyless = x.kind == IndexKind::ClusteredColumnstore ||
                                 (x.kind == IndexKind::NonClusteredColumnstore && !x.includedColumns.empty());
            if (x.columns.empty() && !keyless) return "index " + quoteName(x.name) + " without columns on " + objectName(t);
            for (const auto& c : x.columns)
                if (!t.findColumn(c.name)) return "index " + quoteName(x.name) + " on a missing column of " + objectName(t);
        }
        for (const auto& f : t.foreignKeys) {
            if (f.columns.empty() || f.columns.size() != f.referencedColumns.size())
                return "foreign key " + quoteName(f.name) + " of " + objectName(t) + " without its columns";
            for (const auto& c : f.columns)
                if (!t.findColumn(c)) return "foreign key " + quoteName(f.name) + " on a missing column of " + objectName(t);
        }
        if (t.fullTextIndex)
            for (const auto& c : t.fullTextIndex->columns)
                if (!t.findColumn(c.name)) return "full-text index on a missing column of " + objectName(t);
    }
    for (const View& v : database.views)
        for (const auto& x : v.indexes)
            if (x.columns.empty()) return "index " + quoteName(x.name) + " without columns on " + objectName(v);
    return {};
}

}  // namespace sqldmo::model
