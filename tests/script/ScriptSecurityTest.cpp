// Schemas, principals, permissions, alias types and drops of a 2005+ source: the statements of
// each family of versions, and the 2000 and 7.0 scripts that stay as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/script/Fixtures.h"

using namespace sqldmo;
using namespace fixtures;
namespace f = sqldmo::script::flags;
namespace f2 = sqldmo::script::flags2;

namespace {

using A = model::Permission::Action;

// A database with a schema owned by a user, users of every kind, a role owned by a user with
// members, a fixed role's member, and permissions on the database, the schema and a table.
std::shared_ptr<model::Database> secured() {
    auto db = std::make_shared<model::Database>();
    db->name = "Secure";
    auto t = table(1, "Orders", {column("ID", "int", 0, false)}, "sales");
    t.permissions = {{A::Grant, "SELECT", "readers", "", false}, {A::Grant, "ALTER", "readers", "", false},
                     {A::Grant, "VIEW DEFINITION", "bot", "", true}};
    db->tables.push_back(t);
    model::User ann("ann", "DOM\\ann", false);
    ann.principalType = "U";
    ann.defaultSchema = "sales";
    model::User bot("bot", "", false);
    bot.principalType = "S";
    bot.authenticationType = 0;
    model::User signer("signer", "", false);
    signer.principalType = "C";
    signer.mappedTo = "SignCert";
    model::User contained("local", "", false);
    contained.principalType = "S";
    contained.authenticationType = 2;
    db->users = {{"dbo", "sa", true}, {"sales", "sales", false}, ann, bot, signer, contained};
    model::Role readers("readers", false, false, {"ann", "bot", "signer"});
    readers.owner = "sales";
    db->roles = {readers, {"public", false, true, {}}, {"db_datareader", false, true, {"ann", "dbo"}}};
    db->schemas = {{"dbo", "dbo", true, {}},
                   {"sales", "sales", false, {{A::Grant, "SELECT", "readers", "", false}, {A::Grant, "EXECUTE", "readers", "", false},
                                              {A::Deny, "DELETE", "local", "", false}}}};
    db->permissions = {{A::Grant, "CONNECT", "ann", "", false},
                       {A::Grant, "CREATE TABLE", "signer", "", false},
                       {A::Grant, "CREATE VIEW", "signer", "", true},
                       {A::Grant, "CONNECT", "dbo", "", false}};
    return db;
}

std::string scriptOf(const std::shared_ptr<model::Database>& db, const std::string& version, std::int32_t type,
                     std::int32_t type2 = 0, bool users = true) {
    model::Server server;
    server.name = "TEST";
    server.versionString = version;
    server.versionMajor = std::atoi(version.c_str());
    server.databases = {db};
    server.logins = {{"sales", "Secure", "", false, false, false}, {"DOM\\ann", "Secure", "", true, false, false}};
    auto settings = everything(*db, type, type2);
    settings.includeUsers = users;
    script::ScriptOptions options;
    options.newline = "\n";
    return script::scriptTransfer(server, *db, settings, options, nullptr);
}

constexpr std::int32_t kSecured = f::PrimaryObject | f::ObjectPermissions | f::OwnerQualify;

const char* const kUsers2005 =
    "if not exists (select * from sys.database_principals where name = N'ann')\n"
    "\tCREATE USER [ann] FOR LOGIN [DOM\\ann] WITH DEFAULT_SCHEMA = [sales]\nGO\n\n"
    "if not exists (select * from sys.database_principals where name = N'bot')\n"
    "\tCREATE USER [bot] WITHOUT LOGIN\nGO\n\n"
    "-- Not scripted: User [local] signs in with a password of its own database: it is left out.\n\n"
    "if not exists (select * from sys.database_principals where name = N'sales')\n"
    "\tCREATE USER [sales] FOR LOGIN [sales]\nGO\n\n"
    "-- Not scripted: Certificate [SignCert] of User [signer]; the user is created where it exists.\n"
    "if not exists (select * from sys.database_principals where name = N'signer')\n"
    "\tand exists (select * from sys.certificates where name = N'SignCert')\n"
    "\tCREATE USER [signer] FOR CERTIFICATE [SignCert]\nGO\n\n"
    "if not exists (select * from sys.database_principals where name = N'readers' and type = 'R')\n"
    "\tCREATE ROLE [readers] AUTHORIZATION [sales]\nGO\n\n";

const char* const kSchemaAndTable =
    "if not exists (select * from sys.schemas where name = N'sales')\n"
    "\tEXEC (N'CREATE SCHEMA [sales] AUTHORIZATION [sales]')\nGO\n\n"
    "GRANT CREATE TABLE TO [signer]\n"
    "GRANT CREATE VIEW TO [signer] WITH GRANT OPTION\nGO\n\n"
    "GRANT EXECUTE, SELECT ON SCHEMA::[sales] TO [readers]\n"
    "DENY DELETE ON SCHEMA::[sales] TO [local]\nGO\n\n"
    "CREATE TABLE [sales].[Orders] (\n\t[ID] [int] NOT NULL\n)\nGO\n\n"
    "GRANT SELECT, ALTER ON [sales].[Orders] TO [readers]\n"
    "GRANT VIEW DEFINITION ON [sales].[Orders] TO [bot] WITH GRANT OPTION\nGO\n\n";

}  // namespace

