// Emitters for what 2005 and later add to a database's security: its schemas (CREATE SCHEMA,
// never dropped: other objects may live in them) and the permissions on the schemas and on the
// database itself.
#include <algorithm>
#include <unordered_set>

#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/ScriptBuilder.h"

namespace sqldmo::script {
namespace {

// Schemas every database has.
bool builtInSchema(std::string_view folded) {
    // The literals are lowercase, so callers must pass a name that is already folded: emitSchemas
    // passes foldName of the schema name.
    return folded == "dbo" || folded == "guest" || folded == "sys" || folded == "information_schema";
}

// Principals a GRANT cannot name: dbo holds every permission, sys and INFORMATION_SCHEMA none.
bool builtInGrantee(std::string_view folded) { return folded == "dbo" || folded == "sys" || folded == "information_schema"; }

}  // namespace

// Accepts only uppercase ASCII letters and spaces, with no space at either end and never an empty
// name, e.g. VIEW DEFINITION passes while select, ' ALTER' and VIEW_DEFINITION fail; the empty
// check comes first so front() and back() are never read on an empty view.
bool isPermissionName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name)
        if (!(c >= 'A' && c <= 'Z') && c != ' ') return false;
    return true;
}

// False for an empty or built-in grantee, and for a plain GRANT CONNECT to anyone but guest, which
// CREATE USER already gives; a DENY CONNECT, or CONNECT WITH GRANT OPTION, is still written.
bool ScriptBuilder::scriptedScopePermission(const model::Permission& p) {
    const std::string grantee = foldName(p.grantee);
    if (grantee.empty() || builtInGrantee(grantee)) return false;
    // CREATE USER grants CONNECT; guest's is the one that tells whether guest may come in.
    return !(p.action == model::Permission::Action::Grant && !p.withGrantOption && p.privilege == "CONNECT" && grantee != "guest");
}

// Memoised: the list is built from planned_ on the first call and then returned unchanged, so
// planned_ must be complete before anything calls this.
const std::vector<std::string>& ScriptBuilder::plannedSchemas() {
    if (plannedSchemasKnown_) return plannedSchemas_;
    plannedSchemasKnown_ = true;
    std::unordered_set<std::string> seen;
    for (const auto& p : planned_) {
        const std::string& owner = p.ref.object->owner;
        // Owners are matched through foldName and the first spelling seen wins, so Sales and SALES
        // give one entry; objects with no owner add nothing.
        if (owner.empty() || !seen.insert(foldName(owner)).second) continue;
        const auto* sc = index_.schema(owner);
        // The catalogue's spelling is preferred when index_ knows the schema.
        plannedSchemas_.push_back(sc ? sc->name : owner);
    }
    // Folded order first, raw name as tie-break, so names that fold alike still sort the same way
    // every run.
    std::sort(plannedSchemas_.begin(), plannedSchemas_.end(), [](const std::string& a, const std::string& b) {
        std::string x = foldName(a), y = foldName(b);
        return x != y ? x < y : a < b;
    });
    return plannedSchemas_;
}

// Empty means no owner is known, which emitSchemas turns into a CREATE SCHEMA without
// AUTHORIZATION.
std::string ScriptBuilder::schemaOwner(std::string_view schema) const {
    if (const auto* sc = index_.schema(schema)) return sc->owner;
    // With no schema record, a user or role of the schema's own name is taken as its owner.
    if (index_.user(schema) || index_.role(schema)) return std::string(schema);
    return {};
}

// Both grantees and comment are appended to, never cleared; on is empty for the database and ' ON
// SCHEMA::name' for a schema.
std::string ScriptBuilder::scopePermissionText(const std::vector<model::Permission>& perms, std::string_view on,
                                               std::vector<std::string>& grantees, std::string& comment) const {
    using Action = model::Permission::Action;
    // One output line: permissions with the same action, grant option and folded grantee merge,
    // e.g. GRANT SELECT and GRANT INSERT to u become GRANT INSERT, SELECT TO u.
    struct Statement {
        Action action;
        std::string grantee;
        bool withGrant;
        std::vector<std::string> privileges;
    };
    std::vector<Statement> statements;
    for (const auto& perm : perms) {
        if (!scriptedScopePermission(perm)) continue;
        // A privilege that fails isPermissionName goes into the comment instead of being spliced
        // into statement text.
        if (!isPermissionName(perm.privilege)) {
            comment += "-- Permission " + quote::commentText(perm.privilege) + " of " +
                       quote::commentText(quote::identifier(perm.grantee)) + " is not one a script can grant." + nl_;
            continue;
        }
        // The grant option counts only for grants, so a deny carrying the flag merges with the
        // plain denies of that grantee.
        const bool withGrant = perm.action == Action::Grant && perm.withGrantOption;
        auto it = std::find_if(statements.begin(), statements.end(), [&](const Statement& s) {
            return s.action == perm.action && s.withGrant == withGrant && foldName(s.grantee) == foldName(perm.grantee);
        });
        if (it == statements.end()) {
            statements.push_back({perm.action, perm.grantee, withGrant, {}});
            it = statements.end() - 1;
        }
        // An exact comparison is enough: isPermissionName has let through only uppercase
        // spellings.
        if (std::find(it->privileges.begin(), it->privileges.end(), perm.privilege) == it->privileges.end())
            it->privileges.push_back(perm.privilege);
    }
    // Grants first, then denies, as for objects.
    std::stable_sort(statements.begin(), statements.end(),
                     [](const Statement& a, const Statement& b) { return a.action == Action::Grant && b.action != Action::Grant; });
    // After the stable sort, each group keeps the order in which its first permission was met.
    std::string s;
    for (auto& st : statements) {
        // Alphabetical within a line, so the text does not depend on catalogue order.
        std::sort(st.privileges.begin(), st.privileges.end());
        s += st.action == Action::Grant ? "GRANT " : "DENY ";
        for (std::size_t i = 0; i < st.privileges.size(); ++i) {
            if (i) s += ", ";
            s += st.privileges[i];
        }
        // With an empty on, a database permission reads e.g. GRANT CREATE TABLE TO [u].
        s += on;
        s += " TO " + quote::identifier(st.grantee);
        if (st.withGrant) s += " WITH GRANT OPTION";
        s += nl_;
        // Each written line reports its grantee, repeats included, so the caller can make the
        // entry wait for that principal.
        grantees.push_back(st.grantee);
    }
    return s;
}

