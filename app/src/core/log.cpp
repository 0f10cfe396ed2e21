/*
 * Writes debug lines to standard error and supplies the clock and the text for relative time
 * stamps.
 */
#include "core/log.h"

#include <QElapsedTimer>
#include <cstdio>
#include <mutex>

namespace qv {

void debugLog(const QString& line) {
  static std::mutex mutex;
  const QByteArray bytes = line.toUtf8();
  std::lock_guard lock(mutex);
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void exitLog(const QString& line) { debugLog(QStringLiteral("exit: ") + line); }

QString relativeStamp(qint64 ms) {
  if (ms < 0) ms = 0;
  // The remainder is padded to three digits: 5007 ms gives "t+5.007 s", where an unpadded 7 would
  // read as 700 ms.
  return QStringLiteral("t+%1.%2 s").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

qint64 millisecondsSinceProcessStart() {
  static const QElapsedTimer origin = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return origin.elapsed();
}

}  // namespace qv
