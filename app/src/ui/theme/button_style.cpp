/*
 * Draws push buttons that carry a known "buttonKind" property in the theme's look and leaves every
 * other control to the style it wraps. Once installed, the proxy receives each drawControl call,
 * asks kindOf whether the button is its own, and hands it to paintButton. That resolves the
 * colours from theme, state and the button's palette, then paints fill, state layer, outline,
 * focus ring and label in that order.
 */
#include "ui/theme/button_style.h"

#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>
#include <algorithm>
#include <optional>

namespace qv {
namespace {

constexpr qreal kHoverLayer = 0.08;
constexpr qreal kPressedLayer = 0.12;
constexpr qreal kDisabledLabel = 0.38;
constexpr qreal kDisabledFill = 0.12;
constexpr qreal kOutlineWidth = 1;
constexpr qreal kFocusRingWidth = 1.5;
constexpr qreal kFocusRingInset = 2;
constexpr int kIconGap = 8;

enum class Kind { filled, outlined, text };

// The strings must match exactly, including case. A null widget, another widget class, or a
// missing or unknown property gives no kind, and the base style then draws the control.
std::optional<Kind> kindOf(const QWidget* widget) {
  if (!qobject_cast<const QPushButton*>(widget)) return std::nullopt;
  const QString kind = widget->property("buttonKind").toString();
  if (kind == u"filled") return Kind::filled;
  if (kind == u"outlined") return Kind::outlined;
  if (kind == u"text") return Kind::text;
  return std::nullopt;
}

const ButtonLook& lookOf(Kind kind, const ComponentLooks& looks) {
  switch (kind) {
    case Kind::filled: return looks.filledButton;
    case Kind::outlined: return looks.outlinedButton;
    // Leaves the switch so that the return below serves text buttons and every path yields a look.
    case Kind::text: break;
  }
  return looks.textButton;
}

// Sets the opacity outright, so a colour that was already translucent loses its own alpha.
QColor faded(QColor color, qreal opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

// Invalid colours are not drawn.
struct ButtonColors {
  QColor fill;
  QColor outline;
  QColor label;
};

ButtonColors enabledColors(Kind kind, const AppTheme& theme, bool destructive) {
  const ColorScheme& s = theme.scheme;
  const ButtonLook& look = lookOf(kind, theme.looks);
  if (kind == Kind::filled) {
    return destructive ? ButtonColors{s.error, {}, s.onError}
                       : ButtonColors{s.primary, {}, look.foreground.value_or(s.onPrimary)};
  }
  const QColor label = destructive ? s.error : look.foreground.value_or(s.primary);
  return {{}, kind == Kind::outlined ? s.outline : QColor(), label};
}

ButtonColors colorsOf(Kind kind, const AppTheme& theme, const QWidget& button, bool enabled) {
  const ColorScheme& s = theme.scheme;
  // Disabled buttons return here, before the destructive flag and the button's own palette are
  // read, so all of one kind look alike. A text button gets neither fill nor outline.
  if (!enabled) {
    const QColor faint = faded(s.onSurface, kDisabledFill);
    return {kind == Kind::filled ? faint : QColor(), kind == Kind::outlined ? faint : QColor(),
            faded(s.onSurface, kDisabledLabel)};
  }
  ButtonColors colors = enabledColors(kind, theme, button.property("destructive").toBool());
  // What the button's own palette sets (a caller's style) wins; inherited
  // roles are not "set" on it.
  const QPalette& own = button.palette();
  // A palette fill counts for filled buttons only, while a palette label colour counts for all
  // kinds. Only the Active group is read, so the colours stay the same when the window loses
  // activation.
  if (kind == Kind::filled && own.isBrushSet(QPalette::Active, QPalette::Button))
    colors.fill = own.color(QPalette::Active, QPalette::Button);
  if (own.isBrushSet(QPalette::Active, QPalette::ButtonText))
    colors.label = own.color(QPalette::Active, QPalette::ButtonText);
  return colors;
}

// A rounded outline of `width` whose outer edge lies `inset` inside `box`.
void strokeInside(QPainter& painter, const QRectF& box, qreal radius, qreal inset, qreal width, const QColor& color) {
  // The pen is centred on its path, so the path lies half a width further in. The focus ring, with
  // inset 2 and width 1.5, runs at 2.75 and covers 2 to 3.5. The radius shrinks by the same
  // distance to stay concentric with the box, and stops at 0.
  const qreal d = inset + width / 2;
  const qreal r = std::max(radius - d, 0.0);
  QPainterPath ring;
  ring.addRoundedRect(box.adjusted(d, d, -d, -d), r, r);
  painter.strokePath(ring, QPen(color, width));
}

// The icon, then the text, centred together.
void paintLabel(QPainter& painter, const QStyleOptionButton& option, const QColor& color, int mnemonicFlag) {
  // Measured with the same mnemonic flag as it is drawn, so that the ampersand marking a shortcut
  // does not shift the centring.
  const int textWidth = option.text.isEmpty() ? 0 : option.fontMetrics.size(mnemonicFlag, option.text).width();
  const bool hasIcon = !option.icon.isNull();
  const int iconWidth = hasIcon ? option.iconSize.width() : 0;
  const int gap = hasIcon && textWidth > 0 ? kIconGap : 0;
  const QRect area = option.rect;
  // In a button 100 wide, a 16 px icon, the gap of 8 and a 40 px text make 64, so the icon starts
  // at 18 and the text at 42. Content wider than the button gives a negative offset and spills
  // over both sides.
  int x = area.x() + (area.width() - (iconWidth + gap + textWidth)) / 2;
  if (hasIcon) {
    const QIcon::Mode mode = (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
    // The pixmap is asked for at the device's pixel ratio but drawn into a rectangle of logical
    // size, which keeps it sharp on scaled screens.
    const QPixmap pixmap = option.icon.pixmap(option.iconSize, painter.device()->devicePixelRatioF(), mode);
    const QPoint at(x, area.y() + (area.height() - option.iconSize.height()) / 2);
    painter.drawPixmap(QRect(at, option.iconSize), pixmap);
    x += iconWidth + gap;
  }
  if (textWidth == 0) return;
  painter.setPen(color);
  painter.drawText(QRect(x, area.y(), textWidth, area.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | mnemonicFlag, option.text);
}

void paintButton(Kind kind, const QStyleOptionButton& option, QPainter& painter, QWidget& button, int mnemonicFlag) {
  // The lookup makes the button depend on the theme: a change repaints it.
  const AppTheme& theme = themeForPainting(&button);
  const bool enabled = option.state & QStyle::State_Enabled;
  const ButtonColors colors = colorsOf(kind, theme, button, enabled);
  const qreal radius = lookOf(kind, theme.looks).radius;
  const QRectF box(option.rect);
  QPainterPath shape;
  shape.addRoundedRect(box, radius, radius);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (colors.fill.isValid()) painter.fillPath(shape, colors.fill);
  // Pressed or checked excludes hover, so the two layers never add up. Both are tinted with the
  // label colour, which means a palette override of the label changes them too.
  if (enabled && (option.state & (QStyle::State_Sunken | QStyle::State_On))) {
    painter.fillPath(shape, faded(colors.label, kPressedLayer));
  } else if (enabled && (option.state & QStyle::State_MouseOver)) {
    painter.fillPath(shape, faded(colors.label, kHoverLayer));
  }
  if (colors.outline.isValid()) strokeInside(painter, box, radius, 0, kOutlineWidth, colors.outline);
  // The ring needs both flags: focus alone, as after a mouse click, does not show it.
  if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange))
    strokeInside(painter, box, radius, kFocusRingInset, kFocusRingWidth, colors.label);
  paintLabel(painter, option, colors.label, mnemonicFlag);
  painter.restore();
}

// Replaces only the drawing of CE_PushButton; size hints and hit areas still come from the base
// style. The using declaration for polish keeps the overloads for palette and application visible,
// which the override below would hide.
class ThemeButtonStyle final : public QProxyStyle {
 public:
  using QProxyStyle::polish;
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // The cast gives null when the option is of another type, and such a call goes to the base
    // style as well.
    const std::optional<Kind> kind = element == CE_PushButton && button ? kindOf(widget) : std::nullopt;
    if (!kind) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const int mnemonic =
        proxy()->styleHint(SH_UnderlineShortcut, option, widget) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    // The style is handed the widget as const; depending on the theme is the
    // one thing painting records on it.
    paintButton(*kind, *button, *painter, *const_cast<QWidget*>(widget), mnemonic);
  }

  // The kind is read at this moment, so a button should have its buttonKind before it is first
  // shown; setting it later does not bring the hover attribute by itself.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    // The hover layer needs the enter and leave repaints.
    if (kindOf(widget)) widget->setAttribute(Qt::WA_Hover);
  }
};

}  // namespace

void installThemeButtonStyle() {
  // Makes a repeated call harmless; without it each call would wrap the proxy in another one.
  if (dynamic_cast<ThemeButtonStyle*>(QApplication::style())) return;
  // The proxy takes the current style over as its base.
  QApplication::setStyle(new ThemeButtonStyle(QApplication::style()));
}

}  // namespace qv
