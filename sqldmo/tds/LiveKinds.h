// Reading the kinds outside the seven (sequences, synonyms, table types, XML schema
// collections, partition functions and schemes, partitioning) and what no script reproduces,
// into a database the live reader has otherwise filled.
#pragma once

#include "sqldmo/model/Catalog.h"
#include "sqldmo/tds/TdsConnection.h"

namespace sqldmo::tds {

// Runs the queries of appendKindQueries() that the server's version has, once each, and adds
// what they give to `db` (its tables must be in place: columns, keys and indexes).
void readKinds(TdsConnection& connection, model::Database& db);

}  // namespace sqldmo::tds