TEST(ScriptSecurity, EachFamilyOfVersionsGetsItsStatements) {
    struct Case {
        const char* version;
        std::string expected;
    };
    const Case cases[] = {
        {"9.00.5000.00",
         std::string(kUsers2005) +
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'readers')"
             " and member_principal_id = database_principal_id(N'ann'))\n"
             "\tEXEC sp_addrolemember N'readers', N'ann'\n"
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'readers')"
             " and member_principal_id = database_principal_id(N'bot'))\n"
             "\tEXEC sp_addrolemember N'readers', N'bot'\n"
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'readers')"
             " and member_principal_id = database_principal_id(N'signer'))\n"
             "\tEXEC sp_addrolemember N'readers', N'signer'\nGO\n\n"
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'db_datareader')"
             " and member_principal_id = database_principal_id(N'ann'))\n"
             "\tEXEC sp_addrolemember N'db_datareader', N'ann'\nGO\n\n" +
             kSchemaAndTable},
        {"16.00.1000.6",
         std::string(kUsers2005) +
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'readers')"
             " and member_principal_id = database_principal_id(N'ann'))\n"
             "\tALTER ROLE [readers] ADD MEMBER [ann]\n"
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'readers')"
             " and member_principal_id = database_principal_id(N'bot'))\n"
             "\tALTER ROLE [readers] ADD MEMBER [bot]\n"
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'readers')"
             " and member_principal_id = database_principal_id(N'signer'))\n"
             "\tALTER ROLE [readers] ADD MEMBER [signer]\nGO\n\n"
             "if not exists (select * from sys.database_role_members where role_principal_id = database_principal_id(N'db_datareader')"
             " and member_principal_id = database_principal_id(N'ann'))\n"
             "\tALTER ROLE [db_datareader] ADD MEMBER [ann]\nGO\n\n" +
             kSchemaAndTable},
        // 2000: users and owners are one; what 2000 lacks is left as it always was.
        {"8.00.2039",
         "if not exists (select * from dbo.sysusers where name = N'ann')\n"
         "\tEXEC sp_grantdbaccess N'DOM\\ann', N'ann'\nGO\n\n"
         "-- User [bot] has no login: it is left out.\n\n"
         "if not exists (select * from dbo.sysusers where name = N'sales')\n"
         "\tEXEC sp_grantdbaccess N'sales', N'sales'\nGO\n\n"
         "-- User [signer] has no login: it is left out.\n\n"
         "if not exists (select * from dbo.sysusers where name = N'readers' and issqlrole = 1)\n"
         "\tEXEC sp_addrole N'readers'\nGO\n\n"
         "if not exists (select * from dbo.sysmembers where groupuid = user_id(N'readers') and memberuid = user_id(N'ann'))\n"
         "\tEXEC sp_addrolemember N'readers', N'ann'\nGO\n\n"
         "CREATE TABLE [sales].[Orders] (\n\t[ID] [int] NOT NULL\n)\nGO\n\n"
         "-- Permission ALTER of [readers] on Table [sales].[Orders] is not one a script can grant.\n"
         "-- Permission VIEW DEFINITION of [bot] on Table [sales].[Orders] is not one a script can grant.\n"
         "GRANT SELECT ON [sales].[Orders] TO [readers]\nGO\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(scriptOf(secured(), c.version, kSecured), c.expected);
    }
}

TEST(ScriptSecurity, ScriptsForSqlServer70StayAsFromA2000Source) {
    const std::int32_t type = kAllScriptType;
    const std::int32_t type2 = f2::Only70 | f2::ExtendedProperty;
    for (auto make : {&secured, &kitchenSink}) {
        const std::string from2000 = scriptOf(make(), "8.00.2039", type, type2);
        for (const char* version : {"9.00.5000.00", "11.0.2100.60", "16.00.1000.6"}) {
            SCOPED_TRACE(version);
            EXPECT_EQ(scriptOf(make(), version, type, type2), from2000);
        }
    }
}

