/*
 * Steers jobs from the UI thread to the background connection according to one state: not opened,
 * opening, migrating, open, failed or closed. The first job starts the opening; jobs that arrive
 * before there is a connection wait in a list and are handed over, in order, behind the migration.
 * Closing waits for an opening to settle, whereas shutting down cuts it short.
 */
#include "db/database_core.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "db/background_connection.h"
#include "db/database_messages.h"
#include "db/sqlite_connection.h"
#include "db/watched_query.h"

namespace qv::detail {

DatabaseCore::DatabaseCore(Opener opener, DatabaseSchema schema)
    : opener_(std::move(opener)), schema_(std::move(schema)) {}

DatabaseCore::~DatabaseCore() { shutDown(); }

void DatabaseCore::submit(WorkerJob job) {
  switch (state_) {
    case State::NotOpened:
      state_ = State::Opening;
      waiting_.push_back(std::move(job));
      // The state and the waiting job are set first because the coroutine starts running inside
      // this call; an opener that finishes without suspending must already find both.
      runDetached(QStringLiteral("Database open"), open(shared_from_this()));
      return;
    case State::Opening: waiting_.push_back(std::move(job)); return;
    case State::Migrating:
    case State::Open: handOver(std::move(job)); return;
    case State::Failed: job.fail(failure_); return;
    case State::Closed: job.fail(std::make_exception_ptr(DatabaseClosedError(reopenAfterCloseMessage()))); return;
  }
}

void DatabaseCore::handOver(WorkerJob job) {
  if (trace && !job.sql.isEmpty()) {
    // A batch is traced once per set of values: three sets give three trace calls, yet a single
    // job goes to the worker.
    if (job.argsEach.isEmpty()) {
      trace(job.sql, job.args);
    } else {
      for (const SqlArgs& args : job.argsEach) trace(job.sql, args);
    }
  }
  connection_->submit(std::move(job));
}

QCoro::Task<> DatabaseCore::open(std::shared_ptr<DatabaseCore> self) {
  std::unique_ptr<BackgroundConnection> connection;
  std::exception_ptr failure;
  try {
    connection = co_await self->opener_();
  } catch (...) {
    failure = std::current_exception();
  }
  // shutDown() has already failed the waiting jobs and released the waiters. A connection that was
  // still delivered is destroyed on return, which stops its worker.
  if (self->state_ != State::Opening) co_return;  // shut down meanwhile
  if (failure) {
    self->state_ = State::Failed;
    self->failure_ = failure;
    // State and error are set before this loop, so a job submitted from a fail function fails at
    // once; the exchange keeps the list being walked out of reach.
    for (auto& job : std::exchange(self->waiting_, {})) job.fail(failure);
    self->settle();
    co_return;
  }

  // The migration is the worker's first job, ahead of every statement.
  self->connection_ = std::move(connection);
  self->state_ = State::Migrating;
  Reply<NoValue> migrated;
  // The schema is captured by copy because the job runs on the worker thread, independent of the
  // core's lifetime.
  WorkerJob migration = makeJob(migrated, [schema = self->schema_](SqliteConnection& c) {
    runOpeningMigration(c, schema);
    return NoValue{};
  });
  migration.fatalOnFailure = true;
  self->connection_->submit(std::move(migration));
  for (auto& job : std::exchange(self->waiting_, {})) self->handOver(std::move(job));

  try {
    co_await migrated;
    // shutDown() may have run during the wait, and its closed state must not be overwritten.
    if (self->state_ == State::Migrating) self->state_ = State::Open;
  } catch (...) {
    if (self->state_ == State::Migrating) {
      self->state_ = State::Failed;
      self->failure_ = std::current_exception();
    }
  }
  self->settle();
}

void DatabaseCore::settle() {
  for (const auto& waiter : std::exchange(settledWaiters_, {})) waiter.postSuccess({});
}

QCoro::Task<> DatabaseCore::closeConnection() {
  auto self = shared_from_this();
  if (self->state_ == State::Opening || self->state_ == State::Migrating) {
    Reply<NoValue> settled;
    self->settledWaiters_.push_back(settled);
    co_await settled;
  }
  // Set before the connection is moved out, so a job submitted during the wait below is refused
  // instead of reaching an empty connection_.
  const State before = std::exchange(self->state_, State::Closed);
  if (auto connection = std::move(self->connection_)) co_await connection->close();
  // After a failed migration there is still a connection, so the error is rethrown only once that
  // has been closed.
  if (before == State::Failed) std::rethrow_exception(self->failure_);
}

void DatabaseCore::shutDown() {
  state_ = State::Closed;
  for (auto& job : std::exchange(waiting_, {})) job.fail(std::make_exception_ptr(WorkerChannelClosedError()));
  // Blocks until the worker has ended. A second call, as from the destructor, finds nothing left
  // to stop.
  connection_.reset();
  settle();
}

void DatabaseCore::tablesChanged(const QSet<QString>& tables) {
  const auto snapshot = watches_;  // a run may add or remove watches
  for (const auto& entry : snapshot) {
    // An entry without tables never intersects, so no commit makes it run again.
    if (entry->tables.intersects(tables)) scheduleWatchRun(shared_from_this(), entry);
  }
}

void DatabaseCore::addWatch(std::shared_ptr<WatchEntry> entry) { watches_.push_back(std::move(entry)); }

void DatabaseCore::removeWatch(const std::shared_ptr<WatchEntry>& entry) { std::erase(watches_, entry); }

}  // namespace qv::detail
