/*
 * Derives a cover from a seed string alone: one 32-bit hash is divided in different ways to choose
 * the motif, the gradient direction, a hue offset and a lightness lift. The static paint joins
 * these with the primary and secondary hues of a colour scheme, fills the box with the gradient
 * and then draws the motif over it. The widget only keeps a seed and a size and calls paint, so
 * other code can draw the same cover without a widget.
 */
#include "ui/artwork/generated_art.h"

#include "records/tag_colors.h"
#include "ui/theme/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Indexed by the hash, so changing the order or the number of entries gives existing seeds other
// motifs.
constexpr std::array<GeneratedArtMotif, 8> kMotifs = {
    GeneratedArtMotif::rings, GeneratedArtMotif::arc,      GeneratedArtMotif::chevron, GeneratedArtMotif::dotCluster,
    GeneratedArtMotif::band,  GeneratedArtMotif::triangle, GeneratedArtMotif::squares, GeneratedArtMotif::wave,
};

// The seed hash: unsigned, so never negative.
quint32 seedHash(const QString& seed) { return fnv1a32(seed); }

// std::fmod keeps the sign of its first argument: -10 by 360 gives -10, which is lifted here to
// 350.
qreal positiveModulo(qreal value, qreal by) {
  const qreal r = std::fmod(value, by);
  return r < 0 ? r + by : r;
}

// The width follows the side, so the motif looks alike at each size: a side of 200 gives a 7 px
// line by default.
QPen strokePen(qreal opacity, qreal side, qreal widthFactor = 0.035) {
  QPen pen(QColor::fromRgbF(1, 1, 1, opacity), side * widthFactor);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

const QColor kFill = QColor::fromRgbF(1, 1, 1, 0.15);

}  // namespace

QString toString(GeneratedArtMotif motif) {
  // Indexed by the enum's value, so the names must stay in the order of the declaration.
  static const char* const names[] = {"rings", "arc", "chevron", "dotCluster", "band", "triangle", "squares", "wave"};
  return QStringLiteral("GeneratedArtMotif.") + QLatin1String(names[static_cast<int>(motif)]);
}

GeneratedArt::GeneratedArt(QString seed, qreal size, QWidget* parent)
    : QWidget(parent), seed_(std::move(seed)), size_(size) {
  const int side = static_cast<int>(std::lround(size_));
  setFixedSize(side, side);
}

QSize GeneratedArt::sizeHint() const {
  const int side = static_cast<int>(std::lround(size_));
  return QSize(side, side);
}

// The division comes first, so neighbouring hashes often share a motif. A hash of 1000 gives 1000
// / 37 = 27, and 27 % 8 = 3 is dotCluster.
GeneratedArtMotif GeneratedArt::motifFor(const QString& seed) { return kMotifs[(seedHash(seed) / 37) % 8]; }

std::pair<QPointF, QPointF> GeneratedArt::gradientDirectionFor(const QString& seed) {
  switch ((seedHash(seed) / 11) % 4) {
    case 0: return {QPointF(0, 0), QPointF(1, 1)};
    case 1: return {QPointF(1, 0), QPointF(0, 1)};
    case 2: return {QPointF(0.5, 0), QPointF(0.5, 1)};
    default: return {QPointF(0, 0), QPointF(1, 0.5)};
  }
}

// The cast comes before the subtraction, which would wrap round in unsigned arithmetic. A hash of
// 1000 gives 1 - 13 = -12.
int GeneratedArt::hueOffsetFor(const QString& seed) { return static_cast<int>(seedHash(seed) % 27) - 13; }

qreal GeneratedArt::lightnessLiftFor(const QString& seed) { return ((seedHash(seed) / 32) % 6) * 0.012; }

std::array<QColor, 3> GeneratedArt::gradientColorsFor(const QString& seed, qreal towardsHue, qreal baseHue) {
  const qreal base = positiveModulo(baseHue + hueOffsetFor(seed), 360);
  // The step goes the short way round the circle: from a base of 350 towards 30 it is 40, so the
  // third hue is 350 + 14 = 364, taken as 4.
  const qreal third = positiveModulo(base + 0.35 * hueStep(base, towardsHue), 360);
  const qreal e = lightnessLiftFor(seed);
  return {hsl(base, 0.50, 0.15 + e), hsl(base, 0.47, 0.29 + e), hsl(third, 0.44, 0.42 + e)};
}

QColor GeneratedArt::hsl(qreal hue, qreal saturation, qreal lightness) {
  // The modulo keeps the fraction below 1, inside the range fromHslF accepts: 390 becomes 30, then
  // about 0.083.
  return QColor::fromHslF(static_cast<float>(positiveModulo(hue, 360) / 360), static_cast<float>(saturation),
                          static_cast<float>(lightness));
}

qreal GeneratedArt::hueStep(qreal from, qreal to) {
  const qreal d = positiveModulo(to - from, 360);
  // From 10 to 350 the plain difference is 340, so the step is -20; exactly 180 stays positive.
  return d > 180 ? d - 360 : d;
}

