#pragma once

// A SQLite VFS over the default one that plays storage of three kinds: one
// whose first request for an EXCLUSIVE lock fails with SQLITE_IOERR_LOCK, as
// storage that cannot be locked does, read-only storage, which the test
// process, run as any user, could not make with file modes alone, and
// storage that stops answering writes, so that a test can kill the process
// at a known point of a transaction.

#include <string>

namespace qv::test {

// The VFS name to open a connection with.
inline constexpr char kUnlockableVfsName[] = "qv-unlockable";

// Registers the VFS (once per process) and arms it: the next EXCLUSIVE lock
// request fails, later ones pass through.
void armUnlockableVfs();

// Registers the VFS and arms it: the next main database file it opens opens
// for reading only, as SQLite opens a file it may not write.
void armReadOnlyFileVfs();

// Registers the VFS and arms it: asked whether `folder` may be written, it
// says no until armed again (an empty path ends it).
void armReadOnlyFolderVfs(const std::string& folder);

// Registers the VFS and arms it: from now on every write of any of its
// files writes "vfs: write stalled" to standard error and never returns.
// For a child process that its test then kills.
void armStalledWritesVfs();

}  // namespace qv::test
