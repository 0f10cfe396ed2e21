#include "ui/tag_dot.h"

#include "ui/theme/app_theme.h"

#include <QPainter>
#include <cmath>

namespace qv {

TagDot::TagDot(int index, qreal diameter, QWidget* parent) : QWidget(parent), index_(index), diameter_(diameter) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize TagDot::sizeHint() const {
  const int side = static_cast<int>(std::ceil(diameter_));
  return {side, side};
}

void TagDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(TagPalette::of(themeForPainting(this)).color(index_));
  painter.drawEllipse(QRectF((width() - diameter_) / 2, (height() - diameter_) / 2, diameter_, diameter_));
}

}  // namespace qv
