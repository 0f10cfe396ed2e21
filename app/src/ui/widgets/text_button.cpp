/*
 * Draws a push button entirely by itself while QPushButton keeps the clicking and state. The
 * theme's label font is set as the widget's font, so sizeHint() and paintEvent() measure the same
 * text. The focus handlers record whether Tab brought the focus, and painting reads that flag.
 */
#include "ui/widgets/text_button.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qv {
namespace {

constexpr int kSidePadding = 12;
constexpr int kIconGap = 8;
constexpr int kMinimumWidth = 64;
constexpr int kHeight = 32;
constexpr qreal kFocusBorder = 1.2;

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

TextButton::TextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Asks Qt for a repaint as the pointer enters or leaves, which the layer chosen by underMouse()
  // depends on.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  watchTheme(this, [this](const AppTheme& theme) { setFont(theme.text.labelLarge.font(font())); });
}

QSize TextButton::sizeHint() const {
  int content = fontMetrics().horizontalAdvance(text());
  if (!icon().isNull()) content += iconSize().width() + kIconGap;
  // Text 30 wide gives 30 + 24 = 54, raised to 64. Text 60 wide with an 18 icon gives 60 + 18 + 8
  // + 24 = 110.
  return {std::max(kMinimumWidth, content + 2 * kSidePadding), std::max(kHeight, fontMetrics().height())};
}

void TextButton::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeOf(this);
  const ButtonLook& look = theme.looks.textButton;
  const QColor foreground = isEnabled() ? look.foreground.value_or(theme.scheme.primary)
                                        : palette().color(QPalette::Disabled, QPalette::ButtonText);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), look.radius, look.radius);
  if (isEnabled()) {
    const qreal layer =
        isDown() ? kTextButtonPressedLayer : (underMouse() ? kTextButtonHoverLayer : kTextButtonRestLayer);
    painter.fillPath(shape, withAlpha(foreground, layer));
  }
  if (focusShown_) {
    // A stroke lies half on each side of its path, so moving the path in by 0.6 keeps the 1.2 line
    // inside the widget. The radius shrinks by the same amount to stay parallel to the container's
    // corner.
    const qreal inset = kFocusBorder / 2;
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look.radius - inset,
                        look.radius - inset);
    painter.strokePath(ring, QPen(theme.scheme.primary, kFocusBorder));
  }

  // Icon and label as one group, centred.
  const int textWidth = fontMetrics().horizontalAdvance(text());
  const QSize iconBox = icon().isNull() ? QSize() : iconSize();
  const int groupWidth = textWidth + (iconBox.isEmpty() ? 0 : iconBox.width() + kIconGap);
  // In a button 100 wide, text of 40 with an 18 icon makes a group of 66: the icon starts at 17
  // and the text at 43.
  int x = (width() - groupWidth) / 2;
  if (!iconBox.isEmpty()) {
    const QPixmap pixmap = icon().pixmap(iconBox, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.drawPixmap(QRect(QPoint(x, (height() - iconBox.height()) / 2), iconBox), pixmap);
    x += iconBox.width() + kIconGap;
  }
  painter.setPen(foreground);
  painter.setFont(font());
  painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

void TextButton::focusInEvent(QFocusEvent* event) {
  // The window's first focus is no keyboard move, so it shows nothing.
  focusShown_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QPushButton::focusInEvent(event);
}

void TextButton::focusOutEvent(QFocusEvent* event) {
  focusShown_ = false;
  QPushButton::focusOutEvent(event);
}

}  // namespace qv
