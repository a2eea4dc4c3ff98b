// Reading the kinds outside the seven (sequences, synonyms, table types, XML schema
// collections, partition functions and schemes, partitioning) and what no script reproduces,
// into a database the live reader has otherwise filled.
#pragma once

#include <utility>
#include <vector>

#include "sqldmo/model/Catalog.h"
#include "sqldmo/tds/TdsConnection.h"

namespace sqldmo::tds {

// Rows of the "permissions" and "properties" queries whose object none of the seven kinds
// holds: by model id, the object id of a sequence or synonym (class 1) or the negated type id
// of a table type (class 6). readKinds gives them to the kinds it reads.
struct KindRows {
    std::vector<std::pair<model::ObjectId, model::Permission>> permissions;
    std::vector<std::pair<model::ObjectId, model::ExtendedProperty>> properties;
};

// Runs the queries of appendKindQueries() that the server's version has, once each, and adds
// what they give to `db` (its tables must be in place: columns, keys and indexes), with the
// permissions and properties of the kinds.
void readKinds(TdsConnection& connection, model::Database& db, KindRows rows);

}  // namespace sqldmo::tds
