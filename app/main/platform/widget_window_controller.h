#pragma once

#include "ui/window/window_controller.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace qv {

// The controller over a Qt top-level widget (the host's main window). Its
// state changes, moves and resizes reach the listeners as window events.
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
  bool positionsWindows() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window() const;
  void tellStateChange(Qt::WindowStates before, Qt::WindowStates now);

  QPointer<QWidget> window_;
  bool preventClose_ = false;
};

}  // namespace qv
