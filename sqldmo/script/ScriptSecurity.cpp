// Emitters for logins, users, roles and their members (IncludeUsers, IncludeLogins) and for
// object permissions; the 2005+ statements for a 2005+ source (CREATE USER, CREATE ROLE ...).
#include <algorithm>
#include <unordered_set>

#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/ScriptBuilder.h"

namespace sqldmo::script {
namespace {

// The privileges a permission statement may name, in the order statements list them.
constexpr std::string_view kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "REFERENCES", "EXECUTE"};

// Maps a privilege case-insensitively to its index in kPrivileges, e.g. update gives 2 and ALTER
// gives -1; that index is both the merge key and the order of output.
int privilegeOrder(std::string_view privilege) {
    std::string upper(privilege);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; i < static_cast<int>(std::size(kPrivileges)); ++i)
        if (kPrivileges[i] == upper) return i;
    return -1;
}

}  // namespace

// Gathers the needed principals through a growing worklist, then emits logins, users, roles, role
// memberships and, for a modern source, role ownership order and fixed-role memberships; users and
// roles are recorded in principalEntry_ for later dependencies.
void ScriptBuilder::emitPrincipals() {
    if (!sw_.includeUsers) return;
    // The users and roles that own the objects or are named by their permissions, with the
    // members of those roles, and the roles of those members... Built-in ones (dbo, guest,
    // public, the fixed roles) already exist everywhere.
    std::vector<const model::User*> users;
    std::vector<const model::Role*> roles;
    // seen holds folded names, so each principal is queued once, with the first spelling met.
    std::unordered_set<std::string> seen;
    std::vector<std::string> queue;
    auto want = [&](std::string_view principal) {
        if (principal.empty()) return;
        std::string folded = foldName(principal);
        if (seen.insert(folded).second) queue.push_back(std::string(principal));
    };
    for (const auto& p : planned_) {
        // Before 2005 an owner is a user; for a modern source owners are schemas, and their owners
        // are collected below instead.
        if (!modern_) want(p.ref.object->owner);
        // A script for SQL Server 7.0 grants nothing on types nor on the later kinds.
        const bool granted = !sw_.only70 || !(isNeededKind(p.ref.kind) || p.ref.kind == ObjectKind::Type);
        // Grantees are wanted only where the object's permissions can be scripted for the target.
        if (sw_.permissions && granted)
            for (const auto& perm : p.ref.object->permissions) want(perm.grantee);
    }
    if (modern_) {
        // The owners of the schemas rather than the schemas' names; the grantees of the
        // permissions on the schemas and on the database.
        for (const auto& name : plannedSchemas()) {
            // schemaOwner may return empty, which want ignores.
            want(schemaOwner(name));
            if (const auto* sc = index_.schema(name); sc && sw_.permissions)
                for (const auto& perm : sc->permissions) want(perm.grantee);
        }
        // Database permissions go through the same scriptedScopePermission filter that
        // scopePermissionText uses, so only grantees of written statements are wanted.
        if (sw_.permissions)
            for (const auto& perm : database_.permissions)
                if (scriptedScopePermission(perm)) want(perm.grantee);
    }
    // Walked by index because want may push onto the queue during the walk; role members and
    // owners enter it, so nested roles are followed to any depth while seen stops cycles.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // Names that are neither a user nor a role in index_ are dropped; system users are skipped
        // and fixed roles are neither kept nor followed.
        if (const auto* u = index_.user(queue[i])) {
            if (!u->systemObject) users.push_back(u);
        } else if (const auto* r = index_.role(queue[i])) {
            if (!r->fixedRole) {
                roles.push_back(r);
                for (const auto& m : r->members) want(m);
                if (modern_) want(r->owner);
            }
        }
    }
    // Same ordering rule as plannedSchemas: folded name, then raw name.
    auto byName = [](const auto* a, const auto* b) {
        std::string x = foldName(a->name), y = foldName(b->name);
        return x != y ? x < y : a->name < b->name;
    };
    std::sort(users.begin(), users.end(), byName);
    std::sort(roles.begin(), roles.end(), byName);

    if (sw_.includeLogins) {
        if (!server_.loginsComplete) {
            // From 2005 on a login sees only part of the logins unless it may see them all: the
            // users' logins it could not see are not scripted, and the script says so first.
            const std::string what = "the logins that login " + quote::commentText(quote::identifier(server_.login)) +
                                     " cannot see (it is not sysadmin and holds neither VIEW ANY DEFINITION nor ALTER ANY LOGIN)";
            Entry n;
            n.group = Group::Login;
            n.label = "logins not seen";
            notScripted(n, {}, what);
            addCreate(std::move(n));
        }
        std::vector<const model::Login*> logins;
        // Keyed by pointer, so two users sharing a login give a single login entry.
        std::unordered_set<const model::Login*> taken;
        for (const auto* u : users)
            if (const auto* l = u->login.empty() ? nullptr : index_.login(u->login); l && taken.insert(l).second)
                logins.push_back(l);
        std::sort(logins.begin(), logins.end(), byName);
        for (const auto* l : logins) {
            const std::string header = "Login " + quote::commentText(quote::identifier(l->name));
            const std::string ln = quote::unicode(l->name);
            Entry e;
            e.group = Group::Login;
            // Ranks run 0, 1, 2 ... in sorted login order, as each login is added before the next
            // is ranked.
            e.rank = static_cast<std::uint32_t>(loginEntry_.size());
            e.part = l->name;
            e.header = header;
            e.label = header;
            // An existing login is left as it is.
            std::string s = "if not exists (select * from master.dbo.syslogins where loginname = " + ln + ")" + nl_;
            // Windows logins and groups are granted or denied access instead of created with a
            // password; the default database and language are applied only where they exist on the
            // target.
            if (l->windowsLogin || l->windowsGroup) {
                s += "BEGIN" + nl_;
                s += (l->denyLogin ? "\texec sp_denylogin " : "\texec sp_grantlogin ") + ln + nl_;
                if (!l->defaultDatabase.empty())
                    s += "\tif exists (select * from master.dbo.sysdatabases where name = " + quote::unicode(l->defaultDatabase) +
                         ")" + nl_ + "\t\texec sp_defaultdb " + ln + ", " + quote::unicode(l->defaultDatabase) + nl_;
                if (!l->defaultLanguage.empty())
                    s += "\tif exists (select * from master.dbo.syslanguages where name = " +
                         quote::unicode(l->defaultLanguage) + ")" + nl_ + "\t\texec sp_defaultlanguage " + ln + ", " +
                         quote::unicode(l->defaultLanguage) + nl_;
                s += "END" + nl_;
            } else {
                // The script never holds a password. The login gets one nobody knows, made on the
                // server as the script runs, until its owner sets a real one.
                e.comment = "-- The login gets a random password that nobody knows: set its password with sp_password." + nl_;
                s += "BEGIN" + nl_;
                s += "\tdeclare @logindb sysname, @loginlang sysname, @password sysname" + nl_;
                // A missing default falls back to master and to the session's @@language; each
                // value is then checked on the target and reset if absent, us_english being
                // accepted without the check.
                s += "\tselect @logindb = " + (l->defaultDatabase.empty() ? std::string("N'master'") : quote::unicode(l->defaultDatabase)) +
                     ", @loginlang = " + (l->defaultLanguage.empty() ? std::string("@@language") : quote::unicode(l->defaultLanguage)) +
                     ", @password = convert(sysname, newid())" + nl_;
                s += "\tif not exists (select * from master.dbo.sysdatabases where name = @logindb)" + nl_;
                s += "\t\tselect @logindb = N'master'" + nl_;
                s += "\tif not exists (select * from master.dbo.syslanguages where name = @loginlang) and @loginlang <> N'us_english'" + nl_;
                s += "\t\tselect @loginlang = @@language" + nl_;
                s += "\texec sp_addlogin " + ln + ", @password, @logindb, @loginlang" + nl_;
                s += "END" + nl_;
            }
            e.batches.push_back(std::move(s));
            // Users look up their login here by folded name to depend on it.
            loginEntry_.emplace(foldName(l->name), addCreate(std::move(e)));
        }
    }

    std::uint32_t rank = 0;
    for (const auto* u : users) {
        const std::string header = "User " + quote::commentText(quote::identifier(u->name));
        Entry e;
        e.group = Group::User;
        // Every user takes a rank, including those that end up as comments only.
        e.rank = rank++;
        e.part = u->name;
        e.header = header;
        e.label = header;
        // emitUser2005 takes the entry by value and adds and records it itself.
        if (modern_) {
            emitUser2005(*u, std::move(e));
            continue;
        }
        // Such a user gets no principalEntry_ record, so memberships and permissions naming it
        // find no dependency.
        if (u->login.empty()) {
            e.comment = "-- " + header + " has no login: it is left out." + nl_;
            addCreate(std::move(e));
            continue;
        }
        // Only a note: the user is still scripted, and sp_grantdbaccess fails on a target that
        // lacks the login.
        if (sw_.includeLogins && !index_.login(u->login))
            e.comment = "-- Login " + quote::commentText(quote::identifier(u->login)) + " of " + header +
                        " is not on the server that was read." + nl_;
        e.batches.push_back("if not exists (select * from dbo.sysusers where name = " + quote::unicode(u->name) + ")" + nl_ +
                            "\tEXEC sp_grantdbaccess " + quote::unicode(u->login) + ", " + quote::unicode(u->name) + nl_);
        auto login = loginEntry_.find(foldName(u->login));
        if (login != loginEntry_.end()) e.deps.push_back(login->second);
        // emplace keeps the first entry when two principals fold to the same name.
        principalEntry_.emplace(foldName(u->name), addCreate(std::move(e)));
    }
    rank = 0;
    for (const auto* r : roles) {
        const std::string header = "Role " + quote::commentText(quote::identifier(r->name));
        const std::string rn = quote::unicode(r->name);
        Entry e;
        e.group = Group::Role;
        e.rank = rank;
        e.part = r->name;
        e.header = header;
        e.label = header;
        // emitRole2005 fills e in place; the entry is added below like the other role forms.
        if (modern_) {
            emitRole2005(*r, e);
        } else if (r->applicationRole) {
            e.comment = "-- The application role gets a random password that nobody knows: set it with sp_setapprolepassword." + nl_;
            e.batches.push_back("if not exists (select * from dbo.sysusers where name = " + rn + " and isapprole = 1)" + nl_ +
                                "BEGIN" + nl_ + "\tdeclare @password sysname" + nl_ +
                                "\tselect @password = convert(sysname, newid())" + nl_ + "\tEXEC sp_addapprole " + rn +
                                ", @password" + nl_ + "END" + nl_);
        } else {
            e.batches.push_back("if not exists (select * from dbo.sysusers where name = " + rn + " and issqlrole = 1)" + nl_ +
                                "\tEXEC sp_addrole " + rn + nl_);
        }
        principalEntry_.emplace(foldName(r->name), addCreate(std::move(e)));
        ++rank;
    }
    // Membership entries rank in the same sorted role order, restarting at 0.
    rank = 0;
    for (const auto* r : roles) {
        Entry e;
        e.group = Group::RoleMember;
        e.rank = rank++;
        e.part = r->name;
        e.label = "members of Role " + quote::commentText(quote::identifier(r->name));
        std::string s;
        const std::string rn = quote::unicode(r->name);
        for (const auto& m : r->members) {
            auto it = principalEntry_.find(foldName(m));
            if (it == principalEntry_.end()) continue;  // built-in, unknown or without a login
            e.deps.push_back(it->second);
            // For a modern source the guarded statement form depends on the server version, see
            // roleMember2005.
            if (modern_) {
                s += roleMember2005(r->name, m);
                continue;
            }
            const std::string mn = quote::unicode(m);
            s += "if not exists (select * from dbo.sysmembers where groupuid = user_id(" + rn + ") and memberuid = user_id(" + mn +
                 "))" + nl_ + "\tEXEC sp_addrolemember " + rn + ", " + mn + nl_;
        }
        // A role whose members all lack an entry gets no membership entry.
        if (s.empty()) continue;
        // The role's own entry was recorded in the loop above, so the lookup finds one.
        e.deps.push_back(principalEntry_.at(foldName(r->name)));
        e.batches.push_back(std::move(s));
        addCreate(std::move(e));
    }
    if (!modern_) return;
    // A role owned by another principal comes after it.
    for (const auto* r : roles)
        if (!r->owner.empty()) {
            auto owner = principalEntry_.find(foldName(r->owner));
            auto mine = principalEntry_.find(foldName(r->name));
            // The self-check keeps a role owned by itself from depending on its own entry; the
            // dependency is added to the entry already created, so the role follows its owner.
            if (owner != principalEntry_.end() && mine != principalEntry_.end() && owner->second != mine->second)
                creates[mine->second].deps.push_back(owner->second);
        }
    // The scripted users and roles that are members of fixed roles (db_datareader ...): those
    // roles exist everywhere, the memberships are the database's.
    std::vector<const model::Role*> fixed;
    // public is skipped since every user belongs to it.
    for (const auto& r : database_.roles)
        if (r.fixedRole && foldName(r.name) != "public") fixed.push_back(&r);
    std::sort(fixed.begin(), fixed.end(), byName);
    for (const auto* r : fixed) {
        Entry e;
        e.group = Group::RoleMember;
        // rank continues after the scripted roles' membership entries, so fixed-role memberships
        // rank after them.
        e.rank = rank++;
        e.part = r->name;
        e.label = "members of Role " + quote::commentText(quote::identifier(r->name));
        std::string s;
        // Only members that have an entry in this script are added.
        for (const auto& m : r->members) {
            auto it = principalEntry_.find(foldName(m));
            if (it == principalEntry_.end()) continue;
            e.deps.push_back(it->second);
            s += roleMember2005(r->name, m);
        }
        if (s.empty()) continue;
        e.batches.push_back(std::move(s));
        addCreate(std::move(e));
    }
}

