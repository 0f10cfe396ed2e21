#pragma once

#include <QDateTime>
#include <QList>
#include <optional>

namespace qv {

// Whether the review may be asked for now: at least 7 days since the first
// launch, recorded days (those not after `now`) on at least 3 distinct
// calendar dates, and, when it was asked before, at least 120 days since
// then. False without a first launch. Calendar dates are taken in each
// day's own zone. Pure.
bool isReviewEligible(const std::optional<QDateTime>& firstLaunch, const std::optional<QDateTime>& lastAsk,
                      const QDateTime& now, const QList<QDateTime>& recordedDays);

}  // namespace qv
