// A stand-in for the application module, loaded by the real host in the
// launch tests. It reports on standard output what the host gave it and
// acts as QV_PROBE_MODE asks:
//   (unset)  sets content after a while, then grants the window's close with
//            a thread of its own still running;
//   "link"   sets content, maximises and minimises the window, and reports
//            every launch link and the window's state after it.
// Lines are written without flushing, so a host that loses buffered output
// at its end loses them.
#include "main/app_entry.h"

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
}

}  // namespace

extern "C" QV_APP_EXPORT int quorvella_app_main(const QvHostContext* host) {
  QMainWindow* window = host->window;
  say(QStringLiteral("argc=%1").arg(host->argc));
  for (int i = 0; i < host->argc; ++i)
    say(QStringLiteral("arg=") + QString::fromLatin1(QByteArray(host->argv[i]).toHex()));
  say(QStringLiteral("vault=") +
      replyText(host->channels->call(QStringLiteral("app.quorvella/auth_persistence"), QStringLiteral("probe"), {})));
  reportWindow(window, "entry");
  const QByteArray mode = qgetenv("QV_PROBE_MODE");
  if (qgetenv("QV_PROBE_MAXIMIZE") == "1") window->setWindowState(Qt::WindowMaximized);
  QTimer::singleShot(300, window, [host, window, mode] {
    reportWindow(window, "before-content");
    window->setCentralWidget(new QWidget);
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
