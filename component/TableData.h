// The data section of one table: the column list (BuildQuerySQL), one SELECT over a fresh
// row-reading connection, one INSERT line per row as the rows arrive (ScriptTableData), and
// each field's literal (GetValue).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/ScriptBuffer.h"
#include "sqldmo/objects/Sqldmo.h"
#include "sqldmo/rows/RowConnection.h"
#include "sqldmo/script/LeftOut70.h"

namespace korva::detail {

struct TableDataContext {
    sqldmo::Server* server = nullptr;
    std::string databaseName;
    // Opens the row-reading connection a table is read through (one per table).
    std::function<std::unique_ptr<sqldmo::RowConnection>()> openRowConnection;
    bool includeColumnNames = false;
    // The server the script is for has varchar(max) and nvarchar(max): the catalogue's server is
    // version 9 or later and the script is not one for SQL Server 7.0.
    bool maxTypes = false;
    // The schema is scripted for SQL Server 7.0: what it leaves out of a table gets no data.
    bool only70 = false;
    // Rows per INSERT statement: 1, or up to 1000 as one VALUES list (the caller allows more
    // than 1 only for sources whose server takes such lists, 2008 and later, and maxTypes). A
    // statement that runs through EXEC holds one row.
    int rowsPerInsert = 1;
    // Rows read in a stable order (see rowOrder).
    bool orderRows = false;
    // The WHERE condition of the table whose data is scripted next ("" for all rows); checked
    // by sqldmo::rowFilterProblem.
    std::string rowFilter;
    // Called after each row is written with the rows written so far; it may throw to stop.
    std::function<void(std::int64_t rows)> afterRow;
};

// The bracketed list of the table's columns that can be inserted (all but timestamp and
// computed columns, nor those in `leftOut`), ", "-separated, in catalogue order; empty when
// there is none. `hasIdentity` tells whether the list holds the identity column. Errors under
// "_BuildQuerySQL".
std::string buildQuerySQL(const sqldmo::Table& table, bool* hasIdentity,
                          const sqldmo::script::LeftOutFor70& leftOut = {});

// The ORDER BY list that reads a table's rows the same way each time: the primary key, else the
// clustered index (followed, when it is not unique, by the other columns), else every column;
// columns a server cannot order by (text, ntext, image, xml, CLR types) are left out. Empty when
// nothing is left.
std::string rowOrder(const sqldmo::model::Table& table);

// What writing a table's data section needs from the catalogue, gathered beforehand so that the
// rows can be written on any thread without touching the catalogue objects (which load lazily).
struct TableDataPlan {
    std::string name;                                     // the Dependencies entry
    std::shared_ptr<const sqldmo::model::Table> table;    // a copy: field types are looked up in it
    std::string columns;                                  // buildQuerySQL's list; empty: no SELECT
    bool hasIdentity = false;
    std::string query;                                    // the SELECT, its filter and order
    std::string filterProblem;                            // why the row filter cannot be used
    std::vector<std::string> loadEnd;                     // the statements after the rows
    // A 2005+ table with a filtered, XML or spatial index: SQL Server refuses rows for it unless
    // QUOTED_IDENTIFIER and ARITHABORT are on, and sqlcmd starts with both off.
    bool strictSettings = false;
};

// Reads the catalogue for table `name` (with the context's row filter). Errors under
// "_ScriptTableData". Calling thread only.
TableDataPlan planTableData(const TableDataContext& context, const std::string& name);

// Writes the data section of a planned table; uses of `context` only openRowConnection, afterRow
// and the script settings, so it may run on another thread when those two may.
void writeTableData(ScriptBuffer& out, const TableDataPlan& plan, const TableDataContext& context);

// Appends the data section of table `name` (a Dependencies entry, used unchanged): INSERT
// lines, framed by SET IDENTITY_INSERT ON/OFF when the list holds the identity column (then
// always with the column list, which the server demands), "GO" when there was a row, and
// always an empty line. A table with rows has its constraints and triggers off around them
// (NOCHECK CONSTRAINT ALL, DISABLE TRIGGER ALL before; ENABLE TRIGGER ALL, CHECK CONSTRAINT
// ALL after, then NOCHECK / DISABLE TRIGGER again for each one the catalogue records as
// disabled and the schema created; from a 2005+ source, outside a script for 7.0, then WITH CHECK
// CHECK CONSTRAINT for each check constraint the source trusts), all in its one batch. A row whose long value cannot be joined
// without a max type on a server that has none (maxTypes false) is run through EXEC. On failure
// nothing of the section stays in `out` (unless `out` drained part of it: then the script as a
// whole has failed). Between rows `out` may drain. Errors under "_ScriptTableData".
void scriptTableData(ScriptBuffer& out, const TableDataContext& context, const std::string& name);

// After the data sections of the tables `names` (Dependencies entries): from a 2005+ source,
// outside a script for 7.0, WITH CHECK CHECK CONSTRAINT for each foreign key of theirs that the
// source trusts and has enabled, so that it is trusted again once every table holds its rows;
// then "GO" and an empty line. Nothing when there is none. Errors under "_ScriptTableData".
void scriptForeignKeyTrust(ScriptBuffer& out, const TableDataContext& context, const std::vector<std::string>& names);

}  // namespace korva::detail
