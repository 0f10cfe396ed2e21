#pragma once

// The one way the application opens an address outside itself: in the
// user's browser, mail program or the application registered for it.
//
// Thread: the UI thread.

#include "core/coded_error.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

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

// The launcher over QDesktopServices::openUrl.
class QtUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> openExternal(QUrl url) override;
};

// The launcher in use: the Qt one unless a test put another in place (not
// owned; null puts the Qt one back).
UrlLauncher& urlLauncher();
void setUrlLauncher(UrlLauncher* launcher);

struct LaunchOptions {
  // Shown when the launch is refused; "Couldn't open your browser." when
  // absent.
  std::optional<QString> failureMessage{};
  bool showFailureSnackBar = true;
};

// Opens `address`. Only http, https, mailto and spotify addresses are
// handed to the system (a file: address or a desktop file could start a
// program); any other, or one that does not parse or has no scheme, is a
// refused launch, logged by its scheme only. A refusal, or the launcher's
// own failure, gives false and shows the failure message in the message bar
// of `context`'s window, unless switched off, `context` is gone or no
// message host stands there. Other failures propagate.
QCoro::Task<bool> launchExternalUrl(QWidget* context, QString address, LaunchOptions options = {});

// Opens the support page with a "message" parameter of two line breaks,
// "--", a line break and the build's support line; the bare page when the
// build information cannot be loaded. Opens nothing once `context` is gone.
QCoro::Task<> launchSupportFeedback(QWidget* context);

// The support page's address with the prefilled message for `supportLine`.
QUrl supportFeedbackUrl(const QString& supportPage, const QString& supportLine);

}  // namespace qv
