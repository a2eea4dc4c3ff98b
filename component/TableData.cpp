// Data sections of tables.
#include "component/TableData.h"

#include <algorithm>
#include <vector>

#include "component/ComError.h"
#include "component/Literals.h"
#include "sqldmo/model/Names.h"
#include "sqldmo/rows/RowFilter.h"

namespace korva::detail {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The system type of a catalogue column: a user-defined type stands for its base type.
sqldmo::SqlType systemType(const sqldmo::Column& column) {
    sqldmo::SqlType t = sqldmo::sqlTypeFromName(column.baseType());
    if (t == sqldmo::SqlType::Unknown) t = sqldmo::sqlTypeFromName(column.datatype());
    return t;
}

bool orderable(const sqldmo::model::Column& model) {
    const sqldmo::Column column(model);
    const sqldmo::SqlType t = systemType(column);
    if (t == sqldmo::SqlType::Text || t == sqldmo::SqlType::NText || t == sqldmo::SqlType::Image) return false;
    // A type this code does not know by name (xml, a CLR type) may not be comparable.
    return t != sqldmo::SqlType::Unknown;
}

bool insertable(const sqldmo::Column& column) {
    return !column.isComputed() && systemType(column) != sqldmo::SqlType::Timestamp;
}

// GetValue: the literal of field `index` of the current row.
LiteralForm getValue(ScriptBuffer& out, const sqldmo::RowSet& rows, std::size_t index, sqldmo::SqlType type,
                     bool maxTypes) {
    try {
        return appendLiteral(out, rows.value(index), type, maxTypes);
    } catch (...) {
        reraiseAs("_GetValue");
    }
}

// The lines before a table's rows: its foreign keys and checks and its triggers are off while
// the rows go in, so that rows referring to tables loaded later (or to each other, in a cycle)
// are accepted and no trigger changes other tables or the rows themselves.
void appendLoadStart(ScriptBuffer& out, const std::string& name) {
    out.append("ALTER TABLE " + name + " NOCHECK CONSTRAINT ALL");
    out.append(kLineEnd);
    out.append("ALTER TABLE " + name + " DISABLE TRIGGER ALL");
    out.append(kLineEnd);
}

// The lines after them: triggers and constraints on again, the constraints without checking the
// rows just loaded (as the schema creates them, WITH NOCHECK); then off again whatever the
// catalogue records as disabled.
void appendLoadEnd(ScriptBuffer& out, const std::string& name, const sqldmo::model::Table& model,
                   const sqldmo::model::Database& database, const sqldmo::script::LeftOutFor70& leftOut, bool only70) {
    out.append("ALTER TABLE " + name + " ENABLE TRIGGER ALL");
    out.append(kLineEnd);
    out.append("ALTER TABLE " + name + " CHECK CONSTRAINT ALL");
    out.append(kLineEnd);
    auto noCheck = [&](const std::string& constraint) {
        if (constraint.empty()) return;
        out.append("ALTER TABLE " + name + " NOCHECK CONSTRAINT " + bracketName(constraint));
        out.append(kLineEnd);
    };
    // What the schema left out is not there to turn off.
    for (const sqldmo::model::ForeignKey& fk : model.foreignKeys) {
        if (!fk.disabled) continue;
        if (only70) {
            const sqldmo::model::Table* table = nullptr;
            for (const sqldmo::model::Table& t : database.tables)
                if (t.id == fk.referencedTableId) table = &t;
            if (!table) table = database.findTable(fk.referencedOwner, fk.referencedTable);
            if (leftOut.foreignKey(fk, table ? sqldmo::script::LeftOutFor70::of(*table, database)
                                             : sqldmo::script::LeftOutFor70()))
                continue;
        }
        noCheck(fk.name);
    }
    for (const sqldmo::model::CheckConstraint& check : model.checks)
        if (check.disabled && !leftOut.check(check)) noCheck(check.name);
    for (const sqldmo::model::Trigger& trigger : model.triggers) {
        if (!trigger.disabled || trigger.name.empty() || leftOut.trigger(trigger)) continue;
        out.append("ALTER TABLE " + name + " DISABLE TRIGGER " + bracketName(trigger.name));
        out.append(kLineEnd);
    }
}

}  // namespace

std::string rowOrder(const sqldmo::model::Table& table) {
    std::vector<sqldmo::model::IndexColumn> keys;
    bool unique = false;
    if (table.primaryKey) {
        keys = table.primaryKey->columns;
        unique = true;
    } else {
        for (const sqldmo::model::KeyConstraint& k : table.uniqueConstraints)
            if (k.clustered && keys.empty()) {
                keys = k.columns;
                unique = true;
            }
        for (const sqldmo::model::Index& i : table.indexes)
            if (i.clustered && keys.empty()) {
                keys = i.columns;
                unique = i.unique;
            }
    }
    if (!unique)
        for (const sqldmo::model::Column& c : table.columns)
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const sqldmo::model::IndexColumn& k) { return sqldmo::model::sameName(k.name, c.name); }))
                keys.push_back({c.name, false});
    std::string list;
    for (const sqldmo::model::IndexColumn& k : keys) {
        const auto column = std::find_if(table.columns.begin(), table.columns.end(),
                                         [&](const sqldmo::model::Column& c) { return sqldmo::model::sameName(c.name, k.name); });
        if (column == table.columns.end() || !orderable(*column)) continue;
        if (!list.empty()) list += ", ";
        list += bracketName(column->name);
        if (k.descending) list += " DESC";
    }
    return list;
}

