// scriptTransfer: finds the objects handed over, plans them with what they need, lets the
// emitters describe every entry, sorts drops and creates, and prints them.
#include "sqldmo/script/Scripter.h"

#include <algorithm>

#include "sqldmo/Error.h"
#include "sqldmo/script/CatalogIndex.h"
#include "sqldmo/script/Printer.h"
#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/ScriptBuilder.h"
#include "sqldmo/script/Sorter.h"

namespace sqldmo::script {
namespace {

// Pairs the scripter's kind with the collection name that the not-found error quotes.
struct KindInfo {
    ObjectKind kind;
    const char* collection;
};

// Covers seven model types; any other type returns false, which resolve turns into an
// InvalidArgument error.
bool kindOf(model::ObjectType type, KindInfo& out) {
    switch (type) {
        case model::ObjectType::UserTable: out = {ObjectKind::Table, "Tables"}; return true;
        case model::ObjectType::View: out = {ObjectKind::View, "Views"}; return true;
        case model::ObjectType::StoredProcedure: out = {ObjectKind::Procedure, "StoredProcedures"}; return true;
        case model::ObjectType::Default: out = {ObjectKind::Default, "Defaults"}; return true;
        case model::ObjectType::Rule: out = {ObjectKind::Rule, "Rules"}; return true;
        case model::ObjectType::UserDefinedDatatype: out = {ObjectKind::Type, "UserDefinedDatatypes"}; return true;
        case model::ObjectType::UserDefinedFunction: out = {ObjectKind::Function, "UserDefinedFunctions"}; return true;
        default: return false;
    }
}

// Splits "owner.name" or "[owner].[name]" ("]]" stands for "]" inside brackets) into its
// parts; false when the text is not one or two such parts.
bool splitQualified(std::string_view text, std::string& owner, std::string& name) {
    // Starts with one empty part, and each '.' outside brackets opens a new one. For example,
    // "[dbo].[a]]b]" gives owner "dbo" and name "a]b".
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '[' opens a bracketed part only at the start of a part; anywhere else it is kept as an
        // ordinary character.
        if (c == '[' && parts.back().empty()) {
            std::size_t j = i + 1;
            std::string part;
            for (; j < text.size(); ++j) {
                if (text[j] == ']') {
                    if (j + 1 < text.size() && text[j + 1] == ']') { part += ']'; ++j; continue; }
                    break;
                }
                part += text[j];
            }
            // The text ended before a closing bracket, so it is rejected.
            if (j >= text.size()) return false;
            parts.back() = part;
            i = j;
            // After a closing bracket only '.' or the end may follow, so "[a]b" is rejected.
            if (i + 1 < text.size() && text[i + 1] != '.') return false;
        } else if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    // Three or more parts ("db.dbo.t") are rejected, and so is an empty name ("dbo.").
    if (parts.size() == 1) { owner.clear(); name = parts[0]; }
    else if (parts.size() == 2) { owner = parts[0]; name = parts[1]; }
    else return false;
    return !name.empty();
}

// Looks the object up in the index by its kind, owner and name. If that fails, it tries again with
// the name split into its parts. If both fail, it throws NotFound.
ObjectRef resolve(const CatalogIndex& index, const TransferObject& o) {
    KindInfo info{};
    if (!kindOf(o.type, info))
        throw Error(errors::InvalidArgument, "[SQL-DMO]The object type " + std::to_string(static_cast<int>(o.type)) +
                                                 " given for '" + o.name + "' is not one a transfer can script.");
    // The exact name is tried first, so an object whose name really contains a '.' or a bracket is
    // still found.
    if (ObjectRef r = index.find(info.kind, o.owner, o.name)) return r;
    // A name given as "owner.name" or "[owner].[name]", or bracketed alone.
    std::string owner, name;
    if (splitQualified(o.name, owner, name)) {
        // An owner written inside the name overrides the separate owner; a bare or bracketed name
        // keeps the separate one.
        if (owner.empty()) owner = o.owner;
        if (ObjectRef r = index.find(info.kind, owner, name)) return r;
    }
    // The message shows the owner and name as they were given, not as they were split.
    std::string shown = o.owner.empty() ? o.name : o.owner + "." + o.name;
    throw Error(errors::NotFound, "[SQL-DMO]The name '" + shown + "' was not found in the " + info.collection +
                                      " collection. If the name is a qualified name, use [] to separate various parts "
                                      "of the name, and try again.");
}

// The folder of an entry's file: one per group, so that a folder's files run together; the
// drops, which run before everything else, in folders of their own under Drops.
const char* partFolder(Group group) {
    // Maps each entry group to a folder name; in the marks, this folder combines with the object's
    // name.
    switch (group) {
        case Group::DropForeignKey: return "Drops/ForeignKeys";
        case Group::DropTrigger: return "Drops/Triggers";
        case Group::DropProcedure: return "Drops/Procedures";
        case Group::DropView: return "Drops/Views";
        case Group::DropFunction: return "Drops/Functions";
        case Group::DropTable: return "Drops/Tables";
        case Group::DropType: return "Drops/Types";
        case Group::DropDefault: return "Drops/Defaults";
        case Group::DropRule: return "Drops/Rules";
        case Group::DatabaseProperty: return "Database";
        case Group::Login: return "Logins";
        case Group::User: return "Users";
        case Group::Role: return "Roles";
        case Group::RoleMember: return "RoleMembers";
        case Group::Schema: return "Schemas";
        case Group::SecurityPermission: return "Permissions";
        case Group::Rule: return "Rules";
        case Group::Default: return "Defaults";
        case Group::Type: return "Types";
        // Type and column bindings share one folder, as do both kinds of index and the three
        // full-text groups.
        case Group::TypeBinding: case Group::ColumnBinding: return "Bindings";
        case Group::XmlSchemaCollection: return "XmlSchemaCollections";
        case Group::PartitionFunction: return "PartitionFunctions";
        case Group::PartitionScheme: return "PartitionSchemes";
        case Group::Sequence: return "Sequences";
        case Group::TableType: return "TableTypes";
        case Group::Table: return "Tables";
        case Group::Key: return "Keys";
        case Group::CheckAndDefault: return "Constraints";
        case Group::Index: case Group::ViewIndex: return "Indexes";
        case Group::FullTextDatabase: case Group::FullTextCatalog: case Group::FullTextIndex: return "FullText";
        case Group::ForeignKey: return "ForeignKeys";
        case Group::Synonym: return "Synonyms";
        case Group::Function: return "Functions";
        case Group::View: return "Views";
        case Group::Procedure: return "Procedures";
        case Group::Trigger: return "Triggers";
    }
    // Reached only for a group value that no case lists.
    return "Other";
}

// Groups that belong to the database rather than to one object; nameOf names their marks
// "Database".
bool databaseLevel(Group group) {
    switch (group) {
        case Group::DatabaseProperty: case Group::Login: case Group::User: case Group::Role: case Group::RoleMember:
        case Group::Schema: case Group::SecurityPermission: case Group::FullTextDatabase: case Group::FullTextCatalog:
            return true;
        default: return false;
    }
}

// Prints entries and, when asked, marks where each object's text begins: a mark whenever a
// printed entry belongs to another file than the one before it.
class MarkingPrinter {
public:
    MarkingPrinter(std::string& out, const PrintOptions& print, const std::vector<PlannedObject>& planned,
                   std::vector<ScriptPart>* parts)
        : out_(out), print_(print), planned_(planned), parts_(parts) {}

