/*
 * Stands between SQLite and its real file layer and makes chosen writes fail. The constructor
 * fills tables of functions in the static g and registers them as SQLite's default layer. Open
 * then puts the real layer's file behind each shim header, and later calls on that file unwrap it
 * through Real and pass on. Writes, truncates and flushes ask Fails first, which counts them and
 * decides by what FailFrom, FailOnce or Disarm last set. The state is global because SQLite calls
 * plain functions, so the databases opened meanwhile share one count.
 */
#include "support/FailingDisk.h"

#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

namespace flycar::test {
namespace {

struct DiskState {
  // SQLite's own layer, looked up in the constructor; the calls below end there. It is not owned.
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs shim{};
  sqlite3_io_methods methods{};
  // Same as methods except for write, truncate and sync, which skip Fails.
  sqlite3_io_methods uncounted{};  // the last good copy's files
  int count = 0;
  int failFrom = 0;  // 0: never
  int failures = 0;
  bool once = false;  // only the write point failFrom fails
  bool active = false;
};
DiskState g;

// An open file: the real layer's file follows this header in the same allocation.
struct ShimFile {
  // Must come first: SQLite sees only a sqlite3_file pointer, and Real casts it back to the whole
  // header.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

// Counts a write point; true when it must fail.
bool Fails() {
  // The count rises before the test, so the first write point is number 1. With failFrom 3, points
  // 1 and 2 pass and 3 fails; point 4 then passes if once is set and fails if not.
  ++g.count;
  if (g.failFrom > 0 && (g.once ? g.count == g.failFrom : g.count >= g.failFrom)) {
    ++g.failures;
    return true;
  }
  return false;
}

int Close(sqlite3_file* f) {
  sqlite3_file* r = Real(f);
  // A null pMethods means the real file never opened, so there is nothing to close.
  const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  return rc;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), buf, n, at); }
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  // The failure comes before the real call, so no byte of this write reaches the file. Truncate
  // and Sync hold to the same order, each with SQLite's error code for its own operation.
  if (Fails()) return SQLITE_FULL;
  return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (Fails()) return SQLITE_IOERR_TRUNCATE;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (Fails()) return SQLITE_IOERR_FSYNC;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int PlainWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
int PlainTruncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int PlainSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
// Memory-mapped reads would bypass the count of nothing (writes never go through a map), but
// keeping them off keeps every access on the paths above.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  // A null pointer with SQLITE_OK tells SQLite that no mapping is available, and it falls back to
  // xRead.
  return SQLITE_OK;
}
// Fetch hands out no pages, so there is nothing to release.
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  // Zeroed so that pMethods reads as null if the real open fails before setting it; the choice of
  // table below relies on that.
  std::memset(shim->real, 0, static_cast<std::size_t>(g.real->szOsFile));
  const int rc = g.real->xOpen(g.real, name, shim->real, flags, outFlags);
  // The last good copy is written on the store's worker thread at a moment of its own: its
  // writes are not counted, so a store's write meets the same write points in every run.
  const bool copy = name && std::strstr(name, ".bak");
  // SQLite calls xClose whenever pMethods is set, even after a failed open.
  shim->base.pMethods = shim->real->pMethods ? (copy ? &g.uncounted : &g.methods) : nullptr;
  return rc;
}
// From here on the real layer gets g.real instead of the shim it was called through, as it may
// read its own fields from that argument. Deleting a file is not a write point.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g.real->xDelete(g.real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g.real->xAccess(g.real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g.real->xFullPathname(g.real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g.real->xDlOpen(g.real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g.real->xDlError(g.real, n, out); }
// Declares a function that returns a function pointer, the signature SQLite requires for xDlSym.
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g.real->xDlSym(g.real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g.real->xDlClose(g.real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g.real->xRandomness(g.real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g.real->xSleep(g.real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g.real->xCurrentTime(g.real, out); }
// The real layer may leave this one out, in which case no error code is reported.
int GetLastError(sqlite3_vfs*, int n, char* out) { return g.real->xGetLastError ? g.real->xGetLastError(g.real, n, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g.real->xCurrentTimeInt64(g.real, out); }

}  // namespace

FailingDisk::FailingDisk() {
  if (g.active) std::abort();  // one failing disk at a time
  sqlite3_initialize();
  // Must run before the shim is registered: afterwards the default would be the shim itself, and
  // each call would lead back into it.
  g.real = sqlite3_vfs_find(nullptr);
  g.shim = sqlite3_vfs{};
  // Version 2 of the layer adds xCurrentTimeInt64; SQLite would ignore that field under version 1.
  g.shim.iVersion = 2;
  g.shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g.real->szOsFile;
  g.shim.mxPathname = g.real->mxPathname;
  g.shim.zName = "flycar-failing-disk";
  g.shim.xOpen = Open;
  g.shim.xDelete = Delete;
  g.shim.xAccess = Access;
  g.shim.xFullPathname = FullPathname;
  g.shim.xDlOpen = DlOpen;
  g.shim.xDlError = DlError;
  g.shim.xDlSym = DlSym;
  g.shim.xDlClose = DlClose;
  g.shim.xRandomness = Randomness;
  g.shim.xSleep = Sleep;
  g.shim.xCurrentTime = CurrentTime;
  g.shim.xGetLastError = GetLastError;
  g.shim.xCurrentTimeInt64 = CurrentTimeInt64;
  g.methods = sqlite3_io_methods{};
  // Version 2 brings the shared memory functions that a write-ahead log needs, and version 3
  // xFetch and xUnfetch.
  g.methods.iVersion = 3;
  g.methods.xClose = Close;
  g.methods.xRead = Read;
  g.methods.xWrite = Write;
  g.methods.xTruncate = Truncate;
  g.methods.xSync = Sync;
  g.methods.xFileSize = FileSize;
  g.methods.xLock = Lock;
  g.methods.xUnlock = Unlock;
  g.methods.xCheckReservedLock = CheckReservedLock;
  g.methods.xFileControl = FileControl;
  g.methods.xSectorSize = SectorSize;
  g.methods.xDeviceCharacteristics = DeviceCharacteristics;
  g.methods.xShmMap = ShmMap;
  g.methods.xShmLock = ShmLock;
  g.methods.xShmBarrier = ShmBarrier;
  g.methods.xShmUnmap = ShmUnmap;
  g.methods.xFetch = Fetch;
  g.methods.xUnfetch = Unfetch;
  // Copied only once methods is complete, then three entries are replaced. A function added to
  // methods after this line would be missing from the .bak files.
  g.uncounted = g.methods;
  g.uncounted.xWrite = PlainWrite;
  g.uncounted.xTruncate = PlainTruncate;
  g.uncounted.xSync = PlainSync;
  g.count = g.failFrom = g.failures = 0;
  g.once = false;
  g.active = true;
  // Last, once the tables are filled, as SQLite may use the layer from here on. The 1 makes it the
  // default, so databases opened without naming a layer get it.
  sqlite3_vfs_register(&g.shim, 1);
}

FailingDisk::~FailingDisk() {
  // Only the registration ends here. The tables live in g, so method pointers that SQLite still
  // holds stay valid.
  sqlite3_vfs_unregister(&g.shim);
  g.active = false;
}

void FailingDisk::FailFrom(int n) {
  // Counting starts over, so n is relative to this call: after 10 write points, FailFrom(1) hits
  // the very next one.
  g.count = g.failures = 0;
  g.failFrom = n;
  g.once = false;
}

void FailingDisk::FailOnce(int n) {
  FailFrom(n);
  // Has to follow FailFrom, which clears the flag.
  g.once = true;
}

// Zero turns failing off, because Fails tests for failFrom above 0; counting goes on.
void FailingDisk::Disarm() { FailFrom(0); }

int FailingDisk::writePoints() const { return g.count; }
int FailingDisk::failures() const { return g.failures; }

}  // namespace flycar::test
