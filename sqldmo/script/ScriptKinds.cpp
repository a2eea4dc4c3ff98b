// Emitters for the kinds outside the seven (sequences, synonyms, table types, XML schema
// collections, partition functions and schemes) and for the notes of what a script leaves out.
#include <algorithm>
#include <cctype>
#include <optional>

#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/ScriptBuilder.h"

namespace sqldmo::script {
namespace {

// Values from the catalogue are written into statements as they are, so each is checked to be
// what the catalogue gives for it (a snapshot file could hold anything): a number, a literal,
// a type with its length.
bool isNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t exponent = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == exponent) return false;
    }
    return i == s.size();
}

bool isLiteral(std::string_view s) {
    if (s == "NULL" || isNumber(s)) return true;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (std::size_t i = 2; i < s.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
        return true;
    }
    if (!s.empty() && s[0] == 'N') s.remove_prefix(1);
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return false;
    for (std::size_t i = 1; i + 1 < s.size(); ++i)
        if (s[i] == '\'') {
            if (s[i + 1] != '\'' || i + 2 >= s.size()) return false;
            ++i;
        }
    return true;
}

// "int", "nvarchar(20)", "decimal(10, 2)", "varbinary(max)".
bool isTypeText(std::string_view s) {
    const auto open = s.find('(');
    const std::string_view name = s.substr(0, open);
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    if (open == std::string_view::npos) return true;
    std::string_view inside = s.substr(open + 1);
    if (inside.empty() || inside.back() != ')') return false;
    inside.remove_suffix(1);
    if (inside == "max") return true;
    const auto comma = inside.find(',');
    auto digits = [](std::string_view d) {
        while (!d.empty() && d.front() == ' ') d.remove_prefix(1);
        if (d.empty()) return false;
        for (char c : d)
            if (c < '0' || c > '9') return false;
        return true;
    };
    return digits(inside.substr(0, comma)) && (comma == std::string_view::npos || digits(inside.substr(comma + 1)));
}

// A whole number as its decimal digits, exactly: sequence values reach decimal(38,0), beyond
// any machine integer and beyond what a double holds exactly.
struct WholeNumber {
    bool negative = false;
    std::string digits;  // no leading zeros; "0" for zero, which is never negative
};

std::optional<WholeNumber> wholeNumber(std::string_view s) {
    WholeNumber n;
    if (!s.empty() && s[0] == '-') n.negative = true, s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    n.digits = std::string(s);
    if (n.digits == "0") n.negative = false;
    return n;
}

int compareDigits(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

int compare(const WholeNumber& a, const WholeNumber& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    const int c = compareDigits(a.digits, b.digits);
    return a.negative ? -c : c;
}

WholeNumber add(const WholeNumber& a, const WholeNumber& b) {
    WholeNumber r;
    std::string out;
    if (a.negative == b.negative) {
        int carry = 0;
        for (std::size_t i = 0; i < std::max(a.digits.size(), b.digits.size()) || carry; ++i) {
            int d = carry;
            if (i < a.digits.size()) d += a.digits[a.digits.size() - 1 - i] - '0';
            if (i < b.digits.size()) d += b.digits[b.digits.size() - 1 - i] - '0';
            out += static_cast<char>('0' + d % 10);
            carry = d / 10;
        }
        r.negative = a.negative;
    } else {
        // The larger magnitude less the smaller, with the larger one's sign.
        const bool aLarger = compareDigits(a.digits, b.digits) >= 0;
        const std::string& big = aLarger ? a.digits : b.digits;
        const std::string& small = aLarger ? b.digits : a.digits;
        int borrow = 0;
        for (std::size_t i = 0; i < big.size(); ++i) {
            int d = big[big.size() - 1 - i] - '0' - borrow;
            if (i < small.size()) d -= small[small.size() - 1 - i] - '0';
            borrow = d < 0;
            out += static_cast<char>('0' + (d + 10) % 10);
        }
        r.negative = aLarger ? a.negative : b.negative;
    }
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    r.digits.assign(out.rbegin(), out.rend());
    if (r.digits == "0") r.negative = false;
    return r;
}

std::string text(const WholeNumber& n) { return (n.negative ? "-" : "") + n.digits; }

std::string_view pluralOf(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Sequence: return "sequences";
        case ObjectKind::Synonym: return "synonyms";
        case ObjectKind::TableType: return "table types";
        case ObjectKind::XmlSchemaCollection: return "XML schema collections";
        case ObjectKind::PartitionFunction: return "partition functions";
        case ObjectKind::PartitionScheme: return "partition schemes";
        default: return "such objects";
    }
}

