// Running one catalogue query and keeping its rows.
#include "sqldmo/tds/CatalogRows.h"

#include <strings.h>

#include "sqldmo/Error.h"
#include "sqldmo/tds/CatalogQueries.h"
#include "sqldmo/tds/TdsRowSet.h"

namespace sqldmo::tds {

std::size_t CatalogRows::col(const char* name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name) == 0) return i;
    throw Error(errors::InvalidArgument, "The catalogue query '" + tag + "' returned no column '" + name + "'.");
}

CatalogRows runCatalogQuery(TdsConnection& c, const char* tag) {
    CatalogRows r;
    r.tag = tag;
    const CatalogQuery* q = findCatalogQuery(tag);
    if (!q) throw Error(errors::InvalidArgument, "There is no catalogue query '" + r.tag + "'.");
    const std::string sql = runsOn(*q, c.versionMajor()) ? catalogSql(*q, c.versionMajor()) : std::string();
    if (sql.empty()) {
        // Nothing to ask this version (2005+ views on 2000): no rows.
        for (const auto& column : q->columns) r.names.emplace_back(column.name);
        return r;
    }
    TdsRowSet rs(c, sql);
    for (const auto& column : rs.columns()) r.names.push_back(column.name);
    while (rs.next()) {
        std::vector<Value> row(r.names.size());
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = rs.value(i);
        r.rows.push_back(std::move(row));
    }
    return r;
}

}  // namespace sqldmo::tds
