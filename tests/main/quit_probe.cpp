// A small program over the start-up library: starts the application on a
// window of its own, waits for the already-open screen and clicks "Quit".
// The test runs it while another process holds the library.
#include "main/platform/widget_window_controller.h"
#include "main/screens/already_open_screen.h"
#include "main/screens/window_screens.h"
#include "main/startup/quorvella_startup.h"
#include "ui/widgets/message_bar_host.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  qv::WidgetWindowController controller(&window);
  qv::MessageBarHost messages(&window);
  qv::WindowScreens screens(&window, &messages);
  qv::StartupEnvironment environment;
  environment.window = &controller;
  environment.presenter = &screens;
  environment.messages = &messages;
  environment.databaseSchema = [] {
    qv::DatabaseSchema schema;
    schema.entities = {{QStringLiteral("t"), qv::SchemaEntity::Kind::Table, QStringLiteral("CREATE TABLE t (x)")}};
    return schema;
  };
  qv::QuorvellaStartup startup(environment);
  auto running = startup.run();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&window] {
    auto* screen = qobject_cast<qv::AlreadyOpenApp*>(window.centralWidget());
    if (!screen) return;
    std::printf("already open\n");
    // Left unflushed on purpose: "Quit" must flush it.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("quit")), Qt::LeftButton);
    std::fprintf(stderr, "still running after Quit\n");
  });
  poll.start(20);
  return QApplication::exec();
}