// "datetime2(3)" as [datetime2](3): the type name quoted, its length or scale as it is.
std::string parameterType(const std::string& text) {
    const auto open = text.find('(');
    if (open == std::string::npos) return quote::identifier(text);
    return quote::identifier(text.substr(0, open)) + text.substr(open);
}

std::string keyList(const std::vector<model::IndexColumn>& columns) {
    std::string out;
    for (const auto& c : columns) {
        if (!out.empty()) out += ", ";
        quote::appendIdentifier(out, c.name);
        if (c.descending) out += " DESC";
    }
    return out;
}

}  // namespace

bool splitMultipartName(std::string_view text, std::vector<std::string>& parts) {
    parts.clear();
    std::size_t i = 0;
    while (true) {
        std::string part;
        if (i < text.size() && text[i] == '[') {
            bool closed = false;
            for (++i; i < text.size(); ++i) {
                if (text[i] == ']') {
                    if (i + 1 < text.size() && text[i + 1] == ']') { part += ']'; ++i; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                part += text[i];
            }
            if (!closed) return false;
        } else {
            while (i < text.size() && text[i] != '.') {
                const char c = text[i++];
                const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   c == '_' || c == '@' || c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
                if (!plain) return false;
                part += c;
            }
        }
        parts.push_back(std::move(part));
        if (parts.size() > 4) return false;
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    return !parts.back().empty();
}

std::string ScriptBuilder::tableTypeStatement(const model::TableType& t) const {
    std::vector<std::string> lines;
    for (const auto& c : t.columns) {
        std::string l = "\t" + quote::identifier(c.name);
        if (c.isComputed()) {
            lines.push_back(l + " AS " + quote::parenthesized(c.computedText));
            continue;
        }
        l += ' ' + columnTypeText(c);
        if (!c.collation.empty() && quote::isPlainWord(c.collation)) l += " COLLATE " + c.collation;
        if (c.identity)
            l += " IDENTITY (" + std::to_string(c.identitySeed) + ", " + std::to_string(c.identityIncrement) + ")";
        if (c.rowGuidCol) l += " ROWGUIDCOL";
        l += c.nullable ? " NULL" : " NOT NULL";
        // A table type's constraints have no names of their own: the server gives them.
        if (!c.defaultConstraintText.empty()) l += " DEFAULT " + quote::parenthesized(c.defaultConstraintText);
        lines.push_back(std::move(l));
    }
    auto key = [&](const model::KeyConstraint& k) {
        lines.push_back(std::string("\t") + (k.primaryKey ? "PRIMARY KEY " : "UNIQUE ") +
                        (k.clustered ? "CLUSTERED" : "NONCLUSTERED") + " (" + keyList(k.columns) + ")");
    };
    if (t.primaryKey) key(*t.primaryKey);
    for (const auto& k : t.uniqueConstraints) key(k);
    for (const auto& k : t.checks) lines.push_back("\tCHECK " + quote::parenthesized(k.text));
    // Indexes of their own: from SQL Server 2014 on.
    for (const auto& x : t.indexes)
        lines.push_back("\tINDEX " + quote::identifier(x.name) + (x.unique ? " UNIQUE" : "") +
                        (x.clustered ? " CLUSTERED" : " NONCLUSTERED") + " (" + keyList(x.columns) + ")");
    std::string s = "CREATE TYPE " + name(t) + " AS TABLE (" + nl_;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        s += lines[i];
        if (i + 1 < lines.size()) s += ',';
        s += nl_;
    }
    s += ')';
    s += nl_;
    return s;
}

void ScriptBuilder::emitNeededKind(const PlannedObject& p) {
    const auto& o = *p.ref.object;
    if (!sw_.primaryObject) {
        // A script of permissions alone grants them where the object already is.
        if (!sw_.only70) emitPermissions(p, groupOf(p.ref.kind), 0, false);
        return;
    }
    const std::string on = name(o);
    const std::string tt = title(p);
    Entry e;
    e.group = groupOf(p.ref.kind);
    e.rank = p.rank;
    e.label = tt;
    if (sw_.only70) {
        e.comment = "-- Left out for SQL Server 7.0, which has no " + std::string(pluralOf(p.ref.kind)) + ": " + tt + "." + nl_;
        addCreate(std::move(e));
        return;
    }
    e.header = tt;
    std::string statement, missing;  // the CREATE, and the test that the object is not there
    bool block = false;               // the statement is more than one: guarded as a block
    // A definition that cannot be what a catalogue holds is said, not written.
    auto unreadable = [&](Entry&& entry, std::string_view why) {
        entry.header.clear();
        notScripted(entry, tt, tt + ", whose definition cannot be scripted: " + std::string(why));
        addCreate(std::move(entry));
    };
    switch (p.ref.kind) {
        case ObjectKind::Sequence: {
            const auto& q = static_cast<const model::Sequence&>(o);
            if (!isNumber(q.startValue) || !isNumber(q.increment) ||
                (!q.minimumValue.empty() && !isNumber(q.minimumValue)) ||
                (!q.maximumValue.empty() && !isNumber(q.maximumValue)))
                return unreadable(std::move(e), "its numbers are not numbers");
            model::Column type;
            type.dataType = type.baseType = q.dataType;
            type.precision = q.precision;
            type.scale = q.scale;
            statement = "CREATE SEQUENCE " + on + " AS " + columnTypeText(type) + nl_;
            statement += "\tSTART WITH " + q.startValue + nl_ + "\tINCREMENT BY " + q.increment + nl_;
            if (!q.minimumValue.empty()) statement += "\tMINVALUE " + q.minimumValue + nl_;
            if (!q.maximumValue.empty()) statement += "\tMAXVALUE " + q.maximumValue + nl_;
            statement += q.cycling ? "\tCYCLE" : "\tNO CYCLE";
            statement += nl_;
            statement += !q.cached ? "\tNO CACHE" : q.cacheSize > 0 ? "\tCACHE " + std::to_string(q.cacheSize) : "\tCACHE";
            statement += nl_;
            missing = "OBJECT_ID(" + quote::unicode(on) + ", N'SO') IS NULL";
            if (q.lastValue.empty()) break;
            // A sequence that has handed out values goes on after the last of them in its copy:
            // the copied rows hold those values, and NEXT VALUE FOR must not give them again.
            const auto last = wholeNumber(q.lastValue), step = wholeNumber(q.increment);
            const auto least = wholeNumber(q.minimumValue), most = wholeNumber(q.maximumValue);
            if (!last || !step || (!q.minimumValue.empty() && !least) || (!q.maximumValue.empty() && !most))
                return unreadable(std::move(e), "its last value, step or limits are not whole numbers");
            const bool rising = !step->negative;
            std::optional<WholeNumber> next = add(*last, *step);
            // Past its limit a cycling sequence begins again at the other one; an empty limit
            // is its type's own, which the catalogue always names.
            const auto& limit = rising ? most : least;
            if (limit && (rising ? compare(*next, *limit) > 0 : compare(*next, *limit) < 0))
                next = q.cycling ? (rising ? least : most) : std::nullopt;
            if (next) {
                statement += "ALTER SEQUENCE " + on + " RESTART WITH " + text(*next) + nl_;
                block = true;
            } else {
                notScripted(e, tt, "the position of " + tt + ", which has handed out its last value (" + text(*last) +
                                       ") and does not cycle: the new sequence starts at its START WITH value");
            }
            break;
        }
        case ObjectKind::Synonym: {
            const auto& y = static_cast<const model::Synonym&>(o);
            std::vector<std::string> parts;
            if (!splitMultipartName(y.baseObject, parts)) return unreadable(std::move(e), "its base object is not a name");
            statement = "CREATE SYNONYM " + on + " FOR ";
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i) statement += '.';
                if (!parts[i].empty()) quote::appendIdentifier(statement, parts[i]);
            }
            statement += nl_;
            missing = "OBJECT_ID(" + quote::unicode(on) + ", N'SN') IS NULL";
            break;
        }
        case ObjectKind::TableType:
            statement = tableTypeStatement(static_cast<const model::TableType&>(o));
            missing = "TYPE_ID(" + quote::unicode(on) + ") IS NULL";
            break;
        case ObjectKind::XmlSchemaCollection: {
            const auto& x = static_cast<const model::XmlSchemaCollection&>(o);
            statement = "CREATE XML SCHEMA COLLECTION " + on + " AS " + quote::unicode(x.text) + nl_;
            const std::string schema = sw_.ownerQualify && !o.owner.empty() ? "SCHEMA_ID(" + quote::unicode(o.owner) + ")"
                                                                            : "SCHEMA_ID()";
            missing = "NOT EXISTS (SELECT * FROM sys.xml_schema_collections WHERE name = " + quote::unicode(o.name) +
                      " AND schema_id = " + schema + ")";
            break;
        }
        case ObjectKind::PartitionFunction: {
            const auto& f = static_cast<const model::PartitionFunction&>(o);
            bool readable = isTypeText(f.parameterType);
            for (const auto& b : f.boundaries) readable = readable && isLiteral(b);
            if (!readable) return unreadable(std::move(e), "its type or boundary values are not what a catalogue gives");
            statement = "CREATE PARTITION FUNCTION " + quote::identifier(f.name) + " (" + parameterType(f.parameterType) +
                        ") AS RANGE " + (f.rangeRight ? "RIGHT" : "LEFT") + " FOR VALUES (";
            for (std::size_t i = 0; i < f.boundaries.size(); ++i) statement += (i ? ", " : "") + f.boundaries[i];
            statement += ")" + nl_;
            missing = "NOT EXISTS (SELECT * FROM sys.partition_functions WHERE name = " + quote::unicode(f.name) + ")";
            break;
        }
        case ObjectKind::PartitionScheme: {
            const auto& s = static_cast<const model::PartitionScheme&>(o);
            statement = "CREATE PARTITION SCHEME " + quote::identifier(s.name) + " AS PARTITION " +
                        quote::identifier(s.function) + " TO (";
            for (std::size_t i = 0; i < s.fileGroups.size(); ++i)
                statement += (i ? ", " : "") + quote::identifier(s.fileGroups[i]);
            statement += ")" + nl_;
            missing = "NOT EXISTS (SELECT * FROM sys.partition_schemes WHERE name = " + quote::unicode(s.name) + ")";
            break;
        }
        default: return;
    }
    // With Drops on the script runs again over what it made: the object is kept where it is.
    if (sw_.drops) statement = "IF " + missing + nl_ + (block ? "BEGIN" + nl_ + statement + "END" + nl_ : statement);
    e.batches.push_back(std::move(statement));
    EntryId id = addCreate(std::move(e));
    createEntry_[&o] = id;
    if (!o.owner.empty()) needOwner(id, o.owner);
    for (ObjectRef u : p.uses) needObject(id, u.object);
    emitPermissions(p, groupOf(p.ref.kind), id, true);
    emitProperties(p, groupOf(p.ref.kind), 2, id, true, tt, {{{}, {}, &o.properties}});
}

