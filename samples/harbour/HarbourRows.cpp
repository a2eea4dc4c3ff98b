// The rows of the harbour sample: calls across the partition boundaries, berths numbered by
// their sequence, invoices, a manifest left empty.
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
Value when(int y, int mo, int d, int h = 0, int mi = 0) { return Value::ofDateTime(SqlType::DateTime, {y, mo, d, h, mi, 0, 0}); }

}  // namespace

std::map<std::string, std::vector<std::vector<Value>>> harbourRows(const model::Database&) {
    std::map<std::string, std::vector<Row>> rows;
    rows["Berths"] = {{i32(100), nv("North Quay"), dec("12.50"), nv("Deep water; tugs required above 200 m.")},
                      {i32(101), nv("North Quay"), dec("9.75"), null()},
                      {i32(102), nv("Kaiser-Wilhelm-Kai"), dec("7.20"), nv("Quai du Nord — l'ancien bassin")}};
    rows["Calls"] = {{i32(1), when(2019, 12, 31, 23, 30), i32(100), nv("Maren Holt"), when(2020, 1, 2, 6, 0)},
                     {i32(2), when(2020, 1, 1), i32(101), nv("Ilha do Sal"), null()},
                     {i32(3), when(2021, 6, 15, 8, 45), i32(102), nv("Северный путь"), when(2021, 6, 16)}};
    rows["Cargo"] = {{i32(1), when(2019, 12, 31, 23, 30), null()}};
    rows["Invoices"] = {{i64(20190001), i32(1), when(2019, 12, 31, 23, 30), money("1250.0000"), when(2020, 1, 3)},
                        {i64(20190002), i32(3), when(2021, 6, 15, 8, 45), money("880.5000"), when(2021, 6, 17)}};
    rows["Tariffs"] = {{i32(1), money("2.4000"), when(2019, 1, 1), when(9999, 12, 31, 23, 59)}};
    return rows;
}

}  // namespace sample
