// The types SQL Server 2005 and 2008 add, served as a 2022 server sends them to a TDS 7.4
// client (native date and time types, UDTTYPE, XMLTYPE, PLP) and to a TDS 7.1 one (text,
// ntext and image): the catalogue keeps their scale and schema, every value reads back exactly,
// and a snapshot written from the live server holds the same values.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "sqldmo/Error.h"
#include "sqldmo/snapshot/Snapshot.h"
#include "tests/tds/Harness.h"
#include "tests/tdsserver/ModelText.h"

namespace tdstest {
namespace {

namespace fs = std::filesystem;
using sqldmo::SqlType;
using sqldmo::Value;

struct Client {
    const char* name;
    TdsVersion tds;
};

class ModernTypes : public ::testing::TestWithParam<Client> {};

std::string rowsText(sqldmo::RowSet& rs) {
    std::string s;
    while (rs.next()) {
        for (std::size_t i = 0; i < rs.columns().size(); ++i) s += valueText(rs.value(i)) + " | ";
        s += "\n";
    }
    return s;
}

// The rows a fixture serves as a client of `tds` reads them: below TDS 7.2 a user CLR value
// comes as image, with no type name (the column's catalogue type names it in scripts).
std::string rowsText(RowSource& src, TdsVersion tds) {
    std::string s;
    std::vector<Value> row;
    while (src.next(row)) {
        for (auto v : row) {
            if (v.type == SqlType::Udt && tds == TdsVersion::V71) v.type = SqlType::Image;
            s += valueText(v) + " | ";
        }
        s += "\n";
    }
    return s;
}

TEST_P(ModernTypes, CatalogueAndValuesReadBackExactly) {
    auto data = modernFixture();
    Running run(data, GetParam().tds);
    auto backend = run.open();
    const auto& served = *data->server().findDatabase("Modern");
    auto read = backend->database("Modern");
    ASSERT_TRUE(read);
    EXPECT_EQ(databaseText(served), databaseText(*read));

    for (const auto& t : served.tables) {
        SCOPED_TRACE(t.name);
        auto rs = backend->query("Modern", "SELECT * FROM " + bracket(t.owner) + "." + bracket(t.name));
        auto expected = data->tableRows(served, t);
        ASSERT_TRUE(expected);
        EXPECT_EQ(rowsText(*expected, GetParam().tds), rowsText(*rs));
    }

    // The snapshot keeps the values and their column types.
    const fs::path dir = fs::temp_directory_path() / ("tavil-modern-" + std::to_string(::getpid()) + GetParam().name);
    fs::create_directories(dir);
    const std::string file = (dir / "modern.snapshot").string();
    sqldmo::snapshot::writeSnapshot(file, *backend);
    sqldmo::LoginOptions asSa;
    asSa.login = "sa";
    auto snapshot = sqldmo::openServerBackend("file:" + file, asSa);
    auto stored = std::make_shared<sqldmo::model::Database>(*snapshot->database("Modern"));
    for (auto& t : stored->tables) t.rowCount = 0;  // the snapshot counts the rows it holds
    EXPECT_EQ(databaseText(*read), databaseText(*stored));
    for (const auto& t : served.tables) {
        SCOPED_TRACE(t.name);
        auto rs = snapshot->query("Modern", "SELECT * FROM " + bracket(t.owner) + "." + bracket(t.name));
        auto expected = data->tableRows(served, t);
        EXPECT_EQ(rowsText(*expected, GetParam().tds), rowsText(*rs));
    }
    fs::remove_all(dir);
}

// A value that does not decode exactly stops the read with an error naming its column and type,
// never a guess: here a date whose text (as a TDS 7.1 client gets it) is no date.
TEST(ModernTypesFaults, AValueThatDoesNotDecodeStopsTheRead) {
    auto data = modernFixture();
    sqldmo::DateTimeValue impossible{2024, 13, 5, 0, 0, 0, 0};
    std::vector<Value> row(10, Value::null());
    row[0] = Value::ofInteger(SqlType::Int, 1);
    row[1] = Value::ofDateTime(SqlType::Date, impossible);
    data->setRows("Modern", "dbo", "Dates", {row});
    Running run(data, TdsVersion::V71);
    auto backend = run.open();
    auto rs = backend->query("Modern", "SELECT * FROM [dbo].[Dates]");
    try {
        rs->next();
        ADD_FAILURE() << "no error";
    } catch (const sqldmo::Error& e) {
        EXPECT_NE(e.description().find("[D] (date)"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("2024-13-05"), std::string::npos) << e.description();
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, ModernTypes,
                         ::testing::Values(Client{"tds71", TdsVersion::V71}, Client{"tds74", TdsVersion::V74}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tdstest
