// The WHERE condition a user keeps with a table: checked before it is put into a row query,
// so that the text stays one condition inside the parentheses it is wrapped in.
#pragma once

#include <string>
#include <string_view>

namespace sqldmo {

// Why `condition` cannot be used as a row filter, or "" when it can. Refused: an empty
// condition, a line break, an unclosed quote ('…', "…" or […]), a ")" that closes more than
// the condition opened or a "(" left open, and outside quotes a ";" or a comment ("--", "/*").
// Only the text's shape is checked; whether the server accepts it is for the server to say.
std::string rowFilterProblem(std::string_view condition);

// " WHERE (condition)", the clause a row query gets for a filter that has no problem.
std::string rowFilterClause(std::string_view condition);

}  // namespace sqldmo
