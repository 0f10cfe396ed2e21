/*
 * Draws the menu icon and wires its click: the tour hears that its stop was reached before the
 * controller opens the menu.
 */
#include "menu/global_menu_button.h"

#include "menu/global_menu_controller.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qv {

GlobalMenuIconButton::GlobalMenuIconButton(QWidget* parent)
    : TopNavIconButton(QStringLiteral("Menu"), defaultMenuKeysLabel(), parent) {
  setObjectName(QStringLiteral("global-menu-button"));
}

void GlobalMenuIconButton::paintIcon(QPainter& painter, const QRectF& box) {
  const AppTheme* theme = findThemeOf(this);
  // Without a theme for this widget, the palette's button text colour is used.
  const QColor color = theme ? theme->scheme.onSurface : palette().color(QPalette::ButtonText);
  // Three rounded bars on the 24-unit grid, in the middle 24 of the box.
  const qreal u = box.width() / 40;
  // For a box 40 wide, u is 1: the origin lies 12 left of and above the centre, and each bar runs
  // from 3 to 21, 18 long; at width 80 all of it doubles.
  const QPointF origin = box.center() - QPointF(12 * u, 12 * u);
  painter.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap));
  for (const qreal y : {6.0, 12.0, 18.0}) {
    painter.drawLine(origin + QPointF(3 * u, y * u), origin + QPointF(21 * u, y * u));
  }
}

GlobalMenuButton::GlobalMenuButton(GlobalMenuController& controller, FirstRunCoachTour& tour, QWidget* parent)
    : QWidget(parent), button_(new GlobalMenuIconButton) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new CoachMarkTarget(tour, CoachMarkStopId::appMenu, button_));
  // With this as context object, the connection ends when the widget is destroyed.
  connect(button_, &QAbstractButton::clicked, this, [&controller, &tour] {
    tour.notifyAdvance(CoachMarkStopId::appMenu);
    controller.open();
  });
}

}  // namespace qv
