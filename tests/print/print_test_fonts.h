#pragma once

// Print fonts without files for layout tests: six fixed-advance faces of
// 0.5 em with lines of 1.0 em, told apart by family; and the width those
// tests lay out on.

#include "fakes/fixed_advance_font.h"
#include "print/print_fonts.h"

namespace qv::test {

// The content width of a Letter page at the default margins, in points.
inline constexpr double kLetterContentWidth = 554.4;

inline PrintFonts fixedPrintFonts() {
  const std::vector<std::pair<char32_t, char32_t>> latin{{0x20, 0x24F}};
  return PrintFonts{fixedAdvanceFont(QStringLiteral("Mono"), latin),
                    fixedAdvanceFont(QStringLiteral("MonoBold"), latin),
                    fixedAdvanceFont(QStringLiteral("MonoItalic"), latin),
                    fixedAdvanceFont(QStringLiteral("Sans"), latin),
                    fixedAdvanceFont(QStringLiteral("SansBold"), latin),
                    fixedAdvanceFont(QStringLiteral("Symbols"), {{0x2605, 0x2605}})};
}

}  // namespace qv::test
