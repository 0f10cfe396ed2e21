/*
 * Puts off loading the audio module until a player is first wanted, then keeps its facility for
 * later players.
 */
#include "reference/audio/loading_local_audio_facility.h"

#include "core/runtime_module.h"

namespace qv {

namespace {
using FacilityEntry = LocalAudioFacility* (*)();
}  // namespace

LoadingLocalAudioFacility::LoadingLocalAudioFacility(RuntimeModule& module) : module_(module) {}

LoadingLocalAudioFacility::~LoadingLocalAudioFacility() = default;

std::unique_ptr<LocalAudioPlayer> LoadingLocalAudioFacility::createPlayer() {
  if (!loaded_) {
    try {
      auto entry = reinterpret_cast<FacilityEntry>(module_.entry(kAudioPlayerFacilityEntry));
      // Reached only when the entry was found; after a load failure the member stays empty.
      loaded_.reset(entry());
    } catch (const RuntimeModuleError& e) {
      throw AudioPlaybackError(moduleLoadFailure(QStringLiteral("audio"), e));
    }
  }
  // Outside the try, so the facility's own errors pass unchanged.
  return loaded_->createPlayer();
}

}  // namespace qv
