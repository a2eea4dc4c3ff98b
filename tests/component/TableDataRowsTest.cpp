// Rows of a table written several to a statement, read in a stable order and through a filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/ComError.h"
#include "component/TableData.h"
#include "sqldmo/rows/RowFilter.h"
#include "tests/component/SnapshotFixture.h"

namespace {

using korva::detail::ScriptBuffer;
using korva::detail::TableDataContext;
using sqldmo::SqlType;
using sqldmo::Value;

class Rows final : public sqldmo::RowSet {
public:
    explicit Rows(std::vector<std::vector<Value>> rows) : rows_(std::move(rows)) {
        columns_.resize(2);
        columns_[0].name = "n";
        columns_[0].type = SqlType::Int;
        columns_[1].name = "s";
        columns_[1].type = SqlType::Text;
    }
    const std::vector<sqldmo::ResultColumn>& columns() const override { return columns_; }
    bool next() override {
        if (position_ >= rows_.size()) return false;
        current_ = rows_[position_++];
        return true;
    }
    const Value& value(std::size_t column) const override { return current_.at(column); }

private:
    std::vector<sqldmo::ResultColumn> columns_;
    std::vector<std::vector<Value>> rows_;
    std::size_t position_ = 0;
    std::vector<Value> current_;
};

class Connection final : public sqldmo::RowConnection {
public:
    Connection(std::vector<std::vector<Value>> rows, std::vector<std::string>& queries) : rows_(std::move(rows)), queries_(queries) {}
    std::unique_ptr<sqldmo::RowSet> execute(const std::string& sql) override {
        queries_.push_back(sql);
        return std::make_unique<Rows>(rows_);
    }

private:
    std::vector<std::vector<Value>> rows_;
    std::vector<std::string>& queries_;
};

std::vector<Value> row(int n, const std::string& s) { return {Value::ofInteger(SqlType::Int, n), Value::ofText(SqlType::Text, s)}; }

const std::string kStart = "ALTER TABLE [dbo].[T] NOCHECK CONSTRAINT ALL\r\nALTER TABLE [dbo].[T] DISABLE TRIGGER ALL\r\n";
const std::string kEnd = "ALTER TABLE [dbo].[T] ENABLE TRIGGER ALL\r\nALTER TABLE [dbo].[T] CHECK CONSTRAINT ALL\r\nGO\r\n\r\n";

struct KorvaRows : ::testing::Test {
    korvatest::SnapshotFixture snapshot{{{"T", {korvatest::column("n", "int"), korvatest::column("s", "text")}, {}}}};
    sqldmo::Server server;
    ScriptBuffer out;
    std::vector<std::string> queries;

