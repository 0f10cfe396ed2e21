#pragma once

// A SQLite VFS over the default one whose first request for an EXCLUSIVE
// lock fails with SQLITE_IOERR_LOCK, as storage that cannot be locked does.

namespace qv::test {

// The VFS name to open a connection with.
inline constexpr char kUnlockableVfsName[] = "qv-unlockable";

// Registers the VFS (once per process) and arms it: the next EXCLUSIVE lock
// request fails, later ones pass through.
void armUnlockableVfs();

}  // namespace qv::test
