#pragma once

#include <QString>

namespace qv {

struct DataDirectoryProviders;

// Development builds only: moves the database that older development builds
// kept in the sibling folder "Quorvella" of the application-support folder
// into `appSupportDirectory`. Copies the main file and its existing "-wal"
// and "-shm" companions, checks the main file's size, then renames the old
// files with ".pre1243" appended. Never fails: a failed copy or size check
// deletes the copies made and leaves the old files as they were; a failed
// rename is logged and skipped. Does nothing when the new file exists or
// there is no old one. Runs on the resolution's background thread.
void migrateLegacyDevDatabase(const QString& appSupportDirectory, const DataDirectoryProviders& providers);

}  // namespace qv
