// A stand-in for the application module, loaded by the real host in the
// launch tests. It reports on standard output what the host gave it and
// acts as QV_PROBE_MODE asks:
//   (unset)  adds a child of its own at once (not content), attaches content
//            after a while, then grants the window's close with a thread of
//            its own still running;
//   "link"   sets content, maximises and minimises the window, and reports
//            every launch link and the window's state after it;
//   "screen" runs the real application module in its place, reports each
//            screen it shows ("screen=" and the screen's object name, then
//            "notice=1" when a LockUnavailableNotice stands inside it, else
//            "notice=0") and
//            closes the window, as the user would, once the screen named by
//            QV_PROBE_CLOSE_ON is shown; every show and hide of the window is
//            reported ("shown …", "hidden"). QV_PROBE_UNLOCKABLE=1
//            first puts a SQLite file system that refuses the exclusive lock
//            in place.
// Lines are written without flushing, so a host that loses buffered output
// at its end loses them.
#include "main/app_entry.h"

#include "fakes/unlockable_vfs.h"

#include <sqlite3.h>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLibrary>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void say(const QString& line) { std::printf("probe: %s\n", line.toUtf8().constData()); }

// A static destructor of the module must never run: the host ends the
// process without static clean-up.
struct EndWitness {
  ~EndWitness() {
    std::printf("probe: static destructor ran\n");
    std::fflush(stdout);
  }
} endWitness;

void reportWindow(const QMainWindow* window, const char* when) {
  const QRect g = window->geometry();
  say(QStringLiteral("%1 visible=%2 maximized=%3 minimized=%4 geometry=%5,%6,%7x%8 dpr=%9 title=%10")
          .arg(QString::fromLatin1(when))
          .arg(window->isVisible())
          .arg(window->isMaximized())
          .arg(window->isMinimized())
          .arg(g.x())
          .arg(g.y())
          .arg(g.width())
          .arg(g.height())
          .arg(window->devicePixelRatioF())
          .arg(window->windowTitle()));
}

QString replyText(const qv::ChannelReply& reply) {
  switch (reply.kind) {
    case qv::ChannelReply::Kind::Value: return QStringLiteral("value");
    case qv::ChannelReply::Kind::Error: return QStringLiteral("error ") + reply.code;
    case qv::ChannelReply::Kind::NotImplemented: return QStringLiteral("not-implemented");
  }
  return {};
}

// Hides the window first: only the granted close may end the loop.
void grantClose(QMainWindow* window) {
  window->hide();
  QTimer::singleShot(300, window, [window] {
    say(QStringLiteral("hidden and still running"));
    // Still running when the process ends.
    std::thread([] {
      for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }).detach();
    say(QStringLiteral("closing"));
    window->close();
  });
}

void listenForLinks(const QvHostContext* host) {
  QMainWindow* window = host->window;
  window->setWindowState(Qt::WindowMaximized);
  window->setWindowState(window->windowState() | Qt::WindowMinimized);
  reportWindow(window, "waiting");
  std::fflush(stdout);
  host->launchLinks->setListener([window](const QString& link) {
    say(QStringLiteral("link=") + link);
    QTimer::singleShot(300, window, [window] {
      reportWindow(window, "after-link");
      grantClose(window);
    });
  });
  host->launchLinks->setFilesListener([window](const QStringList& files) {
    for (const QString& file : files) say(QStringLiteral("files=") + file);
    QTimer::singleShot(300, window, [window] {
      reportWindow(window, "after-files");
      grantClose(window);
    });
  });
}

// Reports each show and hide of the window with its state at that moment.
class WindowStates final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QMainWindow*>(watched);
    if (event->type() == QEvent::Show) {
      const QRect g = window->geometry();
      say(QStringLiteral("shown frameless=%1 maximized=%2 geometry=%3,%4,%5x%6")
              .arg(window->windowFlags().testFlag(Qt::FramelessWindowHint))
              .arg(window->isMaximized())
              .arg(g.x())
              .arg(g.y())
              .arg(g.width())
              .arg(g.height()));
      std::fflush(stdout);
    } else if (event->type() == QEvent::Hide) {
      say(QStringLiteral("hidden"));
      std::fflush(stdout);
    }
    return false;
  }
};

// Follows the window's content every 20 ms; the close is the window's own,
// as from its title bar, so the module decides it.
void watchScreens(QMainWindow* window) {
  const QString closeOn = qEnvironmentVariable("QV_PROBE_CLOSE_ON");
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::timeout, window, [window, poll, closeOn, shown = QString()]() mutable {
    const QWidget* content = window->centralWidget();
    const QString name = content ? content->objectName() : QString();
    if (name == shown || !window->isVisible()) return;
    shown = name;
    const bool notice = content && content->findChild<QWidget*>(QStringLiteral("LockUnavailableNotice"));
    say(QStringLiteral("screen=%1 notice=%2").arg(name).arg(notice ? 1 : 0));
    std::fflush(stdout);
    if (name != closeOn) return;
    poll->stop();
    say(QStringLiteral("closing"));
    std::fflush(stdout);
    window->close();
  });
  poll->start(20);
}

int runRealModule(const QvHostContext* host) {
  if (qgetenv("QV_PROBE_UNLOCKABLE") == "1") {
    qv::test::armUnlockableVfs();
    sqlite3_vfs_register(sqlite3_vfs_find(qv::test::kUnlockableVfsName), 1);
  }
  QLibrary module(QStringLiteral(QV_PROBE_REAL_MODULE));
  const auto entry = reinterpret_cast<int (*)(const QvHostContext*)>(module.resolve("quorvella_app_main"));
  if (!entry) {
    say(QStringLiteral("no real module: ") + module.errorString());
    return 1;
  }
  host->window->installEventFilter(new WindowStates(host->window));
  watchScreens(host->window);
  return entry(host);
}

}  // namespace

extern "C" QV_APP_EXPORT int quorvella_app_main(const QvHostContext* host) {
  if (qgetenv("QV_PROBE_MODE") == "screen") return runRealModule(host);
  QMainWindow* window = host->window;
  say(QStringLiteral("argc=%1").arg(host->argc));
  for (int i = 0; i < host->argc; ++i)
    say(QStringLiteral("arg=") + QString::fromLatin1(QByteArray(host->argv[i]).toHex()));
  for (int i = 0; i < host->openedFileCount; ++i)
    say(QStringLiteral("opened=") + QString::fromUtf8(host->openedFiles[i]));
  say(QStringLiteral("vault=") +
      replyText(host->channels->call(QStringLiteral("app.quorvella/auth_persistence"), QStringLiteral("probe"), {})));
  reportWindow(window, "entry");
  say(QStringLiteral("desktop=%1 icon=%2")
          .arg(QGuiApplication::desktopFileName())
          .arg(window->windowIcon().availableSizes().isEmpty() ? u"none" : u"sized"));
  const QByteArray mode = qgetenv("QV_PROBE_MODE");
  if (qgetenv("QV_PROBE_MAXIMIZE") == "1") window->setWindowState(Qt::WindowMaximized);
  // Like the module's overlay and message bar: a child that is no content.
  new QWidget(window);
  QTimer::singleShot(300, window, [host, window, mode] {
    reportWindow(window, "before-content");
    host->hostWindow->attachContent(new QWidget);
    QTimer::singleShot(300, window, [host, window, mode] {
      reportWindow(window, "after-content");
      if (mode == "link") {
        listenForLinks(host);
      } else {
        grantClose(window);
      }
    });
  });
  return 0;
}
