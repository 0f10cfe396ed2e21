#pragma once

#include "support/run_task.h"
#include "sync/firestore_v1/listen_session.h"

#include <qcoro/qcorotask.h>
#include <exception>

namespace qv::test {

// The gRPC status of a refused token, written out rather than taken from the
// client, so that a wrong value there fails the tests.
inline constexpr int kUnauthenticatedStatus = 16;

// The failure of `task`, run to its end; null when it succeeded.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The status code a RemoteCallError or ListenTargetRemoved carries; -1 for
// any other failure and for none.
inline int codeOf(const std::exception_ptr& error) {
  return holds<RemoteCallError>(error) || holds<ListenTargetRemoved>(error) ? grpcStatusCodeOf(error) : -1;
}

}  // namespace qv::test
