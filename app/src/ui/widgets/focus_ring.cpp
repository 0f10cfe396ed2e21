/*
 * Lays out one child inside a margin and paints a rounded focus box whose strength follows a
 * single progress value. setFocused() retargets the animation, the animation writes progress_ and
 * requests a repaint, and paintEvent() derives both alphas from it.
 */
#include "ui/widgets/focus_ring.h"

#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace qv {

FocusRing::FocusRing(QWidget* child, int padding, qreal radius, bool compact, QWidget* parent)
    : QWidget(parent), child_(child), radius_(radius), compact_(compact), animation_(new QVariantAnimation(this)) {
  auto* layout = new QVBoxLayout(this);
  // Layout margins are whole numbers, so the border is rounded up: padding 4 gives 4 + 2 = 6.
  const int margin = padding + static_cast<int>(std::ceil(kFocusRingBorder));
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->addWidget(child_);
  animation_->setDuration(kFocusRingAnimationMs);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toReal();
    update();
  });
}

void FocusRing::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  animation_->stop();
  // Starting from the progress reached so far avoids a jump on reversal: focus lost at 0.4 fades
  // from 0.4 to 0.
  animation_->setStartValue(progress_);
  animation_->setEndValue(focused ? 1.0 : 0.0);
  animation_->start();
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (progress_ <= 0) return;
  const QColor primary = themeForPainting(this).scheme.primary;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal half = kFocusRingBorder / 2;
  // A pen is centred on its path, so an inset of half its width, 0.6, keeps the stroke inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
  QPainterPath shape;
  shape.addRoundedRect(box, cornerRadius(), cornerRadius());
  QColor fill = primary;
  fill.setAlphaF(0.07 * progress_);
  painter.fillPath(shape, fill);
  QColor border = primary;
  border.setAlphaF(progress_);
  painter.setPen(QPen(border, kFocusRingBorder));
  painter.drawPath(shape);
}

}  // namespace qv
