// The modern sample: a small harbour on SQL Server 2019. Ships call at berths, their cargo is
// declared in typed XML manifests, calls are billed, calls are partitioned by year and tide
// readings are kept in a columnstore. It holds what SQL Server 2005 and later add to a
// database: schemas owned by a user and by a role, a user without a login, schema and
// database permissions; a sequence behind a default, a synonym under a view, a table type a
// procedure takes, an XML schema collection, a partition function and scheme; the date, time,
// xml, CLR and (max) types, sparse and persisted computed columns; filtered, INCLUDE,
// compressed, columnstore, XML and spatial indexes; SET NULL and SET DEFAULT foreign keys.
#include <stdexcept>

#include "samples/bookshop/SampleBuilder.h"

namespace sample {

using namespace sqldmo;
using namespace sqldmo::model;

namespace {

IndexColumn asc(const char* name) { return {name, false}; }

// time, datetime2 and datetimeoffset carry their fraction digits as the scale.
Col fraction(const char* name, const char* type, int digits) { return Col(name, type).precision(0, digits); }

Table& tableNamed(Database& db, const std::string& owner, const std::string& name) {
    for (auto& t : db.tables)
        if (t.owner == owner && t.name == name) return t;
    throw std::runtime_error("the harbour sample has no table " + owner + "." + name);
}

Column& columnNamed(Table& t, const std::string& name) {
    for (auto& c : t.columns)
        if (c.name == name) return c;
    throw std::runtime_error("the harbour sample has no column " + t.name + "." + name);
}

ForeignKey& foreignKeyNamed(Table& t, const std::string& name) {
    for (auto& f : t.foreignKeys)
        if (f.name == name) return f;
    throw std::runtime_error("the harbour sample has no foreign key " + name);
}

Index primaryXml(const char* name, const char* column) {
    Index x;
    x.name = name, x.kind = IndexKind::Xml, x.columns = {asc(column)};
    return x;
}

Index filteredUnique(const char* name, const char* column, const char* filter) {
    Index x;
    x.name = name, x.unique = true, x.columns = {asc(column)}, x.filter = filter;
    return x;
}

Index including(const char* name, std::vector<IndexColumn> keys, std::vector<std::string> included) {
    Index x;
    x.name = name, x.columns = std::move(keys), x.includedColumns = std::move(included);
    return x;
}

Index pageCompressed(const char* name, std::vector<IndexColumn> keys) {
    Index x;
    x.name = name, x.columns = std::move(keys), x.compression = DataCompression::Page, x.fillFactor = 90;
    return x;
}

Index geographyGrid(const char* name, const char* column) {
    Index x;
    x.name = name, x.kind = IndexKind::Spatial, x.columns = {asc(column)};
    x.spatial.scheme = "GEOGRAPHY_GRID";
    for (auto& level : x.spatial.levels) level = "MEDIUM";
    x.spatial.cellsPerObject = 16;
    return x;
}

Index clusteredColumnstore(const char* name) {
    Index x;
    x.name = name, x.clustered = true, x.kind = IndexKind::ClusteredColumnstore;
    x.compression = DataCompression::Columnstore;
    return x;
}

// Kinds outside the seven, added before the objects that use them name them; the pilots may
// draw berth numbers, pass call lists and read manifests.
void describeSupportingKinds(Database& db) {
    using A = Permission::Action;
    Sequence berths;
    berths.id = 1301000001, berths.owner = "ops", berths.name = "BerthNumbers", berths.dataType = "int";
    berths.startValue = "100", berths.increment = "1", berths.minimumValue = "100", berths.maximumValue = "999";
    berths.cacheSize = 10;
    berths.permissions = {{A::Grant, "UPDATE", "Pilots", "", false}};
    berths.properties = {description("Numbers for new berths, from 100 to 999.")};
    db.sequences.push_back(berths);
    Sequence invoices;
    invoices.id = 1301000002, invoices.owner = "billing", invoices.name = "InvoiceNumbers";
    invoices.startValue = "20190001", invoices.increment = "1";
    invoices.minimumValue = "-9223372036854775808", invoices.maximumValue = "9223372036854775807";
    invoices.cached = false;
    db.sequences.push_back(invoices);

    Synonym quays;
    quays.id = 1301000003, quays.owner = "dbo", quays.name = "Quays", quays.baseObject = "[ops].[Berths]";
    db.synonyms.push_back(quays);

    XmlSchemaCollection manifest;
    manifest.owner = "ops", manifest.name = "ManifestSchema";
    manifest.text =
        "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:t=\"urn:harbour:manifest\" "
        "targetNamespace=\"urn:harbour:manifest\" elementFormDefault=\"qualified\">"
        "<xsd:element name=\"manifest\"><xsd:complexType><xsd:sequence>"
        "<xsd:element name=\"item\" minOccurs=\"0\" maxOccurs=\"unbounded\"><xsd:complexType>"
        "<xsd:attribute name=\"code\" type=\"xsd:string\" use=\"required\"/>"
        "<xsd:attribute name=\"tonnes\" type=\"xsd:decimal\"/>"
        "</xsd:complexType></xsd:element></xsd:sequence></xsd:complexType></xsd:element></xsd:schema>";
    manifest.permissions = {{A::Grant, "REFERENCES", "Pilots", "", false}};
    db.xmlSchemaCollections.push_back(manifest);

    PartitionFunction years;
    years.name = "pfCallYear", years.parameterType = "datetime", years.rangeRight = true;
    years.boundaries = {"'2020-01-01T00:00:00'", "'2021-01-01T00:00:00'", "'2022-01-01T00:00:00'"};
    db.partitionFunctions.push_back(years);
    PartitionScheme scheme;
    scheme.name = "psCallYear", scheme.function = "pfCallYear";
    scheme.fileGroups = {"PRIMARY", "PRIMARY", "PRIMARY", "PRIMARY"};
    db.partitionSchemes.push_back(scheme);

    TableType calls;
    calls.id = -257, calls.owner = "ops", calls.name = "CallList";
    Column call;
    call.name = "CallId", call.dataType = call.baseType = "int", call.nullable = false;
    Column arrived;
    arrived.name = "Arrived", arrived.dataType = arrived.baseType = "datetime", arrived.nullable = false;
    Column note;
    note.name = "Note", note.dataType = note.baseType = "nvarchar", note.length = 200, note.defaultConstraintText = "(N'')";
    calls.columns = {call, arrived, note};
    calls.primaryKey = KeyConstraint{};
    calls.primaryKey->primaryKey = true;
    calls.primaryKey->clustered = true;
    calls.primaryKey->columns = {asc("CallId"), asc("Arrived")};
    calls.checks.push_back({{}, "([CallId]>(0))", "", false, false, {}});
    calls.permissions = {{A::Grant, "EXECUTE", "Pilots", "", false}};
    db.tableTypes.push_back(calls);
}

void describeOperations(Catalog& c) {
    c.table("ops", "Berths",
            {Col("BerthNo", "int").notNull().byDefault("DF_Berths_BerthNo", "(NEXT VALUE FOR [ops].[BerthNumbers])"),
             Col("Quay", "nvarchar", 40).notNull(),
             Col("DepthM", "decimal").precision(5, 2).notNull(),
             Col("Notes", "nvarchar", -1)})
        .describe("Places where ships tie up.")
        .primaryKey("PK_Berths", {asc("BerthNo")})
        .check("CK_Berths_Depth", "([DepthM]>(0))", "DepthM")
        .uses({"ops.BerthNumbers"})
        .grant("SELECT", "Pilots");

    c.table("ops", "Calls",
            {Col("CallId", "int").notNull(),
             Col("Arrived", "datetime").notNull(),
             Col("BerthNo", "int").notNull(),
             Col("Ship", "nvarchar", 100).notNull(),
             Col("Departed", "datetime"),
             Col("ShipId", "int")})
        .describe("Every visit of a ship, partitioned by the year it arrived.")
        .primaryKey("PK_Calls", {asc("CallId"), asc("Arrived")})
        .foreignKey("FK_Calls_Berths", {"BerthNo"}, "ops.Berths", {"BerthNo"})
        .foreignKey("FK_Calls_Ships", {"ShipId"}, "ops.Ships", {"ShipId"});

    c.table("ops", "Cargo",
            {Col("CallId", "int").notNull(),
             Col("Arrived", "datetime").notNull(),
             Col("Manifest", "xml")})
        .describe("What a call brought, as declared in its manifest.")
        .primaryKey("PK_Cargo", {asc("CallId"), asc("Arrived")})
        .foreignKey("FK_Cargo_Calls", {"CallId", "Arrived"}, "ops.Calls", {"CallId", "Arrived"}, true)
        .index(primaryXml("PXML_Cargo_Manifest", "Manifest"));

    c.table("ops", "Ships",
            {Col("ShipId", "int").notNull(),
             Col("Name", "nvarchar", 100).notNull(),
             Col("LocalName", "varchar", 100).collate("Latin1_General_100_CI_AS_SC_UTF8"),
             Col("Imo", "char", 7),
             Col("HomeBerth", "int"),
             Col("Commissioned", "date"),
             fraction("Registered", "datetimeoffset", 7),
             Col("LengthM", "decimal").precision(6, 2).notNull(),
             Col("BeamM", "decimal").precision(5, 2).notNull(),
             Col("DeckArea", "decimal").precision(12, 4).computed("([LengthM]*[BeamM])"),
             Col("Position", "geography"),
             Col("Fleet", "hierarchyid"),
             Col("Photo", "varbinary", -1),
             Col("Remarks", "varchar", -1),
             Col("IceClass", "varchar", 10)})
        .describe("The ships that call, with their name in their own script and their place in the fleet.")
        .primaryKey("PK_Ships", {asc("ShipId")})
        .foreignKey("FK_Ships_Berths", {"HomeBerth"}, "ops.Berths", {"BerthNo"})
        .index(filteredUnique("UX_Ships_Imo", "Imo", "([Imo] IS NOT NULL)"))
        .index(including("IX_Ships_Name", {asc("Name")}, {"Imo", "HomeBerth"}))
        .index(geographyGrid("SIX_Ships_Position", "Position"));

    // Tide readings pile up by the million and are only ever summed: a clustered columnstore.
    c.table("ops", "Tides",
            {Col("BerthNo", "int").notNull(),
             Col("Day", "date").notNull(),
             fraction("HighWater", "time", 3),
             fraction("Measured", "datetime2", 0).notNull(),
             fraction("Logged", "datetime2", 7),
             Col("LevelM", "decimal").precision(5, 2)})
        .describe("Water levels at each berth.")
        .index(clusteredColumnstore("CCI_Tides"));
}

void describeBilling(Catalog& c) {
    c.table("billing", "Invoices",
            {Col("InvoiceNo", "bigint").notNull().byDefault("DF_Invoices_InvoiceNo",
                                                            "(NEXT VALUE FOR [billing].[InvoiceNumbers])"),
             Col("CallId", "int").notNull(),
             Col("Arrived", "datetime").notNull(),
             Col("Amount", "money").notNull(),
             Col("Issued", "datetime").notNull().byDefault("DF_Invoices_Issued", "(getdate())")})
        .primaryKey("PK_Invoices", {asc("InvoiceNo")})
        .foreignKey("FK_Invoices_Calls", {"CallId", "Arrived"}, "ops.Calls", {"CallId", "Arrived"})
        .index(pageCompressed("IX_Invoices_Calls", {asc("CallId"), asc("Arrived")}))
        .uses({"billing.InvoiceNumbers"})
        .grant("SELECT", "Accountants");

    c.table("billing", "Tariffs",
            {Col("TariffId", "int").notNull(),
             Col("PerTonne", "money").notNull(),
             Col("ValidFrom", "datetime").notNull(),
             Col("ValidTo", "datetime").notNull()})
        .describe("Prices per tonne; the source keeps their history as a temporal table.")
        .primaryKey("PK_Tariffs", {asc("TariffId")});
}

void describeModules(Catalog& c) {
    c.view("dbo", "vwQuays", R"(CREATE VIEW dbo.vwQuays
AS
SELECT BerthNo, Quay, DepthM FROM dbo.Quays
)").uses({"dbo.Quays"}).grant("SELECT", "Pilots");

    c.procedure("ops", "usp_CloseCalls", R"(CREATE PROCEDURE ops.usp_CloseCalls
    @calls ops.CallList READONLY,
    @departed datetime
AS
SET NOCOUNT ON;
UPDATE c SET Departed = @departed
FROM ops.Calls c JOIN @calls l ON l.CallId = c.CallId AND l.Arrived = c.Arrived;
)").uses({"ops.CallList", "ops.Calls"}).grant("EXECUTE", "Pilots");

    c.procedure("billing", "usp_Invoice", R"(CREATE PROCEDURE billing.usp_Invoice
    @callId int, @arrived datetime, @amount money
AS
INSERT billing.Invoices (CallId, Arrived, Amount) VALUES (@callId, @arrived, @amount);
SELECT NEXT VALUE FOR billing.InvoiceNumbers AS Peek;
)").uses({"billing.InvoiceNumbers", "billing.Invoices"});
}

// Who may do what: ops belongs to the harbourmaster, billing to the Accountants role; the
// ledger clerk is a user without a login, working through the role.
void describePrincipals(Database& db) {
    using A = Permission::Action;
    auto user = [](const char* name, const char* login, bool system, const char* type, int authentication,
                   const char* defaultSchema) {
        User u(name, login, system);
        u.principalType = type, u.authenticationType = authentication, u.defaultSchema = defaultSchema;
        return u;
    };
    db.users = {user("dbo", "HARBOUR\\master", true, "U", 3, "dbo"),
                user("guest", "", true, "S", 0, "guest"),
                user("INFORMATION_SCHEMA", "", true, "S", 0, ""),
                user("sys", "", true, "S", 0, ""),
                user("harbourmaster", "harbourmaster", false, "S", 1, "ops"),
                user("pilot", "pilot", false, "S", 1, "ops"),
                user("ledger", "", false, "S", 0, "billing")};
    Role pilots("Pilots", false, false, {"pilot", "harbourmaster"});
    pilots.owner = "harbourmaster";
    Role accountants("Accountants", false, false, {"ledger"});
    accountants.owner = "dbo";
    db.roles = {{"public", false, true, {}}, {"db_owner", false, true, {"dbo"}}, pilots, accountants};
    db.schemas = {{"dbo", "dbo", true, {}},
                  {"guest", "guest", true, {}},
                  {"INFORMATION_SCHEMA", "INFORMATION_SCHEMA", true, {}},
                  {"sys", "sys", true, {}},
                  {"ops", "harbourmaster", false, {{A::Grant, "SELECT", "Pilots", "", false}}},
                  {"billing", "Accountants", false,
                   {{A::Grant, "EXECUTE", "Accountants", "", false}, {A::Deny, "DELETE", "Pilots", "", false}}}};
    db.permissions = {{A::Grant, "CONNECT", "harbourmaster", "", false},
                      {A::Grant, "CONNECT", "pilot", "", false},
                      {A::Grant, "CONNECT", "ledger", "", false},
                      {A::Grant, "SHOWPLAN", "Pilots", "", false},
                      {A::Grant, "VIEW DEFINITION", "Accountants", "", false}};
}

}  // namespace

Server harbourServer() {
    Catalog c("Harbour");
    auto& db = c.database();
    db.owner = "HARBOUR\\master";
    db.collation = "Latin1_General_100_CI_AS_SC";
    db.compatibilityLevel = 150;
    db.properties = {description("The modern sample database of Tavilor: a small harbour on SQL Server 2019.")};

    describeSupportingKinds(db);
    describeOperations(c);
    describeBilling(c);
    describeModules(c);
    auto result = c.finish();

    // What the builder's vocabulary does not say: placement on the partition scheme, the typed
    // xml column, and what the source has that no script reproduces.
    Table& calls = tableNamed(*result, "ops", "Calls");
    calls.partitioning = {"psCallYear", "Arrived"};
    calls.primaryKey->partitioning = {"psCallYear", "Arrived"};
    Table& cargo = tableNamed(*result, "ops", "Cargo");
    columnNamed(cargo, "Manifest").xmlSchemaCollection = "ops.ManifestSchema";
    tableNamed(*result, "billing", "Tariffs").notScripted = {
        "system-versioned temporal table (history in [billing].[TariffsHistory])"};
    Table& ships = tableNamed(*result, "ops", "Ships");
    columnNamed(ships, "DeckArea").persisted = true;
    columnNamed(ships, "IceClass").sparse = true;
    // A ship whose berth goes keeps its call records; one whose berth is renumbered falls back
    // to the column's default (NULL, as it has none).
    foreignKeyNamed(ships, "FK_Ships_Berths").onDelete = ReferentialAction::SetNull;
    foreignKeyNamed(ships, "FK_Ships_Berths").onUpdate = ReferentialAction::SetDefault;
    foreignKeyNamed(calls, "FK_Calls_Ships").onDelete = ReferentialAction::SetNull;

    describePrincipals(*result);

    Server s;
    s.name = "HARBOUR";
    s.versionMajor = 15;
    s.versionMinor = 0;
    s.versionString = "15.0.2000.5";
    s.login = "HARBOUR\\master";
    s.logins = {{"HARBOUR\\master", "Harbour", "us_english", true, false, false},
                {"harbourmaster", "Harbour", "us_english", false, false, false},
                {"sa", "master", "us_english", false, false, false},
                {"pilot", "Harbour", "British", false, false, false}};
    s.databases = {result};
    return s;
}

}  // namespace sample
