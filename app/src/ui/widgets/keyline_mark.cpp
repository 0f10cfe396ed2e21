/*
 * Draws small square marks whose shape comes from a callback. KeylineMark works out a centred box,
 * moves the painter to its corner and calls the callback; ChevronMark holds one as a child and
 * gives it the "V" drawing. That drawing reads colour and direction at paint time, so a change of
 * either needs no new painter, just an update() of the inner frame.
 */
#include "ui/widgets/keyline_mark.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {

KeylineMark::KeylineMark(qreal size, qreal keyline, qreal aspect, KeylinePainter painter, QWidget* parent)
    : QWidget(parent), size_(size), keyline_(keyline), aspect_(aspect), painter_(std::move(painter)) {
  // Rounded up so that a fractional size still fits: 18.5 gives a 19 pixel widget, while the box
  // is still worked out from 18.5.
  const int side = static_cast<int>(std::ceil(size_));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

// The aspect is width over height: size 24, keyline 0.5 and aspect 5/3 give a 20 × 12 box at (2,
// 6).
QRectF KeylineMark::drawingBox() const {
  const qreal height = size_ * keyline_;
  const qreal width = height * aspect_;
  return {(size_ - width) / 2, (size_ - height) / 2, width, height};
}

void KeylineMark::setPainter(KeylinePainter painter, bool repaint) {
  painter_ = std::move(painter);
  if (repaint) update();
}

QSize KeylineMark::sizeHint() const { return size(); }

void KeylineMark::paintEvent(QPaintEvent*) {
  // A mark may be made with an empty painter; it stays blank until setPainter gives it one.
  if (!painter_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = drawingBox();
  painter.translate(box.topLeft());
  painter_(painter, box.size());
}

namespace {

constexpr qreal kChevronKeyline = 0.5;
constexpr qreal kChevronAspect = 5.0 / 3.0;
constexpr qreal kChevronStroke = 10.0 / 3.0;

void paintChevron(QPainter& painter, const QSizeF& box, const QColor& color, bool flipped) {
  // Half the stroke's width, so that the round caps end at the box's edge: in a 20 × 12 box the
  // line runs from about (1.67, 1.67) through (10, 10.33) to (18.33, 1.67).
  const qreal inset = kChevronStroke / 2;
  const qreal top = flipped ? box.height() - inset : inset;
  const qreal bottom = flipped ? inset : box.height() - inset;
  QPainterPath path;
  path.moveTo(inset, top);
  path.lineTo(box.width() / 2, bottom);
  path.lineTo(box.width() - inset, top);
  painter.setPen(QPen(color, kChevronStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

}  // namespace

ChevronMark::ChevronMark(qreal size, bool flipped, QWidget* parent) : QWidget(parent), flipped_(flipped) {
  frame_ = new KeylineMark(
      size, kChevronKeyline, kChevronAspect,
      [this](QPainter& painter, const QSizeF& box) {
        const std::optional<QColor> ambient = iconThemeOf(this).color;
        paintChevron(painter, box, ambient.value_or(themeForPainting(this).scheme.onSurface), flipped_);
      },
      this);
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(frame_->size());
  setAttribute(Qt::WA_TranslucentBackground);
}

void ChevronMark::setFlipped(bool flipped) {
  if (flipped == flipped_) return;
  flipped_ = flipped;
  frame_->update();
}

QSize ChevronMark::sizeHint() const { return frame_->size(); }

bool ChevronMark::event(QEvent* event) {
  // A new icon colour above: the frame paints with it.
  if (event->type() == ScopeChangeEvent::type()) frame_->update();
  return QWidget::event(event);
}

}  // namespace qv