TEST(ScriptSecurity, SchemasOwnedByWhatTheScriptLeavesOut) {
    // Users left out of the script: the schema gets its owner where that principal exists; a
    // schema the catalogue does not describe is owned by the user of its name, or by no one in
    // particular; dbo needs no schema.
    auto db = std::make_shared<model::Database>();
    db->tables = {table(1, "A", {column("a", "int")}, "sales"), table(2, "B", {column("b", "int")}, "hr"),
                  table(3, "C", {column("c", "int")}, "dbo"), table(4, "D", {column("d", "int")}, "audit")};
    db->users = {{"dbo", "sa", true}, {"sales", "sales", false}, {"audit", "", false}};
    db->schemas = {{"sales", "sales", false, {}}, {"dbo", "dbo", true, {}}};
    EXPECT_EQ(scriptOf(db, "10.50.1600.1", f::PrimaryObject | f::OwnerQualify, 0, false),
              "if not exists (select * from sys.schemas where name = N'audit')\n"
              "\tif database_principal_id(N'audit') is not null\n"
              "\t\tEXEC (N'CREATE SCHEMA [audit] AUTHORIZATION [audit]')\n"
              "\telse\n"
              "\t\tEXEC (N'CREATE SCHEMA [audit]')\nGO\n\n"
              "if not exists (select * from sys.schemas where name = N'hr')\n"
              "\tEXEC (N'CREATE SCHEMA [hr]')\nGO\n\n"
              "if not exists (select * from sys.schemas where name = N'sales')\n"
              "\tif database_principal_id(N'sales') is not null\n"
              "\t\tEXEC (N'CREATE SCHEMA [sales] AUTHORIZATION [sales]')\n"
              "\telse\n"
              "\t\tEXEC (N'CREATE SCHEMA [sales]')\nGO\n\n"
              "CREATE TABLE [audit].[D] (\n\t[d] [int] NULL\n)\nGO\n\n"
              "CREATE TABLE [dbo].[C] (\n\t[c] [int] NULL\n)\nGO\n\n"
              "CREATE TABLE [hr].[B] (\n\t[b] [int] NULL\n)\nGO\n\n"
              "CREATE TABLE [sales].[A] (\n\t[a] [int] NULL\n)\nGO\n\n");
    // Drops alone create nothing, and never drop a schema.
    EXPECT_EQ(scriptOf(db, "10.50.1600.1", f::Drops | f::OwnerQualify, 0, false).find("SCHEMA"), std::string::npos);
}

