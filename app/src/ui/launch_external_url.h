#pragma once

// The one way the views open an address outside the application: in the
// user's browser, mail program or the application registered for it, over
// the launcher in use (core/url_launcher.h).
//
// Thread: the UI thread.

#include "core/url_launcher.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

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
