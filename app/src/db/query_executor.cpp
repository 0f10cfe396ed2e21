#include "db/query_executor.h"

#include "core/check.h"
#include "core/errors.h"
#include "core/log.h"
#include "db/database_messages.h"
#include "db/sqlite_connection.h"
#include "db/statement_scope.h"
#include "db/upsert_sql.h"

namespace qv {
namespace {

QString savepointName(const detail::StatementScope& scope) { return QStringLiteral("qv_sp_%1").arg(scope.depth()); }

// The statements that open, commit and roll back the transaction of `scope`.
struct Control {
  QString begin, commit, rollback;
};

Control controlOf(const detail::StatementScope& scope) {
  if (scope.parent()->isRoot()) {
    return {QStringLiteral("BEGIN"), QStringLiteral("COMMIT"), QStringLiteral("ROLLBACK")};
  }
  const QString name = savepointName(scope);
  return {QStringLiteral("SAVEPOINT ") + name, QStringLiteral("RELEASE ") + name,
          QStringLiteral("ROLLBACK TO ") + name + QStringLiteral("; RELEASE ") + name};
}

// A rollback that SQLite refuses leaves the failed action's writes in the
// open transaction, where the next commit around them would keep them. The
// process ends instead: at the next open SQLite drops what was never
// committed.
void rollBack(SqliteConnection& c, const QString& sql) {
  QString refusal;
  try {
    c.executeScript(sql);
  } catch (...) {
    refusal = describeException(std::current_exception());
  }
  QV_CHECK(refusal.isEmpty(), QStringLiteral("SQLite refused to roll back a failed transaction (") + sql +
                                  QStringLiteral("): ") + refusal);
}

// Sent past the gate of the scope the transaction was opened on: the
// transaction has that scope's turn.
detail::Reply<detail::NoValue> sendControl(detail::StatementScope& parent, const QString& sql, bool rollback) {
  detail::Reply<detail::NoValue> reply;
  detail::WorkerJob job = detail::makeJob(reply, [sql, rollback](SqliteConnection& c) {
    if (!rollback) {
      c.executeScript(sql);
    } else if (c.inTransaction()) {  // else SQLite already ended it after a failure: nothing to undo
      rollBack(c, sql);
    }
    return detail::NoValue{};
  });
  job.sql = sql;
  parent.sendDirect(std::move(job));
  return reply;
}

}  // namespace

QCoro::Task<QList<ResultRow>> QueryExecutor::select(QString sql, SqlArgs args) const {
  auto reply = detail::sendSelect(*scope_, sql, args);
  co_return co_await reply;
}

QCoro::Task<StatementResult> QueryExecutor::customStatement(QString sql, SqlArgs args, QStringList writesTables) const {
  auto scope = scope_;
  auto reply = detail::sendExecute(*scope, sql, args);
  StatementResult result = co_await reply;
  scope->recordWrite(writesTables);
  co_return result;
}

QCoro::Task<qint64> QueryExecutor::executeEach(QString sql, QList<SqlArgs> argsEach, QStringList writesTables) const {
  if (argsEach.isEmpty()) co_return 0;
  auto scope = scope_;
  auto reply = detail::sendExecuteEach(*scope, sql, std::move(argsEach));
  const qint64 changes = co_await reply;
  scope->recordWrite(writesTables);
  co_return changes;
}

QCoro::Task<StatementResult> QueryExecutor::upsert(QString table, QString keyColumn, ColumnValues values) const {
  SqlArgs args;
  for (const auto& [column, value] : values) args.push_back(value);
  QString sql = upsertSql(table, keyColumn, values);
  QStringList written(table);
  co_return co_await customStatement(std::move(sql), std::move(args), std::move(written));
}

bool Transaction::isActive() const { return !scope()->hasEnded(); }

void Transaction::afterCommit(AfterCommit work) const {
  if (scope()->hasEnded()) throw StateError(transactionEndedMessage());
  scope()->queueAfterCommit(std::move(work));
}

namespace detail {

QCoro::Task<Transaction> beginTransactionOn(std::shared_ptr<StatementScope> parent) {
  co_await parent->childTurn();
  auto scope = std::make_shared<StatementScope>(parent);
  std::exception_ptr failure;
  try {
    co_await sendControl(*parent, controlOf(*scope).begin, false);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    scope->end();
    parent->childEnded({});
    std::rethrow_exception(failure);
  }
  co_return Transaction(scope);
}

QCoro::Task<> finishTransaction(Transaction transaction, std::exception_ptr failure) {
  const auto scope = transaction.scope();
  const auto parent = scope->parent();
  const Control control = controlOf(*scope);
  // Work the action issued without awaiting still belongs to it.
  co_await scope->whenIdle();
  scope->end();

  if (!failure) {
    bool committed = false;
    try {
      co_await sendControl(*parent, control.commit, false);
      parent->childEnded(scope->writtenTables());
      committed = true;
    } catch (...) {
      failure = std::current_exception();
    }
    // Outside the try: a failing work comes after the commit, which stands.
    if (committed) {
      auto queued = scope->takeAfterCommit();
      if (!parent->isRoot()) {
        for (auto& work : queued) parent->queueAfterCommit(std::move(work));
        co_return;
      }
      for (const auto& work : queued) {
        auto running = work();
        co_await running;
      }
      co_return;
    }
  }
  try {
    co_await sendControl(*parent, control.rollback, true);
  } catch (...) {
    debugLog(QStringLiteral("Transaction rollback failed: ") + describeException(std::current_exception()));
  }
  parent->childEnded({});
  std::rethrow_exception(failure);
}

}  // namespace detail
}  // namespace qv
