#pragma once

// Local snapshots of the library. The service belongs to artwork, song files
// and backup; until it exists, start-up builds none.

#include <functional>
#include <memory>

namespace qv {

class AppDatabase;

// UI thread; lives as long as the process.
class LibrarySnapshotService {
 public:
  virtual ~LibrarySnapshotService();
};

// Built over the database.
using LibrarySnapshotServiceFactory = std::function<std::shared_ptr<LibrarySnapshotService>(AppDatabase& database)>;

}  // namespace qv
