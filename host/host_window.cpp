#include "host_window.h"

#include "deferred_icon_engine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace qv::host {

QIcon applicationIcon() {
  QList<IconFile> bundled;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    bundled.append({QStringLiteral(":/assets/desktop/icons/%1.png").arg(size), QSize(size, size)});
  }
  return QIcon::fromTheme(QStringView(kDesktopId).toString(), QIcon(new DeferredIconEngine(std::move(bundled))));
}

HostWindow::HostWindow() {
  setWindowTitle(QStringLiteral("Quorvella"));
  setGeometry(10, 10, 1280, 720);
}

void HostWindow::attachContent(QWidget* content) {
  setCentralWidget(content);
  if (revealed_) return;
  revealed_ = true;
  // After the module has finished setting the window up in this turn.
  QTimer::singleShot(0, this, &HostWindow::revealWindow);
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

void HostWindow::bringForward(const QString& activationToken) {
  if (windowState() & Qt::WindowMinimized) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (isHidden() && revealed_) show();
  raise();
  std::fprintf(stderr, "host: brought forward%s%s\n", activationToken.isEmpty() ? "" : " with the activation token ",
               activationToken.toUtf8().constData());
  std::fflush(stderr);
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  // Qt's Wayland window hands this variable's token to the compositor's
  // activation protocol in requestActivate (and clears it).
  if (wayland && !activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
  if (QWindow* handle = windowHandle()) {
    handle->requestActivate();
  } else {
    activateWindow();
  }
  if (!wayland || activationToken.isEmpty()) QApplication::alert(this);
}

}  // namespace qv::host
