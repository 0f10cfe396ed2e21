#pragma once

// A print font without a file: every glyph, the missing one included, is
// `advance` em wide, with ascender 0.8 and descender −0.2 unless given.

#include "print/print_font.h"

#include <QString>
#include <utility>
#include <vector>

namespace qv::test {

// `ranges` are inclusive code point ranges the font has glyphs for.
PrintFontPtr fixedAdvanceFont(const QString& family, const std::vector<std::pair<char32_t, char32_t>>& ranges,
                              double advance = 0.5, double ascender = 0.8, double descender = -0.2);

}  // namespace qv::test
