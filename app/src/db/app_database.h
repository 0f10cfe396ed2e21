#pragma once

#include "db/database.h"
#include "db/exit_port.h"

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace qv {

class SqliteConnection;
namespace detail {
struct AppDatabaseState;
}

// The library database: the one object through which the process reaches
// "quorvella.sqlite" in the data directory.
//
// Lifecycle: built (no file touched) → opening (first statement: the exit
// guard, the data directory, the worker, the preparation, the migration) →
// open → closing (first close()) → closed (worker ended). It never opens
// again after close() began; a failed opening leaves it failed for good.
//
// The preparation takes an exclusive lock on the file, held until close():
// inside this process nothing but this connection may open the file (no
// QFile, no copy, no second SQLite connection), because closing any other
// descriptor of the file drops the process's lock.
class AppDatabase final : public Database {
 public:
  // A new database whose connection is not yet open, over `schema` (the
  // tables, the version kept in user_version and the migration strategy).
  // Throws the exit guard's StateError once the exit teardown has begun.
  static std::unique_ptr<AppDatabase> connect(DatabaseSchema schema);

  // Closes the connection (see Database::close) and completes only after the
  // background worker has ended, also when it fails (with the error of a
  // failed opening). Every call returns the first call's result.
  QCoro::Task<> close() override;

  // The schema entities in creation order, and the tables among them.
  const std::vector<SchemaEntity>& allSchemaEntities() const { return schema().entities; }
  std::vector<SchemaEntity> allTables() const;
  int schemaVersion() const { return schema().version; }
  const MigrationStrategy& migration() const { return schema().migration; }

  // The data folder (see data_directory.h), memoised for the process; a
  // failed resolution fails all three the same way. UI thread.
  static QCoro::Task<QString> dataDirectory();
  // The data folder joined with "quorvella.sqlite".
  static QCoro::Task<QString> databasePath();
  // True when the folder came from the portable marker.
  static QCoro::Task<bool> isPortableMode();

  // The object of type T kept with this database for as long as it lives,
  // one per type: made by `make()` (yielding std::shared_ptr<T>) on the
  // first request, the same object afterwards, whoever else holds it. For
  // per-database state of the layers above. UI thread.
  template <class T, class Make>
  std::shared_ptr<T> companion(Make make) {
    std::shared_ptr<void>& kept = companions_[std::type_index(typeid(T))];
    if (!kept) kept = make();
    return std::static_pointer_cast<T>(kept);
  }

 private:
  AppDatabase(DatabaseSchema schema, std::shared_ptr<detail::AppDatabaseState> state);

  std::shared_ptr<detail::AppDatabaseState> state_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> companions_;
};

// Makes the background connection for the database file; the worker posts
// one message on `exitSender` when it has ended.
using BackgroundDatabaseProvider =
    std::function<std::unique_ptr<BackgroundConnection>(const QString& file, ExitSender exitSender)>;

// The provider in force (default createBackgroundDatabase); tests put another
// in place, for instance one with a VFS of their own. UI thread.
BackgroundDatabaseProvider& backgroundDatabaseProvider();

// The default provider: a worker of its own over `file`, prepared by
// setupQuorvellaDatabase.
std::unique_ptr<BackgroundConnection> createBackgroundDatabase(const QString& file, ExitSender exitSender);

// The preparation of every new connection, on the worker: a busy timeout of
// 5000 ms, then exclusive locking taken at once. When the lock is refused
// because another process holds the file (isSqliteBusy), or the failure is
// not SQLite's, the error propagates and the open fails; any other SQLite
// error (storage that cannot be locked) switches back to normal locking and
// the open goes on without the lock. Then a 32 MB page cache and SQLite's
// defensive mode.
// Before anything can write, a file that is no SQLite database, one that
// ends part way through a page, a read-only file and a file in a read-only
// folder are refused; after the lock, a file whose pages fail SQLite's quick
// check is. Each refusal is a RefusedDatabaseError naming the file and the
// cause, and leaves the file as it was (a busy file still fails busy).
void setupQuorvellaDatabase(SqliteConnection& connection);

}  // namespace qv
