/*
 * Decides from recorded times alone whether a review may be asked for, stopping at the first rule
 * that fails.
 */
#include "review/review_eligibility.h"

#include <QDate>
#include <QSet>

namespace qv {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// Held in 64 bits: 120 days are 10,368,000,000 ms, beyond a 32-bit int.
constexpr qint64 kMinUseMs = 7 * kDayMs;
constexpr qint64 kMinAskIntervalMs = 120 * kDayMs;
constexpr qsizetype kMinActiveDays = 3;

}  // namespace

bool isReviewEligible(const std::optional<QDateTime>& firstLaunch, const std::optional<QDateTime>& lastAsk,
                      const QDateTime& now, const QList<QDateTime>& recordedDays) {
  if (!firstLaunch) return false;
  // A first launch later than `now` gives a negative span and is refused too.
  if (firstLaunch->msecsTo(now) < kMinUseMs) return false;
  QSet<QDate> dates;
  for (const QDateTime& day : recordedDays) {
    if (day > now) continue;
    dates.insert(day.date());
  }
  if (dates.size() < kMinActiveDays) return false;
  return !lastAsk || lastAsk->msecsTo(now) >= kMinAskIntervalMs;
}

}  // namespace qv
