// The modern sample: a small harbour on SQL Server 2019. Ships call at berths, their cargo is
// declared in typed XML manifests, calls are billed, and calls are partitioned by year. It
// holds the kinds of SQL Server 2005 and later a script must bring along: a sequence behind a
// default, a synonym under a view, a table type a procedure takes, an XML schema collection, a
// partition function and scheme. It is written so that more can be added beside each part.
#include <stdexcept>

#include "samples/bookshop/SampleBuilder.h"

namespace sample {

using namespace sqldmo;
using namespace sqldmo::model;

namespace {

IndexColumn asc(const char* name) { return {name, false}; }

Table& tableNamed(Database& db, const std::string& owner, const std::string& name) {
    for (auto& t : db.tables)
        if (t.owner == owner && t.name == name) return t;
    throw std::runtime_error("the harbour sample has no table " + owner + "." + name);
}

// Kinds outside the seven, added before the objects that use them name them.
void describeSupportingKinds(Database& db) {
    Sequence berths;
    berths.id = 1301000001, berths.owner = "ops", berths.name = "BerthNumbers", berths.dataType = "int";
    berths.startValue = "100", berths.increment = "1", berths.minimumValue = "100", berths.maximumValue = "999";
    berths.cacheSize = 10;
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
             Col("Departed", "datetime")})
        .describe("Every visit of a ship, partitioned by the year it arrived.")
        .primaryKey("PK_Calls", {asc("CallId"), asc("Arrived")})
        .foreignKey("FK_Calls_Berths", {"BerthNo"}, "ops.Berths", {"BerthNo"});

    c.table("ops", "Cargo",
            {Col("CallId", "int").notNull(),
             Col("Arrived", "datetime").notNull(),
             Col("Manifest", "xml")})
        .describe("What a call brought, as declared in its manifest.")
        .primaryKey("PK_Cargo", {asc("CallId"), asc("Arrived")})
        .foreignKey("FK_Cargo_Calls", {"CallId", "Arrived"}, "ops.Calls", {"CallId", "Arrived"}, true);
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
    cargo.columns[2].xmlSchemaCollection = "ops.ManifestSchema";
    tableNamed(*result, "billing", "Tariffs").notScripted = {
        "system-versioned temporal table (history in [billing].[TariffsHistory])"};

    result->users = {{"dbo", "HARBOUR\\master", true},
                     {"guest", "", true},
                     {"INFORMATION_SCHEMA", "", true},
                     {"sys", "", true},
                     {"harbourmaster", "harbourmaster", false},
                     {"pilot", "pilot", false},
                     {"ledger", "", false}};
    result->roles = {{"public", false, true, {}},
                     {"db_owner", false, true, {"dbo"}},
                     {"Pilots", false, false, {"pilot", "harbourmaster"}},
                     {"Accountants", false, false, {"ledger"}}};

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
