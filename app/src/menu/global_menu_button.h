#pragma once

// The top bar's menu button: a top-bar icon button (object name
// "global-menu-button") with the tooltip "Menu" and the menu keys, standing
// as the coach-mark target of the tour's app-menu stop. A press tells the
// tour that the app-menu stop was reached, then opens the menu.
//
// Thread: the UI thread. The controller and the tour outlive the button.

#include "ui/chrome/top_nav_buttons.h"

#include <QWidget>

namespace qv {

class FirstRunCoachTour;
class GlobalMenuController;

// The icon button itself: the rounded menu glyph in the top-bar style.
class GlobalMenuIconButton final : public TopNavIconButton {
  Q_OBJECT
 public:
  explicit GlobalMenuIconButton(QWidget* parent = nullptr);

 protected:
  void paintIcon(QPainter& painter, const QRectF& box) override;
};

class GlobalMenuButton : public QWidget {
  Q_OBJECT
 public:
  GlobalMenuButton(GlobalMenuController& controller, FirstRunCoachTour& tour, QWidget* parent = nullptr);

  GlobalMenuIconButton* button() const { return button_; }

 private:
  GlobalMenuIconButton* button_;
};

}  // namespace qv
