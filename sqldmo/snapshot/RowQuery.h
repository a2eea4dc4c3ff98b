// The one statement a snapshot answers: SELECT column list FROM table, with an ORDER BY list
// or a WHERE clause noted (a snapshot keeps its rows in one order and evaluates no condition).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqldmo::snapshot::detail {

struct RowQuery {
    std::optional<long long> top;      // SELECT TOP n
    bool allColumns = false;           // SELECT *
    std::vector<std::string> columns;  // as written, brackets and quotes removed, in order
    std::vector<std::string> table;    // the parts of the table name: [database.][owner.]table
    std::vector<std::string> orderBy;  // ORDER BY column names (ASC / DESC dropped)
    bool where = false;                // a WHERE clause follows the table (its text is not read)
};

// Parses "SELECT [TOP n] [c1], [c2] FROM [owner].[table]": keywords in any case, names bracketed (with
// "]]" for "]"), double-quoted (with "\"\"" for "\"") or plain, one to three name parts, blanks
// and line breaks anywhere between tokens, then "ORDER BY name [ASC|DESC], …" or "WHERE …" (the
// rest taken as the condition), an optional ";" at the end. nullopt for anything else.
std::optional<RowQuery> parseRowQuery(std::string_view sql);

}  // namespace sqldmo::snapshot::detail
