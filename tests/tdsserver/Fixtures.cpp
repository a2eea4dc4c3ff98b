// The in-code fixtures of the TDS tests.
#include "tests/tdsserver/Fixtures.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace tdstest {

using namespace sqldmo;
using namespace sqldmo::model;

namespace {

// Sets both dataType and baseType to the given type. A column of an alias type overwrites one of
// them afterwards: Phone keeps PhoneNumber as dataType and gets varchar as baseType. A length of
// -1 marks a (max) column.
Column col(const std::string& name, const std::string& type, int length = 0, bool nullable = true) {
    Column c;
    c.name = name;
    c.dataType = type;
    c.baseType = type;
    c.length = length;
    c.nullable = nullable;
    return c;
}

// Builds a decimal column with length 0, so only precision and scale describe its size.
Column decimalCol(const std::string& name, int precision, int scale, bool nullable = true) {
    Column c = col(name, "decimal", 0, nullable);
    c.precision = precision;
    c.scale = scale;
    return c;
}

// Marks the value as a variant before it is stored, because every property value in these fixtures
// goes out that way.
ExtendedProperty prop(const std::string& name, Value v) {
    v.variant = true;
    return {name, std::move(v)};
}

// Takes the max length from the caller rather than from the text. Callers pass the character
// count, for example 13 for "Customer name".
Value nvarcharVariant(const std::string& text, int maxLength) {
    Value v = Value::ofText(SqlType::NVarChar, text);
    v.variant = true;
    v.maxLength = maxLength;
    return v;
}

// Leaves action at Permission's default, which deny overrides. An empty column means the
// permission covers the whole object, and a named column makes it a column permission.
Permission grant(const std::string& privilege, const std::string& grantee, const std::string& column = {},
                 bool withGrant = false) {
    Permission p;
    p.privilege = privilege;
    p.grantee = grantee;
    p.column = column;
    p.withGrantOption = withGrant;
    return p;
}

// Builds the permission through grant and then turns it into a Deny, so the column stays empty and
// withGrantOption stays false.
Permission deny(const std::string& privilege, const std::string& grantee) {
    Permission p = grant(privilege, grantee);
    p.action = Permission::Action::Deny;
    return p;
}

// Builds a datetime value with a millisecond part, for example the fixture's top value 9999-12-31
// 23:59:59.997.
Value dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Value::ofDateTime(SqlType::DateTime, DateTimeValue{y, mo, d, h, mi, s, ms});
}

// Builds a smalldatetime value, which takes no seconds or milliseconds, so both are fixed at zero.
Value sdt(int y, int mo, int d, int h, int mi) {
    return Value::ofDateTime(SqlType::SmallDateTime, DateTimeValue{y, mo, d, h, mi, 0, 0});
}

Value i32(std::int64_t v) { return Value::ofInteger(SqlType::Int, v); }
Value nv(const std::string& s) { return Value::ofText(SqlType::NVarChar, s); }
Value vc(const std::string& s) { return Value::ofText(SqlType::VarChar, s); }
Value null(SqlType t) { return Value::null(t); }

// A long text with characters outside Latin-1 every so often, to cross the 4000-character
// pieces of syscomments.
std::string longText(const std::string& head, std::size_t lines) {
    std::string s = head;
    for (std::size_t i = 0; i < lines; ++i) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "\r\n    -- line %zu of the long module: ", i);
        s += buf;
        s += (i % 7 == 0) ? "Ωmega ação" : "plain text";
    }
    return s;
}

// Reads the version with atoi: "10.50.1600" gives major 10 and minor 50, and a version without a
// dot gets minor 0. Every fixture starts from this server, with the sa login and a system master
// database at compatibility level 80.
Server baseServer(const std::string& version) {
    Server s;
    s.name = "TDSTEST";
    s.versionString = version;
    s.versionMajor = std::atoi(version.c_str());
    auto dot = version.find('.');
    s.versionMinor = dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
    s.login = "sa";
    Login sa;
    sa.name = "sa";
    sa.defaultDatabase = "master";
    sa.defaultLanguage = "us_english";
    s.logins.push_back(sa);
    auto master = std::make_shared<Database>();
    master->name = "master";
    master->owner = "sa";
    master->collation = "SQL_Latin1_General_CP1_CI_AS";
    master->compatibilityLevel = 80;
    master->systemObject = true;
    s.databases.push_back(master);
    return s;
}

// What 2005 and later record of tables, indexes and constraints, each from the version that
// has it (the catalog views: sys.indexes, sys.index_columns, sys.xml_indexes, sys.partitions,
// sys.spatial_index_tessellations, sys.columns, sys.computed_columns, sys.foreign_keys,
// sys.check_constraints). The XML and spatial indexes name columns of other types: the catalogue
// round trip does not look at the types.
void addModernTableFeatures(Database& d, int major) {
    // Applies features by version, with early returns, so each later major also gets everything
    // from the earlier ones: 9, then 10, 11 and 15. The function addresses objects by position in
    // the order sampleDatabase builds them: tables Customers, Orders and Odd]Name, and indexes
    // IX_Customers_Name then IX_Customers_Guid. Reordering those would change which object gets
    // which option.
    if (major < 9) return;
    Table& customers = d.tables[0];
    Table& orders = d.tables[1];
    Table& odd = d.tables[2];
    customers.primaryKey->padIndex = true;
    customers.primaryKey->statisticsNoRecompute = true;
    customers.primaryKey->allowPageLocks = false;
    customers.uniqueConstraints[0].ignoreDupKey = true;
    customers.indexes[0].includedColumns = {"Phone", "Balance"};
    customers.indexes[1].allowRowLocks = false;
    // The last column of Orders is LineValue, the computed column, so this persists it.
    orders.columns.back().persisted = true;
    orders.foreignKeys[0].onUpdate = ReferentialAction::SetDefault;
    orders.foreignKeys[0].notTrusted = true;
    // Only CK_Orders_Total is disabled, so it alone becomes not trusted.
    for (auto& k : orders.checks) k.notTrusted = k.disabled;  // a disabled constraint is never trusted
    // The primary XML index goes on Memo, a text column. The secondary index copies it and then
    // points back to it by name.
    Index primaryXml;
    primaryXml.name = "PXML_Odd";
    primaryXml.kind = IndexKind::Xml;
    primaryXml.columns = {{"Memo", false}};
    Index pathXml = primaryXml;
    pathXml.name = "XML_Odd_Path";
    pathXml.xmlPrimaryIndex = "PXML_Odd";
    // 'P' marks the secondary XML index as a path index.
    pathXml.xmlSecondaryType = 'P';
    odd.indexes.push_back(primaryXml);
    odd.indexes.push_back(pathXml);
    if (major < 10) return;
    customers.indexes[1].filter = "([RowGuid] IS NOT NULL)";
    customers.indexes[0].compression = DataCompression::Page;
    customers.uniqueConstraints[0].compression = DataCompression::Row;
    customers.columns[7].sparse = true;  // LatinName
    odd.compression = DataCompression::Row;
    // A spatial index on Picture, an image column, with a bounding box and one grid density per
    // level.
    Index spatial;
    spatial.name = "SIX_Odd";
    spatial.kind = IndexKind::Spatial;
    spatial.columns = {{"Picture", false}};
    spatial.spatial.scheme = "GEOMETRY_GRID";
    spatial.spatial.hasBoundingBox = true;
    spatial.spatial.xmin = -10.5;
    spatial.spatial.ymin = 0;
    spatial.spatial.xmax = 100;
    spatial.spatial.ymax = 250.25;
    spatial.spatial.levels[0] = "LOW";
    spatial.spatial.levels[1] = "MEDIUM";
    spatial.spatial.levels[2] = "HIGH";
    spatial.spatial.levels[3] = "MEDIUM";
    spatial.spatial.cellsPerObject = 16;
    odd.indexes.push_back(spatial);
    if (major < 11) return;
    // A nonclustered columnstore index that lists its columns as included columns and uses archive
    // compression.
    Index columnstore;
    columnstore.name = "NCCI_Odd";
    columnstore.kind = IndexKind::NonClusteredColumnstore;
    columnstore.includedColumns = {"Short", "Label"};
    columnstore.compression = DataCompression::ColumnstoreArchive;
    odd.indexes.push_back(columnstore);
    if (major < 15) return;
    // The first index of Orders is IX_Orders_Date, the clustered one.
    orders.indexes[0].optimizeForSequentialKey = true;
    customers.primaryKey->optimizeForSequentialKey = true;
}

