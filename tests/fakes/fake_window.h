#pragma once

// A window under the test's control, for the window, chrome and start-up
// tests.

#include "support/qt_printers.h"
#include "ui/window/window_controller.h"

#include <QStringList>
#include <functional>

namespace qv::test {

// A window that behaves like the real one: state changes, moves and resizes
// reach the listeners as the window's events. Any operation named in
// `failing` throws StateError instead.
class FakeWindow final : public WindowController {
 public:
  QCoro::Task<> ensureInitialized() override;
  QCoro::Task<> waitUntilReadyToShow() override;
  QCoro::Task<> setMinimumSize(QSize size) override;
  QCoro::Task<> hideTitleBar() override;
  QCoro::Task<> setPreventClose(bool prevent) override;
  QCoro::Task<> close() override;
  QCoro::Task<> show() override;
  QCoro::Task<bool> isMinimized() override;
  QCoro::Task<> restore() override;
  QCoro::Task<> focus() override;
  QCoro::Task<QRectF> bounds() override;
  QCoro::Task<> setBounds(QRectF bounds) override;
  QCoro::Task<> maximize() override;
  QCoro::Task<> unmaximize() override;
  QCoro::Task<bool> isMaximized() override;
  QCoro::Task<> minimize() override;
  QCoro::Task<bool> isFullScreen() override;
  QCoro::Task<> setFullScreen(bool fullScreen) override;
  QCoro::Task<> startDragging() override;
  QCoro::Task<> startResizing(Qt::Edges edges) override;
  bool positionsWindows() const override { return positions; }

  // The user (or the system) moves the normal window.
  void moveTo(QPointF topLeft);
  // The user closes the window: reported to the listeners while held,
  // else the window closes.
  void userCloses();

  QStringList calls;    // "setBounds(10,10 1280x720)", "maximize", …
  QStringList failing;  // operation names
  QRectF normalBounds{10, 10, 1280, 720};
  QRectF maximizedBounds{0, 0, 1920, 1040};
  bool maximized = false;
  bool minimized = false;
  bool fullScreen = false;
  bool preventClose = false;
  bool closed = false;
  bool positions = true;  // false: like Wayland
  QSize minimumSize;
  std::function<void(const QString& call)> onCall;  // runs inside every operation

 private:
  void record(const QString& call);
};

}  // namespace qv::test
