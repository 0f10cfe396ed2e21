/*
 * Decides when the work of a scope goes to the database worker. While a child transaction is
 * active or anything is queued, new statements and new children join one first-in, first-out
 * queue; otherwise they go ahead at once. Every childTurn that completes needs one childEnded,
 * which frees the scope and drains the queue; without it the held work never moves. Written tables
 * climb from child to parent on commit and are reported to the core at the root.
 */
#include "db/statement_scope.h"

#include "core/errors.h"
#include "db/database_core.h"
#include "db/database_messages.h"
#include "db/sqlite_connection.h"

namespace qv::detail {

StatementScope::StatementScope(std::shared_ptr<DatabaseCore> core) : core_(std::move(core)) {}

StatementScope::StatementScope(std::shared_ptr<StatementScope> parent)
    : core_(parent->core_), parent_(std::move(parent)), depth_(parent_->depth_ + 1) {}

std::exception_ptr StatementScope::refusal() const {
  if (ended_) return std::make_exception_ptr(StateError(transactionEndedMessage()));
  if (closing_) return std::make_exception_ptr(DatabaseClosedError(reopenAfterCloseMessage()));
  return nullptr;
}

void StatementScope::send(WorkerJob job) {
  // Checked on entry only: a job already held when end or beginClosing is called is still sent by
  // drain.
  if (auto why = refusal()) {
    job.fail(why);
  } else if (isIdle()) {
    sendDirect(std::move(job));
  } else {
    held_.push_back(Held{std::move(job), {}});
  }
}

void StatementScope::sendDirect(WorkerJob job) {
  if (!isRoot()) job.requireTransaction = true;
  core_->submit(std::move(job));
}

QCoro::Task<> StatementScope::childTurn() {
  if (auto why = refusal()) std::rethrow_exception(why);
  if (isIdle()) {
    // Set before the child resumes its own work, so that a statement sent to this scope from now
    // on is held.
    childActive_ = true;
    co_return;
  }
  Reply<NoValue> turn;
  // An entry without a job stands for a child's turn; drain sets childActive_ when it reaches it.
  held_.push_back(Held{std::nullopt, turn});
  co_await turn;
}

void StatementScope::childEnded(const QSet<QString>& committedTables) {
  if (isRoot()) {
    if (!committedTables.isEmpty()) core_->tablesChanged(committedTables);
  } else {
    // The commit of a nested child can still be undone by this transaction, so its tables are kept
    // and not yet reported.
    written_.unite(committedTables);
  }
  childActive_ = false;
  drain();
}

void StatementScope::recordWrite(const QStringList& tables) {
  if (tables.isEmpty()) return;
  const QSet<QString> set(tables.begin(), tables.end());
  if (isRoot()) {
    core_->tablesChanged(set);
  } else {
    written_.unite(set);
  }
}

QCoro::Task<> StatementScope::whenIdle() {
  if (isIdle()) co_return;
  Reply<NoValue> idle;
  idleWaiters_.push_back(idle);
  co_await idle;
}

void StatementScope::drain() {
  // With A, a child's turn and B queued, A is sent, the child gets its turn and the loop stops; B
  // waits for that child's childEnded.
  while (!childActive_ && !held_.empty()) {
    Held next = std::move(held_.front());
    held_.pop_front();
    if (next.job) {
      sendDirect(std::move(*next.job));
    } else {
      childActive_ = true;
      // Posted: the child resumes after this call, not inside it.
      next.turn.postSuccess({});
    }
  }
  if (isIdle()) {
    // The list is emptied before the replies are posted, so a waiter added later belongs to the
    // next idle moment.
    for (const auto& waiter : std::exchange(idleWaiters_, {})) waiter.postSuccess({});
  }
}

Reply<QList<ResultRow>> sendSelect(StatementScope& scope, const QString& sql, const SqlArgs& args) {
  return sendStatement<QList<ResultRow>>(scope, sql, args,
                                         [sql, args](SqliteConnection& c) { return c.select(sql, args); });
}

Reply<StatementResult> sendExecute(StatementScope& scope, const QString& sql, const SqlArgs& args) {
  return sendStatement<StatementResult>(scope, sql, args,
                                        [sql, args](SqliteConnection& c) { return c.execute(sql, args); });
}

Reply<qint64> sendExecuteEach(StatementScope& scope, const QString& sql, QList<SqlArgs> argsEach) {
  Reply<qint64> reply;
  WorkerJob job = makeJob(reply, [sql, argsEach](SqliteConnection& c) {
    qint64 changes = 0;
    // An exception from execute ends the loop; nothing here undoes the lists already run, which is
    // left to a surrounding transaction.
    for (const SqlArgs& args : argsEach) changes += c.execute(sql, args).changes;
    return changes;
  });
  job.sql = sql;
  job.argsEach = std::move(argsEach);
  scope.send(std::move(job));
  return reply;
}

}  // namespace qv::detail
