#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

namespace qv {
class SqliteConnection;
namespace detail {
struct WorkerJob;
}

// How a background connection is set up.
struct ConnectionOptions {
  // The database file. It and its folder are created when missing.
  QString path;
  // A registered SQLite VFS by name; empty for the default one.
  QString vfs;
  // The per-connection preparation, run on the worker right after the file
  // was opened and before any job. A failure leaves the connection failed.
  std::function<void(SqliteConnection&)> setup;
  // Run on the worker as it starts. What it returns (may be empty) runs on
  // the worker as its very last step, after SQLite was closed: the way to
  // learn that the worker has really ended.
  std::function<std::function<void()>()> onWorkerStart;
};

// One SQLite connection owned by one worker thread of its own. Jobs run
// there one at a time, in the order they were submitted. Construct, submit
// and close on the UI thread.
//
// The worker opens the file and runs the setup as soon as it starts. When
// that fails, or when a job marked fatal fails, SQLite is closed at once
// (no connection, no lock is left) and every later job fails with that
// error.
class BackgroundConnection {
 public:
  // Starts the worker.
  explicit BackgroundConnection(ConnectionOptions options);
  // Stops the worker after the jobs already submitted and waits for it.
  ~BackgroundConnection();
  BackgroundConnection(const BackgroundConnection&) = delete;
  BackgroundConnection& operator=(const BackgroundConnection&) = delete;

  // Queues `job`. After close() began the job fails at once with the state
  // error "Channel was closed before receiving a response".
  void submit(detail::WorkerJob job);

  // Lets the jobs submitted so far run, then closes SQLite; completes once it
  // is closed (the worker then ends). Call once.
  QCoro::Task<> close();

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace qv
