// The data settings as the Data Options page holds them while they are edited: the row filters
// and name patterns in the order shown, blank and unfinished rows included. Options() turns them
// into the command file's TDBDataOptions. Free of widgets, so the page's rules can be tried
// without a window.
#pragma once

#include "app/model/TDBDataOptions.h"

#include <QString>
#include <vector>

namespace tavil {

struct TDataOptionsDraft {
    int RowsPerInsert = 1;
    int Jobs = 1;
    bool OrderRows = false;
    bool ScriptDates = true;
    std::vector<TDBRowFilter> Filters;     // rows as shown
    std::vector<TDBNamePattern> Patterns;  // rows as shown

    static TDataOptionsDraft FromOptions(const TDBDataOptions& options);

    // The settings with texts trimmed and the numbers brought into range. Blank rows, a table
    // without a condition and repeated patterns are left out; patterns are put by kind,
    // includes before excludes, the order the command file keeps them in. Raises EQMException
    // for a row whose text would be lost or never used: a condition without a table, a table
    // not written as owner.name, a table with two filters.
    TDBDataOptions Options() const;
};

// Why a filter row cannot be used as it stands, for showing beside the row: the table is
// missing or not owner.name, or the runs would refuse the condition. Empty for a usable row and
// for a blank one.
QString FilterProblem(const TDBRowFilter& row);

// Adds `text` (trimmed) as an include pattern of `kind` after the others; false when the text is
// blank or the kind has that include pattern already (letter case ignored).
bool AddIncludePattern(std::vector<TDBNamePattern>& patterns, int kind, const QString& text);

}  // namespace tavil
