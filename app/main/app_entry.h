#pragma once

// The one entry point of the application module, resolved by the host with
// QLibrary. The host owns the QApplication, the main window and the event
// loop; the module fills the window with its root view.

#include "core/channel_registry.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QMainWindow;
class QWidget;

#if defined(QV_APP_BUILDING)
#define QV_APP_EXPORT __attribute__((visibility("default")))
#else
#define QV_APP_EXPORT
#endif

// Interface version the host and the module must share.
#define QV_APP_ENTRY_VERSION 5

// The launch links and opened files a second start of the program handed
// to this one. Thread: the UI thread; the listeners are called there, once
// per hand-over.
class QvLaunchLinkSource {
 public:
  virtual ~QvLaunchLinkSource() = default;
  // Replaces the listener; an empty one drops later links.
  virtual void setListener(std::function<void(const QString& link)> listener) = 0;
  // Replaces the listener of opened files (file URIs, in the order the
  // second start was given them); an empty one drops later files.
  virtual void setFilesListener(std::function<void(const QStringList& fileUris)> listener) = 0;
};

// The host's side of its main window.
// Thread: the UI thread.
class QvHostWindow {
 public:
  virtual ~QvHostWindow() = default;
  // Makes `content` (taken; the caller has taken out what was there) the
  // window's central widget. The first attach shows a window that is still
  // hidden, on the next turn of the loop, in the state it was given while
  // hidden (maximised included). Nothing else shows it: children the module
  // adds for itself (overlays, a message bar) are not content.
  virtual void attachContent(QWidget* content) = 0;
};

struct QvHostContext {
  int version;                      // QV_APP_ENTRY_VERSION
  QMainWindow* window;              // the host's main window; stays alive while the loop runs
  int argc;                         // number of entries in argv
  const char* const* argv;          // the arguments after the program name, as UTF-8
  qv::ChannelRegistry* channels;    // the host's channels; owned by the host
  QvLaunchLinkSource* launchLinks;  // links of later starts; owned by the host
  QvHostWindow* hostWindow;         // attaches the module's content to `window`; owned by the host
  int openedFileCount;              // number of entries in openedFiles
  // The files this start was asked to open, as encoded file URIs in the
  // order given (the arguments made absolute against the starting folder;
  // none when the arguments are one launch link).
  const char* const* openedFiles;
};

extern "C" {
// Returns 0 when the module took over the window; non-zero aborts start-up.
// Called once, on the UI thread, before the event loop starts.
QV_APP_EXPORT int quorvella_app_main(const QvHostContext* host);
}

#define QV_APP_ENTRY_SYMBOL "quorvella_app_main"
