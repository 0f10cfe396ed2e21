#pragma once

// Internal to the query layer: the UI-thread state behind one Database: the
// lazily opened background connection, the opening migration, the
// registered watches and the statement trace.

#include "db/migration.h"
#include "db/worker_job.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

namespace qv {
class BackgroundConnection;

namespace detail {

class StatementScope;
struct WatchEntry;

class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
 public:
  using Opener = std::function<QCoro::Task<std::unique_ptr<BackgroundConnection>>()>;
  using Trace = std::function<void(const QString& sql, const SqlArgs& args)>;

  DatabaseCore(Opener opener, DatabaseSchema schema);
  ~DatabaseCore();

  const DatabaseSchema& schema() const { return schema_; }

  // Hands `job` to the worker, in submission order. The first job starts the
  // opening; jobs wait for the connection meanwhile. After a failed opening
  // every job fails with its error.
  void submit(WorkerJob job);

  // A commit (or an autocommit write) changed `tables`: every watch reading
  // one of them runs again.
  void tablesChanged(const QSet<QString>& tables);
  void addWatch(std::shared_ptr<WatchEntry> entry);
  void removeWatch(const std::shared_ptr<WatchEntry>& entry);

  // Closes the connection once the root scope is idle: waits for an opening
  // under way; rethrows the error of a failed one after stopping its worker;
  // never opens a connection that was not opened.
  QCoro::Task<> closeConnection();
  // The owner is gone: nothing more runs; the worker stops after the jobs it
  // has and is waited for.
  void shutDown();

  // The root scope (the database itself), for the watches' runs.
  std::weak_ptr<StatementScope> root;
  // Called on the UI thread for each statement as it is handed to the worker.
  Trace trace;

 private:
  enum class State { NotOpened, Opening, Migrating, Open, Failed, Closed };

  static QCoro::Task<> open(std::shared_ptr<DatabaseCore> self);
  void handOver(WorkerJob job);
  void settle();

  Opener opener_;
  DatabaseSchema schema_;
  State state_ = State::NotOpened;
  std::unique_ptr<BackgroundConnection> connection_;
  std::exception_ptr failure_;
  std::vector<WorkerJob> waiting_;
  std::vector<Reply<NoValue>> settledWaiters_;
  std::vector<std::shared_ptr<WatchEntry>> watches_;
};

}  // namespace detail
}  // namespace qv
