// The path data below is copied from the npm package lucide-static 1.62.0
// (icons/turtle.svg, icons/rabbit.svg and icons/download.svg), under its licence:
//
//   ISC License
//
//   Copyright (c) 2026 Lucide Icons and Contributors
//
//   Permission to use, copy, modify, and/or distribute this software for any
//   purpose with or without fee is hereby granted, provided that the above
//   copyright notice and this permission notice appear in all copies.
//
//   THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES
//   WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF
//   MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR
//   ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
//   WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN
//   ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF
//   OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.
#include "ui/lucide_icons.h"

#include "core/errors.h"
#include "ui/foundation/scope.h"
#include "ui/theme/icon_theme.h"

#include <QPainter>
#include <QTransform>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

using namespace Qt::StringLiterals;

namespace qv {

const QStringList& lucideGlyphPathData(LucideGlyph glyph) {
  static const QStringList turtle{
      u"m12 10 2 4v3a1 1 0 0 0 1 1h2a1 1 0 0 0 1-1v-3a8 8 0 1 0-16 0v3a1 1 0 0 0 1 1h2a1 1 0 0 0 1-1v-3l2-4h4Z"_s,
      u"M4.82 7.9 8 10"_s,
      u"M15.18 7.9 12 10"_s,
      u"M16.93 10H20a2 2 0 0 1 0 4H2"_s,
  };
  static const QStringList rabbit{
      u"M13 16a3 3 0 0 1 2.24 5"_s,
      u"M18 12h.01"_s,
      u"M18 21h-8a4 4 0 0 1-4-4 7 7 0 0 1 7-7h.2L9.6 6.4a1 1 0 1 1 2.8-2.8L15.8 7h.2c3.3 0 6 2.7 6 6v1a2 2 0 0 1-2 "
      u"2h-1a3 3 0 0 0-3 3"_s,
      u"M20 8.54V4a2 2 0 1 0-4 0v3"_s,
      u"M7.612 12.524a3 3 0 1 0-1.6 4.3"_s,
  };
  static const QStringList download{
      u"M12 15V3"_s,
      u"M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4"_s,
      u"m7 10 5 5 5-5"_s,
  };
  switch (glyph) {
    case LucideGlyph::turtle: return turtle;
    case LucideGlyph::rabbit: return rabbit;
    case LucideGlyph::download: break;
  }
  return download;
}

const QPainterPath& lucideGlyphPath(LucideGlyph glyph) {
  // Filled on first use; the glyph data never changes.
  static std::array<std::optional<QPainterPath>, 3> paths;
  std::optional<QPainterPath>& slot = paths[static_cast<std::size_t>(glyph)];
  if (!slot) slot = parseSvgPathData(lucideGlyphPathData(glyph));
  return *slot;
}

namespace lucide_icons_detail {
namespace {

bool isSeparator(QChar c) { return c == u' ' || c == u',' || c == u'\n' || c == u'\t' || c == u'\r'; }

bool isCommand(QChar c) { return QStringView(u"MmLlHhVvCcAaZz").contains(c); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::vector<SvgPathToken> tokenize(const QString& text) {
  std::vector<SvgPathToken> tokens;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (isSeparator(c)) {
      ++i;
      continue;
    }
    if (isCommand(c)) {
      tokens.emplace_back(c);
      ++i;
      continue;
    }
    const qsizetype start = i;
    if (c == u'-' || c == u'+') ++i;
    while (i < n && (isDigit(text[i]) || text[i] == u'.')) ++i;
    if (i < n && (text[i] == u'e' || text[i] == u'E') && i > start) {
      ++i;
      if (i < n && (text[i] == u'-' || text[i] == u'+')) ++i;
      while (i < n && isDigit(text[i])) ++i;
    }
    if (i == start) throw FormatError(u"unexpected character \"%1\" in SVG path data %2"_s.arg(c).arg(text));
    bool ok = false;
    const double value = QStringView(text).sliced(start, i - start).toDouble(&ok);
    if (!ok) throw FormatError(u"Invalid double"_s);
    tokens.emplace_back(value);
  }
  return tokens;
}

}  // namespace lucide_icons_detail

namespace {

using lucide_icons_detail::SvgPathToken;

// Appends the SVG arc from `from` to `to` as cubic curves (the endpoint to
// centre conversion of the SVG arc rules, radii scaled up when too small).
void arcTo(QPainterPath& path, QPointF from, qreal rx, qreal ry, qreal rotationDegrees, bool largeArc, bool sweep,
           QPointF to) {
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const qreal phi = rotationDegrees * std::numbers::pi / 180;
  const qreal cosPhi = std::cos(phi);
  const qreal sinPhi = std::sin(phi);
  const qreal dx = (from.x() - to.x()) / 2;
  const qreal dy = (from.y() - to.y()) / 2;
  const qreal x1 = cosPhi * dx + sinPhi * dy;
  const qreal y1 = -sinPhi * dx + cosPhi * dy;
  const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const qreal num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const qreal den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  qreal factor = std::sqrt(std::max<qreal>(0, num / den));
  if (largeArc == sweep) factor = -factor;
  const qreal cx1 = factor * rx * y1 / ry;
  const qreal cy1 = -factor * ry * x1 / rx;
  const QPointF centre(cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2,
                       sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2);
  const auto angle = [](qreal ux, qreal uy, qreal vx, qreal vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const qreal theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  qreal delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;

  // Quarter turns at most, each a cubic of the unit circle mapped onto the
  // ellipse.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const qreal step = delta / segments;
  const qreal k = 4.0 / 3.0 * std::tan(step / 4);
  const auto onEllipse = [&](qreal x, qreal y) {
    return QPointF(centre.x() + rx * x * cosPhi - ry * y * sinPhi, centre.y() + rx * x * sinPhi + ry * y * cosPhi);
  };
  qreal t = theta1;
  for (int s = 0; s < segments; ++s) {
    const qreal t2 = t + step;
    const QPointF c1 = onEllipse(std::cos(t) - k * std::sin(t), std::sin(t) + k * std::cos(t));
    const QPointF c2 = onEllipse(std::cos(t2) + k * std::sin(t2), std::sin(t2) - k * std::cos(t2));
    const QPointF end = s == segments - 1 ? to : onEllipse(std::cos(t2), std::sin(t2));
    path.cubicTo(c1, c2, end);
    t = t2;
  }
}

int numberCount(QChar command) {
  switch (command.toUpper().unicode()) {
    case u'M':
    case u'L': return 2;
    case u'H':
    case u'V': return 1;
    case u'C': return 6;
    case u'A': return 7;
    default: return 0;
  }
}

void appendText(QPainterPath& path, const QString& text) {
  const std::vector<SvgPathToken> tokens = lucide_icons_detail::tokenize(text);
  QPointF current(0, 0);
  QPointF subpathStart(0, 0);
  QChar command;         // null before the first command and after a close
  path.moveTo(current);  // replaced by the text's own first move
  std::size_t i = 0;
  while (i < tokens.size()) {
    if (const QChar* letter = std::get_if<QChar>(&tokens[i])) {
      ++i;
      if (letter->toUpper() == u'Z') {
        path.closeSubpath();
        current = subpathStart;
        command = QChar();
      } else {
        command = *letter;
      }
      continue;
    }
    const int count = command.isNull() ? 0 : numberCount(command);
    if (count == 0) {
      throw FormatError(
          u"unsupported SVG path command \"%1\" in %2"_s.arg(command.isNull() ? QString() : QString(command))
              .arg(text));
    }
    std::array<double, 7> v{};
    for (int k = 0; k < count; ++k) {
      const double* number = i + k < tokens.size() ? std::get_if<double>(&tokens[i + k]) : nullptr;
      if (!number) throw FormatError(u"missing numbers for SVG path command \"%1\" in %2"_s.arg(command).arg(text));
      v[static_cast<std::size_t>(k)] = *number;
    }
    i += static_cast<std::size_t>(count);
    const bool relative = command.isLower();
    const QPointF base = relative ? current : QPointF(0, 0);
    switch (command.toUpper().unicode()) {
      case u'M':
        current = base + QPointF(v[0], v[1]);
        subpathStart = current;
        path.moveTo(current);
        command = relative ? u'l' : u'L';  // further pairs draw lines
        break;
      case u'L':
        current = base + QPointF(v[0], v[1]);
        path.lineTo(current);
        break;
      case u'H':
        current.setX(relative ? current.x() + v[0] : v[0]);
        path.lineTo(current);
        break;
      case u'V':
        current.setY(relative ? current.y() + v[0] : v[0]);
        path.lineTo(current);
        break;
      case u'C': {
        const QPointF end = base + QPointF(v[4], v[5]);
        path.cubicTo(base + QPointF(v[0], v[1]), base + QPointF(v[2], v[3]), end);
        current = end;
        break;
      }
      case u'A': {
        const QPointF end = base + QPointF(v[5], v[6]);
        arcTo(path, current, v[0], v[1], v[2], v[3] != 0, v[4] != 0, end);
        current = end;
        break;
      }
      default: break;
    }
  }
}

}  // namespace

QPainterPath parseSvgPathData(const QStringList& texts) {
  QPainterPath path;
  for (const QString& text : texts) appendText(path, text);
  return path;
}

void LucidePainter::paint(QPainter& painter, const QSizeF& box) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(box.width() / 24, box.width() / 24);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(lucideGlyphPath(glyph));
  painter.restore();
}

bool LucidePainter::shouldRepaint(const LucidePainter& old) const {
  return glyph != old.glyph || color != old.color || strokeWidth != old.strokeWidth;
}

LucideIcon::LucideIcon(LucideGlyph glyph, qreal size, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), size_(size), painter_{glyph, Qt::black, strokeWidth} {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LucideIcon::setGlyph(LucideGlyph glyph) { replacePainter({glyph, painter_.color, painter_.strokeWidth}); }

void LucideIcon::setStrokeWidth(qreal strokeWidth) { replacePainter({painter_.glyph, painter_.color, strokeWidth}); }

LucidePainter LucideIcon::painter() const {
  return {painter_.glyph, iconThemeOf(const_cast<LucideIcon*>(this)).color.value_or(Qt::black), painter_.strokeWidth};
}

void LucideIcon::replacePainter(LucidePainter next) {
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  if (repaint) update();
}

QSize LucideIcon::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void LucideIcon::paintEvent(QPaintEvent*) {
  painter_ = painter();
  QPainter p(this);
  painter_.paint(p, QSizeF(size_, size_));
}

bool LucideIcon::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) replacePainter(painter());
  return QWidget::event(event);
}

}  // namespace qv
