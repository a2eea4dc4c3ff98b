// What a catalogue must hold for a script to be written from it: every key and index has
// columns, and so has every foreign key, as many on each side; the columns they name are the
// table's own. A catalogue read from a server always passes; one read from a file may not.
#pragma once

#include <string>

#include "sqldmo/model/Catalog.h"

namespace sqldmo::model {

// The first problem found, as "<what> of <owner>.<table>" text; empty when there is none.
std::string catalogueProblem(const Database& database);

}  // namespace sqldmo::model
