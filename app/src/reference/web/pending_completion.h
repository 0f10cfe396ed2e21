#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <exception>

namespace qv {

// A step in progress that several coroutines await (a host's
// initialisation, a script's answer). UI thread.
class PendingCompletion final : public QObject {
  Q_OBJECT
 public:
  // Ends the wait of every waiter; `error` is raised to each.
  void finish(std::exception_ptr error);
  // Completes when finish ran (at once if it did), raising its error.
  QCoro::Task<> wait();

 Q_SIGNALS:
  void finished();

 private:
  bool done_ = false;
  std::exception_ptr error_;
};

}  // namespace qv
