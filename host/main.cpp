#include "main/app_entry.h"
#include "module_loader.h"

#include <unistd.h>
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <cstdio>

namespace {
void fail(const QString& line) {
  std::fprintf(stderr, "quorvella: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}
}  // namespace

int main(int argc, char** argv) {
  // The module is found before the UI starts, so a broken install says one
  // line and nothing else.
  const auto module = qv::host::loadAppModule(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
  if (!module.entry) {
    fail(module.error);
    return 1;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvella"));

  QMainWindow window;
  window.resize(1024, 720);
  const QvHostContext context{QV_APP_ENTRY_VERSION, &window, argc, argv};
  if (module.entry(&context) != 0) {
    fail(QStringLiteral("the application module %1 refused to start").arg(module.path));
    return 1;
  }
  std::fprintf(stderr, "host: application module loaded (%s)\n", module.path.toUtf8().constData());
  std::fflush(stderr);
  window.show();
  QApplication::exec();
  // The process ends at once: nothing relies on destructors at shutdown.
  std::fflush(nullptr);
  ::_exit(0);
}
