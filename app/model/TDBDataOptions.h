// How table rows are written (section "Data" of a command file): statements of several rows,
// a stable row order, header lines without dates, and a WHERE condition per table. Plain data;
// the defaults give the rows as a file without the section always did.
#pragma once

#include <QString>

#include <vector>

namespace tavil {

struct TDBRowFilter {
    QString Table;  // "owner.name", as in the object lists
    QString Where;  // the condition after WHERE, T-SQL text as the user wrote it
};

// An object-list pattern of one kind (TCmdFile::Kind), bringing objects in or, with Exclude,
// keeping those it matches out of what the kind's patterns bring.
struct TDBNamePattern {
    int Kind = 0;
    QString Pattern;
    bool Exclude = false;
};

struct TDBDataOptions {
    static constexpr int MaxRowsPerInsert = 1000;
    static constexpr int MaxJobs = 8;

    int RowsPerInsert = 1;     // 1 … MaxRowsPerInsert
    bool OrderRows = false;    // by primary key, else clustered index, else every column
    bool ScriptDates = true;   // "Script Date: …" in header lines
    int Jobs = 1;              // connections reading table rows at once, 1 … MaxJobs
    std::vector<TDBRowFilter> RowFilters;
    std::vector<TDBNamePattern> NamePatterns;  // by kind; per kind includes, then excludes

    // The filter of a table (owner and name matched without regard to case), or nullptr.
    const TDBRowFilter* FilterOf(const QString& fullName) const
    {
        for (const TDBRowFilter& f : RowFilters)
            if (f.Table.compare(fullName, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }

    bool IsDefault() const
    {
        return RowsPerInsert == 1 && Jobs == 1 && !OrderRows && ScriptDates && RowFilters.empty() && NamePatterns.empty();
    }
};

}  // namespace tavil
