#include "ui/widgets/keyline_mark.h"

#include <QPainter>
#include <cmath>

namespace qv {

KeylineMark::KeylineMark(qreal size, qreal keyline, qreal aspect, KeylinePainter painter, QWidget* parent)
    : QWidget(parent), size_(size), keyline_(keyline), aspect_(aspect), painter_(std::move(painter)) {
  const int side = static_cast<int>(std::ceil(size_));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TranslucentBackground);
}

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
  if (!painter_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = drawingBox();
  painter.translate(box.topLeft());
  painter_(painter, box.size());
}

}  // namespace qv
