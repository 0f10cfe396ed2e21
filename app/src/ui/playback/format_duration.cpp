/*
 * Cuts a duration to whole seconds, never rounding up, and pads only the seconds: 65.9 s gives
 * "1:05".
 */
#include "ui/playback/format_duration.h"

#include <algorithm>

namespace qv {

QString formatDuration(std::chrono::microseconds duration) {
  const long long seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace qv
