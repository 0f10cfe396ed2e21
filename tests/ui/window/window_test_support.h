#pragma once

// Shared by the window tests: a window and displays under the test's
// control.

#include "ui/window/screen_info.h"
#include "ui/window/window_controller.h"

#include <QStringList>
#include <functional>
#include <ostream>

// Readable test output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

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
  QSize minimumSize;
  std::function<void(const QString& call)> onCall;  // runs inside every operation

 private:
  void record(const QString& call);
};

// Displays as the test sets them; a call named in `failing` ("displays",
// "primaryDisplayId", "cursorPoint") throws StateError.
class FakeScreens final : public ScreenInfo {
 public:
  std::vector<ScreenDisplay> displays() override;
  std::optional<QString> primaryDisplayId() override;
  std::optional<QPointF> cursorPoint() override;

  std::vector<ScreenDisplay> screens;
  std::optional<QString> primary;
  std::optional<QPointF> cursor;
  QStringList failing;
};

}  // namespace qv::test
