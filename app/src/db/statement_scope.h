#pragma once

// Internal to the query layer: the gate through which statements of the
// database itself or of one transaction reach the worker.
//
// Every scope lets one child transaction run at a time. While a child runs
// (or waits for its turn), statements sent through the scope itself are held
// back, and so are later children; they go on in order once the child
// ended. The root scope is the database itself; a transaction's scope is the
// child of the scope it was opened on.

#include "db/worker_job.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv::detail {

class DatabaseCore;

class StatementScope : public std::enable_shared_from_this<StatementScope> {
 public:
  // The root scope over `core`.
  explicit StatementScope(std::shared_ptr<DatabaseCore> core);
  // The scope of a transaction opened on `parent`.
  explicit StatementScope(std::shared_ptr<StatementScope> parent);

  bool isRoot() const { return !parent_; }
  // 0 for the root, 1 for a top-level transaction, 2 for its savepoints...
  int depth() const { return depth_; }
  const std::shared_ptr<StatementScope>& parent() const { return parent_; }

  // A statement through this scope's owner: fails at once when the scope
  // ended (or the root is closing), waits while a child transaction runs,
  // else goes to the worker.
  void send(WorkerJob job);
  // Past the gate: the transaction control statements of this scope.
  void sendDirect(WorkerJob job);

  // Completes when a child transaction may start on this scope; throws
  // StateError when the scope refuses new work.
  QCoro::Task<> childTurn();
  // The child that had the turn is over. `committedTables` are the tables it
  // wrote when it committed; empty after a rollback.
  void childEnded(const QSet<QString>& committedTables);

  // A write through this scope succeeded: a transaction keeps the tables
  // until it ends; the root (autocommit) reports them as changed at once.
  void recordWrite(const QStringList& tables);
  const QSet<QString>& writtenTables() const { return written_; }

  // Work for after the outermost commit (Transaction::afterCommit); taken
  // by the transaction's end, which runs it or hands it to the parent.
  void queueAfterCommit(std::function<QCoro::Task<>()> work) { afterCommit_.push_back(std::move(work)); }
  std::vector<std::function<QCoro::Task<>()>> takeAfterCommit() { return std::exchange(afterCommit_, {}); }

  // Completes once no child runs or waits and nothing is held back.
  QCoro::Task<> whenIdle();

  // The transaction of this scope is over: later statements fail.
  void end() { ended_ = true; }
  bool hasEnded() const { return ended_; }
  // Root only: close() began; later statements fail.
  void beginClosing() { closing_ = true; }

 private:
  struct Held {
    std::optional<WorkerJob> job;  // a statement, or else a child's turn
    Reply<NoValue> turn;
  };

  // The error of a statement the scope refuses now; null when it takes them.
  std::exception_ptr refusal() const;
  bool isIdle() const { return !childActive_ && held_.empty(); }
  void drain();

  std::shared_ptr<DatabaseCore> core_;
  std::shared_ptr<StatementScope> parent_;
  int depth_ = 0;
  bool ended_ = false;
  bool closing_ = false;
  bool childActive_ = false;
  std::deque<Held> held_;
  std::vector<Reply<NoValue>> idleWaiters_;
  QSet<QString> written_;
  std::vector<std::function<QCoro::Task<>()>> afterCommit_;
};

// Sends one statement through `scope` (held by its gate); the reply carries
// `work(connection)`.
template <class T, class Work>
Reply<T> sendStatement(StatementScope& scope, const QString& sql, const SqlArgs& args, Work work) {
  Reply<T> reply;
  WorkerJob job = makeJob(reply, std::move(work));
  job.sql = sql;
  job.args = args;
  scope.send(std::move(job));
  return reply;
}

Reply<QList<ResultRow>> sendSelect(StatementScope& scope, const QString& sql, const SqlArgs& args);
Reply<StatementResult> sendExecute(StatementScope& scope, const QString& sql, const SqlArgs& args);
// One job that runs `sql` once per values list, in order, stopping at the
// first failure; the reply carries the rows changed in all.
Reply<qint64> sendExecuteEach(StatementScope& scope, const QString& sql, QList<SqlArgs> argsEach);

}  // namespace qv::detail
