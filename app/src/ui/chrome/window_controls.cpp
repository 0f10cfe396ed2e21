/*
 * Lays out the window's caption buttons in a row and paints the divider to their left. Each button
 * gets a hover function, evaluated at paint time so that it follows the current theme, and an
 * action run on click. The actions hold no window pointer: they pass an operation to
 * actOnAppWindow, which supplies the controller.
 */
#include "ui/chrome/window_controls.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/tooltip.h"
#include "ui/window/app_window.h"
#include "ui/window/window_actions.h"
#include "ui/window/window_controller.h"

#include <QHBoxLayout>
#include <QPainter>

namespace qv {
namespace {

constexpr int kDividerGap = 6;
constexpr int kIconSize = 15;
const QColor kCloseHover = QColor::fromRgba(0xFFE81123);

// Replaces the colour's alpha with the opacity instead of scaling it.
QColor onSurfaceAt(const QWidget& view, double opacity) {
  const AppTheme* theme = findThemeOf(&view);
  QColor color = theme ? theme->scheme.onSurface : view.palette().color(QPalette::WindowText);
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace

CaptionButton::CaptionButton(ChromeIcon icon, const QString& label, std::function<QColor(const QWidget&)> hover,
                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), hover_(std::move(hover)) {
  setFixedSize(36, 32);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(label);
  new HoverTooltip(this, {{label, {}}});
  // The action is called unchecked, so it must not be empty.
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void CaptionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (underMouse() || isDown()) painter.fillRect(rect(), hoverColor());
  // Dividing by 2.0 keeps the half pixels: the box starts at (10.5, 8.5) in a 36 × 32 button.
  const QRectF box((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  paintChromeIcon(painter, icon_, box, onSurfaceAt(*this, 1.0));
}

WindowControls::WindowControls(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWindowControlsWidth);
  setFocusPolicy(Qt::NoFocus);
  auto* row = new QHBoxLayout(this);
  // The margin is 13 pixels; with three 36-pixel buttons that makes the 121 of
  // kWindowControlsWidth, so change them together.
  row->setContentsMargins(2 * kDividerGap + 1, 0, 0, 0);  // the divider is painted in this margin
  row->setSpacing(0);
  const auto hover = [](const QWidget& button) { return onSurfaceAt(button, 0.08); };
  row->addWidget(new CaptionButton(ChromeIcon::minus, QStringLiteral("Minimize"), hover, [] {
    actOnAppWindow(QStringLiteral("Minimize"), [](WindowController& w) { return w.minimize(); });
  }));
  row->addWidget(new CaptionButton(ChromeIcon::square, QStringLiteral("Maximize / restore"), hover, [] {
    actOnAppWindow(QStringLiteral("Maximize / restore"), [](WindowController& w) { return toggleMaximize(w); });
  }));
  row->addWidget(new CaptionButton(
      ChromeIcon::cross, QStringLiteral("Close"), [](const QWidget&) { return kCloseHover; },
      [] { actOnAppWindow(QStringLiteral("Close"), [](WindowController& w) { return w.close(); }); }));
}

QColor WindowControls::dividerColor() const { return onSurfaceAt(*this, 0.10); }

void WindowControls::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The line stands at x = 6, leaving six of the margin's 13 pixels on its other side.
  painter.fillRect(QRect(kDividerGap, (height() - 16) / 2, 1, 16), dividerColor());
}

}  // namespace qv