// Database permissions are added at rank 0, then each planned schema in sorted order at ranks 1,
// 2, ... gets its CREATE entry and its permission entry.
void ScriptBuilder::emitSchemas() {
    if (!modern_) return;
    std::uint32_t rank = 0;
    // Adds nothing when there are neither statements nor notes; otherwise the entry depends on the
    // schema's entry when this run creates it, and needPrincipal is called for every grantee after
    // the entry exists.
    auto permissions = [&](const std::vector<model::Permission>& perms, const std::string& on, const std::string& label,
                           const EntryId* schemaEntry, const std::string& part) {
        std::vector<std::string> grantees;
        std::string comment;
        std::string s = scopePermissionText(perms, on, grantees, comment);
        if (s.empty() && comment.empty()) return;
        Entry e;
        e.group = Group::SecurityPermission;
        e.rank = rank;
        e.label = label;
        e.part = part;
        e.comment = std::move(comment);
        if (!s.empty()) e.batches.push_back(std::move(s));
        if (schemaEntry) e.deps.push_back(*schemaEntry);
        EntryId id = addCreate(std::move(e));
        for (const auto& g : grantees) needPrincipal(id, g);
    };
    if (sw_.permissions) permissions(database_.permissions, {}, "permissions on the database", nullptr, {});
    for (const auto& name : plannedSchemas()) {
        ++rank;
        const auto* sc = index_.schema(name);
        const std::string folded = foldName(name);
        const std::string header = "Schema " + quote::commentText(quote::identifier(name));
        EntryId created = 0;
        bool isCreated = false;
        // A catalogued schema is skipped when marked as a system object; one missing from the
        // catalogue falls back to the built-in name list.
        if (sw_.primaryObject && !(sc ? sc->systemObject : builtInSchema(folded))) {
            Entry e;
            e.group = Group::Schema;
            e.rank = rank;
            e.part = name;
            e.header = header;
            e.label = header;
            // CREATE SCHEMA must begin its batch: behind the existence test it runs through EXEC.
            const std::string create = "CREATE SCHEMA " + quote::identifier(name);
            // The existence test lets the script run again on a database that already has the
            // schema.
            std::string s = "if not exists (select * from sys.schemas where name = " + quote::unicode(name) + ")" + nl_;
            const std::string owner = schemaOwner(name);
            if (owner.empty()) {
                s += "\tEXEC (" + quote::unicode(create) + ")" + nl_;
            } else {
                const std::string withOwner = "EXEC (" + quote::unicode(create + " AUTHORIZATION " + quote::identifier(owner)) + ")";
                auto principal = principalEntry_.find(foldName(owner));
                // AUTHORIZATION is written unguarded only when the owner has an entry in
                // principalEntry_ or is dbo, sys or INFORMATION_SCHEMA; principalEntry_ is filled
                // by emitPrincipals, so that must run first for the dependency to be found.
                if (principal != principalEntry_.end() || builtInGrantee(foldName(owner))) {
                    s += "\t" + withOwner + nl_;
                    if (principal != principalEntry_.end()) e.deps.push_back(principal->second);
                } else {
                    // Its owner is not in the script: the schema gets it where it exists.
                    s += "\tif database_principal_id(" + quote::unicode(owner) + ") is not null" + nl_ + "\t\t" + withOwner + nl_ +
                         "\telse" + nl_ + "\t\tEXEC (" + quote::unicode(create) + ")" + nl_;
                }
            }
            e.batches.push_back(std::move(s));
            created = addCreate(std::move(e));
            isCreated = true;
            // Keyed by folded name, like the other entry maps of the builder.
            schemaEntry_.emplace(folded, created);
        }
        // Permissions are emitted even for a built-in or not-created schema; then their entry has
        // no schema dependency.
        if (sw_.permissions && sc)
            permissions(sc->permissions, " ON SCHEMA::" + quote::identifier(name), "permissions on " + header,
                        isCreated ? &created : nullptr, name);
    }
}

}  // namespace sqldmo::script