// Ids are fixed so that objects can refer to each other: 1001 to 1003 for tables, 2001 and 2002
// for views, 3001 and 3002 for procedures, and 4001 to 4003 for functions. The compatibility level
// is 90 from major 9 on and 80 before that.
std::shared_ptr<Database> sampleDatabase(int major) {
    auto db = std::make_shared<Database>();
    Database& d = *db;
    d.name = "Sample";
    d.owner = "sa";
    d.collation = "SQL_Latin1_General_CP1_CI_AS";
    d.compatibilityLevel = major >= 9 ? 90 : 80;
    // The max length of 19 is the character count of the description text.
    d.properties.push_back(prop("MS_Description", nvarcharVariant("The sample database", 19)));

    // Users and roles.
    d.users = {{"dbo", "sa", true}, {"guest", "", true}, {"app_user", "app_login", false}};
    Role pub;
    pub.name = "public";
    pub.fixedRole = true;
    Role owner;
    owner.name = "db_owner";
    owner.fixedRole = true;
    owner.members = {"dbo"};
    Role readers;
    readers.name = "Readers";
    readers.members = {"app_user"};
    Role app;
    app.name = "ReportApp";
    app.applicationRole = true;
    // Later code addresses roles by position: 2 is Readers and 3 is ReportApp.
    d.roles = {pub, owner, readers, app};
    if (major >= 9) {
        // What sys.database_principals, sys.schemas and sys.database_permissions add from 2005:
        // principal types, default schemas, role owners, a user without a login and one mapped
        // to a certificate (authentication_type from 2012), schemas with their owners, and
        // permissions on a schema and on the database.
        for (auto& u : d.users) {
            u.principalType = "S";
            u.defaultSchema = u.name == "app_user" ? "app" : "dbo";
            if (major >= 11) u.authenticationType = u.name == "guest" ? 0 : 1;
        }
        // A user with no login, whose default schema is app.
        User bot("bot", "", false);
        bot.principalType = "S";
        bot.defaultSchema = "app";
        if (major >= 11) bot.authenticationType = 0;
        // A user of type "C" that maps to a certificate and has no login.
        User signer("signer", "", false);
        signer.principalType = "C";
        signer.mappedTo = "SignCert";
        if (major >= 11) signer.authenticationType = 0;
        d.users.push_back(bot);
        d.users.push_back(signer);
        for (auto& r : d.roles) r.owner = "dbo";
        // Every role is owned by dbo except Readers, which app_user owns.
        d.roles[2].owner = "app_user";
        d.roles[3].defaultSchema = "app";
        using A = Permission::Action;
        d.schemas = {{"app", "app_user", false, {{A::Grant, "SELECT", "Readers", "", false}, {A::Deny, "DELETE", "bot", "", false}}},
                     {"dbo", "dbo", true, {}},
                     {"sys", "sys", true, {}}};
        // Two database permissions: app_user may grant CREATE TABLE onward, and Readers get VIEW
        // DEFINITION.
        d.permissions = {{A::Grant, "CREATE TABLE", "app_user", "", true}, {A::Grant, "VIEW DEFINITION", "Readers", "", false}};
    }

    // Defaults, rules and a user-defined type bound to them.
    DefaultObject zero;
    // Defaults and rules get small positive ids. Alias types get negative ids because the model
    // stores a type's user_type_id negated, so -257 stands for 257.
    zero.id = 101;
    zero.owner = "dbo";
    zero.name = "ZeroDefault";
    zero.text = "CREATE DEFAULT dbo.ZeroDefault AS 0";
    d.defaults.push_back(zero);
    Rule positive;
    positive.id = 102;
    positive.owner = "dbo";
    positive.name = "PositiveRule";
    positive.text = "CREATE RULE dbo.PositiveRule AS @value > 0";
    positive.properties.push_back(prop("Purpose", nvarcharVariant("keeps amounts positive", 22)));
    d.rules.push_back(positive);
    UserDefinedDatatype phone;
    phone.id = -257;
    phone.owner = "dbo";
    phone.name = "PhoneNumber";
    phone.baseType = "varchar";
    phone.length = 24;
    phone.nullable = false;
    // The bound rule and the bound default are named with their schema.
    phone.boundRule = "dbo.PositiveRule";
    d.types.push_back(phone);
    UserDefinedDatatype amount;
    amount.id = -258;
    amount.owner = "dbo";
    amount.name = "Amount";
    amount.baseType = "decimal";
    amount.precision = 18;
    amount.scale = 4;
    amount.boundDefault = "dbo.ZeroDefault";
    d.types.push_back(amount);

    // dbo.Customers
    Table customers;
    // Id 1001 is what Orders' foreign key, its dependsOn, vCustomers and GetCustomer refer to.
    customers.id = 1001;
    customers.owner = "dbo";
    customers.name = "Customers";
    // The row count of 3 matches the three rows set for this table in sampleRows.
    customers.rowCount = 3;
    {
        // The seed of 1000 and increment of 5 match the CustomerID values 1000, 1005 and 1010 in
        // sampleRows.
        Column id = col("CustomerID", "int", 0, false);
        id.identity = true;
        id.identitySeed = 1000;
        id.identityIncrement = 5;
        id.identityNotForReplication = true;
        Column name = col("Name", "nvarchar", 40, false);
        name.properties.push_back(prop("MS_Description", nvarcharVariant("Customer name", 13)));
        // The alias type's base, varchar(24), is repeated on the column.
        Column ph = col("Phone", "PhoneNumber", 24, false);
        ph.baseType = "varchar";
        Column notes = col("Notes", "ntext");
        Column created = col("Created", "datetime", 0, false);
        created.defaultConstraintName = "DF_Customers_Created";
        created.defaultConstraintText = "(getdate())";
        Column balance = col("Balance", "money");
        balance.boundDefault = "dbo.ZeroDefault";
        Column guid = col("RowGuid", "uniqueidentifier", 0, false);
        guid.rowGuidCol = true;
        guid.defaultConstraintName = "DF_Customers_RowGuid";
        guid.defaultConstraintText = "(newid())";
        Column latin = col("LatinName", "varchar", 30);
        latin.collation = "Latin1_General_BIN";
        // The column repeats the base of Amount, decimal(18,4).
        Column credit = col("Credit", "Amount");
        credit.baseType = "decimal";
        credit.precision = 18;
        credit.scale = 4;
        // This column order is the order of the values in sampleRows, and addModernTableFeatures
        // addresses columns[7] by position.
        customers.columns = {id, name, ph, notes, created, balance, guid, latin, credit};
    }
    // The clustered primary key with fill factor 90 that the full-text index below uses as its key
    // index.
    KeyConstraint pk;
    pk.name = "PK_Customers";
    pk.primaryKey = true;
    pk.clustered = true;
    pk.fillFactor = 90;
    pk.columns = {{"CustomerID", false}};
    pk.properties.push_back(prop("MS_Description", nvarcharVariant("key", 3)));
    customers.primaryKey = pk;
    KeyConstraint uq;
    uq.name = "UQ_Customers_RowGuid";
    uq.columns = {{"RowGuid", false}};
    // A unique constraint placed on the SECONDARY filegroup.
    uq.fileGroup = "SECONDARY";
    customers.uniqueConstraints.push_back(uq);
    Index ixName;
    ixName.name = "IX_Customers_Name";
    // The second index column is descending.
    ixName.columns = {{"Name", false}, {"Created", true}};
    ixName.padIndex = true;
    ixName.fillFactor = 80;
    ixName.statisticsNoRecompute = true;
    // An extended property whose value is an int rather than text.
    ixName.properties.push_back(prop("Note", Value::ofInteger(SqlType::Int, 42)));
    customers.indexes.push_back(ixName);
    Index ixGuid;
    ixGuid.name = "IX_Customers_Guid";
    ixGuid.unique = true;
    ixGuid.ignoreDupKey = true;
    ixGuid.columns = {{"RowGuid", false}};
    customers.indexes.push_back(ixGuid);
    // A trigger with ANSI_NULLS off, so its settings differ from the defaults.
    Trigger audit;
    audit.id = 1101;
    audit.owner = "dbo";
    audit.name = "trCustomersAudit";
    audit.text = "CREATE TRIGGER trCustomersAudit ON dbo.Customers FOR INSERT, UPDATE AS\r\nSET NOCOUNT ON";
    audit.onInsert = true;
    audit.onUpdate = true;
    audit.settings.ansiNulls = false;
    audit.properties.push_back(prop("Owner", Value::ofInteger(SqlType::SmallInt, 7)));
    // A disabled delete trigger.
    Trigger off;
    off.id = 1102;
    off.owner = "dbo";
    off.name = "trCustomersDelete";
    off.text = "CREATE TRIGGER trCustomersDelete ON dbo.Customers FOR DELETE AS\r\nRETURN";
    off.onDelete = true;
    off.disabled = true;
    customers.triggers = {audit, off};
    // The full-text index names PK_Customers as its key index. Its columns are Notes and Name.
    FullTextIndex ft;
    ft.catalog = "SampleCatalog";
    ft.keyIndex = "PK_Customers";
    ft.columns = {{"Notes", 1033}, {"Name", 0}};
    ft.active = true;
    customers.fullTextIndex = ft;
    // Covers a deny, a column-level UPDATE on Name, and an INSERT that Readers may grant onward.
    customers.permissions = {grant("SELECT", "public"), deny("DELETE", "guest"), grant("UPDATE", "app_user", "Name"),
                             grant("INSERT", "Readers", "", true)};
    customers.properties.push_back(prop("MS_Description", nvarcharVariant("People who buy", 14)));
    customers.textFileGroup = "TEXTS";
    d.tables.push_back(customers);

    // dbo.Orders
    Table orders;
    // Orders sits on the SECONDARY filegroup. Its row count of 4 matches its rows in sampleRows.
    orders.id = 1002;
    orders.owner = "dbo";
    orders.name = "Orders";
    orders.fileGroup = "SECONDARY";
    orders.rowCount = 4;
    {
        // An identity column with no seed or increment set.
        Column id = col("OrderID", "int", 0, false);
        id.identity = true;
        Column cust = col("CustomerID", "int", 0, false);
        Column when = col("OrderDate", "smalldatetime");
        // Total is decimal(12,2). LineValue below is computed as Total × 2, so the rows pair
        // 1234567890.12 with 2469135780.24.
        Column total = decimalCol("Total", 12, 2);
        Column qty = col("Quantity", "smallint", 0, false);
        Column status = col("Status", "char", 1);
        Column discount = col("Discount", "real");
        Column weight = col("Weight", "float");
        Column paid = col("IsPaid", "bit", 0, false);
        Column code = col("Code", "bigint");
        Column tiny = col("Tiny", "tinyint");
        Column fee = col("Fee", "smallmoney");
        // numeric(38,10) is the widest precision. The rows fill it with 28 integer digits and 10
        // fraction digits.
        Column num = col("Ratio", "numeric");
        num.precision = 38;
        num.scale = 10;
        Column line = col("LineValue", "decimal");
        line.precision = 13;
        line.scale = 2;
        line.computedText = "([Total] * 2)";
        orders.columns = {id, cust, when, total, qty, status, discount, weight, paid, code, tiny, fee, num, line};
    }
    // The primary key of Orders does not set clustered, while IX_Orders_Date below does.
    KeyConstraint opk;
    opk.name = "PK_Orders";
    opk.primaryKey = true;
    opk.columns = {{"OrderID", false}};
    orders.primaryKey = opk;
    // A foreign key to Customers with cascading delete, marked NOT FOR REPLICATION.
    ForeignKey fk;
    fk.name = "FK_Orders_Customers";
    fk.columns = {"CustomerID"};
    fk.referencedTableId = 1001;
    fk.referencedOwner = "dbo";
    fk.referencedTable = "Customers";
    fk.referencedColumns = {"CustomerID"};
    fk.onDelete = ReferentialAction::Cascade;
    fk.notForReplication = true;
    fk.properties.push_back(prop("MS_Description", nvarcharVariant("who ordered", 11)));
    orders.foreignKeys.push_back(fk);
    // One check is tied to a column. The table-level check is disabled and marked NOT FOR
    // REPLICATION.
    CheckConstraint qtyCheck;
    qtyCheck.name = "CK_Orders_Quantity";
    qtyCheck.text = "([Quantity] > 0)";
    qtyCheck.column = "Quantity";
    CheckConstraint tableCheck;
    tableCheck.name = "CK_Orders_Total";
    tableCheck.text = "([Total] >= 0 OR [Status] = 'R')";
    tableCheck.disabled = true;
    tableCheck.notForReplication = true;
    orders.checks = {qtyCheck, tableCheck};
    Index clustered;
    clustered.name = "IX_Orders_Date";
    clustered.clustered = true;
    clustered.columns = {{"OrderDate", true}, {"CustomerID", false}};
    orders.indexes.push_back(clustered);
    orders.dependsOn = {1001};
    d.tables.push_back(orders);

    // sales.[Odd]Name]: names with "]" and the remaining types.
    Table odd;
    // A table in the sales schema whose name and key column contain ']'. This makes every quoting
    // path double the bracket.
    odd.id = 1003;
    odd.owner = "sales";
    odd.name = "Odd]Name";
    odd.rowCount = 3;
    {
        Column k = col("Key]Col", "int", 0, false);
        Column txt = col("Memo", "text");
        Column bin = col("Fixed", "binary", 4);
        Column vbin = col("Bytes", "varbinary", 16);
        Column img = col("Picture", "image");
        Column var = col("Anything", "sql_variant");
        // A timestamp column; tableColumns gives it length 8.
        Column ts = col("Stamp", "timestamp", 0, false);
        Column nch = col("Short", "nchar", 5);
        Column vch = col("Label", "varchar", 50);
        odd.columns = {k, txt, bin, vbin, img, var, ts, nch, vch};
        // The three (max) columns exist only from 2005 on. sampleRows appends exactly three values
        // to each row under the same condition, so the two must change together.
        if (major >= 9) {
            odd.columns.push_back(col("BigText", "varchar", -1));
            odd.columns.push_back(col("BigUnicode", "nvarchar", -1));
            odd.columns.push_back(col("BigBytes", "varbinary", -1));
        }
    }
    // A column permission on the key column whose name contains a bracket.
    odd.permissions = {grant("SELECT", "Readers"), grant("REFERENCES", "app_user", "Key]Col")};
    d.tables.push_back(odd);

    // Views, one with a text longer than two syscomments pieces and an INSTEAD OF trigger.
    View v;
    v.id = 2001;
    v.owner = "dbo";
    v.name = "vCustomers";
    // The 180-line text runs to 8602 characters, more than two syscomments pieces.
    v.text = longText("CREATE VIEW dbo.vCustomers AS SELECT CustomerID, Name FROM dbo.Customers", 180);
    v.dependsOn = {1001};
    v.permissions = {grant("SELECT", "Readers")};
    Trigger insteadOf;
    insteadOf.id = 2101;
    insteadOf.owner = "dbo";
    insteadOf.name = "trViewInsert";
    insteadOf.text = "CREATE TRIGGER trViewInsert ON dbo.vCustomers INSTEAD OF INSERT AS RETURN";
    insteadOf.insteadOf = true;
    insteadOf.onInsert = true;
    v.triggers.push_back(insteadOf);
    v.properties.push_back(prop("MS_Description", nvarcharVariant("Customer list", 13)));
    d.views.push_back(v);
    View bound;
    bound.id = 2002;
    bound.owner = "dbo";
    bound.name = "vOrderTotals";
    bound.text = "CREATE VIEW dbo.vOrderTotals WITH SCHEMABINDING AS SELECT CustomerID, COUNT_BIG(*) AS N FROM dbo.Orders GROUP BY CustomerID";
    // A schema-bound view with QUOTED_IDENTIFIER off.
    bound.settings.quotedIdentifier = false;
    // A unique clustered index on the schema-bound view.
    Index vix;
    vix.name = "IX_vOrderTotals";
    vix.clustered = true;
    vix.unique = true;
    vix.columns = {{"CustomerID", false}};
    bound.indexes.push_back(vix);
    bound.dependsOn = {1002};
    d.views.push_back(bound);

    StoredProcedure get;
    get.id = 3001;
    get.owner = "dbo";
    get.name = "GetCustomer";
    get.text = "CREATE PROCEDURE dbo.GetCustomer @id int AS SELECT * FROM dbo.Customers WHERE CustomerID = @id";
    get.dependsOn = {1001};
    get.permissions = {grant("EXECUTE", "app_user")};
    d.procedures.push_back(get);
    StoredProcedure secret;
    secret.id = 3002;
    secret.owner = "dbo";
    secret.name = "Secret";
    // An encrypted procedure with no text.
    secret.encrypted = true;
    d.procedures.push_back(secret);

    UserDefinedFunction twice;
    twice.id = 4001;
    twice.owner = "dbo";
    twice.name = "fnTwice";
    // One function each of the scalar, inline-table and multi-statement table kinds.
    twice.kind = FunctionKind::Scalar;
    twice.text = "CREATE FUNCTION dbo.fnTwice (@x int) RETURNS int AS BEGIN RETURN @x * 2 END";
    d.functions.push_back(twice);
    UserDefinedFunction inlineFn;
    inlineFn.id = 4002;
    inlineFn.owner = "sales";
    inlineFn.name = "fnOrders";
    inlineFn.kind = FunctionKind::InlineTable;
    inlineFn.text = "CREATE FUNCTION sales.fnOrders (@c int) RETURNS TABLE AS RETURN (SELECT * FROM dbo.Orders WHERE CustomerID = @c)";
    inlineFn.dependsOn = {1002};
    d.functions.push_back(inlineFn);
    UserDefinedFunction tableFn;
    tableFn.id = 4003;
    tableFn.owner = "dbo";
    tableFn.name = "fnTable";
    tableFn.kind = FunctionKind::Table;
    tableFn.text = "CREATE FUNCTION dbo.fnTable () RETURNS @t TABLE (n int) AS BEGIN INSERT @t VALUES (1) RETURN END";
    d.functions.push_back(tableFn);
    // Runs last because it addresses the tables and indexes built above by position.
    addModernTableFeatures(d, major);
    return db;
}

