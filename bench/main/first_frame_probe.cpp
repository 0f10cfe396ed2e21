// Stands in for the application module in a copy of the installed layout:
// runs the real module and says when the Songs tab paints its first frame,
// which the program itself does not log. A dialog that shows (the first
// start's welcome) is confirmed with Enter at once, as a user would.
#include "main/app_entry.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class SongsFirstFrame final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->inherits("qv::QvDialog")) {
      QPointer<QWidget> dialog(qobject_cast<QWidget*>(watched));
      QTimer::singleShot(0, [dialog] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
        if (!target) return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
      });
    }
    if (event->type() != QEvent::Paint) return false;
    for (QObject* o = watched; o; o = o->parent()) {
      if (!o->inherits("qv::SongListScreen")) continue;
      std::fprintf(stderr, "probe: songs tab first frame\n");
      std::fflush(stderr);
      qApp->removeEventFilter(this);
      break;
    }
    return false;
  }
};

}  // namespace

extern "C" QV_APP_EXPORT int quorvella_app_main(const QvHostContext* context) {
  // Deliberately leaked, as the host leaks the module it loads.
  auto* module = new QLibrary(QStringLiteral(QV_PROBE_REAL_MODULE));
  auto entry = reinterpret_cast<int (*)(const QvHostContext*)>(module->resolve(QV_APP_ENTRY_SYMBOL));
  if (!entry) {
    std::fprintf(stderr, "probe: %s\n", module->errorString().toUtf8().constData());
    return 1;
  }
  qApp->installEventFilter(new SongsFirstFrame);
  return entry(context);
}
