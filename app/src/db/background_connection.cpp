/*
 * Runs one SQLite connection on a thread of its own. Callers put jobs into a queue guarded by a
 * mutex, and the worker's loop takes them out in order; the connection and its failure are locals
 * of that loop, so they need no lock. A stop job ends the loop: close() and the destructor both
 * rely on one, and nothing can enter the queue behind it.
 */
#include "db/background_connection.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "db/database_messages.h"
#include "db/private_files.h"
#include "db/sqlite_connection.h"
#include "db/worker_job.h"

#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <deque>

namespace qv {

class BackgroundConnection::Worker final : public QThread {
 public:
  explicit Worker(ConnectionOptions options) : options_(std::move(options)) {
    setObjectName(QStringLiteral("Database worker"));
  }

  // Queues `job`; once the stop job is queued, later jobs fail at once.
  void push(detail::WorkerJob job) {
    {
      QMutexLocker lock(&mutex_);
      if (!stopQueued_) {
        stopQueued_ = job.stop;
        queue_.push_back(std::move(job));
        wake_.wakeOne();
        return;
      }
    }
    // The lock is released by now, so a fail function that calls back into this worker cannot
    // deadlock on the mutex.
    if (job.fail) job.fail(std::make_exception_ptr(WorkerChannelClosedError()));
  }

  bool stopQueued() {
    QMutexLocker lock(&mutex_);
    return stopQueued_;
  }

 protected:
  void run() override {
    const auto atEnd = options_.onWorkerStart ? options_.onWorkerStart() : std::function<void()>{};
    SqliteConnection connection;
    // A failed open is kept rather than ending the thread: the loop must still fail each queued
    // job and reach the stop job.
    std::exception_ptr fatal = open(connection);
    detail::WorkerJob job;
    for (;;) {
      job = take();
      if (job.stop) break;
      if (fatal) {
        job.fail(fatal);
      } else if (job.requireTransaction && !connection.inTransaction()) {
        // Run now, the statement would be in autocommit mode, and its change would stay although
        // the rest of the transaction was undone.
        job.fail(std::make_exception_ptr(
            StateError(QStringLiteral("The transaction was rolled back by SQLite after an earlier failure."))));
      } else if (auto error = job.run(connection); error && job.fatalOnFailure) {
        fatal = error;
        connection.close();
      }
    }
    connection.close();
    // The stop job runs after the close above, so the reply that close() awaits arrives only once
    // SQLite is closed.
    if (job.run) job.run(connection);
    if (atEnd) atEnd();
  }

 private:
  std::exception_ptr open(SqliteConnection& connection) {
    try {
      createFolder(QFileInfo(options_.path).path());
      // SQLite makes its journal and WAL with the mode of the database file.
      createPrivateFile(options_.path);
      for (const char* companion : {"-journal", "-wal", "-shm"}) keepToOwner(options_.path + QLatin1String(companion));
      connection.open(options_.path, options_.vfs);
      if (options_.setup) options_.setup(connection);
      return nullptr;
    } catch (...) {
      connection.close();
      return std::current_exception();
    }
  }

  detail::WorkerJob take() {
    // wait() frees the mutex while it sleeps and can wake with nothing queued, hence the loop
    // around it.
    QMutexLocker lock(&mutex_);
    while (queue_.empty()) wake_.wait(&mutex_);
    detail::WorkerJob job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }

  const ConnectionOptions options_;
  QMutex mutex_;
  QWaitCondition wake_;
  std::deque<detail::WorkerJob> queue_;
  bool stopQueued_ = false;
};

BackgroundConnection::BackgroundConnection(ConnectionOptions options)
    : worker_(std::make_unique<Worker>(std::move(options))) {
  worker_->start();
}

BackgroundConnection::~BackgroundConnection() {
  if (!worker_->stopQueued()) {
    detail::WorkerJob stop;
    stop.stop = true;
    worker_->push(std::move(stop));
  }
  // A QThread must not be destroyed while it runs, so this blocks until the queued jobs and the
  // stop are done.
  worker_->wait();
}

void BackgroundConnection::submit(detail::WorkerJob job) { worker_->push(std::move(job)); }

QCoro::Task<> BackgroundConnection::close() {
  detail::Reply<detail::NoValue> closed;
  detail::WorkerJob stop = detail::makeJob(closed, [](SqliteConnection&) { return detail::NoValue{}; });
  stop.stop = true;
  worker_->push(std::move(stop));
  co_await closed;
}

}  // namespace qv
