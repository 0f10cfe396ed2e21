#pragma once

#include "core/plain_value.h"

#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure output for Qt texts and plain values.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace qv {
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.debugText().toStdString(); }
}  // namespace qv
