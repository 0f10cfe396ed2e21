/*
 * Registers an SQLite VFS that forwards to the default one and can be armed to fail a lock, open a
 * database read-only, deny write access to a folder or hang on writes. The arm functions register
 * the VFS on first use and set a global switch, which the matching shim function checks when
 * SQLite calls it. The switches are shared by all connections on this VFS, so arming is not tied
 * to one file.
 */
#include "fakes/unlockable_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace qv::test {
namespace {

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs shimVfs;
sqlite3_io_methods shimMethods;
std::atomic<bool> failNextExclusive{false};
std::atomic<bool> nextMainDbReadOnly{false};
// Unlike the two flags above, which the first matching call clears, this one stays set for the
// rest of the process.
std::atomic<bool> stallWrites{false};
// Guards the folder string, which SQLite may read on one thread while a test sets it on another.
std::mutex folderMutex;
std::string readOnlyFolder;

// The shim's file: the real file's state follows right after it.
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int shimClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int shimRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int shimWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (stallWrites.load()) {
    // Storage that stops answering: the process is killed while it waits.
    std::fputs("vfs: write stalled\n", stderr);
    std::fflush(stderr);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int shimSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int shimLock(sqlite3_file* f, int level) {
  // The level is tested first, so that requests for lower locks leave the flag armed. The real
  // file is not asked, so it keeps the lock it had.
  if (level == SQLITE_LOCK_EXCLUSIVE && failNextExclusive.exchange(false)) return SQLITE_IOERR_LOCK;
  return real(f)->pMethods->xLock(real(f), level);
}
int shimUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int shimCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int shimFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int shimSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  // Only a main database uses up the flag; a journal goes through unchanged. The create flag is
  // removed too, as SQLite accepts it only together with read-write.
  if ((flags & SQLITE_OPEN_MAIN_DB) && nextMainDbReadOnly.exchange(false)) {
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  }
  // After a failed open, null methods tell SQLite that there is nothing to close, so the shim's
  // methods are set or left null just as the real file's are.
  const int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
  // Version 1 methods only: no shared memory (WAL) and no memory mapping.
  shim->base.pMethods = shim->real->pMethods ? &shimMethods : nullptr;
  return rc;
}
int shimDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  // Only the question of writability is answered here. The match is on the exact text: with
  // /data/db set, neither /data/db/ nor a file inside it matches.
  if (flags == SQLITE_ACCESS_READWRITE) {
    std::lock_guard lock(folderMutex);
    if (!readOnlyFolder.empty() && readOnlyFolder == name) {
      *out = 0;
      return SQLITE_OK;
    }
  }
  return realVfs->xAccess(realVfs, name, flags, out);
}
int shimFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return realVfs->xFullPathname(realVfs, name, n, out);
}
int shimRandomness(sqlite3_vfs*, int n, char* out) { return realVfs->xRandomness(realVfs, n, out); }
int shimSleep(sqlite3_vfs*, int micros) { return realVfs->xSleep(realVfs, micros); }
int shimCurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int shimGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs->xGetLastError(realVfs, n, out); }

void registerOnce() {
  realVfs = sqlite3_vfs_find(nullptr);
  std::memset(&shimMethods, 0, sizeof shimMethods);
  shimMethods.iVersion = 1;
  shimMethods.xClose = shimClose;
  shimMethods.xRead = shimRead;
  shimMethods.xWrite = shimWrite;
  shimMethods.xTruncate = shimTruncate;
  shimMethods.xSync = shimSync;
  shimMethods.xFileSize = shimFileSize;
  shimMethods.xLock = shimLock;
  shimMethods.xUnlock = shimUnlock;
  shimMethods.xCheckReservedLock = shimCheckReserved;
  shimMethods.xFileControl = shimFileControl;
  shimMethods.xSectorSize = shimSectorSize;
  shimMethods.xDeviceCharacteristics = shimDeviceCharacteristics;

  std::memset(&shimVfs, 0, sizeof shimVfs);
  shimVfs.iVersion = 1;
  // SQLite allocates this many bytes per file, and shimOpen puts the real file behind the shim.
  // With 8-byte pointers the shim takes 16, so a real size of 120 gives 136.
  shimVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
  shimVfs.mxPathname = realVfs->mxPathname;
  shimVfs.zName = kUnlockableVfsName;
  shimVfs.xOpen = shimOpen;
  shimVfs.xDelete = shimDelete;
  shimVfs.xAccess = shimAccess;
  shimVfs.xFullPathname = shimFullPathname;
  shimVfs.xRandomness = shimRandomness;
  shimVfs.xSleep = shimSleep;
  shimVfs.xCurrentTime = shimCurrentTime;
  shimVfs.xGetLastError = shimGetLastError;
  // Zero leaves the default VFS in place; a connection gets the shim only by asking for its name.
  sqlite3_vfs_register(&shimVfs, 0);
}

void registerVfs() {
  // A second run would clear structures that SQLite already links to.
  static std::once_flag once;
  std::call_once(once, registerOnce);
}

}  // namespace

void armUnlockableVfs() {
  registerVfs();
  failNextExclusive = true;
}

void armReadOnlyFileVfs() {
  registerVfs();
  nextMainDbReadOnly = true;
}

void armStalledWritesVfs() {
  registerVfs();
  stallWrites = true;
}

// An empty folder turns the denial off again.
void armReadOnlyFolderVfs(const std::string& folder) {
  registerVfs();
  std::lock_guard lock(folderMutex);
  readOnlyFolder = folder;
}

}  // namespace qv::test
