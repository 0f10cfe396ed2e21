/*
 * Holds the current clock in an atomic pointer, which the scoped object swaps and later restores.
 */
#include "core/clock.h"

#include <atomic>

namespace qv {
namespace {
const SystemClock systemClock;
std::atomic<const Clock*> current{&systemClock};
}  // namespace

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

const Clock& appClock() { return *current.load(std::memory_order_acquire); }

ScopedAppClock::ScopedAppClock(const Clock& clock) : previous_(current.exchange(&clock)) {}

ScopedAppClock::~ScopedAppClock() { current.store(previous_); }

QDateTime wholeSecondNow(const Clock& clock) {
  const qint64 ms = clock.nowUtc().toMSecsSinceEpoch();
  // Adding 1000 keeps the remainder non-negative before 1970: -1 ms gives 999 and floors to -1000,
  // not 0.
  const qint64 floored = ms - (((ms % 1000) + 1000) % 1000);
  return QDateTime::fromMSecsSinceEpoch(floored, Qt::UTC);
}

}  // namespace qv