// Turns each int into one byte of the string, so a zero byte stays inside the text.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s.push_back(static_cast<char>(x));
    return s;
}

// Each row gives one value per catalogue column, in column order. For major 9 and later, the
// Odd]Name rows get three more values to match the (max) columns.
void sampleRows(FixtureData& data, int major) {
    // 1200 lines of non-Latin-1 text for the ntext column, far longer than any single packet.
    const std::string longNotes = [] {
        std::string s;
        for (int i = 0; i < 1200; ++i) s += "Ünïcode ÿ € ☃ line " + std::to_string(i) + "\n";
        return s;
    }();
    // The rows reach the ends of each range: datetime from 1900-01-01 to 9999-12-31 23:59:59.997,
    // and the lowest money value. Decimal(18,4) runs up to 99999999999999.9999, which has 14
    // integer digits and 4 fraction digits. Empty strings appear next to NULLs.
    data.setRows("Sample", "dbo", "Customers",
                 {{i32(1000), nv("Ada Lovelace"), vc("+44 20 7946 0000"), Value::ofText(SqlType::NText, longNotes),
                   dt(2002, 3, 5, 14, 7, 9, 123), Value::ofExact(SqlType::Money, "1234.5678"),
                   Value::ofGuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"), vc("Zoë d'Arc €"),
                   Value::ofExact(SqlType::Decimal, "-0.0001")},
                  {i32(1005), nv("Jo\xC3\xA3o \xE2\x80\x9CQuoted\xE2\x80\x9D O'Brien \xF0\x9F\x98\x80"), vc("0"),
                   null(SqlType::NText), dt(1900, 1, 1, 0, 0, 0, 0), Value::ofExact(SqlType::Money, "-922337203685477.5808"),
                   Value::ofGuid("00000000-0000-0000-0000-000000000001"), null(SqlType::VarChar),
                   Value::ofExact(SqlType::Decimal, "99999999999999.9999")},
                  {i32(1010), nv(""), vc("x"), Value::ofText(SqlType::NText, ""), dt(9999, 12, 31, 23, 59, 59, 997),
                   null(SqlType::Money), Value::ofGuid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), vc(""),
                   null(SqlType::Decimal)}});
    // Values at the ends of each range: smalldatetime from 1900-01-01 to 2079-06-06 23:59,
    // smallint −32768 and 32767, and tinyint 0 and 255. Also smallmoney ±214748.364x, the bigint
    // minimum and maximum, the smallest normal real, and the smallest subnormal double. Row 4
    // mixes NULLs with the numeric maximum.
    data.setRows("Sample", "dbo", "Orders",
                 {{i32(1), i32(1000), sdt(2002, 3, 5, 14, 7), Value::ofExact(SqlType::Decimal, "1234567890.12"),
                   Value::ofInteger(SqlType::SmallInt, 3), Value::ofText(SqlType::Char, "N"),
                   Value::ofFloat(SqlType::Real, 1.5), Value::ofFloat(SqlType::Float, 0.1),
                   Value::ofInteger(SqlType::Bit, 1), Value::ofInteger(SqlType::BigInt, std::numeric_limits<std::int64_t>::min()),
                   Value::ofInteger(SqlType::TinyInt, 255), Value::ofExact(SqlType::SmallMoney, "-214748.3648"),
                   Value::ofExact(SqlType::Numeric, "-1234567890123456789012345678.0123456789"),
                   Value::ofExact(SqlType::Decimal, "2469135780.24")},
                  {i32(2), i32(1005), sdt(1900, 1, 1, 0, 0), Value::ofExact(SqlType::Decimal, "-0.01"),
                   Value::ofInteger(SqlType::SmallInt, -32768), Value::ofText(SqlType::Char, " "),
                   Value::ofFloat(SqlType::Real, -3.4028234663852886e38), Value::ofFloat(SqlType::Float, -1.7976931348623157e308),
                   Value::ofInteger(SqlType::Bit, 0), Value::ofInteger(SqlType::BigInt, std::numeric_limits<std::int64_t>::max()),
                   Value::ofInteger(SqlType::TinyInt, 0), Value::ofExact(SqlType::SmallMoney, "214748.3647"),
                   Value::ofExact(SqlType::Numeric, "0.0000000001"), Value::ofExact(SqlType::Decimal, "-0.02")},
                  {i32(3), i32(1010), sdt(2079, 6, 6, 23, 59), Value::ofExact(SqlType::Decimal, "0.00"),
                   Value::ofInteger(SqlType::SmallInt, 1), null(SqlType::Char), Value::ofFloat(SqlType::Real, 1.1754943508222875e-38),
                   Value::ofFloat(SqlType::Float, 4.9406564584124654e-324), Value::ofInteger(SqlType::Bit, 1),
                   Value::ofInteger(SqlType::BigInt, 0), null(SqlType::TinyInt), Value::ofExact(SqlType::SmallMoney, "0.0001"),
                   null(SqlType::Numeric), Value::ofExact(SqlType::Decimal, "0.00")},
                  {i32(4), i32(1000), null(SqlType::SmallDateTime), null(SqlType::Decimal), Value::ofInteger(SqlType::SmallInt, 32767),
                   Value::ofText(SqlType::Char, "R"), null(SqlType::Real), null(SqlType::Float), Value::ofInteger(SqlType::Bit, 0),
                   null(SqlType::BigInt), Value::ofInteger(SqlType::TinyInt, 1), null(SqlType::SmallMoney),
                   Value::ofExact(SqlType::Numeric, "9999999999999999999999999999.9999999999"), null(SqlType::Decimal)}});

    auto variant = [](Value v) {
        v.variant = true;
        return v;
    };
    // The decimal variant keeps its own precision of 10 and scale of 3.
    Value vdec = Value::ofExact(SqlType::Decimal, "-12.340");
    vdec.precision = 10;
    vdec.scale = 3;
    Value vvc = Value::ofText(SqlType::VarChar, "it's €5");
    vvc.maxLength = 20;
    Value vnv = Value::ofText(SqlType::NVarChar, "Ωmega");
    vnv.maxLength = 8;
    // A varbinary variant that includes zero and 0xFF bytes.
    Value vbin = Value::ofBinary(SqlType::VarBinary, bytes({0, 1, 0xFF}));
    vbin.maxLength = 3;
    // 9000 ASCII characters plus a non-ASCII tail, so the text column goes past 8000 bytes.
    std::string bigText(9000, 'x');
    bigText += "é end";
    std::string picture;
    // 70000 bytes where i×7 is cut to a char, so every byte value occurs.
    for (int i = 0; i < 70000; ++i) picture.push_back(static_cast<char>(i * 7));
    // The values follow the column order of Odd]Name.
    std::vector<std::vector<Value>> rows = {
        {i32(1), Value::ofText(SqlType::Text, bigText), Value::ofBinary(SqlType::Binary, bytes({0xDE, 0xAD, 0, 0})),
         Value::ofBinary(SqlType::VarBinary, bytes({0, 0, 0x7F})), Value::ofBinary(SqlType::Image, picture),
         variant(i32(-7)), Value::ofBinary(SqlType::Timestamp, bytes({0, 0, 0, 0, 0, 0, 0x07, 0xD1})),
         Value::ofText(SqlType::NChar, "ab   "), vc("quote ' and \"double\"")},
        {i32(2), null(SqlType::Text), null(SqlType::Binary), Value::ofBinary(SqlType::VarBinary, ""),
         null(SqlType::Image), variant(vdec), Value::ofBinary(SqlType::Timestamp, bytes({0, 0, 0, 0, 0, 0, 0x07, 0xD2})),
         null(SqlType::NChar), null(SqlType::VarChar)},
        {i32(3), Value::ofText(SqlType::Text, ""), Value::ofBinary(SqlType::Binary, bytes({1, 2, 3, 4})),
         null(SqlType::VarBinary), Value::ofBinary(SqlType::Image, ""), variant(vnv),
         Value::ofBinary(SqlType::Timestamp, bytes({0, 0, 0, 0, 0, 0, 0x07, 0xD3})), Value::ofText(SqlType::NChar, "Ωωω  "),
         vc("")},
    };
    // More variant base types, one row each.
    const std::vector<Value> moreVariants = {
        variant(vvc), variant(vbin), variant(Value::ofFloat(SqlType::Float, 2.5)),
        variant(Value::ofFloat(SqlType::Real, 0.25)), variant(Value::ofInteger(SqlType::BigInt, 1LL << 40)),
        variant(Value::ofInteger(SqlType::Bit, 1)), variant(Value::ofInteger(SqlType::TinyInt, 9)),
        variant(Value::ofExact(SqlType::Money, "-5.0001")), variant(Value::ofExact(SqlType::SmallMoney, "3.5000")),
        variant(dt(2004, 2, 29, 1, 2, 3, 7)), variant(Value::ofDateTime(SqlType::SmallDateTime, {2001, 1, 1, 12, 30, 0, 0})),
        variant(Value::ofGuid("12345678-9ABC-DEF0-1234-56789ABCDEF0")), Value::null(SqlType::SqlVariant)};
    // Keys continue from 4 after the three rows above. Each variant gets a row of its own whose
    // timestamp ends in its key.
    int key = 4;
    for (const auto& v : moreVariants) {
        rows.push_back({i32(key), null(SqlType::Text), null(SqlType::Binary), null(SqlType::VarBinary), null(SqlType::Image),
                        v.isNull() ? Value::null(SqlType::SqlVariant) : v,
                        Value::ofBinary(SqlType::Timestamp, bytes({0, 0, 0, 0, 0, 0, 0x08, static_cast<int>(key)})),
                        null(SqlType::NChar), null(SqlType::VarChar)});
        ++key;
    }
    // From 2005 on, only the row with key 1 gets the large values: 20000 'y' characters, 10000
    // characters of Ω€ and the 70000-byte picture. Every other row gets NULLs.
    if (major >= 9) {
        std::string big(20000, 'y');
        std::string bigU;
        for (int i = 0; i < 5000; ++i) bigU += "Ω€";
        for (auto& r : rows) {
            bool first = r[0].integer == 1;
            r.push_back(first ? vc(big) : null(SqlType::VarChar));
            r.push_back(first ? nv(bigU) : null(SqlType::NVarChar));
            r.push_back(first ? Value::ofBinary(SqlType::VarBinary, picture) : null(SqlType::VarBinary));
        }
    }
    data.setRows("Sample", "sales", "Odd]Name", std::move(rows));
}

}  // namespace

