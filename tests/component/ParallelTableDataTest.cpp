// Tables read by several workers: the sections come out in table order with the bytes of a
// one-at-a-time run, read-ahead text passes through a temporary file beyond its bound, and the
// error is the first failing table's in order, whichever failed first in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "component/ComError.h"
#include "component/ParallelTableData.h"
#include "component/TableData.h"
#include "tests/component/SnapshotFixture.h"

namespace {

using korva::detail::ComError;
using korva::detail::ParallelTableData;
using korva::detail::ScriptBuffer;
using korva::detail::TableDataContext;
using sqldmo::SqlType;
using sqldmo::Value;

// Rows generated on demand: `count` rows of (n, text of `width` characters); `gate`, when set,
// holds the first row back until it is true; `failAfter` >= 0 fails the read after so many rows;
// `ended`, when set, becomes true when the rows end or fail.
struct RowsSpec {
    int count = 0;
    int width = 10;
    const std::atomic<bool>* gate = nullptr;
    int failAfter = -1;
    std::atomic<bool>* ended = nullptr;
};

class Rows final : public sqldmo::RowSet {
public:
    explicit Rows(RowsSpec spec) : spec_(spec) {
        columns_.resize(2);
        columns_[0].name = "n";
        columns_[0].type = SqlType::Int;
        columns_[1].name = "s";
        columns_[1].type = SqlType::Text;
    }
    const std::vector<sqldmo::ResultColumn>& columns() const override { return columns_; }
    bool next() override {
        if (spec_.gate)
            while (!spec_.gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (at_ == spec_.failAfter) {
            if (spec_.ended) spec_.ended->store(true);
            throw sqldmo::Error(sqldmo::errors::ConnectionBroken, "row " + std::to_string(at_) + " was lost");
        }
        if (at_ >= spec_.count) {
            if (spec_.ended) spec_.ended->store(true);
            return false;
        }
        current_ = {Value::ofInteger(SqlType::Int, at_), Value::ofText(SqlType::Text, std::string(spec_.width, 'a' + at_ % 26))};
        ++at_;
        return true;
    }
    const Value& value(std::size_t column) const override { return current_.at(column); }

private:
    RowsSpec spec_;
    std::vector<sqldmo::ResultColumn> columns_;
    int at_ = 0;
    std::vector<Value> current_;
};

// Answers each table's SELECT with that table's rows; used from several threads, it only reads.
class Connection final : public sqldmo::RowConnection {
public:
    explicit Connection(const std::vector<std::pair<std::string, RowsSpec>>& tables) : tables_(tables) {}
    std::unique_ptr<sqldmo::RowSet> execute(const std::string& sql) override {
        for (const auto& [name, spec] : tables_)
            if (sql.find(" FROM " + name) != std::string::npos) return std::make_unique<Rows>(spec);
        throw sqldmo::Error(sqldmo::errors::NotFound, "no rows for " + sql);
    }

private:
    const std::vector<std::pair<std::string, RowsSpec>>& tables_;
};

struct KorvaParallel : ::testing::Test {
    static std::vector<korvatest::FixtureTable> catalogue() {
        std::vector<korvatest::FixtureTable> t;
        for (const char* name : {"A", "B", "C", "D", "E"})
            t.push_back({name, {korvatest::column("n", "int"), korvatest::column("s", "text")}, {}});
        return t;
    }
    korvatest::SnapshotFixture snapshot{catalogue()};
    sqldmo::Server server;
    std::vector<std::pair<std::string, RowsSpec>> tables;

