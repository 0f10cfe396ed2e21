#pragma once

// Opening an address in an application outside this one: the user's
// browser, mail program or the application registered for it. Below the
// UI so that the sign-in flows can open the browser; the UI's
// launchExternalUrl (ui/launch_external_url.h) adds its address checks and
// failure message over it.
//
// Thread: the UI thread.

#include "core/coded_error.h"

#include <qcoro/qcorotask.h>
#include <QUrl>

namespace qv {

// A failure of the launcher itself; it counts as a refused launch.
class UrlLaunchPlatformError : public CodedError {
 public:
  using CodedError::CodedError;
};

// Opens addresses in an external application. Completes with whether it
// could; throws UrlLaunchPlatformError for its own failures. UI thread.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual QCoro::Task<bool> openExternal(QUrl url) = 0;
};

// The launcher over QDesktopServices::openUrl (needs a QGuiApplication).
class QtUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> openExternal(QUrl url) override;
};

}  // namespace qv
