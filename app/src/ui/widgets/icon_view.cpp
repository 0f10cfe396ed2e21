/*
 * Paints icons whose size and colour are looked up when needed: the widget's own value first, then
 * the surrounding icon theme, then a fallback. IconButton carries an icon theme scope and writes
 * its foreground there, so the IconView inside, built without a colour, finds it through the same
 * lookup. A change of parent, enabled state or enclosing scope makes the button work the colour
 * out again.
 */
#include "ui/widgets/icon_view.h"

#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qv {

IconView::IconView(ViewIcon icon, std::optional<qreal> size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(std::move(color)) {
  // Lets a press on the icon reach the widget beneath it, such as the IconButton that holds it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconView::setIcon(ViewIcon icon) {
  icon_ = icon;
  update();
}

void IconView::setColor(std::optional<QColor> color) {
  color_ = std::move(color);
  update();
}

qreal IconView::resolvedSize() const {
  if (size_) return *size_;
  return iconThemeOf(const_cast<IconView*>(this)).size.value_or(kDefaultIconSize);
}

QColor IconView::resolvedColor() const {
  if (color_) return *color_;
  return iconThemeOf(const_cast<IconView*>(this)).color.value_or(palette().color(QPalette::WindowText));
}

QSize IconView::sizeHint() const {
  const int side = static_cast<int>(std::ceil(resolvedSize()));
  return {side, side};
}

void IconView::paintEvent(QPaintEvent*) {
  const qreal size = resolvedSize();
  QPainter painter(this);
  const QPointF at((width() - size) / 2, (height() - size) / 2);
  painter.drawPixmap(at, viewIconPixmap(icon_, size, resolvedColor(), devicePixelRatioF()));
}

bool IconView::event(QEvent* event) {
  // A scope's size may have changed.
  if (event->type() == ScopeChangeEvent::type()) updateGeometry();
  return QWidget::event(event);
}

IconButton::IconButton(ViewIcon icon, qreal iconSize, qreal padding, std::optional<QColor> foreground, QWidget* parent)
    : QAbstractButton(parent),
      icon_(new IconView(icon, iconSize)),
      padding_(padding),
      foreground_(std::move(foreground)) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Has to exist before passForeground() runs at the end of the constructor, since that looks the
  // scope up and writes the colour into it.
  new IconThemeScope(this, {});
  auto* layout = new QHBoxLayout(this);
  const int margin = static_cast<int>(std::lround(padding));
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->addWidget(icon_, 0, Qt::AlignCenter);
  passForeground();
}

void IconButton::setForeground(std::optional<QColor> foreground) {
  foreground_ = std::move(foreground);
  passForeground();
}

void IconButton::passForeground() {
  // Takes the theme above the button, not the button's own scope, which holds the result of the
  // last call: reading that back would dim a disabled button repeatedly, 0.38 and then about 0.14.
  QColor color =
      foreground_ ? *foreground_ : iconThemeAbove(this).color.value_or(palette().color(QPalette::ButtonText));
  if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.38);
  attachedTo<IconThemeScope>(this)->setIconTheme({std::nullopt, color});
  update();
}

QSize IconButton::sizeHint() const {
  const int side = static_cast<int>(std::ceil(icon_->resolvedSize() + 2 * padding_));
  return {side, side};
}

void IconButton::paintEvent(QPaintEvent*) {
  // The dereference relies on passForeground() having stored a colour in this button's scope,
  // which it does on every call.
  const QColor foreground = *iconThemeOf(this).color;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  // The inset of 0.6 is half the ring's 1.2 pen width, so the ring is not cut off at the edges.
  circle.addEllipse(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6));
  if (isEnabled() && (underMouse() || isDown())) {
    QColor layer = foreground;
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.fillPath(circle, layer);
  }
  if (focusShown_ && hasFocus()) {
    painter.setPen(QPen(themeForPainting(this).scheme.primary, 1.2));
    painter.drawPath(circle);
  }
}

bool IconButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ParentChange: passForeground(); break;
    case QEvent::Enter:
    case QEvent::Leave: update(); break;
    default:
      if (event->type() == ScopeChangeEvent::type()) passForeground();
      break;
  }
  return QAbstractButton::event(event);
}

void IconButton::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is excluded so that holding Return or Enter clicks once; other keys, Space among
  // them, go to the base class.
  if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void IconButton::focusInEvent(QFocusEvent* event) {
  // The reason is known only during this event, so it is kept for paintEvent(). Focus from a click
  // or a plain setFocus() draws no ring.
  focusShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event) {
  focusShown_ = false;
  QAbstractButton::focusOutEvent(event);
}

}  // namespace qv
