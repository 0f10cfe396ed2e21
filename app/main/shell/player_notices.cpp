/*
 * Shows the player notices and follows the one sign-in hint through callbacks that may come late.
 * showSpotifySignIn() clears the shared record, hands the message to the host and then makes its
 * token the current one. The message's callbacks compare their token with the current one and do
 * nothing when another hint has taken over. clearSpotifySignIn() removes a visible hint or leaves
 * a request that onVisible carries out.
 */
#include "main/shell/player_notices.h"

#include "core/background_task.h"
#include "core/process_state.h"
#include "ui/open_reference_link.h"
#include "ui/widgets/message_bar_host.h"

#include <QPointer>
#include <chrono>
#include <memory>

namespace qv {
namespace {

constexpr std::chrono::milliseconds kSignInNoticeDuration{8000};
constexpr std::chrono::milliseconds kEmbedNoticeDuration{4000};

// The process's one Spotify sign-in hint: which message is the current one
// (a token each shown hint keeps), whether it has shown, and whether the
// player withdrew it meanwhile.
struct SignInNotice {
  std::shared_ptr<int> current;
  bool visible = false;
  bool withdrawalRequested = false;
};

SignInNotice& signInNotice() {
  static SignInNotice notice;
  return notice;
}

const ProcessStateReset resetSignInNotice([] { signInNotice() = SignInNotice(); });

QString signInText(SpotifyPlaybackFailure failure) {
  switch (failure) {
    case SpotifyPlaybackFailure::previewCeiling:
      return QStringLiteral("Spotify is only playing a 30-second preview - sign in to Spotify for the full track");
    case SpotifyPlaybackFailure::neverStarted:
      return QStringLiteral("Spotify didn't start playback - Premium sign-in unlocks full tracks");
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new one is not handled.
  return {};
}

}  // namespace

void showSpotifySignIn(QWidget* context, SpotifyPlayerController& spotify, SpotifyPlaybackFailure failure) {
  MessageBarHost* host = MessageBarHost::of(context);
  if (!host) return;
  SignInNotice& notice = signInNotice();
  notice.withdrawalRequested = false;
  notice.visible = false;
  auto token = std::make_shared<int>();
  // The callbacks hold the bare address: it is compared and never dereferenced, so they do not
  // keep the token alive.
  const int* mine = token.get();
  // Both callbacks may run after the window or the player has gone; a QPointer is null by then.
  const QPointer<MessageBarHost> bars(host);
  const QPointer<SpotifyPlayerController> player(&spotify);
  host->showMessage(MessageBarSpec{
      .text = signInText(failure),
      .duration = kSignInNoticeDuration,
      .persistent = true,
      .actionLabel = QStringLiteral("Sign in"),
      .action =
          [player] {
            if (player) player->openLogin();
          },
      .onVisible =
          [mine, bars] {
            SignInNotice& now = signInNotice();
            if (now.current.get() != mine) return;
            now.visible = true;
            if (now.withdrawalRequested && bars) bars->removeCurrentMessage();
          },
      .onClosed =
          [mine] {
            SignInNotice& now = signInNotice();
            // When hint B has replaced hint A, a late close of A finds the token of B here and
            // leaves the record as it is.
            if (now.current.get() != mine) return;
            now.current.reset();
            now.visible = false;
          },
  });
  // Set after showing: closing the message it replaced must not forget
  // this one.
  notice.current = std::move(token);
}

void clearSpotifySignIn(QWidget* context) {
  SignInNotice& notice = signInNotice();
  notice.withdrawalRequested = true;
  // The host removes whatever message is current, so without this test an unrelated one could go
  // in place of the hint.
  if (!notice.visible) return;
  if (MessageBarHost* host = MessageBarHost::of(context)) host->removeCurrentMessage();
}

void openEmbedRestricted(QWidget* context, const QString& video) {
  // Without a message host only the notice is left out; the video is opened all the same.
  if (MessageBarHost* host = MessageBarHost::of(context)) {
    host->showMessage(QStringLiteral("This video's owner doesn't allow embedding - opening in YouTube"),
                      kEmbedNoticeDuration);
  }
  runDetached(context, QStringLiteral("Open embed-restricted video"),
              openReferenceLink(context, ReferenceLink::youtube, video));
}

}  // namespace qv