// Picks the CREATE USER form, guards it with an existence test, and records the entry in
// principalEntry_ except for the password-in-database case, which is only noted.
void ScriptBuilder::emitUser2005(const model::User& u, Entry e) {
    const std::string header = e.header;
    const std::string un = quote::identifier(u.name);
    std::string create;
    if (u.principalType == "C" || u.principalType == "K") {
        // The certificate or key itself is not scripted (its private key cannot be): the user
        // is made where one of that name exists.
        const bool certificate = u.principalType == "C";
        const std::string what = certificate ? "Certificate " : "Asymmetric key ";
        e.comment = "-- Not scripted: " + what + quote::commentText(quote::identifier(u.mappedTo)) + " of " + header +
                    "; the user is created where it exists." + nl_;
        // One condition covers both tests: the user is made only where it is missing and the
        // certificate or key exists.
        e.batches.push_back("if not exists (select * from sys.database_principals where name = " + quote::unicode(u.name) +
                            ")" + nl_ + "\tand exists (select * from " +
                            (certificate ? "sys.certificates" : "sys.asymmetric_keys") +
                            " where name = " + quote::unicode(u.mappedTo) + ")" + nl_ + "\tCREATE USER " + un +
                            (certificate ? " FOR CERTIFICATE " : " FOR ASYMMETRIC KEY ") + quote::identifier(u.mappedTo) + nl_);
        principalEntry_.emplace(foldName(u.name), addCreate(std::move(e)));
        return;
    }
    // Not recorded in principalEntry_, so nothing depends on this entry.
    if (u.authenticationType == 2) {
        e.comment = "-- Not scripted: " + header + " signs in with a password of its own database: it is left out." + nl_;
        addCreate(std::move(e));
        return;
    }
    // The note is written only for authentication types 1 and 3; any other empty-login user is
    // created without it.
    if (u.login.empty()) {
        // A user made WITHOUT LOGIN, or one whose login the server no longer has (2012 tells
        // them apart; before, both read alike): either way it is made without one.
        if (u.authenticationType == 1 || u.authenticationType == 3)
            e.comment = "-- The login of " + header + " is not on the server that was read: the user is created without one." + nl_;
        create = "CREATE USER " + un + " WITHOUT LOGIN";
    } else {
        if (sw_.includeLogins && !index_.login(u.login))
            e.comment = "-- Login " + quote::commentText(quote::identifier(u.login)) + " of " + header +
                        " is not on the server that was read." + nl_;
        create = "CREATE USER " + un + " FOR LOGIN " + quote::identifier(u.login);
        auto login = loginEntry_.find(foldName(u.login));
        if (login != loginEntry_.end()) e.deps.push_back(login->second);
    }
    // The default schema is added to either form, FOR LOGIN or WITHOUT LOGIN.
    if (!u.defaultSchema.empty()) create += " WITH DEFAULT_SCHEMA = " + quote::identifier(u.defaultSchema);
    e.batches.push_back("if not exists (select * from sys.database_principals where name = " + quote::unicode(u.name) + ")" +
                        nl_ + "\t" + create + nl_);
    principalEntry_.emplace(foldName(u.name), addCreate(std::move(e)));
}

