// Names of SQL Server's system types.
#include "sqldmo/model/Value.h"

#include <array>
#include <cstdio>
#include <utility>

namespace sqldmo {
namespace {

constexpr std::array<std::pair<SqlType, std::string_view>, 33> kNames{{
    {SqlType::Bit, "bit"}, {SqlType::TinyInt, "tinyint"}, {SqlType::SmallInt, "smallint"},
    {SqlType::Int, "int"}, {SqlType::BigInt, "bigint"}, {SqlType::Real, "real"}, {SqlType::Float, "float"},
    {SqlType::Decimal, "decimal"}, {SqlType::Numeric, "numeric"}, {SqlType::Money, "money"},
    {SqlType::SmallMoney, "smallmoney"}, {SqlType::Char, "char"}, {SqlType::VarChar, "varchar"},
    {SqlType::Text, "text"}, {SqlType::NChar, "nchar"}, {SqlType::NVarChar, "nvarchar"},
    {SqlType::NText, "ntext"}, {SqlType::Binary, "binary"}, {SqlType::VarBinary, "varbinary"},
    {SqlType::Image, "image"}, {SqlType::DateTime, "datetime"}, {SqlType::SmallDateTime, "smalldatetime"},
    {SqlType::UniqueIdentifier, "uniqueidentifier"}, {SqlType::Timestamp, "timestamp"},
    {SqlType::SqlVariant, "sql_variant"}, {SqlType::Date, "date"}, {SqlType::Time, "time"},
    {SqlType::DateTime2, "datetime2"}, {SqlType::DateTimeOffset, "datetimeoffset"}, {SqlType::Xml, "xml"},
    {SqlType::Geography, "geography"}, {SqlType::Geometry, "geometry"}, {SqlType::HierarchyId, "hierarchyid"},
}};

bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool digitsAt(std::string_view t, std::size_t at, std::size_t n, int& out) {
    if (at + n > t.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        out = out * 10 + (t[i] - '0');
    }
    return true;
}

// "hh:mm:ss[.f...]" at `at`; the fraction in 100 ns units and its digit count. Returns the end.
std::size_t parseTime(std::string_view t, std::size_t at, DateTimeValue& v, int& scale) {
    if (!digitsAt(t, at, 2, v.hour) || at + 2 >= t.size() || t[at + 2] != ':' || !digitsAt(t, at + 3, 2, v.minute) ||
        at + 5 >= t.size() || t[at + 5] != ':' || !digitsAt(t, at + 6, 2, v.second))
        return std::string_view::npos;
    std::size_t i = at + 8;
    scale = 0;
    v.fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && scale < 7) {
            v.fraction = v.fraction * 10 + (t[i] - '0');
            ++scale;
            ++i;
        }
        if (scale == 0) return std::string_view::npos;
        for (int k = scale; k < 7; ++k) v.fraction *= 10;
    }
    if (v.hour > 23 || v.minute > 59 || v.second > 59) return std::string_view::npos;
    return i;
}

}  // namespace

std::string_view sqlTypeName(SqlType type) noexcept {
    for (const auto& [t, n] : kNames)
        if (t == type) return n;
    return {};
}

SqlType sqlTypeFromName(std::string_view name) noexcept {
    if (equalsIgnoreCase(name, "sysname")) return SqlType::NVarChar;
    for (const auto& [t, n] : kNames)
        if (equalsIgnoreCase(name, n)) return t;
    return SqlType::Unknown;
}

std::optional<Value> dateTime2008FromText(SqlType type, std::string_view t) {
    DateTimeValue dt;
    int scale = 0;
    std::size_t at = 0;
    if (type != SqlType::Time) {
        if (!digitsAt(t, 0, 4, dt.year) || t.size() < 10 || t[4] != '-' || !digitsAt(t, 5, 2, dt.month) || t[7] != '-' ||
            !digitsAt(t, 8, 2, dt.day) || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31 || dt.year < 1)
            return std::nullopt;
        at = 10;
        if (type == SqlType::Date) return at == t.size() ? std::optional<Value>(Value::ofDateTime(type, dt)) : std::nullopt;
        if (at >= t.size() || (t[at] != ' ' && t[at] != 'T')) return std::nullopt;
        ++at;
    }
    at = parseTime(t, at, dt, scale);
    if (at == std::string_view::npos) return std::nullopt;
    if (type == SqlType::DateTimeOffset) {
        int h = 0, m = 0;
        if (at < t.size() && t[at] == ' ') ++at;
        if (at + 6 != t.size() || (t[at] != '+' && t[at] != '-') || !digitsAt(t, at + 1, 2, h) || t[at + 3] != ':' ||
            !digitsAt(t, at + 4, 2, m) || h * 60 + m > 840)
            return std::nullopt;
        dt.offsetMinutes = (t[at] == '-' ? -1 : 1) * (h * 60 + m);
        at = t.size();
    }
    if (at != t.size()) return std::nullopt;
    Value v = Value::ofDateTime(type, dt);
    v.scale = scale;
    return v;
}

std::string dateTime2008Text(SqlType type, const DateTimeValue& v, int scale) {
    char buffer[48];
    int n = 0;
    if (type != SqlType::Time) n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", v.year, v.month, v.day);
    if (type == SqlType::Date) return std::string(buffer, static_cast<std::size_t>(n));
    if (type != SqlType::Time) buffer[n++] = ' ';
    n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "%02d:%02d:%02d", v.hour, v.minute, v.second);
    if (scale > 0 && scale <= 7) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%07d", v.fraction);
        buffer[n++] = '.';
        for (int k = 0; k < scale; ++k) buffer[n++] = digits[k];
    }
    if (type == SqlType::DateTimeOffset) {
        const int m = v.offsetMinutes < 0 ? -v.offsetMinutes : v.offsetMinutes;
        n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), " %c%02d:%02d",
                           v.offsetMinutes < 0 ? '-' : '+', m / 60, m % 60);
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool isDateTime2008(SqlType t) noexcept {
    return t == SqlType::Date || t == SqlType::Time || t == SqlType::DateTime2 || t == SqlType::DateTimeOffset;
}

bool isClrType(SqlType t) noexcept {
    return t == SqlType::Geography || t == SqlType::Geometry || t == SqlType::HierarchyId || t == SqlType::Udt;
}

}  // namespace sqldmo
