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
    switch (t) {
    // The server sorts none of these: text, ntext, image, xml, geography and geometry are not
    // comparable, and a user CLR type or one this code does not know may not be either.
    case sqldmo::SqlType::Text: case sqldmo::SqlType::NText: case sqldmo::SqlType::Image:
    case sqldmo::SqlType::Xml: case sqldmo::SqlType::Geography: case sqldmo::SqlType::Geometry:
    case sqldmo::SqlType::Udt: case sqldmo::SqlType::Unknown:
        return false;
    default:
        return true;
    }
}

// The type a CLR value is cast to: the system type's name, or the user type's name, qualified
// by its schema when the catalogue gives one. Empty for other types.
std::string clrTypeText(const sqldmo::Column& column) {
    const sqldmo::model::Column& c = column.model();
    switch (sqldmo::sqlTypeFromName(c.dataType)) {
    case sqldmo::SqlType::Geography: case sqldmo::SqlType::Geometry: case sqldmo::SqlType::HierarchyId:
        return std::string(sqldmo::sqlTypeName(sqldmo::sqlTypeFromName(c.dataType)));
    case sqldmo::SqlType::Unknown:
        if (!c.baseType.empty() && sqldmo::sqlTypeFromName(c.baseType) != sqldmo::SqlType::Unknown) return {};
        return c.dataTypeSchema.empty() ? bracketName(c.dataType)
                                        : bracketName(c.dataTypeSchema) + "." + bracketName(c.dataType);
    default:
        return {};
    }
}

// A column's type as an error names it: "datetime2(7)", "nvarchar(40)", "[geo].[Point]".
std::string typeLabel(const sqldmo::Column& column, sqldmo::SqlType type) {
    const sqldmo::model::Column& c = column.model();
    std::string label = c.dataType.empty() ? std::string(sqldmo::sqlTypeName(type)) : c.dataType;
    switch (type) {
    case sqldmo::SqlType::Time: case sqldmo::SqlType::DateTime2: case sqldmo::SqlType::DateTimeOffset:
        if (c.dataType == sqldmo::sqlTypeName(type)) label += "(" + std::to_string(c.scale) + ")";
        break;
    default: break;
    }
    return label;
}

// Whether a table or column name holds what would break the batch or be changed on the way to
// the server: a line break (a line after it could read as a batch-tool command; a lone CR or
// LF would come back as CR LF), a NUL or a "$(" variable reference. The statements of such a
// table are run through EXEC, whose text holds none of these.
bool unsafeName(std::string_view name) {
    return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
           name.find("$(") != std::string_view::npos;
}

// Writes the statements of one data section, each through EXEC when the names call for it.
struct Statements {
    ScriptBuffer& out;
    bool throughExec = false;
    bool variablesDeclared = false;  // in this table's batch

    void begin(std::size_t& at) const { at = out.size(); }
    // Ends the statement begun at `at`; `exec` when a literal in it needs EXEC.
    void end(std::size_t at, bool exec) {
        if (exec || throughExec) {
            if (throughExec)
                runThroughExec(out, at, !variablesDeclared,
                               "the table's or a column's name holds a line break or \"$\" + \"(\" that batch tools "
                               "would misread.");
            else
                runThroughExec(out, at, !variablesDeclared);
            variablesDeclared = true;
        }
        out.append(kLineEnd);
    }
    void line(const std::string& statement) {
        std::size_t at;
        begin(at);
        out.append(statement);
        end(at, false);
    }
};

bool insertable(const sqldmo::Column& column) {
    return !column.isComputed() && systemType(column) != sqldmo::SqlType::Timestamp;
}

// GetValue: the literal of field `index` of the current row.
LiteralForm getValue(ScriptBuffer& out, const sqldmo::RowSet& rows, std::size_t index, sqldmo::SqlType type,
                     bool maxTypes, const std::string& clrType) {
    try {
        return appendLiteral(out, rows.value(index), type, maxTypes, clrType);
    } catch (...) {
        reraiseAs("_GetValue");
    }
}

// The lines before a table's rows: its foreign keys and checks and its triggers are off while
// the rows go in, so that rows referring to tables loaded later (or to each other, in a cycle)
// are accepted and no trigger changes other tables or the rows themselves.
void appendLoadStart(Statements& out, const std::string& name) {
    out.line("ALTER TABLE " + name + " NOCHECK CONSTRAINT ALL");
    out.line("ALTER TABLE " + name + " DISABLE TRIGGER ALL");
}