std::string buildQuerySQL(const sqldmo::Table& table, bool* hasIdentity, const sqldmo::script::LeftOutFor70& leftOut) {
    try {
        std::string list;
        bool identity = false;
        sqldmo::Columns columns = table.columns();
        std::int32_t count = columns.count();
        for (std::int32_t i = 1; i <= count; ++i) {
            sqldmo::Column column = columns.item(i);
            if (!insertable(column) || leftOut.column(column.name())) continue;
            if (column.identity()) identity = true;
            list += bracketName(column.name());
            list += ", ";
        }
        if (!list.empty()) list.resize(list.size() - 2);
        if (hasIdentity) *hasIdentity = identity;
        return list;
    } catch (...) {
        reraiseAs("_BuildQuerySQL");
    }
}

void scriptTableData(ScriptBuffer& out, const TableDataContext& context, const std::string& name) {
    const std::size_t start = out.size();
    try {
        sqldmo::Database& database = context.server->databases().item(context.databaseName);
        sqldmo::Table table = database.tables().item(name);
        const sqldmo::script::LeftOutFor70 leftOut =
            context.only70 ? sqldmo::script::LeftOutFor70::of(table.table(), database.model()) : sqldmo::script::LeftOutFor70();
        bool hasIdentity = false;
        const std::string columns = buildQuerySQL(table, &hasIdentity, leftOut);
        bool anyRow = false;
        if (!columns.empty()) {
            std::unique_ptr<sqldmo::RowConnection> connection = context.openRowConnection();
            std::string query = "SELECT " + columns + " FROM " + name;
            if (!context.rowFilter.empty()) {
                const std::string problem = sqldmo::rowFilterProblem(context.rowFilter);
                if (!problem.empty())
                    throw ComError(status::Fail, "_ScriptTableData",
                                   "The row filter of table " + name + " cannot be used: " + problem + ".");
                query += sqldmo::rowFilterClause(context.rowFilter);
            }
            if (context.orderRows) {
                const std::string order = rowOrder(table.table());
                if (!order.empty()) query += " ORDER BY " + order;
            }
            std::unique_ptr<sqldmo::RowSet> rows = connection->execute(query);

            // Each field's type, looked up once: the catalogue column of the field's name.
            const std::vector<sqldmo::ResultColumn>& fields = rows->columns();
            std::vector<sqldmo::SqlType> types;
            types.reserve(fields.size());
            sqldmo::Columns catalogue = table.columns();
            for (const sqldmo::ResultColumn& field : fields) {
                sqldmo::SqlType t = sqldmo::SqlType::Unknown;
                try {
                    t = systemType(catalogue.item(field.name));
                } catch (const sqldmo::Error&) {
                    // A field the catalogue does not name: its own type decides.
                }
                if (t == sqldmo::SqlType::Unknown) t = field.type;
                types.push_back(t);
            }

            std::string prefix = "INSERT INTO " + name;
            if (context.includeColumnNames || hasIdentity) prefix += " (" + columns + ")";
            prefix += " VALUES ";

            // With several rows per statement, a statement's rows after the first each go on a
            // line of their own after ",": "INSERT … VALUES (…),", "(…),", …, "(…)".
            const int perStatement = std::clamp(context.rowsPerInsert, 1, 1000);
            int inStatement = 0;  // rows of the open statement
            bool execVariables = false;  // declared in this table's batch
            std::int64_t rowsWritten = 0;
            while (rows->next()) {
                if (!anyRow) {
                    appendLoadStart(out, name);
                    if (hasIdentity) {
                        out.append("SET IDENTITY_INSERT " + name + " ON");
                        out.append(kLineEnd);
                    }
                }
                anyRow = true;
                for (;;) {
                    const std::size_t rowStart = out.size();
                    bool exec = false;
                    if (inStatement > 0) {
                        out.append(',');
                        out.append(kLineEnd);
                    } else {
                        out.append(prefix);
                    }
                    out.append('(');
                    for (std::size_t i = 0; i < types.size(); ++i) {
                        if (i > 0) out.append(", ");
                        exec |= getValue(out, *rows, i, types[i], context.maxTypes) == LiteralForm::ThroughExec;
                    }
                    out.append(')');
                    if (exec && inStatement > 0) {
                        // Only a statement of its own can run through EXEC: the open one ends
                        // before this row, which is written again as the first of a new one.
                        out.truncate(rowStart);
                        out.append(kLineEnd);
                        inStatement = 0;
                        continue;
                    }
                    if (exec) {
                        runThroughExec(out, rowStart, !execVariables);
                        execVariables = true;
                        inStatement = perStatement;  // nothing joins an EXEC statement
                    } else {
                        ++inStatement;
                    }
                    break;
                }
                if (inStatement >= perStatement) {
                    out.append(kLineEnd);
                    inStatement = 0;
                }
                out.drainIfFull();
                if (context.afterRow) context.afterRow(++rowsWritten);
            }
            if (inStatement > 0) out.append(kLineEnd);
            if (anyRow && hasIdentity) {
                out.append("SET IDENTITY_INSERT " + name + " OFF");
                out.append(kLineEnd);
            }
            if (anyRow) appendLoadEnd(out, name, table.table(), database.model(), leftOut, context.only70);
        }
        if (anyRow) {
            out.append("GO");
            out.append(kLineEnd);
        }
        out.append(kLineEnd);
    } catch (...) {
        out.truncate(start);
        reraiseAs("_ScriptTableData");
    }
}

}  // namespace korva::detail
