#pragma once

#include "core/stream.h"
#include "db/migration.h"
#include "db/query_executor.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class BackgroundConnection;
namespace detail {
class DatabaseCore;
}

// The query layer over one SQLite file: one connection owned by one worker
// thread, opened lazily at the first statement, statements run there one at
// a time, watched queries, nested transactions, upserts and the opening
// migration. See docs/db.md for the contract.
//
// Thread: create, use and destroy on the UI thread (the application's main
// thread). Every await resumes there.
//
// Opening: the first statement (or transaction, or watch run) calls the
// opener, which yields the background connection; the schema's migration
// then runs on the worker before any statement. A failed opening leaves the
// object failed: every statement fails with that error, and it is never
// retried (make a new Database for another attempt).
class Database : public QueryExecutor {
 public:
  // Yields the connection; may fail. Called once, at the first statement.
  using Opener = std::function<QCoro::Task<std::unique_ptr<BackgroundConnection>>()>;
  // Sees each statement (with its values) as it is handed to the worker, in
  // execution order, on the UI thread. For tests.
  using StatementTrace = std::function<void(const QString& sql, const SqlArgs& args)>;

  // Touches nothing until the first statement. Throws StateError when not
  // called on the UI thread and ArgumentError for a schema version below 1.
  Database(Opener opener, DatabaseSchema schema);
  // Not closed: stops the worker after the jobs it already has and waits for
  // it (close() first to avoid that wait).
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const DatabaseSchema& schema() const;

  // A cold stream of the rows of `sql`: each listen runs the query at once
  // and emits its rows, then again after each commit that wrote one of
  // `readsTables` (a write outside a transaction is its own commit). Runs
  // asked for while one is on its way make one more run after it. A failing
  // run arrives as an error; the stream goes on. Nothing is delivered once
  // the subscription is gone.
  Stream<QList<ResultRow>> watch(QString sql, SqlArgs args, QStringList readsTables) const;

  // Closes the connection once the work issued before is done: statements
  // and transactions queued before close() run, a running transaction
  // finishes through its handle, and anything issued on the database after
  // close() began fails with "Can't re-open a database after closing it.".
  // A connection that was never opened is not opened. Fails with the error
  // of a failed opening. Every call returns the first call's result. Never
  // blocks the UI thread.
  virtual QCoro::Task<> close();

  void setStatementTrace(StatementTrace trace);

 private:
  explicit Database(std::shared_ptr<detail::DatabaseCore> core);

  std::shared_ptr<detail::DatabaseCore> core_;
  std::optional<QFuture<void>> closing_;
};

}  // namespace qv
