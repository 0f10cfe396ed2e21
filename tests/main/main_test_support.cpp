#include "main_test_support.h"

#include <QRegularExpression>

namespace qv::test {

QStringList lines(const std::string& captured) {
  return QString::fromStdString(captured).split(u'\n', Qt::SkipEmptyParts);
}

QStringList exitLines(const std::string& captured) {
  QStringList out;
  for (const QString& line : lines(captured)) {
    if (line.startsWith(QStringLiteral("exit: "))) out << line;
  }
  return out;
}

QStringList withoutMilliseconds(const QStringList& lines) {
  static const QRegularExpression elapsed(QStringLiteral("\\d+ ms"));
  QStringList out;
  for (QString line : lines) out << line.replace(elapsed, QStringLiteral("N ms"));
  return out;
}

}  // namespace qv::test
