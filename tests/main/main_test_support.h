#pragma once

// Shared by the tests of the application module: a window controller and
// timers under the test's control, and the exit lines of a captured log.

#include "keyboard/one_shot_timers.h"
#include "main/platform/window_controller.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable test output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace qv::test {

// A window that records what was done to it. Any operation can be made to
// fail; a close request is held or closes as the real window does.
class FakeWindowController final : public WindowController {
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

  // The user closes the window: reported to the listeners while held,
  // else the window closes.
  void userCloses();

  QStringList calls;    // "show", "setPreventClose(true)", …
  QStringList failing;  // operations that throw StateError("<name> failed")
  bool preventClose = false;
  bool minimized = false;
  bool maximized = false;
  bool fullScreen = false;
  QRectF windowBounds;
  bool closed = false;
  QSize minimumSize;
  std::function<void(const QString& call)> onCall;  // runs inside every operation

 private:
  void record(const QString& call);
};

// One-shot timers that fire when the test moves time on, in due order;
// timers started while firing fire in the same move when they fall due.
class FakeTimers final : public OneShotTimers {
 public:
  std::unique_ptr<OneShotTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void advance(std::chrono::milliseconds by);
  int pending() const;
  std::chrono::milliseconds now() const { return now_; }

 private:
  struct Entry {
    std::chrono::milliseconds due;
    long order;
    std::function<void()> fire;
    bool live = true;
  };
  std::chrono::milliseconds now_{0};
  long started_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

// The lines of `captured` standard error that begin "exit: ", in order.
QStringList exitLines(const std::string& captured);
// Every line of `captured`.
QStringList lines(const std::string& captured);
// `lines` with every "<digits> ms" made "N ms" ("closed in 12 ms" →
// "closed in N ms").
QStringList withoutMilliseconds(const QStringList& lines);

}  // namespace qv::test
