/*
 * Both coroutines first await the address to open, then hand it to the launcher. In between they
 * check that the widget still exists, since it can be destroyed while they are suspended.
 */
#include "ui/open_reference_link.h"

#include "core/background_task.h"
#include "ui/launch_external_url.h"
#include "ui/widgets/message_bar_host.h"

#include <optional>

namespace qv {

QCoro::Task<> openReferenceLink(QWidget* context, ReferenceLink kind, QString link, UriLaunchProbe& probe) {
  const QString failure = QStringLiteral("Couldn't open ") +
                          (kind == ReferenceLink::spotify ? QStringLiteral("Spotify") : QStringLiteral("YouTube"));
  const StillThere stillThere(context);
  QCoro::Task<std::optional<QString>> resolving = referenceLaunchUri(kind, std::move(link), probe);
  const std::optional<QString> uri = co_await std::move(resolving);
  if (!stillThere) co_return;
  // Without an address the launcher never runs, so the message is shown here; a failed launch gets
  // the same text through its options.
  if (!uri) {
    if (MessageBarHost* host = MessageBarHost::of(context)) host->showMessage(failure);
    co_return;
  }
  QCoro::Task<bool> launching = launchExternalUrl(context, *uri, LaunchOptions{.failureMessage = failure});
  co_await std::move(launching);
}

QCoro::Task<> openSpotifySearch(QWidget* context, QString text, UriLaunchProbe& probe) {
  const SpotifySearchUris uris = spotifySearchUris(text);
  // Must be taken before the first suspension; afterwards `context` may already dangle.
  const StillThere stillThere(context);
  QCoro::Task<QString> choosing = spotifyLaunchUri(probe, uris.app, uris.web);
  const QString uri = co_await std::move(choosing);
  if (!stillThere) co_return;
  QCoro::Task<bool> launching = launchExternalUrl(context, uri, LaunchOptions());
  co_await std::move(launching);
}

}  // namespace qv