    // Prints one entry and, when marks are wanted, records where its text begins. Nothing is
    // marked when no parts list was given or when the entry printed no text.
    void print(const Entry& e) {
        const std::size_t before = out_.size();
        printEntry(out_, e, print_);
        if (!parts_ || out_.size() == before) return;
        std::string folder = partFolder(e.group);
        std::string name = nameOf(e);
        // Consecutive entries with the same folder and name keep the one mark already made.
        if (!parts_->empty() && parts_->back().folder == folder && parts_->back().name == name) return;
        // The offset is the earlier of the entry's start and any held offset, so text written
        // after holdFrom belongs to this mark. Resetting from_ makes the hold apply to one mark
        // only.
        parts_->push_back({std::min(before, from_), std::move(folder), std::move(name)});
        from_ = std::string::npos;
    }
    // Text written from here on, before the next entry, goes with the next entry's mark.
    void holdFrom(std::size_t offset) { from_ = offset; }

private:
    // An entry's own part name wins. Otherwise, a database-level group or a rank beyond the
    // planned list gives "Database", and any other rank indexes planned_ for owner.name.
    std::string nameOf(const Entry& e) const {
        if (!e.part.empty()) return e.part;
        if (databaseLevel(e.group) || e.rank >= planned_.size()) return "Database";
        const auto& o = *planned_[e.rank].ref.object;
        return o.owner.empty() ? o.name : o.owner + "." + o.name;
    }

