// Switching to a band from the hub: the unsaved-changes check, the players
// stopped, the band manager's switch, and back to the first page.
#include "screens/band_hub/band_screen.h"

#include "band/active_band_controller.h"
#include "band/band_manager.h"
#include "core/background_task.h"
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "ui/foundation/navigator.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"

#include <QPointer>
#include <utility>

namespace qv {

void BandScreen::switchTo(Band band) {
  runDetached(this, QStringLiteral("band hub switch"), switchToBand(std::move(band)));
}

QCoro::Task<> BandScreen::switchToBand(Band band) {
  QPointer<BandScreen> self(this);
  if (AppShortcuts* app = AppShortcuts::of(this); app && app->services().leaveChecks) {
    QCoro::Task<bool> asking = app->services().leaveChecks->confirmLeave(this);
    const bool mayLeave = co_await std::move(asking);
    if (!mayLeave || !self) co_return;
  }
  const bool other = !inputs_.activeBand || inputs_.activeBand->value() != band.id;
  if (other) {
    stopReferenceAudio();
    if (inputs_.bandManager) runDetached(QStringLiteral("band switch"), inputs_.bandManager->switchTo(band.id));
  }
  if (Navigator* navigator = Navigator::of(this)) {
    while (navigator->canPop() && self) {
      if (!navigator->pop()) break;
    }
  }
}

void BandScreen::stopReferenceAudio() {
  // The players outlive every screen, and each stops on its own: one that
  // hangs or fails must not leave the others playing.
  if (LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(this))
    runDetached(QStringLiteral("band hub stop local audio"), local->stop());
  if (YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(this))
    runDetached(QStringLiteral("band hub stop YouTube"), youtube->stop());
  if (SpotifyPlayerController* spotify = SpotifyPlayerScope::maybeOf(this))
    runDetached(QStringLiteral("band hub stop Spotify"), spotify->stop());
}

}  // namespace qv
