/*
 * Keeps the first launch, the active days and the last ask in the preferences, and requests a
 * review when isReviewEligible agrees. The public methods do no stored work when disabled;
 * otherwise they run their InTurn counterpart through chain_. Times are written by localText and
 * read back by parseLocal, so the two must keep matching formats.
 */
#include "review/review_prompt.h"

#include "core/errors.h"
#include "core/log.h"
#include "review/review_eligibility.h"

#include <QStringList>

namespace qv {

namespace {

QString firstLaunchKey() { return QStringLiteral("review.first_launch"); }
QString lastAskKey() { return QStringLiteral("review.last_ask"); }
QString daysKey() { return QStringLiteral("review.performance_days"); }

// Must not fall below the number of distinct days isReviewEligible demands, also three, or no
// request could pass.
constexpr qsizetype kMaxRecordedDays = 3;

// The text carries no offset; parseLocal supplies zone_ when reading it.
QString localText(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

}  // namespace

ReviewPrompt::ReviewPrompt(const Clock& clock, QTimeZone zone, std::shared_ptr<InAppReview> review, bool enabled,
                           PreferencesSource preferences)
    : clock_(clock),
      zone_(std::move(zone)),
      review_(std::move(review)),
      enabled_(enabled),
      preferences_(std::move(preferences)) {}

bool ReviewPrompt::enabledOnThisPlatform() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(Q_OS_MACOS)
  return true;
#else
  return false;
#endif
}

ReviewPrompt& ReviewPrompt::instance() {
  static auto* prompt =
      new ReviewPrompt(appClock(), QTimeZone::systemTimeZone(), nullptr, enabledOnThisPlatform(), processPreferences());
  return *prompt;
}

QDateTime ReviewPrompt::now() const { return clock_.nowUtc().toTimeZone(zone_); }

std::optional<QDateTime> ReviewPrompt::parseLocal(const std::optional<QString>& text) const {
  if (!text) return std::nullopt;
  const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  // Text with its own offset keeps it. Text without one is parsed in the system's zone, so its
  // date and time are taken again in zone_: "09:00" means 09:00 there.
  if (parsed.timeSpec() != Qt::LocalTime) return parsed;
  return QDateTime(parsed.date(), parsed.time(), zone_);
}

QCoro::Task<> ReviewPrompt::recordLaunch() {
  if (!enabled_) co_return;
  QCoro::Task<> turn = chain_.run<void>([this] { return recordLaunchInTurn(); });
  co_await std::move(turn);
}

QCoro::Task<> ReviewPrompt::recordActiveDay() {
  // Counted before the enabled test, so the number rises on disabled platforms too.
  ++activeDayRequests_;
  if (!enabled_) co_return;
  QCoro::Task<> turn = chain_.run<void>([this] { return recordActiveDayInTurn(); });
  co_await std::move(turn);
}

QCoro::Task<> ReviewPrompt::requestOnReturn(std::function<bool()> stillCurrent) {
  if (!enabled_) co_return;
  QCoro::Task<> turn = chain_.run<void>([this, stillCurrent] { return requestInTurn(stillCurrent); });
  co_await std::move(turn);
}

QCoro::Task<> ReviewPrompt::recordLaunchInTurn() {
  SharedPreferences* preferences = co_await preferences_();
  // Written once: a later launch must not move the start of the waiting period.
  if (preferences->containsKey(firstLaunchKey())) co_return;
  co_await preferences->setString(firstLaunchKey(), localText(now()));
}

QCoro::Task<> ReviewPrompt::recordActiveDayInTurn() {
  // Midnight stands for the whole day, so a second use on the same day gives the same text and is
  // found below.
  const QString today = localText(QDateTime(now().date(), QTime(0, 0), zone_));
  SharedPreferences* preferences = co_await preferences_();
  QStringList days = preferences->getStringList(daysKey()).value_or(QStringList());
  if (days.contains(today)) co_return;
  days.append(today);
  // Keeps the earliest entries: a fourth day is appended, then cut off again.
  co_await preferences->setStringList(daysKey(), days.mid(0, kMaxRecordedDays));
}

QCoro::Task<> ReviewPrompt::requestInTurn(std::function<bool()> stillCurrent) {
  if (!stillCurrent()) co_return;
  SharedPreferences* preferences = co_await preferences_();
  const std::optional<QDateTime> firstLaunch = parseLocal(preferences->getString(firstLaunchKey()));
  QList<QDateTime> days;
  for (const QString& day : preferences->getStringList(daysKey()).value_or(QStringList())) {
    if (const std::optional<QDateTime> parsed = parseLocal(day)) days.append(*parsed);
  }
  // An unreadable last ask counts as never asked, whereas an unreadable first launch refuses the
  // request.
  const std::optional<QDateTime> lastAsk = parseLocal(preferences->getString(lastAskKey()));
  const QDateTime asked = now();
  if (!isReviewEligible(firstLaunch, lastAsk, asked, days)) co_return;
  // Leaving before the write means that no ask is recorded when there is nothing to ask through.
  if (!review_) co_return;
  // The local copy keeps the object alive across the awaits below.
  const std::shared_ptr<InAppReview> review = review_;
  bool available = false;
  try {
    available = co_await review->isAvailable();
  } catch (...) {
    debugLog(QStringLiteral("Review: availability check failed (counted as unavailable): ") +
             describeException(std::current_exception()));
  }
  if (!available || !stillCurrent()) co_return;
  // Stored before the request is made, and a failed write cancels it; otherwise an unrecorded ask
  // could recur at the next return. The user may navigate during the write, hence one more
  // stillCurrent test.
  const bool recorded = co_await preferences->setString(lastAskKey(), localText(asked));
  if (!recorded || !stillCurrent()) co_return;
  review->requestReview();
}

}  // namespace qv
