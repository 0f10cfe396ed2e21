#pragma once

// The one entry point of the application module, resolved by the host with
// QLibrary. The host owns the QApplication, the main window and the event
// loop; the module fills the window with its root view.

class QMainWindow;

#if defined(QV_APP_BUILDING)
#define QV_APP_EXPORT __attribute__((visibility("default")))
#else
#define QV_APP_EXPORT
#endif

// Interface version the host and the module must share.
#define QV_APP_ENTRY_VERSION 1

struct QvHostContext {
  int version;          // QV_APP_ENTRY_VERSION
  QMainWindow* window;  // the host's main window; stays alive while the loop runs
  int argc;             // command-line arguments as UTF-8
  const char* const* argv;
};

extern "C" {
// Returns 0 when the module took over the window; non-zero aborts start-up.
// Called once, on the UI thread, before the event loop starts.
QV_APP_EXPORT int quorvella_app_main(const QvHostContext* host);
}

#define QV_APP_ENTRY_SYMBOL "quorvella_app_main"
