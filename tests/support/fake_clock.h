#pragma once

#include "core/clock.h"

#include <atomic>

namespace qv::test {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC))
      : ms_(start.toMSecsSinceEpoch()) {}
  QDateTime nowUtc() const override { return QDateTime::fromMSecsSinceEpoch(ms_.load(), Qt::UTC); }
  void set(const QDateTime& t) { ms_ = t.toMSecsSinceEpoch(); }
  void advanceMs(qint64 ms) { ms_ += ms; }

 private:
  std::atomic<qint64> ms_;
};

}  // namespace qv::test