    void SetUp() override { server.connect(snapshot.serverName(), "sa", ""); }
    TableDataContext context() {
        TableDataContext c;
        c.server = &server;
        c.databaseName = "Shop";
        c.maxTypes = true;
        c.openRowConnection = [this] { return std::make_unique<Connection>(tables); };
        return c;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& t : tables) n.push_back(t.first);
        return n;
    }
    // The sections one after another, as one connection writes them.
    std::string oneByOne() {
        ScriptBuffer out;
        for (const std::string& name : names()) korva::detail::scriptTableData(out, context(), name);
        return std::string(out.view());
    }
    // The sections through the workers; the script drains in pieces as the real one does.
    std::string parallel(int jobs, std::size_t bound, std::uint64_t* spilled = nullptr) {
        std::string text;
        ScriptBuffer out;
        out.setDrain([&](std::string_view piece) { text += piece; }, 4096);
        const TableDataContext c = context();
        const std::vector<std::string> list = names();
        ParallelTableData reader(
            list.size(), jobs, [&](std::size_t i) { return korva::detail::planTableData(c, list[i]); }, c, bound);
        std::int64_t lastRows = -1;
        for (std::size_t i = 0; i < list.size(); ++i) {
            lastRows = -1;
            reader.appendSection(out, i, [&](std::int64_t rows) {
                EXPECT_GE(rows, lastRows) << "rows of a table never go back";
                lastRows = rows;
            });
        }
        out.drain();
        if (spilled) *spilled = reader.spilledBytes();
        return text;
    }
};

// The first table is held back until the fourth is read, so the ones between wait in memory or,
// beyond the bound, in the temporary file (pieces of 64 KiB: a bound below that always spills).
TEST_F(KorvaParallel, TheBytesOfOneConnectionWhateverTheJobsAndTheBound) {
    std::atomic<bool> fourthRead{false};
    tables = {{"[dbo].[A]", {300, 40}}, {"[dbo].[B]", {3000, 120}}, {"[dbo].[C]", {0}},
              {"[dbo].[D]", {5, 3}}, {"[dbo].[E]", {2000, 90}}};
    const std::string expected = oneByOne();
    ASSERT_GT(expected.size(), std::size_t(500) << 10);

    struct Case {
        int jobs;
        std::size_t bound;
        bool spills;
    };
    for (const Case& c : {Case{2, std::size_t(16) << 10, true}, Case{4, std::size_t(16) << 10, true},
                          Case{8, std::size_t(100) << 10, true}, Case{4, ParallelTableData::kMemoryPerTable, false}}) {
        SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", bound " + std::to_string(c.bound));
        fourthRead = false;
        tables[0].second.gate = &fourthRead;
        tables[3].second.ended = &fourthRead;
        std::uint64_t spilled = 0;
        EXPECT_EQ(parallel(c.jobs, c.bound, &spilled), expected);
        if (c.spills) EXPECT_GT(spilled, 0u);
        else EXPECT_EQ(spilled, 0u);
    }
}

// C fails at once, A only after C did: the error is A's, as reading in order would give it.
TEST_F(KorvaParallel, TheFirstFailingTableInOrderGivesTheError) {
    std::atomic<bool> cFailed{false};
    tables = {{"[dbo].[A]", {50, 10}}, {"[dbo].[B]", {10, 10}}, {"[dbo].[C]", {10, 10}}, {"[dbo].[D]", {10, 10}}};
    tables[0].second.failAfter = 20;
    tables[2].second.failAfter = 0;
    auto errorOf = [&](auto&& run) -> std::string {
        try {
            run();
        } catch (const ComError& e) {
            return e.source() + ": " + e.description();
        }
        return "no error";
    };
    const std::string expected = errorOf([&] { oneByOne(); });
    EXPECT_NE(expected.find("[dbo].[A]"), std::string::npos) << expected;
    tables[0].second.gate = &cFailed;
    tables[2].second.ended = &cFailed;
    for (int jobs : {2, 4}) EXPECT_EQ(errorOf([&] { parallel(jobs, ParallelTableData::kMemoryPerTable); }), expected) << jobs;
}

// A table missing from the catalogue fails when its turn comes, after the tables before it.
TEST_F(KorvaParallel, ATableTheCatalogueLacksFailsInItsTurn) {
    tables = {{"[dbo].[A]", {5, 10}}, {"[dbo].[Missing]", {5, 10}}, {"[dbo].[B]", {5, 10}}};
    std::string expected;
    try {
        oneByOne();
    } catch (const ComError& e) {
        expected = e.description();
    }
    ASSERT_FALSE(expected.empty());
    ScriptBuffer out;
    const TableDataContext c = context();
    const std::vector<std::string> list = names();
    ParallelTableData reader(list.size(), 3, [&](std::size_t i) { return korva::detail::planTableData(c, list[i]); }, c);
    reader.appendSection(out, 0, [](std::int64_t) {});
    const std::size_t before = out.size();
    try {
        reader.appendSection(out, 1, [](std::int64_t) {});
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.description(), expected);
    }
    EXPECT_EQ(out.size(), before) << "nothing of the failed section stays";
}

}  // namespace
