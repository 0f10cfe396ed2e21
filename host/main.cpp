/*
 * Runs the program from start to exit: it loads the application module, creates the QApplication,
 * then either hands its arguments to the instance holding the lock and ends, or goes on as an
 * instance of its own. In the second case it creates the window, listens for later starts, calls
 * the module's entry with one context and runs the event loop. The lock is claimed before the
 * window exists and the entry is called, so a start that finds it held does neither. A null `gate`
 * means running without hand-over.
 */
#include "hand_over.h"
#include "host_window.h"
#include "instance_gate.h"
#include "instance_key.h"
#include "launch_arguments.h"
#include "launch_link.h"
#include "launch_link_source.h"
#include "main/app_entry.h"
#include "module_loader.h"
#include "platform_equivalents.h"
#include "runtime_directory.h"

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <vector>

namespace {

void fail(const QString& line) {
  std::fprintf(stderr, "quorvella: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

// No destructor, static clean-up or window tear-down runs at the end:
// libraries may still hold threads and objects.
[[noreturn]] void endProcess(int code) {
  // _exit does not write out buffered stdio output, so it is flushed here.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv::host;
  // Taken before QApplication is built, which removes the options it knows from argc and argv.
  const QList<QByteArray> arguments = launchArguments(argc, argv);

  // The module is found first, so a broken install says one line and nothing else.
  const auto module = loadAppModule(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
  if (!module.entry) {
    fail(module.error);
    return 1;
  }

  // The module's web views (Qt WebEngine) need the shared contexts before
  // the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  auto* application = new QApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvella"));
  // The event loop ends through HostWindow::closeEvent, which calls quit itself.
  QApplication::setQuitOnLastWindowClosed(false);
  // Ties the windows to the desktop entry (the Wayland app id) and its icon.
  QGuiApplication::setDesktopFileName(QStringView(kDesktopId).toString());
  QApplication::setWindowIcon(applicationIcon());

  const QString key = instanceKeyFor(hostDataFolder(currentDataFolderInputs()), QDir::currentPath());
  InstanceGate* gate = nullptr;
  if (const auto folder = privateRuntimeDirectory(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath())) {
    gate = new InstanceGate(key, *folder);
    const InstanceGate::Claim claim = gate->claim();
    if (claim == InstanceGate::Claim::HeldElsewhere) {
      const auto token = activationTokenOf(qgetenv("XDG_ACTIVATION_TOKEN"), qgetenv("DESKTOP_STARTUP_ID"));
      const auto files = openedFilesOf(arguments, QDir::currentPath());
      // `files` is none for a link and for no usable arguments. launchLinkOf then tells the two
      // apart, and without a link the running window is only brought forward.
      const bool handedOver = files ? handOverFilesToRunningInstance(gate->serverPath(), *files, token)
                                    : handOverToRunningInstance(gate->serverPath(), launchLinkOf(arguments), token);
      if (!handedOver) showNotRespondingWarning();
      // The exit code is 0 even when the hand-over failed and the warning was shown.
      endProcess(0);
    }
    if (claim == InstanceGate::Claim::Alone) gate = nullptr;
  } else {
    fail(QStringLiteral("no private runtime folder; running without hand-over"));
  }

  const PlatformEquivalents platform = registerPlatformEquivalents();
  auto* window = new HostWindow;
  if (gate) {
    // Listening begins before the module starts, so another start can already connect; its ping is
    // answered once an event loop runs.
    gate->listen(platform.launchLinks, [window](const QString& token) { window->bringForward(token); });
  }

  std::vector<const char*> utf8;
  utf8.reserve(static_cast<std::size_t>(arguments.size()) + 1);
  // These pointers borrow from `arguments`, which must stay unchanged and alive while the module
  // may read them.
  for (const QByteArray& argument : arguments) utf8.push_back(argument.constData());
  utf8.push_back(nullptr);
  // Kept in a named list because `files` points into it. A launch link leaves it empty and reaches
  // the module through the plain arguments.
  const QList<QByteArray> openedFiles = openedFilesOf(arguments, QDir::currentPath()).value_or(QList<QByteArray>());
  std::vector<const char*> files;
  files.reserve(static_cast<std::size_t>(openedFiles.size()) + 1);
  for (const QByteArray& uri : openedFiles) files.push_back(uri.constData());
  files.push_back(nullptr);
  // Filled by position, so the order must match the fields of QvHostContext. The counts leave out
  // the closing null: two arguments give 2, with three pointers in the array.
  const QvHostContext context{
      QV_APP_ENTRY_VERSION, window, static_cast<int>(arguments.size()),   utf8.data(), platform.channels,
      platform.launchLinks, window, static_cast<int>(openedFiles.size()), files.data()};
  if (module.entry(&context) != 0) {
    fail(QStringLiteral("the application module %1 refused to start").arg(module.path));
    endProcess(1);
  }
  std::fprintf(stderr, "host: application module loaded (%s)\n", module.path.toUtf8().constData());
  std::fflush(stderr);
  QApplication::exec();
  (void)application;
  // Has to come before endProcess, which skips the destructors; otherwise the lock and socket
  // files would stay behind for the next claim.
  if (gate) gate->release();
  endProcess(0);
}