void GeneratedArt::paint(QPainter& painter, const QRectF& box, const QString& seed, const ColorScheme& scheme) {
  if (box.width() <= 0 || box.height() <= 0) return;
  // Qt reports a hue of -1 for a grey, which is raised to 0 so that such a theme colour counts as
  // red.
  const qreal primaryHue = std::max<qreal>(0, scheme.primary.toHsl().hslHueF()) * 360;
  const qreal secondaryHue = std::max<qreal>(0, scheme.secondary.toHsl().hslHueF()) * 360;
  const auto [begin, end] = gradientDirectionFor(seed);
  const std::array<QColor, 3> colors = gradientColorsFor(seed, secondaryHue, primaryHue);
  auto at = [&box](const QPointF& fraction) {
    return QPointF(box.left() + fraction.x() * box.width(), box.top() + fraction.y() * box.height());
  };
  QLinearGradient gradient(at(begin), at(end));
  gradient.setColorAt(0.0, colors[0]);
  gradient.setColorAt(0.55, colors[1]);
  gradient.setColorAt(1.0, colors[2]);
  painter.fillRect(box, gradient);
  paintMotif(painter, box, motifFor(seed));
}

void GeneratedArt::paintMotif(QPainter& painter, const QRectF& box, GeneratedArtMotif motif) {
  const qreal w = box.width();
  const qreal h = box.height();
  const qreal s = std::min(w, h);
  // The shorter side scales radii and line widths, so circles stay round in a box that is not
  // square, while positions follow both sides.
  if (s <= 0) return;
  auto p = [&](qreal fx, qreal fy) { return QPointF(box.left() + fx * w, box.top() + fy * h); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Several motifs run past the box on purpose and are cut here. Intersecting keeps a clip the
  // caller has set, such as rounded corners.
  painter.setClipRect(box, Qt::IntersectClip);
  painter.setBrush(Qt::NoBrush);
  switch (motif) {
    case GeneratedArtMotif::rings:
      painter.setPen(strokePen(0.1, s));
      for (qreal r : {0.22, 0.44, 0.66}) painter.drawEllipse(p(0.84, 0.18), r * s, r * s);
      break;
    case GeneratedArtMotif::arc:
      painter.setPen(strokePen(0.115, s));
      for (qreal r : {0.74, 0.5}) {
        const QPointF c = p(0.5, 0.88);
        QPainterPath arc;
        // Moving to the start of the arc first avoids a joining line from the path's origin. A
        // sweep of -180 from 180 degrees runs clockwise over the top, so this is the upper half of
        // the circle.
        arc.arcMoveTo(QRectF(c.x() - r * s, c.y() - r * s, 2 * r * s, 2 * r * s), 180);
        arc.arcTo(QRectF(c.x() - r * s, c.y() - r * s, 2 * r * s, 2 * r * s), 180, -180);
        painter.drawPath(arc);
      }
      break;
    case GeneratedArtMotif::chevron:
      painter.setPen(strokePen(0.1, s));
      for (qreal y0 : {0.72, 1.0}) {
        // The ends lie 6 % outside the box on both sides, so the round caps are cut off and the
        // line seems to run on.
        QPainterPath chevron(p(-0.06, y0));
        chevron.lineTo(p(0.5, y0 - 0.44));
        chevron.lineTo(p(1.06, y0));
        painter.drawPath(chevron);
      }
      break;
    case GeneratedArtMotif::dotCluster:
      painter.setPen(Qt::NoPen);
      painter.setBrush(kFill);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) painter.drawEllipse(p(0.6 + 0.17 * j, 0.14 + 0.17 * i), 0.038 * s, 0.038 * s);
      }
      break;
    case GeneratedArtMotif::band:
      // The wide, fainter stripe comes first and the thin line runs parallel to it, nearer the
      // bottom right.
      painter.setPen(strokePen(0.07, s, 0.16));
      painter.drawLine(p(-0.1, 0.92), p(0.92, -0.1));
      painter.setPen(strokePen(0.1, s));
      painter.drawLine(p(0.18, 1.1), p(1.1, 0.18));
      break;
    case GeneratedArtMotif::triangle: {
      painter.setPen(strokePen(0.08, s));
      const QPointF corners[] = {p(0.16, 0.94), p(0.62, 0.1), p(1.08, 0.94)};
      painter.drawPolygon(corners, 3);
      break;
    }
    case GeneratedArtMotif::squares:
      painter.setPen(strokePen(0.09, s));
      for (const QPointF& corner : {p(0.5, -0.14), p(0.3, 0.1)})
        painter.drawRoundedRect(QRectF(corner, QSizeF(0.66 * s, 0.66 * s)), 0.09 * s, 0.09 * s);
      break;
    case GeneratedArtMotif::wave:
      painter.setPen(strokePen(0.115, s));
      for (qreal y0 : {0.3, 0.52}) {
        QPainterPath wave(p(-0.05, y0));
        // The two control points lie opposite each other about the midpoint (0.5, y0), so the
        // crest passes into the trough without a kink.
        wave.quadTo(p(0.2, y0 - 0.25), p(0.5, y0));
        wave.quadTo(p(0.8, y0 + 0.25), p(1.05, y0));
        painter.drawPath(wave);
      }
      break;
  }
  painter.restore();
}

void GeneratedArt::paintEvent(QPaintEvent*) {
  if (size_ <= 0) return;
  QPainter painter(this);
  paint(painter, QRectF(0, 0, size_, size_), seed_, themeForPainting(this).scheme);
}

}  // namespace qv
