/*
 * Connects the media players to start-up and to failure reporting. One function installs a slot
 * that builds the local audio controller into the context when the sequence runs it; the two
 * others return factories that make a new docked player at every call. Each path names its own
 * playback backend, so a recorded failure tells which player it came from.
 */
#include "main/startup/player_slots.h"

#include "analytics/desktop_diagnostics.h"
#include "core/log.h"
#include "core/runtime_module.h"
#include "main/startup/startup_context.h"
#include "metronome/metronome_click_engine.h"
#include "reference/audio/loading_local_audio_facility.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/web/docked_spotify_player.h"
#include "reference/web/docked_youtube_player.h"
#include "reference/web/loading_webview_host.h"

namespace qv {

namespace {

PlaybackFailureReporter diagnosticsReporterFor(PlaybackBackend backend) {
  return [backend](const PlaybackFailure& failure) { recordPlaybackFailure(backend, failure.code, failure.error); };
}

// The web view module loads at a player's first load.
std::unique_ptr<DockedWebviewHost> makeWebEngineHost() {
  return std::make_unique<LoadingWebviewHost>(webviewModuleFile());
}

}  // namespace

YoutubePlayerFactory dockedYoutubePlayerFactory() {
  return [] {
    // The host maker is handed over uncalled, so the player decides when a web view host is made.
    return std::make_shared<DockedYoutubePlayer>(makeWebEngineHost,
                                                 diagnosticsReporterFor(PlaybackBackend::youtubeDock));
  };
}

SpotifyPlayerFactory dockedSpotifyPlayerFactory() {
  return [] {
    return std::make_shared<DockedSpotifyPlayer>(makeWebEngineHost, diagnosticsReporterFor(PlaybackBackend::spotify));
  };
}

void fillPlayerSlots(StartupSlots& hooks) {
  hooks.localAudioPlayer = [](StartupContext& context) -> QCoro::Task<> {
    // Reads context.settingsRepository, which the sequence sets together with the repositories,
    // before it runs this slot.
    context.localAudioPlayer = std::make_shared<LocalAudioPlayerController>(
        context.settingsRepository, std::make_unique<LoadingLocalAudioFacility>(audioModuleFile()),
        [report = diagnosticsReporterFor(PlaybackBackend::localAudio)](const PlaybackFailure& failure) {
          debugLog(QStringLiteral("local audio: playback failure: ") + describePlaybackFailure(failure));
          report(failure);
        });
    // The process metronome engine is taken later, by the root view.
    setMetronomeFailureReporter(diagnosticsReporterFor(PlaybackBackend::metronome));
    co_return;
  };
}

}  // namespace qv
