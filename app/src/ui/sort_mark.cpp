/*
 * Paints three shortening bars and keeps their colour in step with the theme. Construction, a show
 * and a scope change run follow(), which resolves the colour and hands the frame a painter that
 * captured it by value.
 */
#include "ui/sort_mark.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <QEvent>
#include <QPainter>

namespace qv {

namespace {

constexpr qreal kDesignWidth = 18;
constexpr qreal kDesignHeight = 15;

QColor ambientIconColor(QWidget* view) {
  return iconThemeOf(view).color.value_or(themeForPainting(view).scheme.onSurface);
}

}  // namespace

void paintSortBars(QPainter& painter, const QSizeF& box, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The axes scale separately, so the bars stay in 18 × 15 units: in a 36 × 30 box the middle one
  // is 24 wide and 4 high, from y 13.
  painter.scale(box.width() / kDesignWidth, box.height() / kDesignHeight);
  painter.fillRect(QRectF(0, 0, 18, 2), color);
  painter.fillRect(QRectF(0, 6.5, 12, 2), color);
  painter.fillRect(QRectF(0, 13, 6, 2), color);
  painter.restore();
}

SortMark::SortMark(qreal size, QWidget* parent)
    : QWidget(parent), frame_(new KeylineMark(size, kSortMarkKeyline, kSortMarkAspect, {}, this)) {
  frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(frame_->size());
  setAttribute(Qt::WA_TranslucentBackground);
  follow();
}

QSize SortMark::sizeHint() const { return frame_->size(); }

void SortMark::follow() {
  const QColor color = ambientIconColor(this);
  // Compare before color_ is overwritten, or the two would be equal.
  const bool differs = color != color_;
  color_ = color;
  frame_->setPainter([color](QPainter& painter, const QSizeF& box) { paintSortBars(painter, box, color); }, differs);
}

bool SortMark::event(QEvent* event) {
  // A new icon colour or theme above.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::Show) follow();
  return QWidget::event(event);
}

}  // namespace qv
