// tavilc over a server of the 2008+ types (the TDS test server answering as SQL Server 2022 to
// a TDS 7.4 and to a TDS 7.1 client): the INSERTs of the data sections write every value
// exactly, the columns keep their scale and schema, and a snapshot of the server scripts the
// same as the server itself.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "app/model/TCmdFile.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/cli/RunTavilc.h"
#include "tests/tdsserver/Fixtures.h"
#include "tests/tdsserver/TestServer.h"

namespace {

using clitest::Result;

cattest::TempConfig gConfig;

QString q(const std::string& s) { return QString::fromStdString(s); }

Result tavilc(const QStringList& arguments, const QByteArray& input = {})
{
    return clitest::tavilc(q(gConfig.path()), arguments, QString(), input);
}

const char* const kTables[] = {"Dates", "Documents", "Shapes", "Texts", "Variants"};

class ModernTypes : public ::testing::TestWithParam<tdstest::TdsVersion> {
protected:
    void SetUp() override
    {
        tdstest::ServerOptions o;
        o.data = tdstest::modernFixture();
        o.maxVersion = GetParam();
        o.lifetime = std::chrono::seconds(240);
        server_ = std::make_unique<tdstest::TestServer>(o);
        server_->start();
    }
    QString path(const char* name) const { return q(dir_.file(name)); }

    // A command file scripting the Modern tables, schema and data, from `serverName`.
    QString commandFile(const QString& serverName, const char* name) const
    {
        tavil::TCmdFile c;
        c.Connection.ServerName = serverName;
        c.Connection.DatabaseName = "Modern";
        c.Connection.WindowsAuthentication = false;
        c.Connection.Username = "sa";
        c.Connection.Password = "secret";
        for (const char* t : kTables) c.Tables.Add(new tavil::TDBObject("dbo", t));
        c.TableOptions.ScriptSchema = true;
        c.TableOptions.ScriptData = true;
        c.FormatOptions.GenerateCreateCommand = true;
        c.SaveAs(path(name));
        return path(name);
    }

