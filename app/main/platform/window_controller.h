#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <vector>

class QWidget;

namespace qv {

// Told of the window's events that the application asked to hear; each
// event does nothing unless overridden.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // A close of the window arrived while its close was held; the window
  // stays open.
  virtual void onWindowClose() {}
};

// The window-management operations the application uses on its one
// top-level window. Each operation is asynchronous and may fail; callers
// decide what a failure means.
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
  virtual QCoro::Task<> restore() = 0;
  virtual QCoro::Task<> focus() = 0;

  void addListener(WindowListener* listener);
  void removeListener(WindowListener* listener);

 protected:
  // A held close arrived: tells every listener, in the order they were added.
  void notifyClose();

 private:
  std::vector<WindowListener*> listeners_;
};

// The controller over a Qt top-level widget (the host's main window).
class WidgetWindowController final : public QObject, public WindowController {
  Q_OBJECT
 public:
  // `window` is not owned and must outlive the controller.
  explicit WidgetWindowController(QWidget* window);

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window() const;

  QPointer<QWidget> window_;
  bool preventClose_ = false;
};

}  // namespace qv
