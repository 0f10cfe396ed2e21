#pragma once

// The root view that shows the global menu over the application: it holds
// the application's content and, while the controller is open, lays the
// menu overlay over it as a child widget. Opening remembers the widget that
// had the focus; closing gives the focus back to it through requestFocus,
// so a screen that was covered meanwhile declines and keeps it for later.
//
// Thread: the UI thread. The controller outlives the host; the host owns
// its content and the overlay, and hears the controller only until its
// destructor starts.

#include "keyboard/one_shot_timers.h"

#include <QPointer>
#include <QWidget>

namespace qv {

class GlobalMenuController;

namespace global_menu_detail {
class GlobalMenuOverlay;
}

class GlobalMenuHost : public QWidget {
  Q_OBJECT
 public:
  // Takes `content`. The overlay's opening animation and highlight scroll
  // run on `timers`.
  GlobalMenuHost(GlobalMenuController& controller, QWidget* content, QWidget* parent = nullptr,
                 OneShotTimers& timers = systemTimers());
  // Stops hearing the controller first; the controller stays as it is.
  ~GlobalMenuHost() override;

  QWidget* content() const { return content_; }
  // The overlay of the open menu, or null while closed.
  global_menu_detail::GlobalMenuOverlay* overlay() const;

  // The content's: the host adds nothing of its own to a layout.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onControllerChanged();

  GlobalMenuController& controller_;
  OneShotTimers& timers_;
  QWidget* content_;
  QPointer<global_menu_detail::GlobalMenuOverlay> overlay_;
  QPointer<QWidget> returnFocus_;
};

}  // namespace qv
