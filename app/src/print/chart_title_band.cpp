/*
 * Measures and places the title, artist and meta line once, in the constructor, and afterwards
 * only draws them. The constructor measures the meta line first, wraps the title in the width left
 * beside it, then decides whether the artist still fits on the first line. build() walks the
 * stored lines from the top, so height() and the drawing rest on the same line heights.
 */
#include "print/chart_title_band.h"

#include <algorithm>

namespace qv {

namespace {

constexpr double kTextLeft = 9;
constexpr double kTextRight = 3;
constexpr double kTextTop = 3;
constexpr double kBarWidth = 3;
constexpr double kArtistGap = 6;
const PrintColor kFill = PrintColor::grey(230 / 255.0);
const PrintColor kArtistInk = PrintColor::grey(102 / 255.0);

double lineHeightOf(const ChartTitleBand::Line& line) {
  double height = 0;
  for (const auto& span : line.spans) height = std::max(height, span.text.height);
  return height;
}

QString leftTrimmed(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  return text.mid(i);
}

}  // namespace

std::vector<QString> ChartTitleBand::_wrapTitle(const PrintContext& context, const PrintTextStyle& style,
                                                const QString& title, double room) {
  std::vector<QString> lines;
  QString rest = title.trimmed();
  while (!rest.isEmpty()) {
    if (measurePrintedText(context, style, rest) <= room) {
      lines.push_back(rest);
      break;
    }
    // Cutting by code points rather than UTF-16 units keeps a surrogate pair whole.
    const QList<uint> points = rest.toUcs4();
    const auto prefix = [&points](qsizetype count) {
      return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
    };
    // Starting at 1 takes at least one code point even when it is wider than the room, so the rest
    // gets shorter and the outer loop ends.
    qsizetype lo = 1;
    qsizetype hi = points.size();
    while (lo < hi) {
      // Rounded up so that mid is above lo: with lo 3 and hi 4, rounding down would test 3 again
      // without end.
      const qsizetype mid = (lo + hi + 1) / 2;
      if (measurePrintedText(context, style, prefix(mid)) > room) {
        hi = mid - 1;
      } else {
        lo = mid;
      }
    }
    QString line = prefix(lo);
    const qsizetype blank = line.lastIndexOf(u' ');
    // If "Blue Moon Ri" is the longest start of "Blue Moon Rising" that fits, the line becomes
    // "Blue Moon" and "Rising" goes on.
    if (blank > 0) line = line.left(blank);
    lines.push_back(line);
    rest = leftTrimmed(rest.mid(line.size()));
  }
  // The constructor takes the front line unasked, so there must be one.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

ChartTitleBand::ChartTitleBand(const std::optional<QString>& artist, const PrintContext& context,
                               const PrintFonts& fonts, const QString& meta, const QString& title, double bodySize,
                               double width)
    : width_(width) {
  const PrintTextStyle titleStyle{{fonts.sansBold, fonts.monoBold, fonts.symbols}, std::max(bodySize + 2, 15.0), 0, {}};
  const PrintTextStyle artistStyle{{fonts.sans, fonts.mono, fonts.symbols}, 10, 0, kArtistInk};
  const PrintTextStyle metaStyle{{fonts.sansBold, fonts.monoBold, fonts.symbols}, 10, 0, {}};
  const double inner = width - kTextLeft - kTextRight;

  const bool hasMeta = !meta.isEmpty();
  const double m = hasMeta ? measurePrintedText(context, metaStyle, meta) : 0;
  const double room = hasMeta ? inner - (m + 12) : inner;
  const auto titleLines = _wrapTitle(context, titleStyle, title, room);
  const PrintedLine first = printedText(context, titleLines.front(), titleStyle);
  const double t = first.width;
  const double a = artist ? measurePrintedText(context, artistStyle, *artist) : 0;
  // In a room of 436, a title 300 wide leaves place for an artist up to 130 wide.
  const bool artistFirst = artist && titleLines.size() == 1 && t + kArtistGap + a <= room;

  Line line{{{first, 0}}, 0};
  if (artistFirst) line.spans.push_back({printedText(context, *artist, artistStyle), t + kArtistGap});
  if (hasMeta) line.spans.push_back({printedText(context, meta, metaStyle), inner - m});
  lines_.push_back(std::move(line));
  for (size_t i = 1; i < titleLines.size(); ++i) {
    lines_.push_back({{{printedText(context, titleLines[i], titleStyle), 0}}, 0});
  }
  if (artist && !artistFirst) lines_.push_back({{{printedText(context, *artist, artistStyle, inner), 0}}, 0});
  // Heights come last, when the first line has its spans, since the tallest one decides.
  for (auto& each : lines_) each.height = lineHeightOf(each);
}

double ChartTitleBand::height() const {
  double sum = 2 * kTextTop;
  for (const auto& line : lines_) sum += line.height;
  return sum;
}

void ChartTitleBand::build(PrintCanvas& canvas, const QPointF& origin) const {
  const QRectF box(origin, QSizeF(width_, height()));
  canvas.fillRect(box, kFill);
  canvas.pushClip(box);
  canvas.fillRect(QRectF(origin, QSizeF(kBarWidth, box.height())), PrintColor{});
  double y = origin.y() + kTextTop;
  for (const auto& line : lines_) {
    for (const auto& span : line.spans) {
      // The box has the full line height, so smaller artist and meta text is centred against the
      // title.
      canvas.drawText(span.text, QRectF(origin.x() + kTextLeft + span.x, y, span.text.width, line.height));
    }
    y += line.height;
  }
  canvas.popClip();
}

}  // namespace qv
