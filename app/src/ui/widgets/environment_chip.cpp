/*
 * Paints a small rounded label naming the build environment and takes up no room for prod. The
 * environment is fixed at construction, and text, colour and size are derived from it on each
 * call. sizeHint() and paintEvent() share chipFont(), so the measured text is the painted one.
 */
#include "ui/widgets/environment_chip.h"

#include "config/env_config.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {
namespace {

constexpr qreal kPaddingX = 5;
constexpr qreal kPaddingY = 1;
constexpr qreal kRadius = 4;

}  // namespace

EnvironmentChip::EnvironmentChip(Env env, QWidget* parent) : QWidget(parent), env_(env) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The fixed zero size keeps a layout from reserving space, whatever the parent does with size
  // hints.
  if (env_ == Env::Prod) setFixedSize(0, 0);
  setAccessibleName(text());
}

QString EnvironmentChip::text() const { return env_ == Env::Prod ? QString() : envName(env_).toUpper(); }

QColor EnvironmentChip::color() const {
  switch (env_) {
    case Env::Stg: return QColor::fromRgba(0xFFFF9800);
    case Env::Dev: return QColor::fromRgba(0xFF4CAF50);
    case Env::Prod: break;
  }
  return {};
}

QFont EnvironmentChip::chipFont() const {
  QFont f = font();
  f.setPixelSize(9);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  return f;
}

QSize EnvironmentChip::sizeHint() const {
  if (env_ == Env::Prod) return {0, 0};
  const QFontMetricsF metrics(chipFont());
  // Rounding up keeps a fractional last pixel: an advance of 22.4 plus twice 5 is 32.4 and gives
  // 33.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * kPaddingX)),
          static_cast<int>(std::ceil(metrics.height() + 2 * kPaddingY))};
}

void EnvironmentChip::paintEvent(QPaintEvent*) {
  // This return also keeps the invalid colour of prod from reaching the painter.
  if (env_ == Env::Prod) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  QColor fill = color();
  fill.setAlphaF(0.16);
  painter.fillPath(pill, fill);
  QColor ink = color();
  ink.setAlphaF(0.85);
  painter.setPen(ink);
  painter.setFont(chipFont());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace qv