    std::string& out_;
    const PrintOptions& print_;
    const std::vector<PlannedObject>& planned_;
    std::vector<ScriptPart>* parts_;
    std::size_t from_ = std::string::npos;
};

}  // namespace

// Every named object is resolved before anything else, so an unknown name throws before any
// planning or output.
std::string scriptTransfer(const model::Server& server, const model::Database& database, const TransferSettings& settings,
                           const ScriptOptions& options, ScriptProgress* progress, std::vector<ScriptPart>* parts) {
    CatalogIndex index(server, database);
    std::vector<ObjectRef> chosen;
    chosen.reserve(settings.objects.size());
    for (const auto& o : settings.objects) chosen.push_back(resolve(index, o));

    // A script type of 0, or an empty object list, still reports 100 percent before returning an
    // empty script.
    if (settings.scriptType == 0 || chosen.empty()) {
        if (progress) progress->percentComplete({}, 100);
        return {};
    }

    const Switches sw = Switches::decode(settings);
    ScriptBuilder builder(server, database, index, sw, options.newline);
    // Planning turns the chosen objects into the planned list; build then fills the drops, creates
    // and notes that the rest of the function reads.
    builder.plan(chosen);

    const std::size_t total = builder.planned().size();
    int lastPercent = -1;
    std::string message;
    // Called once per planned object with its index; without a progress sink it does nothing.
    builder.build([&](const PlannedObject& p, std::size_t i) {
        if (!progress) return;
        message = "Scripting ";
        message += ScriptBuilder::kindTitle(p.ref.kind);
        message += ' ';
        message += quote::qualified(p.ref.object->owner, p.ref.object->name, true);
        progress->statusMessage(message);
        // Describing the objects is most of the work; sorting and printing take the rest.
        int percent = static_cast<int>((i + 1) * 90 / total);
        if (percent != lastPercent) {
            lastPercent = percent;
            progress->percentComplete(message, percent);
        }
    });

    // Drops and creates are sorted separately, and every drop is printed before any create.
    SortResult drops = sortEntries(builder.drops);
    SortResult creates = sortEntries(builder.creates);

    std::string out;
    std::size_t estimate = 0;
    // The estimate is each batch's length plus 8. Reserving a further eighth plus 1024 leaves room
    // for headers and separators.
    for (const auto& e : builder.drops)
        for (const auto& b : e.batches) estimate += b.size() + 8;
    for (const auto& e : builder.creates)
        for (const auto& b : e.batches) estimate += b.size() + 8;
    out.reserve(estimate + estimate / 8 + 1024);

    PrintOptions print{sw.headers, options.scriptDate, options.scriptTime, options.newline, options.scriptDates};
    MarkingPrinter printer(out, print, builder.planned(), parts);
    for (EntryId id : drops.order) printer.print(builder.drops[id]);
    // The loop lines go with the first object created.
    printer.holdFrom(out.size());
    // A dependency loop that no fixer knew is reported where the creates begin.
    std::vector<std::string> loops = std::move(drops.brokenLoops);
    // Loops from the drop sort come first, then those from the create sort.
    loops.insert(loops.end(), creates.brokenLoops.begin(), creates.brokenLoops.end());
    if (!loops.empty()) {
        // Each loop is passed through quote::commentText before it is written on its own comment
        // line. A blank line follows the whole list.
        for (const auto& l : loops) {
            out += "-- Dependency loop: ";
            out += quote::commentText(l);
            out += options.newline;
        }
        out += options.newline;
    }
    for (EntryId id : creates.order) printer.print(builder.creates[id]);

    // Notes are passed on only after the whole script is printed. The final 100 percent carries
    // the last status message, which is empty if no object was reported.
    if (progress) {
        for (const auto& n : builder.notes) progress->note(n);
        progress->percentComplete(message, 100);
    }
    return out;
}

// AlsoScripted names the extra object and the object that needs it. NotScripted adds the object in
// parentheses only when one is set.
std::string ScriptNote::message() const {
    if (kind == Kind::AlsoScripted)
        return "Also scripted: " + what + ", which " + object + " needs (Dependent objects is off).";
    if (object.empty()) return "Not scripted: " + what + ".";
    return "Not scripted: " + what + " (" + object + ").";
}

}  // namespace sqldmo::script
