/*
 * Lays out one line of text through a list of fallback fonts, measures it and shortens it to a
 * width. Text is split into code points, each gets the first font that has it, and the advances
 * add up to the width. printedText builds the runs for drawing, while measurePrintedText and
 * fitPrintedText need only the sums, so the rules for font choice, advance and letter spacing must
 * stay the same in all three.
 */
#include "print/print_text.h"

#include "core/errors.h"
#include "print/printable_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point of a text: its value (a lone surrogate as itself) and
// where it starts.
struct CodePoint {
  char32_t value;
  qsizetype start;
};

// Starts count UTF-16 units, not code points: a letter, an emoji stored as a pair and another
// letter start at 0, 1 and 3. fitPrintedText cuts the string at these positions.
std::vector<CodePoint> codePointsOf(const QString& text) {
  std::vector<CodePoint> out;
  out.reserve(size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.push_back({QChar::surrogateToUcs4(c, text[i + 1]), i});
      ++i;
    } else {
      out.push_back({c.unicode(), i});
    }
  }
  return out;
}

bool isSurrogate(char32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// The index of the font that draws `value`: the first that has it, else 0.
size_t fontFor(const std::vector<PrintFontPtr>& fonts, char32_t value) {
  // A lone surrogate is no character a font could map, so it goes to the first font, and the
  // callers draw it with glyph 0.
  if (isSurrogate(value)) return 0;
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (fonts[i]->metrics.hasGlyph(value)) return i;
  }
  return 0;
}

// The advances of each code point in points, without letter spacing.
std::vector<double> advancesOf(const std::vector<PrintFontPtr>& fonts, double size,
                               const std::vector<CodePoint>& points) {
  std::vector<double> out;
  out.reserve(points.size());
  for (const auto& point : points) {
    const auto& metrics = fonts[fontFor(fonts, point.value)]->metrics;
    out.push_back(metrics.advance(isSurrogate(point.value) ? 0 : metrics.glyphFor(point.value)) * size);
  }
  return out;
}

// Spacing falls between characters only: three of them with advances of 30 in all and a spacing of
// 2 make 34, not 36.
double spacedWidth(double advances, size_t count, double letterSpacing) {
  return count == 0 ? 0 : advances + letterSpacing * double(count - 1);
}

}  // namespace

PrintContext printMeasurementContext() { return PrintContext{}; }

PrintTextStyle effectiveStyle(const PrintContext& context, const PrintTextStyle& style) {
  PrintTextStyle out = style;
  // Only the fonts fall back to the context; size, letter spacing and colour stay those of the
  // style.
  if (out.fonts.empty()) out.fonts = context.defaultStyle.fonts;
  // Layout takes the first font without checking, so an empty list has to stop here.
  if (out.fonts.empty()) throw StateError(QStringLiteral("A printed text style has no font"));
  return out;
}

PrintedLine printedText(const PrintContext& context, const QString& text, const PrintTextStyle& style,
                        std::optional<double> maxWidth) {
  const PrintTextStyle effective = effectiveStyle(context, style);
  // Only this path replaces typographic characters; without a maximum width the text is laid out
  // unchanged.
  const QString shown = maxWidth ? fitPrintedText(context, effective, text, *maxWidth) : text;
  const auto& fonts = effective.fonts;
  PrintedLine line;
  line.size = effective.size;
  line.color = effective.color;
  double x = 0;
  std::optional<size_t> current;
  const auto points = codePointsOf(shown);
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t value = points[i].value;
    const size_t fontIndex = fontFor(fonts, value);
    // The empty optional differs from every index, so the first code point opens a run even when
    // it uses font 0.
    if (current != fontIndex) {
      line.runs.push_back({fonts[fontIndex], {}});
      current = fontIndex;
    }
    const auto& metrics = fonts[fontIndex]->metrics;
    const unsigned glyph = isSurrogate(value) ? 0 : metrics.glyphFor(value);
    line.runs.back().glyphs.push_back({glyph, x, isSurrogate(value) ? kReplacement : value});
    x += metrics.advance(glyph) * effective.size;
    // No spacing after the last character, which keeps the width equal to that of
    // measurePrintedText.
    if (i + 1 < points.size()) x += effective.letterSpacing;
  }
  line.width = x;
  // An empty line is as high as its first font's lines.
  const auto measureFont = [&line](const PrintFontMetrics& metrics) {
    line.height = std::max(line.height, metrics.lineHeight() * line.size);
    line.ascent = std::max(line.ascent, metrics.ascender() * line.size);
  };
  if (line.runs.empty()) measureFont(fonts.front()->metrics);
  for (const auto& run : line.runs) measureFont(run.font->metrics);
  return line;
}

double measurePrintedText(const PrintContext& context, const PrintTextStyle& style, const QString& text) {
  const PrintTextStyle effective = effectiveStyle(context, style);
  const auto points = codePointsOf(text);
  const auto advances = advancesOf(effective.fonts, effective.size, points);
  double sum = 0;
  for (const double advance : advances) sum += advance;
  return spacedWidth(sum, points.size(), effective.letterSpacing);
}

QString fitPrintedText(const PrintContext& context, const PrintTextStyle& style, const QString& text, double maxWidth) {
  const QString printable = printableLatin1(text);
  // The negated test also catches NaN, which returns the text whole like a width of zero or below.
  if (printable.isEmpty() || !(maxWidth > 0)) return printable;
  const PrintTextStyle effective = effectiveStyle(context, style);
  const auto points = codePointsOf(printable);
  const auto advances = advancesOf(effective.fonts, effective.size, points);
  // Prefix sums, so each try of the search costs no layout.
  std::vector<double> prefix(points.size() + 1, 0);
  for (size_t i = 0; i < points.size(); ++i) prefix[i + 1] = prefix[i] + advances[i];
  if (spacedWidth(prefix.back(), points.size(), effective.letterSpacing) <= maxWidth) return printable;

  const QString dots = QStringLiteral("...");
  const auto dotAdvances = advancesOf(effective.fonts, effective.size, codePointsOf(dots));
  const double dotsWidth = dotAdvances[0] + dotAdvances[1] + dotAdvances[2];
  size_t lo = 0;
  size_t hi = points.size();
  // Bisects for the largest number of code points that fits together with the dots. Rounding the
  // middle up guarantees progress when lo and hi are neighbours. With five points of which three
  // fit, it tries 3, then 4, and ends with lo = hi = 3.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    // The three dots count as characters for the spacing as well.
    const double width = spacedWidth(prefix[mid] + dotsWidth, mid + 3, effective.letterSpacing);
    if (!(width <= maxWidth)) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  // Cutting at the start of a code point never splits a surrogate pair.
  const qsizetype cut = lo < points.size() ? points[lo].start : printable.size();
  QString kept = printable.left(cut);
  while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
  return kept + dots;
}

}  // namespace qv
