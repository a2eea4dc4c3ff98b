// One SQL Server value as it travels from a row source (snapshot or TDS) to the script:
// lossless, with its SQL Server type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sqldmo {

// SQL Server's system data types, as the catalogue names them.
enum class SqlType : std::uint8_t {
    Unknown,
    Bit, TinyInt, SmallInt, Int, BigInt,
    Real, Float,
    Decimal, Numeric, Money, SmallMoney,
    Char, VarChar, Text,
    NChar, NVarChar, NText,
    Binary, VarBinary, Image,
    DateTime, SmallDateTime,
    UniqueIdentifier, Timestamp, SqlVariant,
    // SQL Server 2005 and later.
    Date, Time, DateTime2, DateTimeOffset, Xml,
    Geography, Geometry, HierarchyId,  // the CLR types every database has
    Udt,                               // a user CLR type (its name is the column's data type)
};

// Lower-case catalogue name of a type ("int", "nvarchar", "sql_variant"...); "" for Unknown.
std::string_view sqlTypeName(SqlType type) noexcept;
// The type of a system type name, letters case-insensitive; "sysname" is NVarChar;
// Unknown for anything else (a user-defined type name, for instance).
SqlType sqlTypeFromName(std::string_view name) noexcept;

struct DateTimeValue {
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;  // 0..999, as SQL Server reports it (its datetime ticks are 1/300 s)
    // date, time, datetime2, datetimeoffset: the fraction of the second in 100 ns units
    // (0..9999999; millisecond stays 0) and, for datetimeoffset, the offset from UTC in minutes
    // (-840..840). The date and time are the local ones, as the server shows the value.
    int fraction = 0;
    int offsetMinutes = 0;

    friend bool operator==(const DateTimeValue&, const DateTimeValue&) = default;
};

// A value. Which member holds it depends on `kind`:
//   Null                      nothing
//   Integer   (bit, tinyint, smallint, int, bigint)            `integer` (bit: 0 or 1)
//   Float     (real, float)                                     `real` (a real holds a float's value)
//   Exact     (decimal, numeric, money, smallmoney)             `text`: plain digits, "-" and "." as the
//                                                               server sends them ("-12.3400"), never a double
//   Text      (char, varchar, text, nchar, nvarchar, ntext)     `text`, UTF-8
//   Binary    (binary, varbinary, image, timestamp)             `text`, the raw bytes
//   DateTime  (datetime, smalldatetime, date, time, datetime2,  `dateTime`; for time, datetime2 and
//              datetimeoffset)                                  datetimeoffset `scale` is the fraction digits (0..7)
//   Guid      (uniqueidentifier)                                `text`, upper-case canonical form
//                                                               "6F9619FF-8B86-D011-B42D-00C04FC964FF"
//   Text      (xml)                                             `text`, UTF-8
//   Binary    (geography, geometry, hierarchyid, user CLR)      `text`, the value's serialized bytes
// `type` is the value's SQL Server type; for a sql_variant column it is the base type of this value
// and `variant` is true.
struct Value {
    enum class Kind : std::uint8_t { Null, Integer, Float, Exact, Text, Binary, DateTime, Guid };

    Kind kind = Kind::Null;
    SqlType type = SqlType::Unknown;
    bool variant = false;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
    DateTimeValue dateTime;
    // For sql_variant values of decimal/numeric and character types: the base type's facets,
    // so that a literal of the same type can be written. For time, datetime2 and
    // datetimeoffset values (variant or not), `scale` is their fraction digits.
    int precision = 0;
    int scale = 0;
    int maxLength = 0;
    // For sql_variant values of character types: their collation ("" when unknown).
    std::string collation;

    bool isNull() const noexcept { return kind == Kind::Null; }

    static Value null(SqlType t = SqlType::Unknown) { Value v; v.type = t; return v; }
    static Value ofInteger(SqlType t, std::int64_t i) { Value v; v.kind = Kind::Integer; v.type = t; v.integer = i; return v; }
    static Value ofFloat(SqlType t, double d) { Value v; v.kind = Kind::Float; v.type = t; v.real = d; return v; }
    static Value ofExact(SqlType t, std::string digits) { Value v; v.kind = Kind::Exact; v.type = t; v.text = std::move(digits); return v; }
    static Value ofText(SqlType t, std::string utf8) { Value v; v.kind = Kind::Text; v.type = t; v.text = std::move(utf8); return v; }
    static Value ofBinary(SqlType t, std::string bytes) { Value v; v.kind = Kind::Binary; v.type = t; v.text = std::move(bytes); return v; }
    static Value ofDateTime(SqlType t, DateTimeValue dt) { Value v; v.kind = Kind::DateTime; v.type = t; v.dateTime = dt; return v; }
    static Value ofGuid(std::string canonical) { Value v; v.kind = Kind::Guid; v.type = SqlType::UniqueIdentifier; v.text = std::move(canonical); return v; }

    friend bool operator==(const Value&, const Value&) = default;
};

bool isDateTime2008(SqlType type) noexcept;  // date, time, datetime2, datetimeoffset
bool isClrType(SqlType type) noexcept;       // geography, geometry, hierarchyid, user CLR types

// The text SQL Server gives a date, time, datetime2 or datetimeoffset value when it converts it
// to a string (what a TDS 7.1 or 7.2 client receives, CONVERT(nvarchar, v), and how snapshots
// keep it): "2024-01-05", "13:45:30.1234567", "2024-01-05 13:45:30.123",
// "2024-01-05 12:00:00.0000000 +05:30", with `scale` fraction digits.
std::string dateTime2008Text(SqlType type, const DateTimeValue& value, int scale);
// The value of such a text (a "T" may stand for the blank between date and time); its scale is
// the number of fraction digits. Nothing when the text is not of that form.
std::optional<Value> dateTime2008FromText(SqlType type, std::string_view text);

}  // namespace sqldmo