// Only fills the batch and comment of e; the caller adds the entry.
void ScriptBuilder::emitRole2005(const model::Role& r, Entry& e) {
    const std::string rn = quote::unicode(r.name);
    if (r.applicationRole) {
        std::string options;
        if (!r.defaultSchema.empty()) options = ", DEFAULT_SCHEMA = " + quote::identifier(r.defaultSchema);
        e.comment = "-- The application role gets a random password that nobody knows: set it with ALTER APPLICATION ROLE." + nl_;
        // The statement is built as a string with @password concatenated between two quoted pieces
        // and run through EXEC, so the password made at run time lands inside the literal.
        e.batches.push_back("if not exists (select * from sys.database_principals where name = " + rn + " and type = 'A')" + nl_ +
                            "BEGIN" + nl_ + "\tdeclare @password sysname" + nl_ +
                            "\tselect @password = convert(sysname, newid())" + nl_ + "\tEXEC (" +
                            quote::unicode("CREATE APPLICATION ROLE " + quote::identifier(r.name) + " WITH PASSWORD = N'") +
                            " + @password + " + quote::unicode("'" + options) + ")" + nl_ + "END" + nl_);
        return;
    }
    std::string create = "CREATE ROLE " + quote::identifier(r.name);
    // AUTHORIZATION is unguarded; emitPrincipals adds the owner dependency when the owner is
    // scripted too.
    if (!r.owner.empty()) create += " AUTHORIZATION " + quote::identifier(r.owner);
    e.batches.push_back("if not exists (select * from sys.database_principals where name = " + rn + " and type = 'R')" + nl_ +
                        "\t" + create + nl_);
}