// Builds a server from the version. It adds app_login, whose default database is Sample, and a
// Windows group login that is denied login. It then attaches the Sample database and its rows.
std::shared_ptr<FixtureData> richFixture(const std::string& version) {
    Server s = baseServer(version);
    const int major = s.versionMajor;
    Login app;
    app.name = "app_login";
    app.defaultDatabase = "Sample";
    app.defaultLanguage = "us_english";
    s.logins.push_back(app);
    Login group;
    group.name = "DOMAIN\\Reporting";
    group.defaultDatabase = "master";
    group.windowsLogin = true;
    group.windowsGroup = true;
    group.denyLogin = true;
    s.logins.push_back(group);
    // From 2016 on the fixture reads as a login without sysadmin, VIEW ANY DEFINITION or
    // ALTER ANY LOGIN would (sys.server_principals shows it only part of the logins).
    s.loginsComplete = major < 13;
    s.databases.push_back(sampleDatabase(major));
    auto data = std::make_shared<FixtureData>(std::move(s));
    sampleRows(*data, major);
    return data;
}

// Builds a chain of tables: Table i has id 10000+i, and from i=2 on it has a foreign key on
// ParentID to Table i−1. Every tenth table also gets a view (500000+i) and a procedure (700000+i).
// No rows are set, so tableRows returns nullptr for these tables.
std::shared_ptr<FixtureData> syntheticFixture(int tables, const std::string& version) {
    Server s = baseServer(version);
    const int major = s.versionMajor;
    auto db = std::make_shared<Database>();
    db->name = "Synth";
    db->owner = "sa";
    db->collation = "SQL_Latin1_General_CP1_CI_AS";
    db->users = {{"dbo", "sa", true}};
    for (int i = 1; i <= tables; ++i) {
        Table t;
        t.id = 10000 + i;
        t.owner = "dbo";
        t.name = "Table" + std::to_string(i);
        Column id = col("ID", "int", 0, false);
        id.identity = true;
        Column parent = col("ParentID", "int");
        Column name = col("Name", "nvarchar", 50, false);
        Column amount = decimalCol("Amount", 10, 2);
        Column created = col("Created", "datetime");
        created.defaultConstraintName = "DF_" + t.name + "_Created";
        created.defaultConstraintText = "(getdate())";
        t.columns = {id, parent, name, amount, created};
        KeyConstraint pk;
        pk.name = "PK_" + t.name;
        pk.primaryKey = true;
        pk.clustered = true;
        pk.columns = {{"ID", false}};
        t.primaryKey = pk;
        Index ix;
        ix.name = "IX_" + t.name + "_Name";
        ix.columns = {{"Name", false}};
        t.indexes.push_back(ix);
        // What 2005 and later add, from the version that has it.
        if (major >= 9) {
            t.indexes.back().includedColumns = {"Amount"};
            t.primaryKey->allowPageLocks = false;
        }
        if (major >= 10) {
            t.indexes.back().filter = "([Name] IS NOT NULL)";
            t.indexes.back().compression = DataCompression::Page;
            t.primaryKey->compression = DataCompression::Row;
        }
        if (major >= 15) t.primaryKey->optimizeForSequentialKey = true;
        // Table1 has no parent, so only later tables get the foreign key and the dependency on the
        // previous table.
        if (i > 1) {
            ForeignKey fk;
            fk.name = "FK_" + t.name + "_Parent";
            fk.columns = {"ParentID"};
            fk.referencedTableId = 10000 + i - 1;
            fk.referencedOwner = "dbo";
            fk.referencedTable = "Table" + std::to_string(i - 1);
            fk.referencedColumns = {"ID"};
            if (major >= 9) fk.onDelete = ReferentialAction::SetNull;
            t.foreignKeys.push_back(fk);
            t.dependsOn = {10000 + i - 1};
        }
        t.permissions = {grant("SELECT", "public")};
        db->tables.push_back(std::move(t));
        if (i % 10 == 0) {
            View v;
            v.id = 500000 + i;
            v.owner = "dbo";
            v.name = "View" + std::to_string(i);
            v.text = "CREATE VIEW dbo.View" + std::to_string(i) + " AS SELECT * FROM dbo.Table" + std::to_string(i);
            v.dependsOn = {10000 + i};
            db->views.push_back(std::move(v));
            StoredProcedure p;
            p.id = 700000 + i;
            p.owner = "dbo";
            p.name = "Proc" + std::to_string(i);
            p.text = "CREATE PROCEDURE dbo.Proc" + std::to_string(i) + " AS SELECT COUNT(*) FROM dbo.Table" + std::to_string(i);
            db->procedures.push_back(std::move(p));
        }
    }
    s.databases.push_back(db);
    return std::make_shared<FixtureData>(std::move(s));
}

