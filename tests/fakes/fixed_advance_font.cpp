/*
 * Builds a print font in memory by numbering the code points of the given ranges in order.
 */
#include "fakes/fixed_advance_font.h"

namespace qv::test {

PrintFontPtr fixedAdvanceFont(const QString& family, const std::vector<std::pair<char32_t, char32_t>>& ranges,
                              double advance, double ascender, double descender) {
  QHash<char32_t, unsigned> cmap;
  // Glyph 0 is the missing glyph, so numbering starts at 1. For A to C the glyphs are 1 to 3, and
  // `glyph` ends at 4, the size `advances` needs.
  unsigned glyph = 1;
  for (const auto& [first, last] : ranges) {
    for (char32_t c = first; c <= last; ++c) cmap.insert(c, glyph++);
  }
  std::vector<double> advances(glyph, advance);
  return std::make_shared<const PrintFont>(
      PrintFont{family + QStringLiteral(".ttf"), QByteArray(),
                PrintFontMetrics(family, std::move(cmap), std::move(advances), ascender, descender, 0)});
}

}  // namespace qv::test