// The lines after them: triggers and constraints on again, the constraints without checking the
// rows just loaded (as the schema creates them, WITH NOCHECK); then off again whatever the
// catalogue records as disabled. With `restoreTrust` (a 2005+ source, which records trust), each
// check constraint the source trusts is then checked against the rows (WITH CHECK CHECK
// CONSTRAINT), so that it is trusted again; the untrusted ones stay as they were. Foreign keys
// wait for the rows of every table (scriptForeignKeyTrust).
std::vector<std::string> loadEndLines(const std::string& name, const sqldmo::model::Table& model,
                                      const sqldmo::model::Database& database,
                                      const sqldmo::script::LeftOutFor70& leftOut, bool only70, bool restoreTrust) {
    std::vector<std::string> lines;
    lines.push_back("ALTER TABLE " + name + " ENABLE TRIGGER ALL");
    lines.push_back("ALTER TABLE " + name + " CHECK CONSTRAINT ALL");
    auto noCheck = [&](const std::string& constraint) {
        if (constraint.empty()) return;
        lines.push_back("ALTER TABLE " + name + " NOCHECK CONSTRAINT " + bracketName(constraint));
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
    if (restoreTrust) {
        for (const sqldmo::model::CheckConstraint& check : model.checks)
            if (!check.disabled && !check.notTrusted && !check.name.empty())
                lines.push_back("ALTER TABLE " + name + " WITH CHECK CHECK CONSTRAINT " + bracketName(check.name));
    }
    for (const sqldmo::model::Trigger& trigger : model.triggers) {
        if (!trigger.disabled || trigger.name.empty() || leftOut.trigger(trigger)) continue;
        lines.push_back("ALTER TABLE " + name + " DISABLE TRIGGER " + bracketName(trigger.name));
    }
    return lines;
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

static bool restoresTrust(const TableDataContext& context) {
    return context.server->versionMajor() >= 9 && !context.only70;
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

TableDataPlan planTableData(const TableDataContext& context, const std::string& name) {
    try {
        TableDataPlan plan;
        plan.name = name;
        sqldmo::Database& database = context.server->databases().item(context.databaseName);
        sqldmo::Table table = database.tables().item(name);
        plan.table = std::make_shared<const sqldmo::model::Table>(table.table());
        const sqldmo::script::LeftOutFor70 leftOut =
            context.only70 ? sqldmo::script::LeftOutFor70::of(table.table(), database.model()) : sqldmo::script::LeftOutFor70();
        plan.columns = buildQuerySQL(table, &plan.hasIdentity, leftOut);
        if (plan.columns.empty()) return plan;
        plan.query = "SELECT " + plan.columns + " FROM " + name;
        if (!context.rowFilter.empty()) {
            plan.filterProblem = sqldmo::rowFilterProblem(context.rowFilter);
            if (plan.filterProblem.empty()) plan.query += sqldmo::rowFilterClause(context.rowFilter);
        }
        if (context.orderRows) {
            const std::string order = rowOrder(table.table());
            if (!order.empty()) plan.query += " ORDER BY " + order;
        }
        plan.loadEnd = loadEndLines(name, table.table(), database.model(), leftOut, context.only70, restoresTrust(context));
        if (restoresTrust(context))
            for (const sqldmo::model::Index& ix : table.table().indexes)
                if (!ix.filter.empty() || ix.kind == sqldmo::model::IndexKind::Xml || ix.kind == sqldmo::model::IndexKind::Spatial)
                    plan.strictSettings = true;
        return plan;
    } catch (...) {
        reraiseAs("_ScriptTableData");
    }
}

void writeTableData(ScriptBuffer& out, const TableDataPlan& plan, const TableDataContext& context) {
    const std::string& name = plan.name;
    const std::size_t start = out.size();
    try {
        const bool hasIdentity = plan.hasIdentity;
        const std::string& columns = plan.columns;
        bool anyRow = false;
        if (!columns.empty()) {
            std::unique_ptr<sqldmo::RowConnection> connection = context.openRowConnection();
            if (!plan.filterProblem.empty())
                throw ComError(status::Fail, "_ScriptTableData",
                               "The row filter of table " + name + " cannot be used: " + plan.filterProblem + ".");
            // What fails while the rows are read names the table (and the column, for a value).
            auto failed = [&](const std::string& where) {
                const ComError e = currentError();
                throw ComError(e.number(), e.source(), "Table " + name + where + ": " + e.description());
            };
            std::unique_ptr<sqldmo::RowSet> rows;
            try {
                rows = connection->execute(plan.query);
            } catch (...) {
                failed("");
            }
            // Each field's type, looked up once: the catalogue column of the field's name.
            const std::vector<sqldmo::ResultColumn>& fields = rows->columns();
            std::vector<sqldmo::SqlType> types;
            std::vector<std::string> clrTypes, labels;
            types.reserve(fields.size());
            const sqldmo::Columns catalogue(*plan.table);
            Statements statements{out};
            statements.throughExec = unsafeName(name);
            for (const sqldmo::ResultColumn& field : fields) {
                sqldmo::SqlType t = sqldmo::SqlType::Unknown;
                std::string clr, label;
                try {
                    sqldmo::Column column = catalogue.item(field.name);
                    t = systemType(column);
                    clr = clrTypeText(column);
                    label = typeLabel(column, t == sqldmo::SqlType::Unknown ? field.type : t);
                } catch (const sqldmo::Error&) {
                    // A field the catalogue does not name: its own type decides.
                }
                if (t == sqldmo::SqlType::Unknown) t = field.type;
                if (label.empty()) label = field.typeName.empty() ? std::string(sqldmo::sqlTypeName(t)) : field.typeName;
                statements.throughExec |= unsafeName(field.name);
                types.push_back(t);
                clrTypes.push_back(std::move(clr));
                labels.push_back(std::move(label));
            }

            std::string prefix = "INSERT INTO " + name;
            if (context.includeColumnNames || hasIdentity) prefix += " (" + columns + ")";
            prefix += " VALUES ";

            // With several rows per statement, a statement's rows after the first each go on a
            // line of their own after ",": "INSERT … VALUES (…),", "(…),", …, "(…)". A table whose
            // names need EXEC writes one row per statement.
            const int perStatement = statements.throughExec ? 1 : std::clamp(context.rowsPerInsert, 1, 1000);
            int inStatement = 0;  // rows of the open statement
            std::size_t statementStart = 0;
            std::int64_t rowsWritten = 0;
            for (;;) {
                try {
                    if (!rows->next()) break;
                } catch (...) {
                    failed("");
                }
                if (!anyRow) {
                    if (plan.strictSettings) {
                        // Plain statements even for a table whose statements go through EXEC: a
                        // SET inside EXEC ends with it. QUOTED_IDENTIFIER in a batch of its own,
                        // since it holds from the parse of the batch after it.
                        out.append("SET QUOTED_IDENTIFIER ON");
                        out.append(kLineEnd);
                        out.append("GO");
                        out.append(kLineEnd);
                        out.append("SET ARITHABORT ON");
                        out.append(kLineEnd);
                    }
                    appendLoadStart(statements, name);
                    if (hasIdentity) statements.line("SET IDENTITY_INSERT " + name + " ON");
                }
                anyRow = true;
                for (;;) {
                    const std::size_t rowStart = out.size();
                    bool exec = false;
                    if (inStatement > 0) {
                        out.append(',');
                        out.append(kLineEnd);
                    } else {
                        statements.begin(statementStart);
                        out.append(prefix);
                    }
                    out.append('(');
                    for (std::size_t i = 0; i < types.size(); ++i) {
                        if (i > 0) out.append(", ");
                        try {
                            exec |= getValue(out, *rows, i, types[i], context.maxTypes, clrTypes[i]) == LiteralForm::ThroughExec;
                        } catch (...) {
                            failed(", column " + bracketName(fields[i].name) + " (" + labels[i] + ")");
                        }
                    }
                    out.append(')');
                    if (exec && inStatement > 0) {
                        // Only a statement of its own can run through EXEC: the open one ends
                        // before this row, which is written again as the first of a new one.
                        out.truncate(rowStart);
                        statements.end(statementStart, false);
                        inStatement = 0;
                        continue;
                    }
                    if (exec || statements.throughExec) {
                        statements.end(statementStart, exec);  // nothing joins an EXEC statement
                        inStatement = 0;
                    } else if (++inStatement >= perStatement) {
                        statements.end(statementStart, false);
                        inStatement = 0;
                    }
                    break;
                }
                out.drainIfFull();
                if (context.afterRow) context.afterRow(++rowsWritten);
            }
            if (inStatement > 0) statements.end(statementStart, false);
            if (anyRow && hasIdentity) statements.line("SET IDENTITY_INSERT " + name + " OFF");
            if (anyRow)
                for (const std::string& line : plan.loadEnd) statements.line(line);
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

void scriptTableData(ScriptBuffer& out, const TableDataContext& context, const std::string& name) {
    writeTableData(out, planTableData(context, name), context);
}

void scriptForeignKeyTrust(ScriptBuffer& out, const TableDataContext& context, const std::vector<std::string>& names) {
    if (!restoresTrust(context)) return;
    std::vector<std::pair<const std::string*, std::string>> trusted;  // table, foreign key
    try {
        sqldmo::Database& database = context.server->databases().item(context.databaseName);
        for (const std::string& name : names) {
            sqldmo::Table table = database.tables().item(name);
            for (const sqldmo::model::ForeignKey& fk : table.table().foreignKeys)
                if (!fk.disabled && !fk.notTrusted && !fk.name.empty()) trusted.emplace_back(&name, fk.name);
        }
    } catch (...) {
        reraiseAs("_ScriptTableData");
    }
    if (trusted.empty()) return;
    Statements statements{out};
    for (const auto& [name, fk] : trusted) {
        statements.throughExec = unsafeName(*name) || unsafeName(fk);
        statements.line("ALTER TABLE " + *name + " WITH CHECK CHECK CONSTRAINT " + bracketName(fk));
    }
    out.append("GO");
    out.append(kLineEnd);
    out.append(kLineEnd);
}

}  // namespace korva::detail