namespace {

// Rows of the bench table, made as they are asked for.
class BenchRows : public RowSource {
public:
    // Makes n rows on demand from the counter alone and keeps no data, so memory stays flat
    // however large n is.
    explicit BenchRows(std::int64_t n) : n_(n) {}
    bool next(std::vector<Value>& row) override {
        if (i_ >= n_) return false;
        const std::int64_t i = i_++;
        row.resize(8);
        row[0] = Value::ofInteger(SqlType::Int, i + 1);
        char name[48];
        // At most 19 digits plus the fixed bytes fit in 48 bytes.
        std::snprintf(name, sizeof name, "Customer %lld ação", static_cast<long long>(i));
        row[1] = Value::ofText(SqlType::NVarChar, name);
        char money[32];
        // The integer part is i mod 100000 and the fraction is i mod 10000, padded to four digits.
        // For example, i=123456 gives "23456.3456".
        std::snprintf(money, sizeof money, "%lld.%04lld", static_cast<long long>(i % 100000), static_cast<long long>(i % 10000));
        row[2] = Value::ofExact(SqlType::Money, money);
        // The day stays between 1 and 28 so that every month is valid. The year runs from 2000 to
        // 2019.
        row[3] = Value::ofDateTime(SqlType::DateTime,
                                   DateTimeValue{2000 + static_cast<int>(i % 20), 1 + static_cast<int>(i % 12),
                                                 1 + static_cast<int>(i % 28), static_cast<int>(i % 24),
                                                 static_cast<int>(i % 60), static_cast<int>(i % 60), 0});
        row[4] = Value::ofFloat(SqlType::Float, static_cast<double>(i) / 7.0);
        char code[24];
        std::snprintf(code, sizeof code, "C-%08lld", static_cast<long long>(i));
        row[5] = Value::ofText(SqlType::VarChar, code);
        row[6] = Value::ofInteger(SqlType::Bit, i & 1);
        // Every fifth row, starting with the first, has a NULL price. The others have i mod 1000
        // plus ".25", which fits decimal(9,2).
        row[7] = (i % 5 == 0) ? Value::null(SqlType::Decimal) : Value::ofExact(SqlType::Decimal, std::to_string(i % 1000) + ".25");
        return true;
    }

private:
    std::int64_t n_;
    std::int64_t i_ = 0;
};

}  // namespace

