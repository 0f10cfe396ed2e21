#include "import/spatial_text.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Tops this close to a line's first token share its line.
constexpr double kLineTolerance = 2.0;
// Stacked or double-struck glyphs can give a tiny positive character width,
// which would turn a page into millions of padding spaces.
constexpr double kMinCharWidth = 0.5;
constexpr qsizetype kMaxColumn = 10'000;

bool visible(const PositionedToken& token) { return !token.text.trimmed().isEmpty(); }

// Tokens in their given order, cut where one lies more than the tolerance
// from the current line's first token.
QList<QList<const PositionedToken*>> splitOnVerticalJumps(const QList<const PositionedToken*>& tokens) {
  QList<QList<const PositionedToken*>> lines;
  double reference = 0;
  for (const PositionedToken* token : tokens) {
    if (lines.isEmpty() || std::abs(token->y - reference) > kLineTolerance) {
      lines.emplaceBack();
      reference = token->y;
    }
    lines.last().append(token);
  }
  return lines;
}

qsizetype columnOf(double x, double margin, double charWidth) {
  const double column = std::round((x - margin) / charWidth);  // halves away from zero
  if (!(column > 0)) return 0;
  return column > kMaxColumn ? kMaxColumn : static_cast<qsizetype>(column);
}

}  // namespace

QString reconstructPositionedText(const QList<PositionedToken>& tokens, double charWidth) {
  QList<const PositionedToken*> kept;
  for (const PositionedToken& token : tokens) {
    if (visible(token)) kept.append(&token);
  }
  if (kept.isEmpty()) return QString();
  const double width = std::isfinite(charWidth) ? std::max(charWidth, kMinCharWidth) : kMinCharWidth;
  double margin = kept.first()->x;
  for (const PositionedToken* token : kept) margin = std::min(margin, token->x);

  QString text;
  bool first = true;
  for (const auto& line : splitOnVerticalJumps(kept)) {
    QString buffer;
    for (const PositionedToken* token : line) {
      const qsizetype column = columnOf(token->x, margin, width);
      if (buffer.size() < column) buffer += QString(column - buffer.size(), u' ');
      buffer += token->text;
    }
    if (text.size() + 1 + buffer.size() > kMaxPositionedTextLength) break;
    if (!first) text += u'\n';
    first = false;
    text += buffer;
  }
  return text;
}

std::optional<double> median(std::vector<double>& values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace qv
