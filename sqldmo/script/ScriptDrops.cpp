// Emitter for the drops: each object behind an existence test, after the foreign keys that
// refer to its table; and, for tables that are created anew, the foreign keys of other tables
// that those drops removed.
#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/ScriptBuilder.h"

namespace sqldmo::script {
namespace {

std::string objectGuard(std::string_view qualifiedName, std::string_view test, std::string_view nl) {
    return "if exists (select * from dbo.sysobjects where id = object_id(" + quote::unicode(qualifiedName) + ") and " +
           std::string(test) + ")" + std::string(nl);
}

std::string property(std::string_view name) { return "OBJECTPROPERTY(id, " + quote::unicode(name) + ") = 1"; }

// From 2005 on: the catalogue view, and the kind by its sys.objects type.
std::string objectGuard2005(std::string_view qualifiedName, std::string_view types, std::string_view nl) {
    return "if exists (select * from sys.objects where object_id = OBJECT_ID(" + quote::unicode(qualifiedName) + ") and type" +
           std::string(types) + ")" + std::string(nl);
}

}  // namespace

std::string ScriptBuilder::dropGuard(std::string_view qualifiedName, std::string_view property2000,
                                     std::string_view types2005) const {
    if (modern_) return objectGuard2005(qualifiedName, types2005, nl_);
    return objectGuard(qualifiedName, property2000.find(' ') == std::string_view::npos ? property(property2000)
                                                                                      : std::string(property2000),
                       nl_);
}

void ScriptBuilder::emitDrops(const PlannedObject& p) {
    const auto& o = *p.ref.object;
    const std::string on = name(o);
    // A module the script would create again but cannot (encrypted, or without stored text) is
    // kept: dropping it would lose it.
    auto kept = [&](const auto& module) { return (module.encrypted || module.text.empty()) && sw_.primaryObject; };

    Entry e;
    e.rank = p.rank;
    e.label = "drop of " + title(p);
    std::string s;
    switch (p.ref.kind) {
        case ObjectKind::Table: {
            const auto& t = static_cast<const model::Table&>(o);
            // Foreign keys that refer to the table, from any table but itself, go first: the
            // table cannot be dropped while they are there.
            for (const auto& ref : index_.referencing(t.id)) {
                if (ref.table == &t) continue;
                Entry f;
                f.group = Group::DropForeignKey;
                f.rank = p.rank;
                f.label = "drop of foreign key " + quote::commentText(quote::identifier(ref.key->name));
                f.batches.push_back(dropGuard(quote::qualified(ref.table->owner, ref.key->name, sw_.ownerQualify),
                                              "IsForeignKey", " = N'F'") +
                                    "ALTER TABLE " + name(*ref.table) + " DROP CONSTRAINT " + quote::identifier(ref.key->name) + nl_);
                EntryId fid = addDrop(std::move(f));
                e.deps.push_back(fid);
                // When the other table stays as it is and this one is made anew, the key is put
                // back once the table and its keys are there. Its rows are not checked: the new
                // table is empty until its data is loaded.
                if (sw_.primaryObject && !isPlanned(ref.table)) {
                    Entry r;
                    r.group = Group::ForeignKey;
                    r.rank = p.rank;
                    r.sub = 3;
                    r.label = "foreign key " + quote::commentText(quote::identifier(ref.key->name)) + " restored";
                    r.comment = "-- Puts back foreign key " + quote::commentText(quote::identifier(ref.key->name)) + " of " +
                                headerName(ref.table->owner, ref.table->name) + ", dropped above." + nl_;
                    r.batches.push_back(foreignKeyStatement(*ref.table, *ref.key, true, r.comment));
                    EntryId rid = addCreate(std::move(r));
                    pendingKeys_.emplace_back(rid, &t);
                }
            }
            if (sw_.triggers)
                for (const auto& tr : t.triggers) {
                    if (kept(tr)) continue;
                    Entry d;
                    d.group = Group::DropTrigger;
                    d.rank = p.rank;
                    d.label = "drop of Trigger " + headerName(tr.owner.empty() ? t.owner : tr.owner, tr.name);
                    d.part = (tr.owner.empty() ? t.owner : tr.owner) + "." + tr.name;
                    std::string trn = name(tr.owner.empty() ? t.owner : tr.owner, tr.name);
                    d.batches.push_back(dropGuard(trn, "IsTrigger", " = N'TR'") + "drop trigger " + trn + nl_);
                    e.deps.push_back(addDrop(std::move(d)));
                }
            e.group = Group::DropTable;
            s = dropGuard(on, "IsUserTable", " = N'U'") + "drop table " + on + nl_;
            break;
        }
        case ObjectKind::View:
            // Nor is a view dropped that a script for SQL Server 7.0 leaves out.
            if (kept(static_cast<const model::Module&>(o)) ||
                (sw_.primaryObject && !leftOutViewFor70(static_cast<const model::View&>(o)).empty()))
                return;
            e.group = Group::DropView;
            s = dropGuard(on, "IsView", " = N'V'") + "drop view " + on + nl_;
            break;
        case ObjectKind::Procedure:
            if (kept(static_cast<const model::Module&>(o)) ||
                (sw_.primaryObject && !leftOutTextFor70(static_cast<const model::Module&>(o).text, o.dependsOn).empty()))
                return;
            e.group = Group::DropProcedure;
            s = dropGuard(on, "IsProcedure", " = N'P'") + "drop procedure " + on + nl_;
            break;
        case ObjectKind::Function:
            if (sw_.only70 || kept(static_cast<const model::Module&>(o))) return;
            e.group = Group::DropFunction;
            s = dropGuard(on, "xtype in (N'FN', N'IF', N'TF')", " in (N'FN', N'IF', N'TF')") + "drop function " + on + nl_;
            break;
        case ObjectKind::Default:
            e.group = Group::DropDefault;
            s = dropGuard(on, "IsDefault", " = N'D'") + "drop default " + on + nl_;
            break;
        case ObjectKind::Rule:
            e.group = Group::DropRule;
            s = dropGuard(on, "IsRule", " = N'R'") + "drop rule " + on + nl_;
            break;
        case ObjectKind::Type: {
            const std::string base = foldName(static_cast<const model::UserDefinedDatatype&>(o).baseType);
            if (sw_.only70 && (base == "bigint" || base == "sql_variant")) return;
            e.group = Group::DropType;
            if (modern_)
                s = "if exists (select * from sys.types where user_type_id = TYPE_ID(" + quote::unicode(on) +
                    ") and is_user_defined = 1)" + nl_ + "drop type " + on + nl_;
            else
                s = "if exists (select * from dbo.systypes where name = " + quote::unicode(o.name) + ")" + nl_ +
                    "exec sp_droptype " + quote::unicode(o.name) + nl_;
            break;
        }
        default: return;  // the kinds outside the seven are never dropped (ScriptKinds.cpp)
    }
    // SQL Server drops a module that others still call, so the drops of modules may give way
    // in a loop (two procedures calling each other).
    e.lateBound = p.ref.kind == ObjectKind::Procedure || p.ref.kind == ObjectKind::View || p.ref.kind == ObjectKind::Function;
    e.batches.push_back(std::move(s));
    dropEntry_[&o] = addDrop(std::move(e));
}

}  // namespace sqldmo::script
