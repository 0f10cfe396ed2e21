#pragma once

// Readable failure messages for the texts and chords the chart tests compare.
#include "chordpro/chord.h"
#include "support/qt_printers.h"

#include <ostream>

namespace qv {
inline void PrintTo(const Chord& chord, std::ostream* os) { *os << chord.toString().toStdString(); }
}  // namespace qv
