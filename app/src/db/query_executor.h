#pragma once

#include "db/sql_value.h"

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qv {

class Transaction;
namespace detail {
class StatementScope;
// Wait for the turn on `parent`, then open the transaction (BEGIN or
// SAVEPOINT).
QCoro::Task<Transaction> beginTransactionOn(std::shared_ptr<StatementScope> parent);
// Ends `transaction`: commits when `failure` is empty, else rolls back and
// rethrows `failure`. A failing commit is rolled back and rethrown.
QCoro::Task<> finishTransaction(Transaction transaction, std::exception_ptr failure);
}  // namespace detail

// What the database and a transaction handle have in common: statements,
// upserts and nested transactions. Repositories are written against it, so
// that the same code runs on the database itself or inside a transaction.
//
// Thread: the UI thread only. Every call hands its statement over before it
// returns (statements run in the order they were issued, also when nobody
// awaits them) and every co_await on it resumes on the UI thread. Values are
// bound to "?" placeholders, never spliced into the SQL text. Errors of the
// worker reach the caller unchanged: SqliteError for SQLite's failures.
class QueryExecutor {
 public:
  // One statement; its rows. Reads only: nothing is reported as changed.
  QCoro::Task<QList<ResultRow>> select(QString sql, SqlArgs args = {}) const;

  // One statement of any kind. `writesTables` names the tables it changes;
  // watches of those tables run again after the commit it belongs to (at
  // once outside a transaction). Undeclared, no watch runs again.
  QCoro::Task<StatementResult> customStatement(QString sql, SqlArgs args = {}, QStringList writesTables = {}) const;

  // The same statement once per values list, in list order, handed to the
  // worker as one job (one round trip, the statement prepared once); stops
  // at the first failure, which reaches the caller. Gives the rows changed
  // in all. Counts as one write of `writesTables`; the trace sees one
  // statement per list. [] runs nothing.
  QCoro::Task<qint64> executeEach(QString sql, QList<SqlArgs> argsEach, QStringList writesTables = {}) const;

  // Inserts the row of `values`, or, when a row with the same `keyColumn`
  // exists, updates exactly the given columns of it (a column not given keeps
  // its value). `values` must hold the key. Counts as a write of `table`.
  QCoro::Task<StatementResult> upsert(QString table, QString keyColumn, ColumnValues values) const;

  // Runs `action` inside a transaction and yields its result after the
  // commit. `action` is a callable taking Transaction& and returning
  // QCoro::Task<T>; it is taken by value and kept alive until it completes,
  // so a capturing lambda coroutine is safe. Every statement of the action
  // must go through that handle (or through repositories bound to it).
  //
  // On the database this is BEGIN … COMMIT; on a transaction handle it is a
  // SAVEPOINT inside that transaction. It waits its turn: while another
  // transaction runs on the same object, it starts after that one ended.
  // When the action fails, its statements are rolled back and its exception
  // is rethrown unchanged; a nested failure undoes only the nested
  // statements and reaches the enclosing action. Nothing is retried.
  template <class Action>
  auto transaction(Action action) const -> std::invoke_result_t<Action&, Transaction&>;

 protected:
  explicit QueryExecutor(std::shared_ptr<detail::StatementScope> scope) : scope_(std::move(scope)) {}
  const std::shared_ptr<detail::StatementScope>& scope() const { return scope_; }

 private:
  std::shared_ptr<detail::StatementScope> scope_;
};

// The handle of one running transaction (or savepoint). Cheap to copy;
// copies share the transaction. Once the transaction ended, every statement
// through any copy fails with a StateError and runs nothing. The handle is
// the only carrier of the transaction: there is no "current transaction".
class Transaction final : public QueryExecutor {
 public:
  // Work that must see the data committed, never data rolled back.
  using AfterCommit = std::function<QCoro::Task<>()>;

  // False once the transaction committed or rolled back.
  bool isActive() const;

  // Queues `work` for after the commit of the outermost transaction this
  // one belongs to: a savepoint that commits hands its queue on to the
  // enclosing transaction, and the top-level COMMIT runs the queue once, in
  // the order queued, each awaited, before transaction() yields. A rollback
  // of this transaction or of any enclosing one drops the queue unrun. A
  // failing work reaches the caller of the outermost transaction (whose
  // commit stands) and the work queued after it does not run. Throws
  // StateError once the transaction ended.
  void afterCommit(AfterCommit work) const;

 private:
  friend QCoro::Task<Transaction> detail::beginTransactionOn(std::shared_ptr<detail::StatementScope> parent);
  friend QCoro::Task<> detail::finishTransaction(Transaction transaction, std::exception_ptr failure);
  explicit Transaction(std::shared_ptr<detail::StatementScope> scope) : QueryExecutor(std::move(scope)) {}
};

namespace detail {

// A free coroutine, so that `action` lives in this frame until it is done.
template <class T, class Action>
QCoro::Task<T> runTransaction(std::shared_ptr<StatementScope> parent, Action action) {
  Transaction transaction = co_await beginTransactionOn(std::move(parent));
  std::exception_ptr failure;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await action(transaction);
    } else {
      result.emplace(co_await action(transaction));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await finishTransaction(transaction, failure);
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

}  // namespace detail

template <class Action>
auto QueryExecutor::transaction(Action action) const -> std::invoke_result_t<Action&, Transaction&> {
  using Result = typename std::invoke_result_t<Action&, Transaction&>::value_type;
  return detail::runTransaction<Result>(scope_, std::move(action));
}

}  // namespace qv
