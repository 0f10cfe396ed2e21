#pragma once

// The chart view's parameters shared by the chart benchmarks: the bench
// font and the rows the program draws (chords above, soft shading).

#include "chordpro/chordpro_parser.h"
#include "ui/chart/chord_pro_view.h"

#include <QFontDatabase>

namespace qv::bench {

inline QString benchChartFamily() {
  static const int font =
      QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  const QStringList families = QFontDatabase::applicationFontFamilies(font);
  return families.isEmpty() ? QString() : families.front();
}

// `text` parsed, at lyric size `size`, in the bench font.
inline ChordProViewParams chartParams(const QString& text, qreal size) {
  ChordProViewParams p;
  p.song = parseChordPro(text);
  p.lyricSize = size;
  p.fontFamily = benchChartFamily();
  return p;
}

}  // namespace qv::bench
