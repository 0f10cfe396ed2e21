/*
 * Keeps a window's state in plain fields and logs each controller operation as text. An operation
 * calls record() before it changes anything, so one listed in `failing` is logged but leaves the
 * state alone and sends no event. State is then updated before the listeners are notified, so they
 * read the new values. moveTo() and userCloses() stand for outside actions and bypass the log.
 */
#include "fakes/fake_window.h"

#include "core/errors.h"

namespace qv::test {
namespace {
QString rectText(const QRectF& r) {
  // The default normal bounds read "10,10 1280x720".
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
}  // namespace

void FakeWindow::record(const QString& call) {
  calls << call;
  // Runs before `failing` is checked, so the callback can still make this very call fail.
  if (onCall) onCall(call);
  // "setBounds(10,10 1280x720)" is looked up as "setBounds", so `failing` takes bare names without
  // arguments.
  const QString name = call.section(u'(', 0, 0);
  if (failing.contains(name)) throw StateError(name + QStringLiteral(" failed"));
}

QCoro::Task<> FakeWindow::ensureInitialized() {
  record(QStringLiteral("ensureInitialized"));
  co_return;
}

QCoro::Task<> FakeWindow::waitUntilReadyToShow() {
  record(QStringLiteral("waitUntilReadyToShow"));
  co_return;
}

QCoro::Task<> FakeWindow::setMinimumSize(QSize size) {
  record(QStringLiteral("setMinimumSize(%1x%2)").arg(size.width()).arg(size.height()));
  minimumSize = size;
  co_return;
}

QCoro::Task<> FakeWindow::hideTitleBar() {
  record(QStringLiteral("hideTitleBar"));
  co_return;
}

QCoro::Task<> FakeWindow::setPreventClose(bool prevent) {
  record(QStringLiteral("setPreventClose(%1)").arg(prevent ? u"true" : u"false"));
  preventClose = prevent;
  co_return;
}

QCoro::Task<> FakeWindow::close() {
  record(QStringLiteral("close"));
  // Takes the same path as a user's close: while `preventClose` is set, this only notifies the
  // listeners. A caller that means to close must lift it first.
  userCloses();
  co_return;
}

void FakeWindow::userCloses() {
  if (preventClose) {
    notifyClose();
  } else {
    closed = true;
  }
}

QCoro::Task<> FakeWindow::show() {
  record(QStringLiteral("show"));
  co_return;
}

QCoro::Task<bool> FakeWindow::isMinimized() {
  record(QStringLiteral("isMinimized"));
  co_return minimized;
}

QCoro::Task<> FakeWindow::restore() {
  record(QStringLiteral("restore"));
  // Only the minimised state ends; a window maximised before stays maximised.
  minimized = false;
  co_return;
}

QCoro::Task<> FakeWindow::focus() {
  record(QStringLiteral("focus"));
  co_return;
}

QCoro::Task<QRectF> FakeWindow::bounds() {
  record(QStringLiteral("bounds"));
  // Full screen and maximised share one rectangle, and `normalBounds` waits unchanged behind it.
  co_return fullScreen || maximized ? maximizedBounds : normalBounds;
}

QCoro::Task<> FakeWindow::setBounds(QRectF bounds) {
  record(QStringLiteral("setBounds(%1)").arg(rectText(bounds)));
  // Stored even while maximised, in which case bounds() shows it only after unmaximize(). Both
  // events are sent even when the rectangle is the same as before.
  normalBounds = bounds;
  notify(&WindowListener::onWindowMoved);
  notify(&WindowListener::onWindowResized);
  co_return;
}

QCoro::Task<> FakeWindow::maximize() {
  record(QStringLiteral("maximize"));
  // Repeating the call is logged but sends no events, since nothing changed.
  if (!maximized) {
    maximized = true;
    notify(&WindowListener::onWindowMaximize);
    notify(&WindowListener::onWindowResized);
  }
  co_return;
}

QCoro::Task<> FakeWindow::unmaximize() {
  record(QStringLiteral("unmaximize"));
  if (maximized) {
    maximized = false;
    notify(&WindowListener::onWindowUnmaximize);
    notify(&WindowListener::onWindowResized);
  }
  co_return;
}

QCoro::Task<bool> FakeWindow::isMaximized() {
  record(QStringLiteral("isMaximized"));
  co_return maximized;
}

QCoro::Task<> FakeWindow::minimize() {
  record(QStringLiteral("minimize"));
  // Unlike maximising, this sends the listeners nothing.
  minimized = true;
  co_return;
}

QCoro::Task<bool> FakeWindow::isFullScreen() {
  record(QStringLiteral("isFullScreen"));
  co_return fullScreen;
}

QCoro::Task<> FakeWindow::setFullScreen(bool on) {
  record(QStringLiteral("setFullScreen(%1)").arg(on ? u"true" : u"false"));
  // `maximized` is left alone, so leaving full screen returns a maximised window to that state.
  if (fullScreen != on) {
    fullScreen = on;
    notify(on ? &WindowListener::onWindowEnterFullScreen : &WindowListener::onWindowLeaveFullScreen);
    notify(&WindowListener::onWindowResized);
  }
  co_return;
}

QCoro::Task<> FakeWindow::startDragging() {
  record(QStringLiteral("startDragging"));
  co_return;
}

QCoro::Task<> FakeWindow::startResizing(Qt::Edges edges) {
  // The order is fixed whatever the flags' order: the left and top edges give
  // "startResizing(top|left)", and no edge gives "startResizing()".
  QStringList names;
  if (edges & Qt::TopEdge) names << QStringLiteral("top");
  if (edges & Qt::BottomEdge) names << QStringLiteral("bottom");
  if (edges & Qt::LeftEdge) names << QStringLiteral("left");
  if (edges & Qt::RightEdge) names << QStringLiteral("right");
  record(QStringLiteral("startResizing(%1)").arg(names.join(u'|')));
  co_return;
}

void FakeWindow::moveTo(QPointF topLeft) {
  // Only the position changes: moving to 50,60 keeps 1280x720, hence no resize event.
  normalBounds.moveTopLeft(topLeft);
  notify(&WindowListener::onWindowMoved);
}

}  // namespace qv::test
