/*
 * Reads a duration by trying three anchored patterns in turn, turns the captured parts into
 * seconds and passes the sum through one range check. Parts are bounded before they are
 * multiplied, and any failure on the way becomes an absent result. Formatting is plain integer
 * division and expects seconds that are not negative.
 */
#include "chordpro/duration.h"

#include "chordpro/metadata_edit.h"
#include "core/ecma_regex.h"
#include "core/text.h"

namespace qv {
namespace {

constexpr qint64 kMaxSeconds = 86400;

// A component larger than a whole day already makes the result too long, so
// checking each against it keeps the sums far from overflowing.
std::optional<qint64> component(const EcmaMatch& m, int group) {
  // A part that wasn't typed counts as zero: '3m' is 3 * 60 + 0 = 180.
  if (!m.hasCaptured(group)) return 0;
  const auto value = parseStrictInt(m.capturedView(group));
  if (!value || *value > kMaxSeconds) return std::nullopt;
  return value;
}

std::optional<int> withinOneDay(std::optional<qint64> seconds) {
  // Zero is refused too, so '0:00' gives no duration.
  if (!seconds || *seconds < 1 || *seconds > kMaxSeconds) return std::nullopt;
  return static_cast<int>(*seconds);
}

std::optional<qint64> clockSeconds(const EcmaMatch& m) {
  const auto hours = component(m, 1);
  const auto minutes = component(m, 2);
  const auto seconds = component(m, 3);
  if (!hours || !minutes || !seconds) return std::nullopt;
  // The clock pattern accepts any number of minute digits, so the stricter rule with hours is
  // applied here: '1:2:30' is refused, while '90:00' has no hours and gives 5400.
  if (m.hasCaptured(1) && (m.capturedLength(2) != 2 || *minutes > 59)) return std::nullopt;
  return *hours * 3600 + *minutes * 60 + *seconds;
}

std::optional<qint64> unitSeconds(const EcmaMatch& m) {
  // Both parts are optional in the pattern, so a match doesn't prove that a number was read.
  if (!m.hasCaptured(1) && !m.hasCaptured(2)) return std::nullopt;
  const auto minutes = component(m, 1);
  const auto seconds = component(m, 2);
  if (!minutes || !seconds) return std::nullopt;
  return *minutes * 60 + *seconds;
}

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

std::optional<int> parseDurationSeconds(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = trimUnicode(*text);
  if (trimmed.isEmpty()) return std::nullopt;
  // Compiled once per thread, so no pattern object is shared between threads.
  static thread_local const EcmaRegex bare(QStringLiteral("^\\d+$"));
  static thread_local const EcmaRegex clock(QStringLiteral("^(?:(\\d+):)?(\\d+):([0-5]\\d)$"));
  static thread_local const EcmaRegex units(
      QStringLiteral("^(?:(\\d+)\\s*(?:minutes|minute|mins|min|m))?\\s*(?:(\\d+)\\s*(?:seconds|second|secs|sec|s))?$"),
      {.caseInsensitive = true});
  if (bare.hasMatch(trimmed)) return withinOneDay(parseStrictInt(trimmed));
  if (const auto m = clock.match(trimmed); m.hasMatch()) return withinOneDay(clockSeconds(m));
  if (const auto m = units.match(trimmed); m.hasMatch()) return withinOneDay(unitSeconds(m));
  return std::nullopt;
}

std::optional<int> chartDurationSeconds(const QString& chartText) {
  // Skips compiling and splitting for charts that never mention the word.
  if (!chartText.contains(QStringLiteral("duration"), Qt::CaseInsensitive)) return std::nullopt;
  return parseDurationSeconds(directiveValue(chartText, QStringLiteral("duration")));
}

QString formatDurationSeconds(qint64 seconds) { return QString::number(seconds / 60) + u':' + twoDigits(seconds % 60); }

QString formatDurationClock(qint64 seconds) {
  if (seconds < 3600) return formatDurationSeconds(seconds);
  return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

}  // namespace qv
