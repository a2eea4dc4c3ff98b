// The rows of one catalogue query, read whole, with its columns found by name: what the
// catalogue readers assemble the model from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sqldmo/model/Value.h"

namespace sqldmo::tds {

class TdsConnection;

struct CatalogRows {
    std::string tag;
    std::vector<std::string> names;
    std::vector<std::vector<Value>> rows;

    // The position of a result column, letters case-insensitive; throws InvalidArgument when
    // the query returned none of that name.
    std::size_t col(const char* name) const;
};

// Runs the catalogue query `tag` on `c`. A query the server's version has no views for is not
// sent: its result has the declared column names and no rows.
CatalogRows runCatalogQuery(TdsConnection& c, const char* tag);

}  // namespace sqldmo::tds
