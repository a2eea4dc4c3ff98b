// What a test server serves comes back equal through the live backend: the catalogue of a
// rich database on each family of server versions, and the rows of its tables, every type.
#include <gtest/gtest.h>

#include "sqldmo/Error.h"
#include "tests/tdsserver/ModelText.h"
#include "tests/tds/Harness.h"

namespace tdstest {
namespace {

using sqldmo::Value;

struct Version {
    const char* version;
    TdsVersion tds;
};

class RoundTrip : public ::testing::TestWithParam<Version> {};

std::vector<std::vector<Value>> readAll(sqldmo::RowSet& rs) {
    std::vector<std::vector<Value>> rows;
    while (rs.next()) {
        std::vector<Value> row;
        for (std::size_t i = 0; i < rs.columns().size(); ++i) row.push_back(rs.value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string rowsText(const std::vector<std::vector<Value>>& rows) {
    std::string s;
    for (const auto& r : rows) {
        for (const auto& v : r) s += valueText(v) + " | ";
        s += "\n";
    }
    return s;
}

TEST_P(RoundTrip, CatalogueAndRowsReadBackEqual) {
    auto data = richFixture(GetParam().version);
    Running run(data, GetParam().tds);
    auto backend = run.open();

    const auto& served = data->server();
    auto info = backend->serverInfo();
    info.logins = backend->logins();
    EXPECT_EQ(serverText(served), serverText(info));

    std::vector<std::string> names;
    for (const auto& d : served.databases) names.push_back(d->name);
    EXPECT_EQ(names, backend->databaseNames());

    const auto& sample = *served.findDatabase("Sample");
    auto read = backend->database("Sample");
    ASSERT_TRUE(read);
    EXPECT_EQ(databaseText(sample), databaseText(*read));
    EXPECT_EQ(read->tables.size(), 3u);

    // Each family of versions is asked in its own words: a 2000 server has no catalogue views
    // (the test server refuses "sys." there), 2008 has sys.sql_expression_dependencies.
    bool sysdepends = false, expressionDependencies = false;
    for (const auto& b : run.server->observed().batches) {
        sysdepends = sysdepends || b.find("FROM sysdepends") != std::string::npos;
        expressionDependencies = expressionDependencies || b.find("sys.sql_expression_dependencies") != std::string::npos;
    }
    EXPECT_EQ(sysdepends, std::atoi(GetParam().version) < 10);
    EXPECT_EQ(expressionDependencies, std::atoi(GetParam().version) >= 10);
    // The views of what 2005 added are not asked of 2000; optimize_for_sequential_key only of 2019 on.
    bool indexOptions = false, sequentialKey = false;
    for (const auto& b : run.server->observed().batches) {
        indexOptions = indexOptions || b.find("tavil:indexoptions") != std::string::npos;
        sequentialKey = sequentialKey || b.find("tavil:sequentialkey") != std::string::npos;
    }
    EXPECT_EQ(indexOptions, std::atoi(GetParam().version) >= 9);
    EXPECT_EQ(sequentialKey, std::atoi(GetParam().version) >= 15);

    for (const auto& t : sample.tables) {
        SCOPED_TRACE(t.owner + "." + t.name);
        std::string sql = "SELECT * FROM " + bracket(t.owner) + "." + bracket(t.name);
        auto rs = backend->query("Sample", sql);
        ASSERT_EQ(rs->columns().size(), t.columns.size());
        for (std::size_t i = 0; i < t.columns.size(); ++i) EXPECT_EQ(rs->columns()[i].name, t.columns[i].name);
        std::vector<std::vector<Value>> expected;
        if (auto src = data->tableRows(sample, t)) {
            std::vector<Value> row;
            while (src->next(row)) expected.push_back(row);
        }
        ASSERT_FALSE(expected.empty());
        auto got = readAll(*rs);
        EXPECT_EQ(rowsText(expected), rowsText(got));
        EXPECT_TRUE(expected == got);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip,
                         ::testing::Values(Version{"8.00.2039", TdsVersion::V71}, Version{"9.00.5000.00", TdsVersion::V72},
                                           Version{"10.50.1600.1", TdsVersion::V74}, Version{"11.0.2100.60", TdsVersion::V74},
                                           Version{"13.0.5026.0", TdsVersion::V74}, Version{"15.0.2000.5", TdsVersion::V74},
                                           Version{"16.0.1000.6", TdsVersion::V74}),
                         [](const auto& p) { return "v" + std::to_string(std::atoi(p.param.version)); });

}  // namespace
}  // namespace tdstest
