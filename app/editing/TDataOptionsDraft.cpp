// The data page's rules: from rows to the command file's data settings and back.
#include "app/editing/TDataOptionsDraft.h"

#include "app/support/EQMException.h"
#include "sqldmo/rows/RowFilter.h"

#include <algorithm>

namespace tavil {

namespace {

// A row is blank only when both the table and the condition are empty after trimming. Options
// skips such rows without complaint, and FilterProblem returns no text for them.
bool isBlank(const TDBRowFilter& row) { return row.Table.trimmed().isEmpty() && row.Where.trimmed().isEmpty(); }

// "owner.name" with both parts given.
bool isOwnerAndName(const QString& table)
{
    // Only the first dot is checked. "dbo.Orders" has its dot at 3 in a size of 10, so it passes.
    // ".Orders" (dot at 0) and "dbo." (dot at 3, size − 1 = 3) fail. "a.b.c" passes.
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    return dot > 0 && dot < table.size() - 1;
}

// Only builds the Warning-level exception; the callers throw it.
EQMException refused(const QString& text) { return EQMException(text, EQMException::Warning); }

}  // namespace

// Copies the settings unchanged: nothing is trimmed or clamped here, because Options does that on
// the way back.
TDataOptionsDraft TDataOptionsDraft::FromOptions(const TDBDataOptions& options)
{
    TDataOptionsDraft d;
    d.RowsPerInsert = options.RowsPerInsert;
    d.Jobs = options.Jobs;
    d.OrderRows = options.OrderRows;
    d.ScriptDates = options.ScriptDates;
    d.Filters = options.RowFilters;
    d.Patterns = options.NamePatterns;
    return d;
}

TDBDataOptions TDataOptionsDraft::Options() const
{
    TDBDataOptions o;
    // Out-of-range counts are pulled in, not refused: 0 becomes 1, and anything above the maximum
    // becomes the maximum. The page's spin boxes use the same limits.
    o.RowsPerInsert = std::clamp(RowsPerInsert, 1, TDBDataOptions::MaxRowsPerInsert);
    o.Jobs = std::clamp(Jobs, 1, TDBDataOptions::MaxJobs);
    o.OrderRows = OrderRows;
    o.ScriptDates = ScriptDates;
    // The checks run in a fixed order: blank, no table, not owner.name, no condition, repeated
    // table. A table without a condition is therefore dropped before the repeat check, and
    // messages use the 1-based row number.
    for (size_t i = 0; i < Filters.size(); ++i) {
        const QString table = Filters[i].Table.trimmed();
        const QString where = Filters[i].Where.trimmed();
        const QString row = QString::number(i + 1);
        if (table.isEmpty() && where.isEmpty())
            continue;
        if (table.isEmpty())
            throw refused(QStringLiteral("Row filter %1 has a condition but no table.").arg(row));
        if (!isOwnerAndName(table))
            throw refused(QStringLiteral("Row filter %1: name the table with its owner, as in 'dbo.%2'.").arg(row, table));
        if (where.isEmpty())
            continue;  // a table alone filters nothing
        // o holds only the filters accepted earlier in this loop, so a repeated table is refused
        // at its later row.
        if (o.FilterOf(table))
            throw refused(QStringLiteral("The table '%1' has more than one row filter; keep one.").arg(table));
        o.RowFilters.push_back({table, where});
    }
    // The nested loops sort the output by kind 0 to 6, includes before excludes, and keep the
    // shown order within each group. A pattern with a kind outside 0–6 is never copied. Of "Ord*"
    // and "ord*" as Tables includes, only the first spelling is kept.
    for (int kind = 0; kind < 7; ++kind)
        for (const bool exclude : {false, true})
            for (const TDBNamePattern& p : Patterns) {
                const QString text = p.Pattern.trimmed();
                if (p.Kind != kind || p.Exclude != exclude || text.isEmpty())
                    continue;
                const bool known = std::any_of(o.NamePatterns.begin(), o.NamePatterns.end(), [&](const TDBNamePattern& q) {
                    return q.Kind == kind && q.Exclude == exclude && q.Pattern.compare(text, Qt::CaseInsensitive) == 0;
                });
                if (!known)
                    o.NamePatterns.push_back({kind, text, exclude});
            }
    return o;
}

QString FilterProblem(const TDBRowFilter& row)
{
    if (isBlank(row))
        return QString();
    const QString table = row.Table.trimmed();
    if (table.isEmpty())
        return QStringLiteral("No table is named.");
    if (!isOwnerAndName(table))
        return QStringLiteral("Name the table with its owner, as in dbo.Orders.");
    // A table with no condition is reported here, though Options only drops that row.
    if (row.Where.trimmed().isEmpty())
        return QStringLiteral("No condition: the table's rows are all scripted.");
    const std::string problem = sqldmo::rowFilterProblem(row.Where.trimmed().toStdString());
    // An empty answer from sqldmo::rowFilterProblem means the condition is accepted.
    return problem.empty() ? QString() : QStringLiteral("The condition is refused: %1.").arg(QString::fromStdString(problem));
}

bool AddIncludePattern(std::vector<TDBNamePattern>& patterns, int kind, const QString& text)
{
    const QString pattern = text.trimmed();
    if (pattern.isEmpty())
        return false;
    // Only includes of the same kind block the add; an exclude with the same text does not. The
    // new pattern goes at the end, and Options sorts it later.
    for (const TDBNamePattern& p : patterns)
        if (p.Kind == kind && !p.Exclude && p.Pattern.trimmed().compare(pattern, Qt::CaseInsensitive) == 0)
            return false;
    patterns.push_back({kind, pattern, false});
    return true;
}

}  // namespace tavil