    void SetUp() override { server.connect(snapshot.serverName(), "sa", ""); }
    TableDataContext context(const std::vector<std::vector<Value>>& rows) {
        TableDataContext c;
        c.server = &server;
        c.databaseName = "Shop";
        c.maxTypes = true;
        c.openRowConnection = [this, rows] { return std::make_unique<Connection>(rows, queries); };
        return c;
    }
};

TEST_F(KorvaRows, SeveralRowsPerStatement) {
    const std::vector<std::vector<Value>> three = {row(1, "a"), row(2, "b"), row(3, "c")};
    struct Case {
        int perStatement;
        std::string inserts;
    };
    const std::vector<Case> cases = {
        {1, "INSERT INTO [dbo].[T] VALUES (1, 'a')\r\nINSERT INTO [dbo].[T] VALUES (2, 'b')\r\n"
            "INSERT INTO [dbo].[T] VALUES (3, 'c')\r\n"},
        {2, "INSERT INTO [dbo].[T] VALUES (1, 'a'),\r\n(2, 'b')\r\nINSERT INTO [dbo].[T] VALUES (3, 'c')\r\n"},
        {3, "INSERT INTO [dbo].[T] VALUES (1, 'a'),\r\n(2, 'b'),\r\n(3, 'c')\r\n"},
        {1000, "INSERT INTO [dbo].[T] VALUES (1, 'a'),\r\n(2, 'b'),\r\n(3, 'c')\r\n"},
    };
    for (const Case& c : cases) {
        out.truncate(0);
        TableDataContext context = this->context(three);
        context.rowsPerInsert = c.perStatement;
        korva::detail::scriptTableData(out, context, "[dbo].[T]");
        EXPECT_EQ(out.view(), kStart + c.inserts + kEnd) << c.perStatement;
    }
}

// A row that must run through EXEC (a server without max types) cannot join a VALUES list: the
// open statement ends before it and the next row starts a new one.
TEST_F(KorvaRows, AnExecRowStandsAlone) {
    const std::string longText = std::string(9000, 'x') + "\ngo";
    TableDataContext c = context({row(1, "a"), row(2, longText), row(3, "c"), row(4, "d")});
    c.maxTypes = false;
    c.rowsPerInsert = 3;
    korva::detail::scriptTableData(out, c, "[dbo].[T]");
    const std::string text(out.view());
    EXPECT_EQ(text.rfind(kStart + "INSERT INTO [dbo].[T] VALUES (1, 'a')\r\n-- Run through EXEC", 0), 0u) << text;
    EXPECT_NE(text.find("EXEC (N'INSERT INTO [dbo].[T] VALUES (2, "), std::string::npos);
    EXPECT_NE(text.find("')\r\nINSERT INTO [dbo].[T] VALUES (3, 'c'),\r\n(4, 'd')\r\n" + kEnd), std::string::npos) << text;
}

// A table whose name would break the batch runs every statement through EXEC, so its rows
// stay one to a statement whatever the rows per INSERT.
TEST(KorvaRowsNames, RowsOfATableNamedForExecStandAlone) {
    korvatest::SnapshotFixture snapshot{{{"T$(x)", {korvatest::column("n", "int"), korvatest::column("s", "text")}, {}}}};
    sqldmo::Server server;
    server.connect(snapshot.serverName(), "sa", "");
    std::vector<std::string> queries;
    TableDataContext c;
    c.server = &server;
    c.databaseName = "Shop";
    c.maxTypes = true;
    c.rowsPerInsert = 3;
    c.openRowConnection = [&] { return std::make_unique<Connection>(std::vector{row(1, "a"), row(2, "b")}, queries); };
    ScriptBuffer out;
    korva::detail::scriptTableData(out, c, "[dbo].[T$(x)]");
    const std::string text(out.view());
    EXPECT_EQ(text.find("$("), std::string::npos) << text;
    EXPECT_EQ(text.find("),\r\n("), std::string::npos) << text;
    EXPECT_NE(text.find(" VALUES (1, ''a'')')\r\nEXEC (N'INSERT INTO [dbo].[T$' + N'(x)] VALUES (2, ''b'')')\r\n"),
              std::string::npos)
        << text;
}

TEST_F(KorvaRows, FilterAndOrderShapeTheQuery) {
    struct Case {
        const char* filter;
        bool order;
        std::string query;
    };
    const std::vector<Case> cases = {
        {"", false, "SELECT [n], [s] FROM [dbo].[T]"},
        {"n > 1 AND s LIKE 'a%'", false, "SELECT [n], [s] FROM [dbo].[T] WHERE (n > 1 AND s LIKE 'a%')"},
        // No key: every column the server can order by (not the text column).
        {"", true, "SELECT [n], [s] FROM [dbo].[T] ORDER BY [n]"},
        {"n IN (1, 2)", true, "SELECT [n], [s] FROM [dbo].[T] WHERE (n IN (1, 2)) ORDER BY [n]"},
    };
    for (const Case& c : cases) {
        queries.clear();
        TableDataContext context = this->context({});
        context.rowFilter = c.filter;
        context.orderRows = c.order;
        korva::detail::scriptTableData(out, context, "[dbo].[T]");
        EXPECT_EQ(queries, std::vector<std::string>{c.query}) << c.filter;
    }
}

TEST_F(KorvaRows, AFilterThatCouldLeaveItsClauseIsRefused) {
    out.append("-- schema\r\n");
    TableDataContext c = context({row(1, "a")});
    c.rowFilter = "1=1) DROP TABLE x SELECT (1";
    try {
        korva::detail::scriptTableData(out, c, "[dbo].[T]");
        ADD_FAILURE() << "no error";
    } catch (const korva::detail::ComError& e) {
        EXPECT_NE(e.description().find("[dbo].[T]"), std::string::npos) << e.description();
    }
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(out.view(), "-- schema\r\n");
}

TEST(KorvaRowOrder, KeyThenClusteredIndexThenEveryColumn) {
    using sqldmo::model::IndexColumn;
    auto table = [] {
        sqldmo::model::Table t;
        t.columns = {korvatest::column("a", "int"), korvatest::column("b", "varchar", 10),
                     korvatest::column("c", "ntext"), korvatest::column("d", "xml"),
                     korvatest::column("g", "geography"), korvatest::column("h", "hierarchyid")};
        return t;
    };
    struct Case {
        const char* what;
        sqldmo::model::Table table;
        std::string order;
    };
    std::vector<Case> cases;
    {
        sqldmo::model::Table t = table();
        t.primaryKey = sqldmo::model::KeyConstraint{};
        t.primaryKey->columns = {IndexColumn{"B", true}, IndexColumn{"a", false}};
        sqldmo::model::Index clustered;
        clustered.clustered = true;
        clustered.unique = true;
        clustered.columns = {IndexColumn{"a", false}};
        t.indexes = {clustered};
        cases.push_back({"primary key before a clustered index", t, "[b] DESC, [a]"});
    }
    {
        sqldmo::model::Table t = table();
        sqldmo::model::Index other, clustered;
        other.unique = true;
        other.columns = {IndexColumn{"a", false}};
        clustered.clustered = true;
        clustered.unique = true;
        clustered.columns = {IndexColumn{"b", false}};
        t.indexes = {other, clustered};
        cases.push_back({"unique clustered index", t, "[b]"});
    }
    {
        sqldmo::model::Table t = table();
        sqldmo::model::Index clustered;
        clustered.clustered = true;
        clustered.columns = {IndexColumn{"b", false}};
        t.indexes = {clustered};
        cases.push_back({"clustered index with duplicates, then the rest", t, "[b], [a], [h]"});
    }
    {
        sqldmo::model::Table t = table();
        sqldmo::model::KeyConstraint unique;
        unique.clustered = true;
        unique.columns = {IndexColumn{"a", true}};
        t.uniqueConstraints = {unique};
        cases.push_back({"clustered unique constraint", t, "[a] DESC"});
    }
    cases.push_back({"no key", table(), "[a], [b], [h]"});
    {
        sqldmo::model::Table t;
        t.columns = {korvatest::column("img", "image")};
        cases.push_back({"nothing orderable", t, ""});
    }
    for (const Case& c : cases) EXPECT_EQ(korva::detail::rowOrder(c.table), c.order) << c.what;
}

TEST(RowFilterShape, WhatStaysOneCondition) {
    struct Case {
        const char* condition;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"Status = 1", true},
        {"Name = 'O''Brien; --' AND [odd]]name)] > 0", true},
        {"(a = 1 OR b = 2) AND c IN (SELECT x FROM dbo.Y)", true},
        {"\"quoted\"\"id\" IS NULL", true},
        {"", false},
        {"   ", false},
        {"a = 1; DROP TABLE t", false},
        {"a = 1) OR (1 = 1", false},
        {"1=1) DROP TABLE x SELECT (1", false},
        {"(a = 1", false},
        {"a = 'open", false},
        {"[a = 1", false},
        {"a = 1 -- rest", false},
        {"a = 1 /* rest */", false},
        {"a = 1\r\nGO", false},
        {"a = 'x\ny'", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqldmo::rowFilterProblem(c.condition).empty(), c.accepted) << c.condition;
}

}  // namespace
