#pragma once

// Readable failure messages for the texts and chords the chart tests compare.
#include "chordpro/chord.h"

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace qv {
inline void PrintTo(const Chord& chord, std::ostream* os) { *os << chord.toString().toStdString(); }
}  // namespace qv
