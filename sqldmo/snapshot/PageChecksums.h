// Page checksums of snapshot files: every page of the file ends in 8 reserved bytes holding a
// 64-bit checksum of the rest of the page and its number, written by the snapshot writer and
// verified whenever a reader reads the page. A changed byte anywhere in what a read touches (a
// value, a row taken out, a damaged tree) then fails the read, while a reader pays only for the
// pages it reads: opening a file to read one table stays as cheap as before.
//
// Both work through a SQLite VFS that wraps the system's default one. Files whose header reserves
// no such bytes (written before the checksums existed) are read as they are.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3;

namespace sqldmo::snapshot::detail {

// Bytes reserved at the end of every page.
inline constexpr int kChecksumBytes = 8;
// The meta entry that says the file carries page checksums (so that a header whose reserved
// byte count was damaged is not read as an older file).
inline constexpr const char* kIntegrityKey = "integrity";
inline constexpr const char* kIntegrityValue = "page-checksum-1";

// VFS names, registered on first use: pages are verified on reading and given their checksum on
// writing; the resealing one only writes checksums (for tools and tests that edit a file on
// purpose and must leave it readable).
const char* checksumVfs();
const char* resealingVfs();

// Makes a new, empty database file of the connection a sealed one: its pages of `pageSize`
// bytes reserve kChecksumBytes, and every page written gets its checksum (also pages the cache
// writes out before the first page, which holds the header, is written). The connection must
// have been opened with checksumVfs().
void sealNewFile(sqlite3* connection, int pageSize);

// The checksum of a page of `size` bytes (the last kChecksumBytes excluded) with number `page`.
std::uint64_t pageChecksum(const unsigned char* data, std::size_t size, std::uint64_t page);

}  // namespace sqldmo::snapshot::detail
