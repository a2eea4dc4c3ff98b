// Shape checks of a row filter.
#include "sqldmo/rows/RowFilter.h"

namespace sqldmo {

std::string rowFilterProblem(std::string_view condition) {
    if (condition.find_first_not_of(" \t") == std::string_view::npos) return "the condition is empty";
    int depth = 0;
    for (std::size_t i = 0; i < condition.size(); ++i) {
        const char c = condition[i];
        if (c == '\r' || c == '\n') return "the condition holds a line break";
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= condition.size()) return std::string("a quote opened with ") + c + " is not closed";
                if (condition[j] == '\r' || condition[j] == '\n') return "the condition holds a line break";
                if (condition[j] != close) continue;
                if (j + 1 < condition.size() && condition[j + 1] == close) {
                    ++j;  // a doubled closing character stays inside
                    continue;
                }
                break;
            }
            i = j;
            continue;
        }
        if (c == ';') return "a \";\" would end the statement";
        if ((c == '-' || c == '/') && i + 1 < condition.size() && condition[i + 1] == (c == '-' ? '-' : '*'))
            return "comments are not allowed";
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) return "a \")\" closes more than the condition opened";
    }
    if (depth != 0) return "a \"(\" is not closed";
    return {};
}

std::string rowFilterClause(std::string_view condition) {
    return " WHERE (" + std::string(condition) + ")";
}

}  // namespace sqldmo
