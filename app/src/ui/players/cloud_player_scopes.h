#pragma once

// The scopes that publish the YouTube and the Spotify player, which live as
// long as the process; start-up places them at the root beside the local
// audio player's. Readers that only ask a player (is it playing?) use
// maybeOf, which registers nothing.
//
// Thread: the UI thread.

#include "reference/cloud_players.h"
#include "ui/foundation/scope.h"

namespace qv {

class YoutubePlayerScope : public Scope {
  Q_OBJECT
 public:
  YoutubePlayerScope(QWidget* host, YoutubePlayerController& player) : Scope(host), player_(player) {}
  YoutubePlayerController& player() const { return player_; }
  // The player above `view`, or null where the root places none.
  static YoutubePlayerController* maybeOf(const QWidget* view);

 private:
  YoutubePlayerController& player_;
};

class SpotifyPlayerScope : public Scope {
  Q_OBJECT
 public:
  SpotifyPlayerScope(QWidget* host, SpotifyPlayerController& player) : Scope(host), player_(player) {}
  SpotifyPlayerController& player() const { return player_; }
  // The player above `view`, or null where the root places none.
  static SpotifyPlayerController* maybeOf(const QWidget* view);

 private:
  SpotifyPlayerController& player_;
};

}  // namespace qv
