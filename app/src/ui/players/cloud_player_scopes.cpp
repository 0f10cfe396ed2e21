/*
 * Each lookup finds its scope through scopeOf and returns the address of the player it refers to,
 * or null without one.
 */
#include "ui/players/cloud_player_scopes.h"

namespace qv {

YoutubePlayerController* YoutubePlayerScope::maybeOf(const QWidget* view) {
  const auto* scope = scopeOf<YoutubePlayerScope>(view);
  return scope ? &scope->player() : nullptr;
}

SpotifyPlayerController* SpotifyPlayerScope::maybeOf(const QWidget* view) {
  const auto* scope = scopeOf<SpotifyPlayerScope>(view);
  return scope ? &scope->player() : nullptr;
}

}  // namespace qv
