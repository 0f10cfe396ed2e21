#pragma once

#include <qcoro/qcorotask.h>
#include <QRectF>
#include <QSize>
#include <vector>

namespace qv {

// Told of the window's events; each event does nothing unless overridden.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // A close of the window arrived while its close was held; the window
  // stays open.
  virtual void onWindowClose() {}
  virtual void onWindowMaximize() {}
  // Left the maximised state.
  virtual void onWindowUnmaximize() {}
  virtual void onWindowResized() {}
  virtual void onWindowMoved() {}
  virtual void onWindowEnterFullScreen() {}
  virtual void onWindowLeaveFullScreen() {}
};

// The window-management operations the application uses on its one
// top-level window. Rectangles are logical pixels. Each operation is
// asynchronous and may fail; callers decide what a failure means.
//
// Thread: the UI thread. Listeners are not owned; remove one before it goes.
class WindowController {
 public:
  virtual ~WindowController() = default;

  // Readies the controller for the other operations.
  virtual QCoro::Task<> ensureInitialized() = 0;
  // Completes once the window may be shown.
  virtual QCoro::Task<> waitUntilReadyToShow() = 0;
  virtual QCoro::Task<> setMinimumSize(QSize size) = 0;
  // Hides the native title bar together with its window buttons.
  virtual QCoro::Task<> hideTitleBar() = 0;
  // While held, a close of the window is ignored and reported to the
  // listeners instead (close() included).
  virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
  virtual QCoro::Task<> close() = 0;
  virtual QCoro::Task<> show() = 0;
  virtual QCoro::Task<bool> isMinimized() = 0;
  // Out of the minimised state.
  virtual QCoro::Task<> restore() = 0;
  virtual QCoro::Task<> focus() = 0;

  // The window's rectangle, frame excluded.
  virtual QCoro::Task<QRectF> bounds() = 0;
  // Moves and sizes the window at once, without animation.
  virtual QCoro::Task<> setBounds(QRectF bounds) = 0;
  virtual QCoro::Task<> maximize() = 0;
  // Out of the maximised state, back to the normal bounds.
  virtual QCoro::Task<> unmaximize() = 0;
  virtual QCoro::Task<bool> isMaximized() = 0;
  virtual QCoro::Task<> minimize() = 0;
  virtual QCoro::Task<bool> isFullScreen() = 0;
  virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
  // Hands the pointer's current drag to the system, which moves the window
  // (call while a button is down). Does nothing while full screen.
  virtual QCoro::Task<> startDragging() = 0;
  // Hands the pointer's current press to the system, which resizes the
  // window from `edges` (call while a button is down). Does nothing while
  // maximised or full screen.
  virtual QCoro::Task<> startResizing(Qt::Edges edges) = 0;

  // Whether the application may set and read the window's position: not on
  // Wayland, where the compositor alone places windows (a position given
  // is ignored, one read is always the origin).
  virtual bool positionsWindows() const { return true; }

  void addListener(WindowListener* listener);
  void removeListener(WindowListener* listener);

 protected:
  // Tells every listener of `event`, in the order they were added.
  void notify(void (WindowListener::*event)());
  // A held close arrived.
  void notifyClose() { notify(&WindowListener::onWindowClose); }

 private:
  std::vector<WindowListener*> listeners_;
};

}  // namespace qv
