// The checksumming VFS of snapshot files: a thin layer over the default VFS that seals each page
// it writes and verifies each whole page it reads, once the file's header reserves the bytes.
#include "sqldmo/snapshot/PageChecksums.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace sqldmo::snapshot::detail {
namespace {

inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t load64(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

struct ChecksumFile {
    sqlite3_file base;
    sqlite3_file* real;  // the default VFS's file, placed after this struct
    bool mainDb;         // checksums are kept for the database file only, not for journals
    bool verify;         // whole pages read are checked (the sealing VFS); else only written
    bool sealed;         // the header reserves kChecksumBytes per page
    int pageSize;
    unsigned char* scratch;  // a page being sealed (the pager's buffer must not change)
    int scratchSize;
};

ChecksumFile* self(sqlite3_file* f) { return reinterpret_cast<ChecksumFile*>(f); }

// Page size and reserved bytes from the first 100 bytes of the file.
void readHeader(ChecksumFile* p, const unsigned char* h) {
    int size = (h[16] << 8) | h[17];
    if (size == 1) size = 65536;
    p->pageSize = size;
    p->sealed = h[20] == kChecksumBytes && size >= 512 && (size & (size - 1)) == 0;
}

// Whole pages, one or more (a copy between files of different page sizes writes several at once).
bool wholePages(const ChecksumFile* p, int amount, sqlite3_int64 offset) {
    return p->sealed && amount > 0 && amount % p->pageSize == 0 && offset % p->pageSize == 0;
}

int xClose(sqlite3_file* f) {
    ChecksumFile* p = self(f);
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    std::free(p->scratch);
    p->scratch = nullptr;
    return rc;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    ChecksumFile* p = self(f);
    const int rc = p->real->pMethods->xRead(p->real, buffer, amount, offset);
    if (rc != SQLITE_OK || !p->mainDb) return rc;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (offset == 0 && amount >= 100) readHeader(p, bytes);
    if (p->verify && wholePages(p, amount, offset)) {
        const int size = p->pageSize;
        for (int at = 0; at < amount; at += size) {
            const std::uint64_t page = static_cast<std::uint64_t>((offset + at) / size) + 1;
            const std::uint64_t stored = load64(bytes + at + size - kChecksumBytes);
            if (stored != pageChecksum(bytes + at, static_cast<std::size_t>(size), page)) return SQLITE_IOERR_DATA;
        }
    }
    return rc;
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    ChecksumFile* p = self(f);
    if (!p->mainDb) return p->real->pMethods->xWrite(p->real, buffer, amount, offset);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (offset == 0 && amount >= 100) readHeader(p, bytes);
    if (!wholePages(p, amount, offset)) return p->real->pMethods->xWrite(p->real, buffer, amount, offset);
    if (p->scratchSize < amount) {
        auto* grown = static_cast<unsigned char*>(std::realloc(p->scratch, static_cast<std::size_t>(amount)));
        if (!grown) return SQLITE_IOERR_NOMEM;
        p->scratch = grown;
        p->scratchSize = amount;
    }
    std::memcpy(p->scratch, bytes, static_cast<std::size_t>(amount));
    const int size = p->pageSize;
    for (int at = 0; at < amount; at += size) {
        const std::uint64_t page = static_cast<std::uint64_t>((offset + at) / size) + 1;
        const std::uint64_t sum = pageChecksum(p->scratch + at, static_cast<std::size_t>(size), page);
        std::memcpy(p->scratch + at + size - kChecksumBytes, &sum, sizeof sum);
    }
    return p->real->pMethods->xWrite(p->real, p->scratch, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return self(f)->real->pMethods->xTruncate(self(f)->real, size); }
int xSync(sqlite3_file* f, int flags) { return self(f)->real->pMethods->xSync(self(f)->real, flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return self(f)->real->pMethods->xFileSize(self(f)->real, size); }
int xLock(sqlite3_file* f, int level) { return self(f)->real->pMethods->xLock(self(f)->real, level); }
int xUnlock(sqlite3_file* f, int level) { return self(f)->real->pMethods->xUnlock(self(f)->real, level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return self(f)->real->pMethods->xCheckReservedLock(self(f)->real, out);
}
// Private to this VFS: the file is sealed from its first page written (arg: the page size).
constexpr int kSealFileControl = 0x54560001;

int xFileControl(sqlite3_file* f, int op, void* arg) {
    ChecksumFile* p = self(f);
    if (op == kSealFileControl) {
        if (!p->mainDb) return SQLITE_NOTFOUND;
        p->pageSize = *static_cast<int*>(arg);
        p->sealed = true;
        return SQLITE_OK;
    }
    return p->real->pMethods->xFileControl(p->real, op, arg);
}
int xSectorSize(sqlite3_file* f) { return self(f)->real->pMethods->xSectorSize(self(f)->real); }
int xDeviceCharacteristics(sqlite3_file* f) {
    return self(f)->real->pMethods->xDeviceCharacteristics(self(f)->real);
}
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    const sqlite3_io_methods* m = self(f)->real->pMethods;
    return m->iVersion >= 2 && m->xShmMap ? m->xShmMap(self(f)->real, page, size, extend, out) : SQLITE_IOERR_SHMMAP;
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* m = self(f)->real->pMethods;
    return m->iVersion >= 2 && m->xShmLock ? m->xShmLock(self(f)->real, offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void xShmBarrier(sqlite3_file* f) {
    const sqlite3_io_methods* m = self(f)->real->pMethods;
    if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(self(f)->real);
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    const sqlite3_io_methods* m = self(f)->real->pMethods;
    return m->iVersion >= 2 && m->xShmUnmap ? m->xShmUnmap(self(f)->real, deleteFlag) : SQLITE_OK;
}

// Version 2: no memory-mapped reads, which would pass by xRead and its check.
const sqlite3_io_methods kMethods = {
    2,        xClose,      xRead,         xWrite,      xTruncate,           xSync,
    xFileSize, xLock,      xUnlock,       xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,    nullptr,
    nullptr,
};

constexpr int kRealOffset = (sizeof(ChecksumFile) + 15) & ~15;

sqlite3_vfs* baseOf(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int open(sqlite3_vfs* vfs, bool verify, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    ChecksumFile* p = self(file);
    std::memset(p, 0, sizeof *p);
    p->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(p) + kRealOffset);
    sqlite3_vfs* base = baseOf(vfs);
    const int rc = base->xOpen(base, name, p->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (p->real->pMethods) p->real->pMethods->xClose(p->real);
        p->base.pMethods = nullptr;
        return rc;
    }
    p->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    p->verify = verify;
    p->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int xOpenVerifying(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    return open(vfs, true, name, file, flags, outFlags);
}
int xOpenResealing(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    return open(vfs, false, name, file, flags, outFlags);
}

// The rest goes to the default VFS as it is.
int xDelete(sqlite3_vfs* v, const char* name, int syncDir) { return baseOf(v)->xDelete(baseOf(v), name, syncDir); }
int xAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
    return baseOf(v)->xAccess(baseOf(v), name, flags, out);
}
int xFullPathname(sqlite3_vfs* v, const char* name, int n, char* out) {
    return baseOf(v)->xFullPathname(baseOf(v), name, n, out);
}
void* xDlOpen(sqlite3_vfs* v, const char* name) { return baseOf(v)->xDlOpen(baseOf(v), name); }
void xDlError(sqlite3_vfs* v, int n, char* out) { baseOf(v)->xDlError(baseOf(v), n, out); }
void (*xDlSym(sqlite3_vfs* v, void* handle, const char* symbol))(void) {
    return baseOf(v)->xDlSym(baseOf(v), handle, symbol);
}
void xDlClose(sqlite3_vfs* v, void* handle) { baseOf(v)->xDlClose(baseOf(v), handle); }
int xRandomness(sqlite3_vfs* v, int n, char* out) { return baseOf(v)->xRandomness(baseOf(v), n, out); }
int xSleep(sqlite3_vfs* v, int microseconds) { return baseOf(v)->xSleep(baseOf(v), microseconds); }
int xCurrentTime(sqlite3_vfs* v, double* out) { return baseOf(v)->xCurrentTime(baseOf(v), out); }
int xGetLastError(sqlite3_vfs* v, int n, char* out) {
    return baseOf(v)->xGetLastError ? baseOf(v)->xGetLastError(baseOf(v), n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) {
    sqlite3_vfs* b = baseOf(v);
    if (b->iVersion >= 2 && b->xCurrentTimeInt64) return b->xCurrentTimeInt64(b, out);
    double now = 0;
    const int rc = b->xCurrentTime(b, &now);
    *out = static_cast<sqlite3_int64>(now * 86400000.0);
    return rc;
}

sqlite3_vfs makeVfs(const char* name, int (*openFile)(sqlite3_vfs*, sqlite3_filename, sqlite3_file*, int, int*),
                    sqlite3_vfs* base) {
    sqlite3_vfs v{};
    v.iVersion = 2;
    v.szOsFile = kRealOffset + base->szOsFile;
    v.mxPathname = base->mxPathname;
    v.zName = name;
    v.pAppData = base;
    v.xOpen = openFile;
    v.xDelete = xDelete;
    v.xAccess = xAccess;
    v.xFullPathname = xFullPathname;
    v.xDlOpen = xDlOpen;
    v.xDlError = xDlError;
    v.xDlSym = xDlSym;
    v.xDlClose = xDlClose;
    v.xRandomness = xRandomness;
    v.xSleep = xSleep;
    v.xCurrentTime = xCurrentTime;
    v.xGetLastError = xGetLastError;
    v.xCurrentTimeInt64 = xCurrentTimeInt64;
    return v;
}

struct Registered {
    sqlite3_vfs verifying{};
    sqlite3_vfs resealing{};
};

const Registered& registered() {
    static Registered* r = [] {
        auto* out = new Registered;  // registered for the life of the process
        sqlite3_initialize();
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        out->verifying = makeVfs("tavilor-snapshot", xOpenVerifying, base);
        out->resealing = makeVfs("tavilor-snapshot-reseal", xOpenResealing, base);
        sqlite3_vfs_register(&out->verifying, 0);
        sqlite3_vfs_register(&out->resealing, 0);
        return out;
    }();
    return *r;
}

}  // namespace

const char* checksumVfs() { return registered().verifying.zName; }

void sealNewFile(sqlite3* connection, int pageSize) {
    int reserve = kChecksumBytes;
    sqlite3_file_control(connection, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_file_control(connection, "main", kSealFileControl, &pageSize);
}
const char* resealingVfs() { return registered().resealing.zName; }

std::uint64_t pageChecksum(const unsigned char* data, std::size_t size, std::uint64_t page) {
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full, k3 = 0x165667B19E3779F9ull;
    const std::size_t n = size > kChecksumBytes ? size - kChecksumBytes : 0;
    // Two lanes, each a chain of one-to-one steps: a change in any one word always changes the
    // result; the page number in the seed tells pages that were swapped.
    std::uint64_t a = 0x243F6A8885A308D3ull ^ page, b = 0x13198A2E03707344ull + page * k3;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a = rotl((a ^ load64(data + i)) * k1, 29);
        b = rotl((b ^ load64(data + i + 8)) * k2, 31);
    }
    for (; i + 8 <= n; i += 8) a = rotl((a ^ load64(data + i)) * k1, 29);
    if (i < n) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, data + i, n - i);
        b = rotl((b ^ tail) * k2, 31);
    }
    std::uint64_t h = a ^ rotl(b, 17) ^ static_cast<std::uint64_t>(n);
    h ^= h >> 33;
    h *= k3;
    h ^= h >> 29;
    return h;
}

}  // namespace sqldmo::snapshot::detail