TEST(ScriptSecurity, AliasTypesAndDropsOf2005) {
    auto db = std::make_shared<model::Database>();
    model::Rule r;
    r.id = 6, r.owner = "dbo", r.name = "R", r.text = "CREATE RULE R AS @v > 0\n";
    db->rules.push_back(r);
    model::UserDefinedDatatype qty;
    qty.id = -7, qty.owner = "dbo", qty.name = "Qty", qty.baseType = "decimal", qty.precision = 10, qty.scale = 2;
    qty.nullable = false;
    qty.boundRule = "dbo.R";
    model::UserDefinedDatatype code;
    code.id = -8, code.owner = "sales", code.name = "Code", code.baseType = "nvarchar", code.length = 20;
    code.boundRule = "dbo.R";
    db->types = {qty, code};
    auto t = table(1, "T", {column("a", "int"), column("b", "Code"), column("c", "Qty", 0, false)}, "sales");
    t.columns[1].baseType = "nvarchar";
    t.columns[2].baseType = "decimal";
    db->tables.push_back(t);
    db->views.push_back(module<model::View>(2, "V", "CREATE VIEW V AS SELECT 1 AS a\n"));
    db->procedures.push_back(module<model::StoredProcedure>(3, "P", "CREATE PROCEDURE P AS SELECT 1\n"));
    db->functions.push_back(module<model::UserDefinedFunction>(4, "F", "CREATE FUNCTION F() RETURNS int AS BEGIN RETURN 1 END\n"));
    auto created = scriptOf(db, "13.0.5026.0", f::PrimaryObject | f::Bindings | f::OwnerQualify, 0, false);
    EXPECT_NE(created.find("CREATE TYPE [dbo].[Qty] FROM [decimal] (10, 2) NOT NULL\nGO\n"
                           "EXEC sp_bindrule N'[dbo].[R]', N'Qty'\nGO\n\n"),
              std::string::npos)
        << created;
    EXPECT_NE(created.find("CREATE TYPE [sales].[Code] FROM [nvarchar] (20) NULL\nGO\n"
                           "EXEC sp_bindrule N'[dbo].[R]', N'[sales].[Code]'\nGO\n\n"),
              std::string::npos)
        << created;
    EXPECT_LT(created.find("CREATE SCHEMA [sales]"), created.find("CREATE TYPE [sales].[Code]"));
    // A column of a type outside dbo names the type's schema.
    EXPECT_NE(created.find("CREATE TABLE [sales].[T] (\n\t[a] [int] NULL,\n\t[b] [sales].[Code] NULL,\n\t[c] [Qty] NOT NULL\n)"),
              std::string::npos)
        << created;
    EXPECT_EQ(scriptOf(db, "13.0.5026.0", f::Drops | f::OwnerQualify, 0, false),
              "if exists (select * from sys.objects where object_id = OBJECT_ID(N'[dbo].[P]') and type = N'P')\n"
              "drop procedure [dbo].[P]\nGO\n\n"
              "if exists (select * from sys.objects where object_id = OBJECT_ID(N'[dbo].[V]') and type = N'V')\n"
              "drop view [dbo].[V]\nGO\n\n"
              "if exists (select * from sys.objects where object_id = OBJECT_ID(N'[dbo].[F]') and type in (N'FN', N'IF', N'TF'))\n"
              "drop function [dbo].[F]\nGO\n\n"
              "if exists (select * from sys.objects where object_id = OBJECT_ID(N'[sales].[T]') and type = N'U')\n"
              "drop table [sales].[T]\nGO\n\n"
              "if exists (select * from sys.types where user_type_id = TYPE_ID(N'[dbo].[Qty]') and is_user_defined = 1)\n"
              "drop type [dbo].[Qty]\nGO\n\n"
              "if exists (select * from sys.types where user_type_id = TYPE_ID(N'[sales].[Code]') and is_user_defined = 1)\n"
              "drop type [sales].[Code]\nGO\n\n"
              "if exists (select * from sys.objects where object_id = OBJECT_ID(N'[dbo].[R]') and type = N'R')\n"
              "drop rule [dbo].[R]\nGO\n\n");
}

TEST(ScriptSecurity, ALoginListCutShortIsAnnounced) {
    struct Messages : script::ScriptProgress {
        std::vector<std::string> seen;
        void statusMessage(std::string_view m) override { seen.emplace_back(m); }
        void percentComplete(std::string_view, std::int32_t) override {}
        void note(const script::ScriptNote& n) override { seen.push_back(n.message()); }
    };
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        auto db = secured();
        model::Server server;
        server.versionString = "15.0.2000.5";
        server.versionMajor = 15;
        server.login = "reader";
        server.loginsComplete = complete;
        server.databases = {db};
        server.logins = {{"reader", "Secure", "", false, false, false}};
        auto settings = everything(*db, kSecured);
        settings.includeUsers = settings.includeLogins = true;
        script::ScriptOptions options;
        options.newline = "\n";
        Messages messages;
        const std::string s = script::scriptTransfer(server, *db, settings, options, &messages);
        const std::string note = "Not scripted: the logins that login [reader] cannot see (it is not sysadmin and holds "
                                 "neither VIEW ANY DEFINITION nor ALTER ANY LOGIN).";
        EXPECT_EQ(s.rfind("-- " + note + "\n\n", 0) == 0, !complete) << s;
        EXPECT_EQ(std::count(messages.seen.begin(), messages.seen.end(), note), complete ? 0 : 1);
    }
}

TEST(ScriptSecurity, AUserWhoseLoginIsGoneIsCreatedWithoutOne) {
    auto db = std::make_shared<model::Database>();
    auto t = table(1, "T", {column("a", "int")});
    t.permissions = {{A::Grant, "SELECT", "orphan", "", false}};
    db->tables.push_back(t);
    model::User orphan("orphan", "", false);
    orphan.principalType = "S";
    orphan.authenticationType = 1;
    db->users = {orphan};
    EXPECT_EQ(scriptOf(db, "12.0.2000.8", f::ObjectPermissions | f::OwnerQualify),
              "-- The login of User [orphan] is not on the server that was read: the user is created without one.\n"
              "if not exists (select * from sys.database_principals where name = N'orphan')\n"
              "\tCREATE USER [orphan] WITHOUT LOGIN\nGO\n\n"
              "GRANT SELECT ON [dbo].[T] TO [orphan]\nGO\n\n");
}
