#pragma once

#include <QStringView>

namespace qv {

// How much a line reads like a chart's sung words. Pure; any thread.

// Every code point of the token is a music-font or symbol glyph (private
// use, musical symbols, U+2669 to U+266F, U+0080 to U+00FF); true for an
// empty token. A lone surrogate is no glyph.
bool isGlyphToken(QStringView token);
// The line is 8 to 120 characters long, has at least 3 pieces between white
// space runs (a leading or trailing run gives an empty piece, which counts)
// and at least 0.8 of them are words: a letter, no digit, not glyphs only.
bool isLyricLine(QStringView line);

}  // namespace qv
