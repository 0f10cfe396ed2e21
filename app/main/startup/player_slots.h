#pragma once

#include "main/startup/startup_slots.h"
#include "reference/cloud_players.h"

namespace qv {

// Fills the local audio player slot: one controller over
// context.settingsRepository, left in context.localAudioPlayer. Its
// playback failures and those of the process metronome engine go to the
// desktop diagnostics.
void fillPlayerSlots(StartupSlots& hooks);

// The docked YouTube and Spotify players, each on its own Qt WebEngine web
// view from the web view module (loaded at the first load); their failures
// go to the desktop diagnostics.
YoutubePlayerFactory dockedYoutubePlayerFactory();
SpotifyPlayerFactory dockedSpotifyPlayerFactory();

}  // namespace qv
