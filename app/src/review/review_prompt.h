#pragma once

#include "core/clock.h"
#include "core/serial_chain.h"
#include "settings/shared_preferences.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The platform's in-app review facility. UI thread.
class InAppReview {
 public:
  virtual ~InAppReview() = default;
  // Whether the facility can show its rating sheet now.
  virtual QCoro::Task<bool> isAvailable() = 0;
  // Shows the platform's sheet; nothing comes back.
  virtual void requestReview() = 0;
};

// Asks the platform to show its rating request at a quiet moment: when the
// user returns from a chart to the library or a setlist, after a week of use
// and three days of real use, at most every 120 days. The counters live in
// the device preferences: "review.first_launch" and "review.last_ask" (local
// time, ISO-8601 with milliseconds, no zone suffix) and
// "review.performance_days" (at most three local midnights in that form).
//
// Only enabled on Android, iOS and macOS: elsewhere every operation returns
// at once, reading and writing nothing and never calling the facility.
// While enabled, the three operations run one at a time in call order; an
// operation's error reaches its caller and the later ones still run.
//
// Thread: the UI thread.
class ReviewPrompt {
 public:
  // `review` may be null (no facility: never available). Local times are
  // taken in `zone`; the counters are kept in `preferences`.
  ReviewPrompt(const Clock& clock, QTimeZone zone, std::shared_ptr<InAppReview> review, bool enabled,
               PreferencesSource preferences);
  ReviewPrompt(const ReviewPrompt&) = delete;
  ReviewPrompt& operator=(const ReviewPrompt&) = delete;
  // True only on Android, iOS and macOS.
  static bool enabledOnThisPlatform();
  // The process's prompt: the app clock, the system time zone, the
  // process's preferences and no review facility (none is needed where the
  // prompt is disabled). Created on first use, never destroyed. UI thread.
  static ReviewPrompt& instance();

  bool isEnabled() const { return enabled_; }

  // Stores the current local time as the first launch unless one is stored.
  // Start-up calls it once, after the preferences store is configured.
  QCoro::Task<> recordLaunch();
  // Adds today's local midnight to the recorded days unless it is there or
  // three are recorded already. The chart view calls it after a chart was
  // open for 120 s.
  QCoro::Task<> recordActiveDay();
  // How often recordActiveDay was called in this process, enabled or not:
  // where the prompt is off nothing else shows that a screen asked.
  int activeDayRequests() const { return activeDayRequests_; }
  // Requests the review when the user is eligible, the facility is
  // available, `stillCurrent` still answers true before the record, the
  // record of this ask ("review.last_ask") was written, and `stillCurrent`
  // still answers true after it. Stops quietly at the first of these that
  // fails.
  QCoro::Task<> requestOnReturn(std::function<bool()> stillCurrent);

 private:
  QCoro::Task<> recordLaunchInTurn();
  QCoro::Task<> recordActiveDayInTurn();
  QCoro::Task<> requestInTurn(std::function<bool()> stillCurrent);
  QDateTime now() const;
  // A stored time in the local zone; none when unparsable.
  std::optional<QDateTime> parseLocal(const std::optional<QString>& text) const;

  const Clock& clock_;
  QTimeZone zone_;
  std::shared_ptr<InAppReview> review_;
  bool enabled_;
  PreferencesSource preferences_;
  SerialChain chain_;
  int activeDayRequests_ = 0;
};

}  // namespace qv
