/*
 * Ties the public database object to its shared core and root statement scope. Construction checks
 * the thread and the schema version, then builds the core and the scope over it; watches go to the
 * core, and closing drains the scope before it ends the connection.
 */
#include "db/database.h"

#include "core/errors.h"
#include "core/shared_result.h"
#include "db/background_connection.h"
#include "db/database_core.h"
#include "db/statement_scope.h"
#include "db/watched_query.h"

#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <QThread>

namespace qv {
namespace {

std::shared_ptr<detail::DatabaseCore> makeCore(Database::Opener opener, DatabaseSchema schema) {
  if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    throw StateError(QStringLiteral("A database must be created on the UI thread"));
  }
  if (schema.version < 1) {
    throw ArgumentError(QStringLiteral("A schema version must be at least 1, not %1").arg(schema.version));
  }
  return std::make_shared<detail::DatabaseCore>(std::move(opener), std::move(schema));
}

std::shared_ptr<detail::StatementScope> makeRoot(const std::shared_ptr<detail::DatabaseCore>& core) {
  auto root = std::make_shared<detail::StatementScope>(core);
  core->root = root;
  return root;
}

QCoro::Task<> closeDatabase(std::shared_ptr<detail::DatabaseCore> core, std::shared_ptr<detail::StatementScope> root) {
  root->beginClosing();
  // Closing the connection any earlier would put the core in its closed state and fail the
  // remaining statements of a transaction still running.
  co_await root->whenIdle();
  co_await core->closeConnection();
}

}  // namespace

Database::Database(Opener opener, DatabaseSchema schema) : Database(makeCore(std::move(opener), std::move(schema))) {}

// The base class needs the scope before any member exists, so the core comes in as a parameter; it
// is moved into the member only after makeRoot has used it.
Database::Database(std::shared_ptr<detail::DatabaseCore> core)
    : QueryExecutor(makeRoot(core)), core_(std::move(core)) {}

// An opening in progress also holds the core, so dropping this reference alone might not stop the
// worker.
Database::~Database() { core_->shutDown(); }

const DatabaseSchema& Database::schema() const { return core_->schema(); }

Stream<QList<ResultRow>> Database::watch(QString sql, SqlArgs args, QStringList readsTables) const {
  return detail::watchedQuery(core_, std::move(sql), std::move(args), std::move(readsTables));
}

QCoro::Task<> Database::close() {
  if (!closing_) closing_ = shareTask(closeDatabase(core_, scope()));
  // The local copy lives in the coroutine frame, so nothing after the suspension reads this
  // object.
  QFuture<void> closing = *closing_;
  co_await closing;
}

void Database::setStatementTrace(StatementTrace trace) { core_->trace = std::move(trace); }

}  // namespace qv
