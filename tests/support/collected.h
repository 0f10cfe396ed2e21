#pragma once

#include "core/stream.h"
#include "support/run_task.h"

#include <QList>
#include <exception>

namespace qv::test {

// The values a stream emits, collected on the loop.
template <class T>
class Collected {
 public:
  explicit Collected(const Stream<T>& stream)
      : sub_(stream.listen([this](const T& v) { values.push_back(v); },
                           [this](std::exception_ptr e) { errors.push_back(e); })) {}

  // Waits for the n-th value (1-based) and gives it.
  const T& waitFor(qsizetype n) {
    pumpUntil([&] { return values.size() >= n || !errors.isEmpty(); });
    if (!errors.isEmpty()) std::rethrow_exception(errors.front());
    return values[n - 1];
  }

  QList<T> values;
  QList<std::exception_ptr> errors;

 private:
  Subscription sub_;
};

}  // namespace qv::test
