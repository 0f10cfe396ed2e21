#pragma once

// Writes that must reach the database before the exit closes it: a screen
// with an edit still waiting for its debounce registers the write here and
// the exit runs every registered write once, inside its time for last
// writes, before the database goes.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>

namespace qv {

using LastWrite = std::function<QCoro::Task<>()>;

// Removes its write when destroyed.
class LastWriteRegistration {
 public:
  explicit LastWriteRegistration(quint64 id) : id_(id) {}
  ~LastWriteRegistration();
  LastWriteRegistration(const LastWriteRegistration&) = delete;
  LastWriteRegistration& operator=(const LastWriteRegistration&) = delete;

 private:
  quint64 id_;
};

// The write runs at exit, unless its registration went first. A write
// with nothing to do completes at once.
std::unique_ptr<LastWriteRegistration> registerLastWrite(LastWrite write);

// Runs every registered write, in the order of registration, one after
// another; a failing write is logged ("exit: ...") and the next one runs.
QCoro::Task<> runLastWrites();

}  // namespace qv
