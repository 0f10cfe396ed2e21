#pragma once

// One line of printed text through several fonts: each code point is drawn
// with the first font of the style that has it (the first font's missing
// glyph when none has), glyphs straight from the fonts' character maps with
// no shaping, so no ligature or kerning ever changes what the text says.
// Measuring and drawing share this one layout. Pure; any thread.

#include "print/print_font.h"

#include <QString>
#include <optional>
#include <vector>

namespace qv {

struct PrintColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  static PrintColor grey(double level) { return {level, level, level}; }
  bool operator==(const PrintColor& other) const = default;
};

// How a text prints: its font list (the font, then its fallbacks), size in
// points, letter spacing (points added after every character but the last)
// and colour.
struct PrintTextStyle {
  std::vector<PrintFontPtr> fonts;
  double size = 12;
  double letterSpacing = 0;
  PrintColor color;
};

// What a document lays text out against: the style every text style is
// merged with, whose fonts serve a style that names none.
struct PrintContext {
  PrintTextStyle defaultStyle;
};

// A context for measuring before a document exists: no fonts of its own,
// so every style measured in it names its fonts.
PrintContext printMeasurementContext();

struct PrintedGlyph {
  unsigned id = 0;
  // From the line's left edge, in points.
  double x = 0;
  // The code point the glyph stands for in the text map; U+FFFD for a lone
  // surrogate.
  char32_t codePoint = 0;
};

// Consecutive code points drawn with one font.
struct PrintedRun {
  PrintFontPtr font;
  std::vector<PrintedGlyph> glyphs;
};

// A laid-out line: its runs, its width, and its height, the largest
// (ascender − descender + line gap) × size over the fonts of its runs.
struct PrintedLine {
  std::vector<PrintedRun> runs;
  double size = 12;
  PrintColor color;
  double width = 0;
  double height = 0;
  // From the line's top to its baseline.
  double ascent = 0;
};

// The style as printed in `context`: its fonts, or the context's when it
// names none. Throws StateError when neither has a font.
PrintTextStyle effectiveStyle(const PrintContext& context, const PrintTextStyle& style);

// `text` laid out in one line. With `maxWidth` the text is first shortened
// by fitPrintedText; without it it is used as given (callers pass printable
// text).
PrintedLine printedText(const PrintContext& context, const QString& text, const PrintTextStyle& style,
                        std::optional<double> maxWidth = std::nullopt);

// The width of printedText of the same arguments, in points.
double measurePrintedText(const PrintContext& context, const PrintTextStyle& style, const QString& text);

// printableLatin1 of `text`, shortened to the longest start of whole code
// points that fits `maxWidth` with "..." after it (trailing blanks removed
// first; "..." alone when nothing fits). A `maxWidth` of 0 or below returns
// the printable text whole.
QString fitPrintedText(const PrintContext& context, const PrintTextStyle& style, const QString& text, double maxWidth);

}  // namespace qv
