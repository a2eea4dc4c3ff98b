// Data sources built in code for the TDS tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/tdsserver/DataSource.h"

namespace tdstest {

// A server with a database "Sample" that uses every catalogue feature the reader reads (types,
// defaults, rules, keys, indexes, checks, triggers, full-text, permissions, properties,
// dependencies, users and roles, texts longer than 4000 characters, names with "]") and tables
// whose rows hold every data type, NULLs, Unicode and edge values. `version` is the server's
// version string ("8.00.2039" for 2000, "9.00.5000.00" for 2005, "10.50.1600.1" ...); max types
// appear only from 2005 on.
std::shared_ptr<FixtureData> richFixture(const std::string& version = "8.00.2039");

// A SQL Server 2005+ server (`version`, 2022 by default) with a database "Modern": one table
// per family of the types 2005 and 2008 add, with hostile values (year 1, 9999-12-31
// 23:59:59.9999999, offsets of -14:00 and +14:00, scales 0 and 7, empty xml, CLR values of the
// system types and of a user type in schema geo, an alias type on datetime2(3), non-Latin
// varchar in a Cyrillic collation, (max) values longer than a packet, sql_variant values of the
// date/time family and with their own collation, empty strings and NULLs).
std::shared_ptr<FixtureData> modernFixture(const std::string& version = "16.0.1000.6");

// A server with a database "Synth" of `tables` similar tables (a key, four columns, an index, a
// foreign key to the previous table), plus a view and a procedure per ten tables. From 2005 on the
// index and keys carry the options that version records (INCLUDE, filter, compression ...).
std::shared_ptr<FixtureData> syntheticFixture(int tables, const std::string& version = "8.00.2039");

// Adds to `data` a database "Bench" with one table dbo.Rows of `rows` generated rows
// (int, nvarchar, money, datetime, float, varchar, bit, decimal), produced on demand.
void addBenchTable(FixtureData& data, std::int64_t rows);

// Adds a database "Jobs" of `tables` tables dbo.Rows1, dbo.Rows2, ... with the columns and
// generated rows of dbo.Rows above, `rows` each.
void addBenchTables(FixtureData& data, int tables, std::int64_t rows);

}  // namespace tdstest
