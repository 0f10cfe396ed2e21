#include "host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

namespace qv::host {

HostWindow::HostWindow() {
  setWindowTitle(QStringLiteral("Quorvella"));
  setGeometry(10, 10, 1280, 720);
}

bool HostWindow::event(QEvent* event) {
  // Content arrives as a child; the first one shows the window, after the
  // module has finished setting it up in the same turn.
  if (!revealed_ && event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
    revealed_ = true;
    QTimer::singleShot(0, this, &HostWindow::revealWindow);
  }
  return QMainWindow::event(event);
}

void HostWindow::revealWindow() {
  if (isVisible() && !isHidden()) return;
  if (windowState() & Qt::WindowMaximized) {
    showMaximized();
  } else {
    showNormal();
  }
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // Reached only when the module let the close through.
  event->accept();
  QCoreApplication::quit();
}

void HostWindow::bringForward() {
  if (windowState() & Qt::WindowMinimized) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (isHidden() && revealed_) show();
  raise();
  activateWindow();
}

}  // namespace qv::host