    std::unique_ptr<tdstest::TestServer> server_;
    cattest::TempDir dir_;
};

TEST_P(ModernTypes, InsertsWriteEveryValueExactlyAndTheSnapshotScriptsTheSame)
{
    const Result live = tavilc({"generate", commandFile(q(server_->address()), "live.qvx")});
    ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
    const std::string script = live.out.toStdString();

    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    struct Case {
        const char* what;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"column types keep their scale and schema",
         "[D] [date] NULL,\r\n\t[T0] [time] (0) NULL,\r\n\t[T7] [time] (7) NULL"},
        {"datetimeoffset columns", "[DTO0] [datetimeoffset] (0) NULL,\r\n\t[DTO7] [datetimeoffset] (7) NULL"},
        {"an alias type on datetime2", "[Stamp] [Stamp] NULL"},
        {"a user CLR type of another schema", "[P] [geo].[Point] NULL"},
        {"CLR system types", "[G] [geography] NULL,\r\n\t[M] [geometry] NULL,\r\n\t[H] [hierarchyid] NULL"},
        {"the earliest values",
         "VALUES (1, '0001-01-01', '00:00:00', '00:00:00.0000000', '0001-01-01T00:00:00', '0001-01-01T00:00:00.000', "
         "'0001-01-01T00:00:00.0000000', '0001-01-01T00:00:00-14:00', '0001-01-01T00:00:00.0000000-14:00', "
         "'0001-01-01T00:00:00.000')"},
        {"the latest values",
         "VALUES (2, '9999-12-31', '23:59:59', '23:59:59.9999999', '9999-12-31T23:59:59', '9999-12-31T23:59:59.999', "
         "'9999-12-31T23:59:59.9999999', '9999-12-31T23:59:59+14:00', '9999-12-31T23:59:59.9999999+14:00', "
         "'9999-12-31T23:59:59.999')"},
        {"everyday values",
         "VALUES (3, '2024-01-05', '13:45:30', '13:45:30.1234567', '2024-01-05T13:45:30', '2024-01-05T13:45:30.123', "
         "'2024-01-05T13:45:30.1234567', '2024-01-05T12:00:00+05:30', '2024-01-05T23:30:00.0000001-05:30', "
         "'2024-02-29T00:00:00.000')"},
        {"date NULLs", "VALUES (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"},
        {"xml outside ASCII", "VALUES (1, N'<a>" + privet + " \xE4\xB8\x96\xE7\x95\x8C</a>')"},
        {"empty xml", "VALUES (2, N'')"},
        {"xml NULL", "VALUES (3, NULL)"},
        {"CLR values",
         "VALUES (1, CAST(0xE6100000010C0000000000004440000000000000F03F AS geography), "
         "CAST(0x00000000010C00000000000000000000000000000000 AS geometry), CAST(0x AS hierarchyid), "
         "CAST(0x010000008002 AS [geo].[Point]))"},
        {"CLR NULLs and hierarchyid /1/", "VALUES (2, NULL, NULL, CAST(0x58 AS hierarchyid), NULL)"},
        {"an empty user CLR value", "VALUES (3, NULL, NULL, CAST(0x5BC0 AS hierarchyid), CAST(0x AS [geo].[Point]))"},
        {"non-Latin varchar and char", "VALUES (1, N'" + privet + "', N'" + privet + "', '', "},
        {"empty strings and (max) values", "VALUES (2, '', NULL, NULL, '', N'', 0x)"},
        {"variant date", "VALUES (1, CAST('0001-01-01' AS date))"},
        {"variant time", "VALUES (2, CAST('23:59:59.9999999' AS time(7)))"},
        {"variant datetime2", "VALUES (3, CAST('2024-01-05T13:45:30.123' AS datetime2(3)))"},
        {"variant datetimeoffset", "VALUES (4, CAST('0001-01-01T00:00:00-14:00' AS datetimeoffset(0)))"},
        {"variant datetimeoffset(7)", "VALUES (5, CAST('9999-12-31T23:59:59.9999999+14:00' AS datetimeoffset(7)))"},
        {"variant with its collation",
         "VALUES (6, CAST(N'" + privet + "' COLLATE Cyrillic_General_CI_AS AS varchar(6)))"},
        {"variant in the database's collation", "VALUES (7, CAST(N'abc' AS nvarchar(3)))"},
        {"variant NULL", "VALUES (8, NULL)"},
    };
    for (const Case& c : cases) EXPECT_NE(script.find(c.expected), std::string::npos) << c.what << "\n" << script;

    // The (max) values come whole.
    EXPECT_NE(script.find("line 2499"), std::string::npos);

    const QString copy = path("modern.snapshot");
    const Result snap = tavilc({"snapshot", "-S", q(server_->address()), "-U", "sa", "-d", "Modern", "-o", copy}, "secret\n");
    ASSERT_EQ(snap.exitCode, 0) << snap.err.toStdString();
    const Result fromSnapshot = tavilc({"generate", commandFile("file:modern.snapshot", "copy.qvx")});
    ASSERT_EQ(fromSnapshot.exitCode, 0) << fromSnapshot.err.toStdString();
    // The same script but for the time it was made.
    auto undated = [](QString text) {
        return text.replace(QRegularExpression("Script Date: [0-9: -]+"), "Script Date:").toStdString();
    };
    EXPECT_EQ(undated(fromSnapshot.out), undated(live.out));
}

INSTANTIATE_TEST_SUITE_P(Clients, ModernTypes, ::testing::Values(tdstest::TdsVersion::V71, tdstest::TdsVersion::V74),
                         [](const auto& p) { return p.param == tdstest::TdsVersion::V71 ? "tds71" : "tds74"; });

}  // namespace
