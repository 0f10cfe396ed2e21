#pragma once

#include "reference/audio/local_audio_facility.h"

namespace qv {

class RuntimeModule;

// The audio module's entry of the facility over Qt Multimedia, `extern "C"
// LocalAudioFacility* quorvella_audio_player_facility()`: a new facility
// the caller owns.
inline constexpr char kAudioPlayerFacilityEntry[] = "quorvella_audio_player_facility";

// The facility the application plays local audio through: the first
// createPlayer loads the audio module and forwards to its facility from
// then on. A module that cannot be loaded fails that createPlayer with
// AudioPlaybackError "Couldn't load the audio module: <reason>"; the next
// one tries again. `module` must outlive the facility. UI thread.
class LoadingLocalAudioFacility final : public LocalAudioFacility {
 public:
  explicit LoadingLocalAudioFacility(RuntimeModule& module);
  ~LoadingLocalAudioFacility() override;

  std::unique_ptr<LocalAudioPlayer> createPlayer() override;

 private:
  RuntimeModule& module_;
  std::unique_ptr<LocalAudioFacility> loaded_;
};

}  // namespace qv