namespace {

// The columns match, in order, the eight values BenchRows produces.
Table benchTable(ObjectId id, const std::string& name, std::int64_t rows) {
    Table t;
    t.id = id;
    t.owner = "dbo";
    t.name = name;
    t.rowCount = rows;
    t.columns = {col("ID", "int", 0, false), col("Name", "nvarchar", 40), col("Amount", "money"), col("Created", "datetime"),
                 col("Ratio", "float"), col("Code", "varchar", 20), col("Flag", "bit"), decimalCol("Price", 9, 2)};
    return t;
}

std::shared_ptr<Database> benchDatabase(const std::string& name) {
    auto db = std::make_shared<Database>();
    db->name = name;
    db->owner = "sa";
    db->collation = "SQL_Latin1_General_CP1_CI_AS";
    return db;
}

}  // namespace

// Adds the Bench database with one table. Because the factory builds a new BenchRows for each
// request, every read starts again from ID 1.
void addBenchTable(FixtureData& data, std::int64_t rows) {
    auto db = benchDatabase("Bench");
    db->tables.push_back(benchTable(90001, "Rows", rows));
    data.mutableServer().databases.push_back(db);
    data.setRowFactory("Bench", "dbo", "Rows", [rows] { return std::make_unique<BenchRows>(rows); });
}

