#pragma once

#include "core/errors.h"
#include "db/app_database.h"
#include "db/query_executor.h"

#include <optional>
#include <type_traits>

namespace qv {

// Where a repository sends its statements: the library database itself, or a
// transaction running on it. A repository bound to a transaction obeys the
// database layer's rule that inside a transaction every statement goes
// through the handle; watches always read the database itself.
//
// Cheap to copy; copies share the transaction. The database must outlive
// every copy. UI thread.
class DatabaseBinding {
 public:
  // Statements go to the database itself; implicit, as that is the common case.
  DatabaseBinding(AppDatabase& database) : database_(&database) {}
  // Statements go through `transaction`, which runs on `database`.
  DatabaseBinding(AppDatabase& database, Transaction transaction)
      : database_(&database), transaction_(std::move(transaction)) {}

  AppDatabase& database() const { return *database_; }
  // The transaction when bound, else the database.
  const QueryExecutor& executor() const {
    if (transaction_) return *transaction_;
    return *database_;
  }

  // Bound: queues `work` on the transaction (Transaction::afterCommit), to
  // run after the outermost commit, or never when it rolls back. Throws
  // StateError when unbound, as there is no transaction to wait for.
  void afterCommit(Transaction::AfterCommit work) const {
    if (!transaction_) throw StateError(QStringLiteral("Work after a commit needs a running transaction"));
    transaction_->afterCommit(std::move(work));
  }

  // Runs `action(DatabaseBinding)` in a transaction of its own: BEGIN …
  // COMMIT on the database, or a savepoint of the running transaction when
  // bound, so that it commits or rolls back with the enclosing one. The
  // action takes the binding by value; it is kept alive until it completes.
  // Its failure rolls its statements back and is rethrown unchanged.
  template <class Action>
  auto transaction(Action action) const -> std::invoke_result_t<const Action&, DatabaseBinding> {
    AppDatabase* database = database_;
    return executor().transaction([database, action = std::move(action)](Transaction& running) {
      return action(DatabaseBinding(*database, running));
    });
  }

 private:
  AppDatabase* database_;
  std::optional<Transaction> transaction_;
};

}  // namespace qv
