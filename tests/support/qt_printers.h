#pragma once

// Readable failure output for Qt values, defined once for every test: a
// second definition in another header would clash wherever both are
// included.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
// Sorted, so that the output does not depend on hashing.
inline void PrintTo(const QSet<QString>& set, std::ostream* os) {
  QStringList sorted(set.begin(), set.end());
  sorted.sort();
  PrintTo(sorted, os);
}
inline void PrintTo(const QDateTime& time, std::ostream* os) {
  *os << time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}
