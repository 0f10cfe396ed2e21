#pragma once

#include <QDateTime>

namespace qv {

// Wall-clock time source. Code that stamps times takes a Clock (or uses
// appClock()) so that tests can set the time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Current time in UTC, with milliseconds.
  virtual QDateTime nowUtc() const = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime nowUtc() const override;
};

// The process-wide clock: the system clock unless a test installed another.
// Read from any thread; replace only while no other thread reads it.
const Clock& appClock();

// Installs `clock` as appClock() for its lifetime (tests); restores the
// previous clock when destroyed. Not nestable across threads.
class ScopedAppClock {
 public:
  explicit ScopedAppClock(const Clock& clock);
  ~ScopedAppClock();
  ScopedAppClock(const ScopedAppClock&) = delete;
  ScopedAppClock& operator=(const ScopedAppClock&) = delete;

 private:
  const Clock* previous_;
};

// Now in UTC with the milliseconds dropped (stored stamps are whole seconds).
QDateTime wholeSecondNow(const Clock& clock = appClock());

}  // namespace qv
