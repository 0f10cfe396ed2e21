/*
 * Opens addresses outside the application. An address is parsed and its scheme checked before it
 * goes to the launcher in use, and a failure can end as a message in the caller's window. The
 * support launch builds its address from the build information and then takes the same path
 * through the check. Both coroutines hold the caller's widget in a QPointer, because it can be
 * destroyed while they are suspended.
 */
#include "ui/launch_external_url.h"

#include "config/build_info.h"
#include "config/env_config.h"
#include "core/build_env.h"
#include "core/log.h"
#include "core/process_state.h"
#include "ui/widgets/message_bar_host.h"

#include <QPointer>
#include <QUrlQuery>
#include <array>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const QString kDefaultFailure = u"Couldn't open your browser."_s;
constexpr std::array<QStringView, 4> kAllowedSchemes{u"http", u"https", u"mailto", u"spotify"};

// Not owned, so an installed launcher has to outlive its use here, including a launch still being
// awaited.
UrlLauncher* installedLauncher = nullptr;
const ProcessStateReset resetLauncher([] { installedLauncher = nullptr; });

// The address to open, or none when it must not reach the system.
std::optional<QUrl> openableUrl(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) {
    debugLog(u"links: refused an address that is no URL"_s);
    return std::nullopt;
  }
  const QString scheme = url.scheme().toLower();
  for (QStringView allowed : kAllowedSchemes) {
    if (scheme == allowed) return url;
  }
  debugLog(u"links: refused to open a \""_s + scheme + u"\" address"_s);
  return std::nullopt;
}

}  // namespace

UrlLauncher& urlLauncher() {
  static QtUrlLauncher qt;
  return installedLauncher ? *installedLauncher : qt;
}

void setUrlLauncher(UrlLauncher* launcher) { installedLauncher = launcher; }

QCoro::Task<bool> launchExternalUrl(QWidget* context, QString address, LaunchOptions options) {
  QPointer<QWidget> view(context);
  bool opened = false;
  if (const std::optional<QUrl> url = openableUrl(address)) {
    try {
      auto launching = urlLauncher().openExternal(*url);
      opened = co_await launching;
    } catch (const UrlLaunchPlatformError&) {
      opened = false;
    }
  }
  if (!opened && options.showFailureSnackBar && view) {
    // Not showValidationMessage: a view without a message host shows nothing.
    if (MessageBarHost* host = MessageBarHost::of(view))
      host->showMessage(options.failureMessage.value_or(kDefaultFailure));
  }
  co_return opened;
}

QUrl supportFeedbackUrl(const QString& supportPage, const QString& supportLine) {
  QUrl url(supportPage);
  QUrlQuery query;
  // Encoded before it enters the query, so a `&` or `#` in the support line stays part of the
  // value; the fixed start becomes %0A%0A--%0A.
  query.addQueryItem(u"message"_s, QString::fromUtf8(QUrl::toPercentEncoding(u"\n\n--\n"_s + supportLine)));
  // Replaces a query that supportPage already carried.
  url.setQuery(query);
  return url;
}

QCoro::Task<> launchSupportFeedback(QWidget* context) {
  QPointer<QWidget> view(context);
  const QString page = EnvConfig::addressesOf(buildEnv()).supportPageUrl;
  QUrl url(page);
  try {
    auto loading = BuildInfo::load();
    const BuildInfo info = co_await loading;
    url = supportFeedbackUrl(page, info.supportLine(buildEnv()));
  } catch (const std::exception&) {
    url = QUrl(page);
  }
  if (!view) co_return;
  // launchExternalUrl parses this text anew in strict mode; the fully encoded form keeps the line
  // breaks as %0A.
  auto launching = launchExternalUrl(view, url.toString(QUrl::FullyEncoded));
  co_await launching;
}

}  // namespace qv
