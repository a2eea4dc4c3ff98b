// The rows of the harbour sample: calls across the partition boundaries, berths numbered by
// their sequence, invoices, manifests, ships and tide readings. They hold what is awkward to
// write back: the first and last days SQL Server knows, offsets of ±14:00, text in Cyrillic
// and Chinese in varchar and nvarchar, CLR values, empty strings, NULLs and a backslash
// before a line break.
#include <cstdint>
#include <cstring>

#include "samples/bookshop/SampleBuilder.h"

namespace sample {

using namespace sqldmo;

namespace {

using Row = std::vector<Value>;

Value null() { return Value::null(); }
Value i32(std::int64_t v) { return Value::ofInteger(SqlType::Int, v); }
Value i64(std::int64_t v) { return Value::ofInteger(SqlType::BigInt, v); }
Value money(const char* v) { return Value::ofExact(SqlType::Money, v); }
Value dec(const char* v) { return Value::ofExact(SqlType::Decimal, v); }
Value nv(const char* v) { return Value::ofText(SqlType::NVarChar, v); }
Value vc(const char* v) { return Value::ofText(SqlType::VarChar, v); }
Value ch(const char* v) { return Value::ofText(SqlType::Char, v); }
Value xml(const char* v) { return Value::ofText(SqlType::Xml, v); }
Value bin(SqlType t, std::string bytes) { return Value::ofBinary(t, std::move(bytes)); }
Value when(int y, int mo, int d, int h = 0, int mi = 0) { return Value::ofDateTime(SqlType::DateTime, {y, mo, d, h, mi, 0, 0}); }

// date, time, datetime2 and datetimeoffset: the fraction in 100 ns units, `digits` of it kept.
Value at(SqlType t, int digits, int y, int mo, int d, int h, int mi, int s, int fraction, int offsetMinutes = 0) {
    DateTimeValue v{y, mo, d, h, mi, s, 0};
    v.fraction = fraction;
    v.offsetMinutes = offsetMinutes;
    Value out = Value::ofDateTime(t, v);
    out.scale = t == SqlType::Date ? 0 : digits;
    return out;
}
Value day(int y, int mo, int d) { return at(SqlType::Date, 0, y, mo, d, 0, 0, 0, 0); }
Value time3(int h, int mi, int s, int fraction) { return at(SqlType::Time, 3, 1900, 1, 1, h, mi, s, fraction); }

// A geography point as SQL Server serializes it ([MS-SSCLRT] 2.1, GEOGRAPHY structure): SRID
// 4326, version 1, flags V|P (valid, single point), then latitude and longitude as
// little-endian doubles. The coordinates are chosen exact in binary.
std::string geographyPoint(double latitude, double longitude) {
    std::string out("\xE6\x10\x00\x00\x01\x0C", 6);
    for (double d : {latitude, longitude}) {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof d);
        std::memcpy(&bits, &d, sizeof d);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return out;
}

}  // namespace

std::map<std::string, std::vector<std::vector<Value>>> harbourRows(const model::Database&) {
    std::map<std::string, std::vector<Row>> rows;
    rows["Berths"] = {{i32(100), nv("North Quay"), dec("12.50"), nv("Deep water; tugs required above 200 m.")},
                      {i32(101), nv("North Quay"), dec("9.75"), null()},
                      {i32(102), nv("Kaiser-Wilhelm-Kai"), dec("7.20"), nv("Quai du Nord — l'ancien bassin")},
                      {i32(103), nv("南码头"), dec("15.00"), nv("")}};
    rows["Calls"] = {{i32(1), when(2019, 12, 31, 23, 30), i32(100), nv("Maren Holt"), when(2020, 1, 2, 6, 0), i32(1)},
                     {i32(2), when(2020, 1, 1), i32(101), nv("Ilha do Sal"), null(), null()},
                     {i32(3), when(2021, 6, 15, 8, 45), i32(102), nv("Северный путь"), when(2021, 6, 16), i32(2)}};
    rows["Cargo"] = {{i32(1), when(2019, 12, 31, 23, 30), null()},
                     {i32(3), when(2021, 6, 15, 8, 45),
                      xml("<manifest xmlns=\"urn:harbour:manifest\"><item code=\"ЛЕС\" tonnes=\"120.5\"/>"
                          "<item code=\"木材\"/></manifest>")}};
    rows["Invoices"] = {{i64(20190001), i32(1), when(2019, 12, 31, 23, 30), money("1250.0000"), when(2020, 1, 3)},
                        {i64(20190002), i32(3), when(2021, 6, 15, 8, 45), money("880.5000"), when(2021, 6, 17)}};
    rows["Tariffs"] = {{i32(1), money("2.4000"), when(2019, 1, 1), when(9999, 12, 31, 23, 59)}};

    // hierarchyid values ([MS-SSCLRT] 2.1.x, the hierarchyid encoding): / is no bytes at
    // all, /1/ is 0x58, /1/3/ is 0x5BC0.
    const std::string root, first("\x58", 1), firstThird("\x5B\xC0", 2);
    const std::string png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    rows["Ships"] = {
        {i32(1), nv("Maren Holt"), vc("Maren Holt"), ch("9321483"), i32(100), day(2004, 5, 17),
         at(SqlType::DateTimeOffset, 7, 2019, 12, 31, 23, 30, 0, 1234567, 14 * 60), dec("182.50"), dec("28.40"),
         dec("5183.0000"), bin(SqlType::Geography, geographyPoint(53.5, 10.0)), bin(SqlType::HierarchyId, first),
         bin(SqlType::VarBinary, png), vc("Logs kept in C:\\harbour\\\r\nand on paper."), vc("1A")},
        {i32(2), nv("Северный путь"), vc("Северный путь"), null(), i32(102), day(1, 1, 1),
         at(SqlType::DateTimeOffset, 7, 1, 1, 1, 0, 0, 0, 0, -14 * 60), dec("96.00"), dec("15.25"), dec("1464.0000"),
         null(), bin(SqlType::HierarchyId, firstThird), bin(SqlType::VarBinary, ""), vc(""), null()},
        {i32(3), nv("海王星丸"), vc("海王星丸"), ch("9876543"), null(), day(9999, 12, 31),
         at(SqlType::DateTimeOffset, 7, 9999, 12, 31, 23, 59, 59, 9999999, 14 * 60), dec("240.00"), dec("32.25"),
         dec("7740.0000"), bin(SqlType::Geography, geographyPoint(-33.5, 151.25)), bin(SqlType::HierarchyId, root), null(),
         null(), null()}};
    rows["Tides"] = {
        {i32(100), day(2019, 12, 31), time3(23, 30, 0, 1250000), at(SqlType::DateTime2, 0, 2019, 12, 31, 23, 30, 0, 0),
         at(SqlType::DateTime2, 7, 2019, 12, 31, 23, 30, 0, 1234567), dec("4.20")},
        {i32(101), day(1, 1, 1), time3(0, 0, 0, 0), at(SqlType::DateTime2, 0, 1, 1, 1, 0, 0, 0, 0),
         at(SqlType::DateTime2, 7, 1, 1, 1, 0, 0, 0, 0), dec("0.00")},
        {i32(102), day(9999, 12, 31), time3(23, 59, 59, 9990000), at(SqlType::DateTime2, 0, 9999, 12, 31, 23, 59, 59, 0),
         at(SqlType::DateTime2, 7, 9999, 12, 31, 23, 59, 59, 9999999), null()}};
    return rows;
}

}  // namespace sample
