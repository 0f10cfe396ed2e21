#pragma once

#include "core/plain_value.h"
#include "support/qt_printers.h"

#include <ostream>

// Readable failure output for plain values.

namespace qv {
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.debugText().toStdString(); }
}  // namespace qv