// Adds the Jobs database with tables Rows1 to RowsN (ids 91001 onward), each with the same row
// count.
void addBenchTables(FixtureData& data, int tables, std::int64_t rows) {
    auto db = benchDatabase("Jobs");
    for (int i = 1; i <= tables; ++i) {
        const std::string name = "Rows" + std::to_string(i);
        db->tables.push_back(benchTable(91000 + i, name, rows));
        data.setRowFactory("Jobs", "dbo", name, [rows] { return std::make_unique<BenchRows>(rows); });
    }
    data.mutableServer().databases.push_back(db);
}

namespace {

// The fraction counts 100-nanosecond units whatever the scale. So 1230000 at scale 3 is .123, and
// 9999999 at scale 7 is .9999999. A date forces scale 0, and the offset is in minutes, so ±840
// gives ±14:00.
Value dt2008(SqlType type, int y, int mo, int d, int h, int mi, int sec, int fraction, int scale, int offset = 0) {
    DateTimeValue t{y, mo, d, h, mi, sec, 0};
    t.fraction = fraction;
    t.offsetMinutes = offset;
    Value v = Value::ofDateTime(type, t);
    v.scale = type == SqlType::Date ? 0 : scale;
    return v;
}

Column scaled(const std::string& name, const std::string& type, int scale) {
    Column c = col(name, type);
    c.scale = scale;
    return c;
}

Table modernTable(ObjectId id, const std::string& name, std::vector<Column> columns) {
    Table t;
    t.id = id;
    t.owner = "dbo";
    t.name = name;
    t.columns = std::move(columns);
    return t;
}

}  // namespace

