/*
 * Builds the top bar's icon buttons on one base that fixes the size, tooltip and hover highlight
 * and leaves the icon to its subclasses. A paint fills the highlight first, then passes a centred
 * box to paintIcon, so the icon lies over it. The back button draws a chrome icon and runs its
 * action or pops the navigator; the toggle button tints its icon and adds a count badge. Theme
 * colours are looked up during painting, with the widget's palette as fallback.
 */
#include "ui/chrome/top_nav_buttons.h"

#include "ui/chrome/chrome_icons.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QPainter>
#include <QPainterPath>

namespace qv {
namespace {

// The state layers of a pressed and a hovered button.
constexpr double kPressedOpacity = 0.12;
constexpr double kHoverOpacity = 0.08;

// Scales the colour's own alpha instead of replacing it: at 0.08 an opaque colour ends at 0.08, a
// half-transparent one at 0.04.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

QColor onSurfaceOf(const QWidget* view) {
  const AppTheme* theme = findThemeOf(view);
  return theme ? theme->scheme.onSurface : view->palette().color(QPalette::ButtonText);
}

}  // namespace

TopNavIconButton::TopNavIconButton(const QString& label, const QString& shortcut, QWidget* parent)
    : QAbstractButton(parent) {
  setFixedSize(kTopNavIconButtonStyle.size, kTopNavIconButtonStyle.size);
  setIconSize(QSize(kTopNavIconButtonStyle.iconSize, kTopNavIconButtonStyle.iconSize));
  // Makes Qt repaint on enter and leave; paintEvent reads underMouse() only while painting, so the
  // highlight depends on it.
  setAttribute(Qt::WA_Hover);
  setAccessibleName(label);
  ShortcutTooltipData tooltip;
  tooltip.message = label;
  tooltip.shortcut = shortcut;
  new ShortcutTooltip(this, std::move(tooltip));
}

QSize TopNavIconButton::sizeHint() const { return {kTopNavIconButtonStyle.size, kTopNavIconButtonStyle.size}; }

void TopNavIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Pressed wins over hovered, so the two layers never add up.
  const double opacity = isDown() ? kPressedOpacity : underMouse() ? kHoverOpacity : 0;
  if (opacity > 0) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kTopNavIconButtonStyle.highlightRadius,
                         kTopNavIconButtonStyle.highlightRadius);
    painter.fillPath(shape, withOpacity(onSurfaceOf(this), opacity));
  }
  // With a 44-pixel button and a 40-pixel icon the box starts at (2, 2).
  const QSizeF icon(iconSize());
  paintIcon(painter, QRectF(QPointF((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon));
}

TopNavBackButton::TopNavBackButton(std::function<void()> action, const QString& label, const QString& shortcut,
                                   QWidget* parent)
    : TopNavIconButton(label, shortcut, parent) {
  connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
    if (action) {
      action();
    } else {
      goBack();
    }
  });
}

void TopNavBackButton::paintIcon(QPainter& painter, const QRectF& box) {
  paintChromeIcon(painter, ChromeIcon::backArrow, box, onSurfaceOf(this));
}

void TopNavBackButton::goBack() {
  Navigator* navigator = Navigator::of(this);
  // With nothing to pop, the message stays as well.
  if (!navigator || !navigator->canPop()) return;
  // Runs before pop() has decided, so the message goes even if the page then stays.
  if (MessageBarHost* messages = MessageBarHost::of(this)) messages->removeCurrentMessage();
  navigator->pop();
}

// The base is initialised before options_, so label and shortcut are read before the move empties
// them.
NavToggleButton::NavToggleButton(Options options, QWidget* parent)
    : TopNavIconButton(options.label, options.shortcut, parent), options_(std::move(options)) {
  if (options_.iconView) {
    options_.iconView->setParent(this);
    // Lets clicks on the icon view reach the button beneath it.
    options_.iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (options_.action) connect(this, &QAbstractButton::clicked, this, [this] { options_.action(); });
}

QString NavToggleButton::badgeText() const {
  // An unset, zero or negative count gives an empty string, which paintIcon takes as no badge.
  return options_.badgeCount && *options_.badgeCount >= 1 ? QString::number(*options_.badgeCount) : QString();
}

QColor NavToggleButton::iconColor() const {
  if (!options_.selected) return options_.unselectedColor.value_or(palette().color(QPalette::ButtonText));
  if (options_.selectedColor) return *options_.selectedColor;
  const AppTheme* theme = findThemeOf(this);
  return theme ? theme->scheme.primary : palette().color(QPalette::Highlight);
}

// Gives the icon view the same centred square that paintEvent computes for a drawn icon.
void NavToggleButton::resizeEvent(QResizeEvent* event) {
  TopNavIconButton::resizeEvent(event);
  if (!options_.iconView) return;
  const QSize icon = iconSize();
  options_.iconView->setGeometry((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon.width(),
                                 icon.height());
}

void NavToggleButton::paintIcon(QPainter& painter, const QRectF& box) {
  if (!options_.iconView && !options_.icon.isNull()) {
    // The icon's shape in the current colour.
    QPixmap shape = options_.icon.pixmap(box.size().toSize(), devicePixelRatioF());
    QPainter tint(&shape);
    // SourceIn keeps the pixmap's alpha and replaces its colour, so only the icon's shape
    // survives.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), iconColor());
    // The painter must let go of the pixmap before it is drawn elsewhere.
    tint.end();
    painter.drawPixmap(box.topLeft(), shape);
  }
  const QString badge = badgeText();
  if (badge.isEmpty()) return;
  const AppTheme* theme = findThemeOf(this);
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  const double height = 16;
  // Never narrower than high, so short counts give a circle: a 6-pixel text makes 14, raised to
  // 16, while a 14-pixel text makes 22.
  const double width = std::max(height, QFontMetricsF(font).horizontalAdvance(badge) + 8);
  const QRectF pill(box.right() - width, box.top(), width, height);
  QPainterPath shape;
  shape.addRoundedRect(pill, height / 2, height / 2);
  painter.fillPath(shape, theme ? theme->scheme.error : palette().color(QPalette::Highlight));
  painter.setPen(theme ? theme->scheme.onError : palette().color(QPalette::HighlightedText));
  painter.drawText(pill, Qt::AlignCenter, badge);
}

}  // namespace qv