void ScriptBuilder::notScripted(Entry& entry, std::string_view object, std::string_view what) {
    entry.comment += "-- Not scripted: " + quote::commentText(what) + "." + nl_;
    ScriptNote n;
    n.kind = ScriptNote::Kind::NotScripted;
    n.object = std::string(object);
    n.what = quote::commentText(what);
    notes.push_back(std::move(n));
}

void ScriptBuilder::emitObjectNotes(const PlannedObject& p) {
    const auto& o = *p.ref.object;
    const std::string tt = title(p);
    auto it = createEntry_.find(&o);
    if (it != createEntry_.end()) {
        for (const auto& what : o.notScripted) notScripted(creates[it->second], tt, what);
        return;
    }
    // The script does not create the object (only its indexes, say): the notes stand alone.
    Entry e;
    e.group = groupOf(p.ref.kind);
    e.rank = p.rank;
    e.label = "what is not scripted of " + tt;
    for (const auto& what : o.notScripted) notScripted(e, tt, what);
    addCreate(std::move(e));
}

void ScriptBuilder::emitDatabaseNotes() {
    if (!sw_.primaryObject || database_.notScripted.empty()) return;
    Entry e;
    e.group = Group::DatabaseProperty;
    e.label = "what is not scripted of the database";
    for (const auto& what : database_.notScripted) notScripted(e, {}, what);
    addCreate(std::move(e));
}

}  // namespace sqldmo::script
