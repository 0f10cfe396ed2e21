/*
 * Paints a three-quarter arc whose start angle comes from an endless animation, each step of which
 * requests a repaint.
 */
#include "ui/widgets/busy_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

namespace qv {

BusyIndicator::BusyIndicator(int side, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent), side_(side), stroke_(stroke), color_(std::move(color)), turn_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("busy-indicator"));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turn_->setStartValue(0.0);
  turn_->setEndValue(360.0);
  turn_->setDuration(1000);
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  turn_->start();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color_, stroke_, Qt::SolidLine, Qt::RoundCap));
  // The pen is centred on its path, so half the stroke would be cut off at the widget's edge
  // without this inset.
  const qreal inset = stroke_ / 2;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise; the minus sign turns the arc
  // clockwise, so 90 degrees becomes -1440.
  const int start = static_cast<int>(-turn_->currentValue().toReal() * 16);
  painter.drawArc(box, start, 270 * 16);
}

}  // namespace qv
