#pragma once

// Song durations: read as typed ('225', '3:45', '1:02:30', '3m 45s',
// '2 Minutes 5 Seconds') or from a chart's duration directive, and written as
// "m:ss" or "h:mm:ss" for song rows, chart headers and setlist totals. Pure;
// any thread.

#include <QString>
#include <optional>

namespace qv {

// The seconds of a typed duration: bare seconds, [hours:]minutes:seconds
// (with hours the minutes are two digits up to 59; without, any number) or
// minutes and/or seconds with unit words (letter case ignored), blanks around
// it ignored. Absent for anything else and for results outside 1 to 86400
// seconds (one day); never wraps, however long the digits.
std::optional<int> parseDurationSeconds(const std::optional<QString>& text);

// The seconds of the chart's last duration directive with a value.
std::optional<int> chartDurationSeconds(const QString& chartText);

// Whole minutes (no upper bound), ":", seconds as two digits: 4500 gives
// '75:00'.
QString formatDurationSeconds(qint64 seconds);

// As formatDurationSeconds below an hour, then hours, minutes and seconds:
// 3725 gives '1:02:05'.
QString formatDurationClock(qint64 seconds);

}  // namespace qv
