#include "main/startup/player_slots.h"

#include "core/log.h"
#include "main/startup/startup_context.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/audio/qt_local_audio_facility.h"

namespace qv {

void fillPlayerSlots(StartupSlots& hooks) {
  hooks.localAudioPlayer = [](StartupContext& context) -> QCoro::Task<> {
    // Until the diagnostics buffer records playback failures, they go to
    // the debug log.
    context.localAudioPlayer = std::make_shared<LocalAudioPlayerController>(
        context.settingsRepository, std::make_unique<QtLocalAudioFacility>(),
        [](const QString& error) { debugLog(QStringLiteral("local audio: playback failure: ") + error); });
    co_return;
  };
}

}  // namespace qv