std::string ScriptBuilder::roleMember2005(std::string_view role, std::string_view member) const {
    const std::string rn = quote::unicode(role), mn = quote::unicode(member);
    std::string s = "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(" +
                    rn + ") and member_principal_id = database_principal_id(" + mn + "))" + nl_;
    // ALTER ROLE ... ADD MEMBER came with 2012.
    if (server_.versionMajor >= 11)
        s += "\tALTER ROLE " + quote::identifier(role) + " ADD MEMBER " + quote::identifier(member) + nl_;
    else
        s += "\tEXEC sp_addrolemember " + rn + ", " + mn + nl_;
    return s;
}

// Makes one entry per object at its rank with sub 1, depending on the anchor and on every
// grantee's principal; with onlyWhereItExists all statements sit behind an object_id test.
void ScriptBuilder::emitPermissions(const PlannedObject& p, Group group, EntryId anchor, bool hasAnchor,
                                   bool onlyWhereItExists) {
    const auto& perms = p.ref.object->permissions;
    if (!sw_.permissions || perms.empty()) return;
    const std::string on = name(*p.ref.object);
    // A type or an XML schema collection is named with its class (2005 and later); every other
    // kind is an object, which needs none.
    std::string securable = on;
    // Table types use the TYPE:: class as well.
    if (p.ref.kind == ObjectKind::Type || p.ref.kind == ObjectKind::TableType) securable = "TYPE::" + on;
    else if (p.ref.kind == ObjectKind::XmlSchemaCollection) securable = "XML SCHEMA COLLECTION::" + on;
    // For 7.0 a type-class securable gets only a comment entry, placed where the permission entry
    // would be.
    if (sw_.only70 && securable != on) {
        Entry e;
        e.group = group;
        e.rank = p.rank;
        e.sub = 1;
        e.label = "permissions on " + title(p);
        e.comment = "-- Left out for SQL Server 7.0, which has no permissions on types: those of " + title(p) + "." + nl_;
        if (hasAnchor) e.deps.push_back(anchor);
        addCreate(std::move(e));
        return;
    }

    // Object permissions: one statement per action, grantee and grant option, listing its
    // privileges; column permissions: one per privilege as well, listing its columns.
    struct Statement {
        model::Permission::Action action;
        std::string grantee;
        bool withGrant;
        std::string privilege;  // column statements only
        // Indexes into kPrivileges; sorted before output, so DELETE then SELECT is written SELECT,
        // DELETE.
        std::vector<int> privileges;
        std::vector<std::string> columns;
        std::vector<std::string> others;  // 2005 and later: ALTER, CONTROL, VIEW DEFINITION ...
    };
    std::vector<Statement> statements;
    std::string unknown;
    for (const auto& perm : perms) {
        // -1 for anything outside the six verbs.
        int order = privilegeOrder(perm.privilege);
        // 2005 and later grant more on an object than the six verbs (ALTER, CONTROL ...).
        const bool other = order < 0 && modern_ && isPermissionName(perm.privilege);
        if (order < 0 && !other) {
            unknown += "-- Permission " + quote::commentText(perm.privilege) + " of " +
                       quote::commentText(quote::identifier(perm.grantee)) + " on " + title(p) + " is not one a script can grant." + nl_;
            continue;
        }
        bool withGrant = perm.action == model::Permission::Action::Grant && perm.withGrantOption;
        bool column = !perm.column.empty();
        // The six verbs are written with the table's spelling whatever case the catalogue used.
        const std::string privilege = other ? perm.privilege : std::string(kPrivileges[order]);
        // Object and column statements never merge, and a column statement matches only its own
        // privilege: SELECT on columns a and b for u gives one SELECT ON t (a, b) line, UPDATE on
        // a another.
        auto match = [&](const Statement& s) {
            return s.action == perm.action && s.withGrant == withGrant && foldName(s.grantee) == foldName(perm.grantee) &&
                   s.columns.empty() == !column && (!column || s.privilege == privilege);
        };
        auto it = std::find_if(statements.begin(), statements.end(), match);
        if (it == statements.end()) {
            statements.push_back({perm.action, perm.grantee, withGrant, column ? privilege : std::string(), {}, {}, {}});
            it = statements.end() - 1;
        }
        if (column) it->columns.push_back(perm.column);
        else if (other) {
            if (std::find(it->others.begin(), it->others.end(), privilege) == it->others.end()) it->others.push_back(privilege);
        } else if (std::find(it->privileges.begin(), it->privileges.end(), order) == it->privileges.end()) {
            it->privileges.push_back(order);
        }
    }
    // Grants first, then denies (a deny after a grant is what the catalogue holds); object
    // statements before column statements.
    std::stable_sort(statements.begin(), statements.end(), [](const Statement& a, const Statement& b) {
        // Within the same action, object statements sort before column statements.
        if (a.action != b.action) return a.action == model::Permission::Action::Grant;
        return a.columns.empty() && !b.columns.empty();
    });
    std::string s;
    for (auto& st : statements) {
        s += st.action == model::Permission::Action::Grant ? "GRANT " : "DENY ";
        if (st.columns.empty()) {
            std::sort(st.privileges.begin(), st.privileges.end());
            std::sort(st.others.begin(), st.others.end());
            for (std::size_t i = 0; i < st.privileges.size(); ++i) {
                if (i) s += ", ";
                s += kPrivileges[st.privileges[i]];
            }
            // The later privileges follow the six verbs, alphabetically, continuing the comma
            // list.
            for (std::size_t i = 0; i < st.others.size(); ++i) {
                if (i || !st.privileges.empty()) s += ", ";
                s += st.others[i];
            }
            s += " ON " + securable;
        } else {
            // Column statements use the plain name, never the class-prefixed securable.
            s += st.privilege + " ON " + on + " (";
            for (std::size_t i = 0; i < st.columns.size(); ++i) {
                if (i) s += ", ";
                quote::appendIdentifier(s, st.columns[i]);
            }
            s += ')';
        }
        s += " TO " + quote::identifier(st.grantee);
        if (st.withGrant) s += " WITH GRANT OPTION";
        s += nl_;
    }
    if (onlyWhereItExists && !s.empty()) {
        // On a fresh database the object is missing and a GRANT would fail; where it exists
        // it gets them again (an encrypted module is not dropped).
        std::string guarded = "if object_id(" + quote::unicode(on) + ") is not null" + nl_ + "BEGIN" + nl_;
        // Each line is re-indented by a tab; since s ends with nl_, the last start lands at
        // s.size() and no empty line is added.
        std::size_t start = 0;
        while (start < s.size()) {
            std::size_t end = s.find(nl_, start);
            if (end == std::string::npos) end = s.size();
            guarded += "\t" + s.substr(start, end - start) + nl_;
            start = end + nl_.size();
        }
        s = guarded + "END" + nl_;
    }
    Entry e;
    e.group = group;
    e.rank = p.rank;
    e.sub = 1;
    e.label = "permissions on " + title(p);
    // perms is non-empty and each permission becomes a statement or a note, so the entry always
    // carries something.
    e.comment = std::move(unknown);
    if (!s.empty()) e.batches.push_back(std::move(s));
    if (hasAnchor) e.deps.push_back(anchor);
    EntryId id = addCreate(std::move(e));
    // Called after the entry exists, once per statement, so the entry follows each grantee's
    // creation.
    for (const auto& st : statements) needPrincipal(id, st.grantee);
}

}  // namespace sqldmo::script