// A database at compatibility level 160 with the 2008-and-later types. The alias type Stamp is
// datetime2(3), with its user_type_id negated to -257.
std::shared_ptr<FixtureData> modernFixture(const std::string& version) {
    Server s = baseServer(version);
    auto db = std::make_shared<Database>();
    db->name = "Modern";
    db->owner = "sa";
    db->collation = "SQL_Latin1_General_CP1_CI_AS";
    db->compatibilityLevel = 160;
    db->users = {{"dbo", "sa", true}};

    UserDefinedDatatype stamp;
    stamp.id = -257;
    stamp.owner = "dbo";
    stamp.name = "Stamp";
    stamp.baseType = "datetime2";
    stamp.scale = 3;
    db->types.push_back(stamp);
    // The column keeps datetime2 as baseType and takes Stamp as dataType.
    Column stampCol = scaled("Stamp", "datetime2", 3);
    stampCol.dataType = "Stamp";

    db->tables.push_back(modernTable(30001, "Dates",
                                     {col("ID", "int", 0, false), col("D", "date"), scaled("T0", "time", 0),
                                      scaled("T7", "time", 7), scaled("DT0", "datetime2", 0), scaled("DT3", "datetime2", 3),
                                      scaled("DT7", "datetime2", 7), scaled("DTO0", "datetimeoffset", 0),
                                      scaled("DTO7", "datetimeoffset", 7), stampCol}));
    db->tables.push_back(modernTable(30002, "Documents", {col("ID", "int", 0, false), col("Doc", "xml")}));
    // Point has dataTypeSchema geo, so tableColumns sends it as a UDT with that schema and name.
    Column point = col("P", "Point");
    point.dataTypeSchema = "geo";
    db->tables.push_back(modernTable(30003, "Shapes",
                                     {col("ID", "int", 0, false), col("G", "geography"), col("M", "geometry"),
                                      col("H", "hierarchyid"), point}));
    // Both columns get a Cyrillic collation, so tableColumns sets the cyrillic flag on them. Plain
    // does not get the flag.
    Column cyr = col("Cyr", "varchar", 20);
    cyr.collation = "Cyrillic_General_CI_AS";
    Column cyrChar = col("CyrFixed", "char", 6);
    cyrChar.collation = "Cyrillic_General_CI_AS";
    db->tables.push_back(modernTable(30004, "Texts",
                                     {col("ID", "int", 0, false), cyr, cyrChar, col("Plain", "varchar", 10),
                                      col("BigText", "varchar", -1), col("BigUnicode", "nvarchar", -1),
                                      col("BigBinary", "varbinary", -1)}));
    db->tables.push_back(modernTable(30005, "Variants", {col("ID", "int", 0, false), col("V", "sql_variant")}));
    s.databases.push_back(db);
    auto data = std::make_shared<FixtureData>(std::move(s));

    using T = SqlType;
    // These lambdas hide the namespace helpers of the same names inside this function.
    auto i32 = [](int v) { return Value::ofInteger(T::Int, v); };
    auto null = [](T t) { return Value::null(t); };
    // For each type, the rows give its lowest value, its highest value, a middle value and NULL.
    // In the third row, the two offsets are +05:30 and −05:30, and the second one has a fraction
    // of one unit. The Stamp column also holds the leap day 2024-02-29.
    data->setRows("Modern", "dbo", "Dates",
                  {{i32(1), dt2008(T::Date, 1, 1, 1, 0, 0, 0, 0, 0), dt2008(T::Time, 1900, 1, 1, 0, 0, 0, 0, 0),
                    dt2008(T::Time, 1900, 1, 1, 0, 0, 0, 0, 7), dt2008(T::DateTime2, 1, 1, 1, 0, 0, 0, 0, 0),
                    dt2008(T::DateTime2, 1, 1, 1, 0, 0, 0, 0, 3), dt2008(T::DateTime2, 1, 1, 1, 0, 0, 0, 0, 7),
                    dt2008(T::DateTimeOffset, 1, 1, 1, 0, 0, 0, 0, 0, -840),
                    dt2008(T::DateTimeOffset, 1, 1, 1, 0, 0, 0, 0, 7, -840), dt2008(T::DateTime2, 1, 1, 1, 0, 0, 0, 0, 3)},
                   {i32(2), dt2008(T::Date, 9999, 12, 31, 0, 0, 0, 0, 0), dt2008(T::Time, 1900, 1, 1, 23, 59, 59, 0, 0),
                    dt2008(T::Time, 1900, 1, 1, 23, 59, 59, 9999999, 7), dt2008(T::DateTime2, 9999, 12, 31, 23, 59, 59, 0, 0),
                    dt2008(T::DateTime2, 9999, 12, 31, 23, 59, 59, 9990000, 3),
                    dt2008(T::DateTime2, 9999, 12, 31, 23, 59, 59, 9999999, 7),
                    dt2008(T::DateTimeOffset, 9999, 12, 31, 23, 59, 59, 0, 0, 840),
                    dt2008(T::DateTimeOffset, 9999, 12, 31, 23, 59, 59, 9999999, 7, 840),
                    dt2008(T::DateTime2, 9999, 12, 31, 23, 59, 59, 9990000, 3)},
                   {i32(3), dt2008(T::Date, 2024, 1, 5, 0, 0, 0, 0, 0), dt2008(T::Time, 1900, 1, 1, 13, 45, 30, 0, 0),
                    dt2008(T::Time, 1900, 1, 1, 13, 45, 30, 1234567, 7), dt2008(T::DateTime2, 2024, 1, 5, 13, 45, 30, 0, 0),
                    dt2008(T::DateTime2, 2024, 1, 5, 13, 45, 30, 1230000, 3),
                    dt2008(T::DateTime2, 2024, 1, 5, 13, 45, 30, 1234567, 7),
                    dt2008(T::DateTimeOffset, 2024, 1, 5, 12, 0, 0, 0, 0, 330),
                    dt2008(T::DateTimeOffset, 2024, 1, 5, 23, 30, 0, 1, 7, -330),
                    dt2008(T::DateTime2, 2024, 2, 29, 0, 0, 0, 0, 3)},
                   {i32(4), null(T::Date), null(T::Time), null(T::Time), null(T::DateTime2), null(T::DateTime2),
                    null(T::DateTime2), null(T::DateTimeOffset), null(T::DateTimeOffset), null(T::DateTime2)}});

    // 800 items of non-ASCII text, so the XML spans many packets.
    std::string longXml = "<list>";
    for (int i = 0; i < 800; ++i) longXml += "<item n=\"" + std::to_string(i) + "\">\xD0\xBF\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82</item>";
    longXml += "</list>";
    // XML values: a short non-ASCII document, an empty value, NULL and the long list.
    data->setRows("Modern", "dbo", "Documents",
                  {{i32(1), Value::ofText(T::Xml, "<a>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\x96\xE7\x95\x8C</a>")},
                   {i32(2), Value::ofText(T::Xml, "")},
                   {i32(3), null(T::Xml)},
                   {i32(4), Value::ofText(T::Xml, longXml)}});

    // CLR values are their serialized bytes: geography POINT(1 40) in SRID 4326, geometry
    // POINT(0 0), hierarchyid /, /1/ and /1/3/.
    auto bin = [](T t, std::string bytes) { return Value::ofBinary(t, std::move(bytes)); };
    const std::string geoPoint("\xE6\x10\x00\x00\x01\x0C\x00\x00\x00\x00\x00\x00\x44\x40\x00\x00\x00\x00\x00\x00\xF0\x3F", 22);
    const std::string geomPoint("\x00\x00\x00\x00\x01\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 22);
    // Each CLR column also gets NULL. The UDT column gets an empty byte string as well as its
    // value.
    data->setRows("Modern", "dbo", "Shapes",
                  {{i32(1), bin(T::Geography, geoPoint), bin(T::Geometry, geomPoint), bin(T::HierarchyId, ""),
                    bin(T::Udt, std::string("\x01\x00\x00\x00\x80\x02", 6))},
                   {i32(2), null(T::Geography), null(T::Geometry), bin(T::HierarchyId, "\x58"), null(T::Udt)},
                   {i32(3), null(T::Geography), null(T::Geometry), bin(T::HierarchyId, "\x5B\xC0"), bin(T::Udt, "")}});

    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    // 2500 lines of text, 3000 repetitions of Cyrillic and CJK text, and 20000 bytes that cycle
    // through every value. All three go past 8000 bytes.
    std::string bigText;
    for (int i = 0; i < 2500; ++i) bigText += "line " + std::to_string(i) + "\r\n";
    std::string bigUnicode;
    for (int i = 0; i < 3000; ++i) bigUnicode += privet + " \xE4\xB8\x96 ";
    std::string bigBinary;
    for (int i = 0; i < 20000; ++i) bigBinary.push_back(static_cast<char>(i * 7));
    // The Cyrillic text sits in both the Cyrillic varchar column and the Cyrillic char column.
    // Empty and NULL values are mixed across the rows.
    data->setRows("Modern", "dbo", "Texts",
                  {{i32(1), Value::ofText(T::VarChar, privet), Value::ofText(T::Char, privet), Value::ofText(T::VarChar, ""),
                    Value::ofText(T::VarChar, bigText), Value::ofText(T::NVarChar, bigUnicode), bin(T::VarBinary, bigBinary)},
                   {i32(2), Value::ofText(T::VarChar, ""), null(T::Char), null(T::VarChar), Value::ofText(T::VarChar, ""),
                    Value::ofText(T::NVarChar, ""), bin(T::VarBinary, "")},
                   {i32(3), null(T::VarChar), null(T::Char), Value::ofText(T::VarChar, "ascii"), null(T::VarChar),
                    null(T::NVarChar), null(T::VarBinary)}});

    auto variant = [](Value v) {
        v.variant = true;
        return v;
    };
    // A varchar variant with a Cyrillic collation and max length 6, the character count of the
    // word. The nvarchar variant has max length 3 and keeps the default collation.
    Value cyrVariant = variant(Value::ofText(T::VarChar, privet));
    cyrVariant.maxLength = 6;
    cyrVariant.collation = "Cyrillic_General_CI_AS";
    Value latinVariant = variant(Value::ofText(T::NVarChar, "abc"));
    latinVariant.maxLength = 3;
    // One variant for each 2008 date and time type, including both datetimeoffset extremes. Then
    // come the two text variants and a NULL.
    data->setRows("Modern", "dbo", "Variants",
                  {{i32(1), variant(dt2008(T::Date, 1, 1, 1, 0, 0, 0, 0, 0))},
                   {i32(2), variant(dt2008(T::Time, 1900, 1, 1, 23, 59, 59, 9999999, 7))},
                   {i32(3), variant(dt2008(T::DateTime2, 2024, 1, 5, 13, 45, 30, 1230000, 3))},
                   {i32(4), variant(dt2008(T::DateTimeOffset, 1, 1, 1, 0, 0, 0, 0, 0, -840))},
                   {i32(5), variant(dt2008(T::DateTimeOffset, 9999, 12, 31, 23, 59, 59, 9999999, 7, 840))},
                   {i32(6), cyrVariant},
                   {i32(7), latinVariant},
                   {i32(8), null(T::SqlVariant)}});
    return data;
}

}  // namespace tdstest
