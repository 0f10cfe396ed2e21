/*
 * Decides which recording of a song to play, from its links, the local file flag and the players
 * that hold it. One function lists what the song has, one picks the primary target and one steps
 * on through the list. No state is kept here, so an answer can change as soon as a player loads
 * another song.
 */
#include "ui/playback/reference_target.h"

#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "reference/reference_links.h"

namespace qv {
bool playerHoldsSong(const ReferencePlayerController& player, const SongSummary& song) {
  return player.songId() == song.id;
}

QString referenceTargetText(ReferenceTarget target) {
  switch (target) {
    case ReferenceTarget::localAudio: return QStringLiteral("ReferenceTarget.localAudio");
    case ReferenceTarget::spotify: return QStringLiteral("ReferenceTarget.spotify");
    case ReferenceTarget::youtube: return QStringLiteral("ReferenceTarget.youtube");
    case ReferenceTarget::none: break;
  }
  return QStringLiteral("ReferenceTarget.none");
}

QList<ReferenceTarget> availableReferenceTargets(bool hasLocalFile, const SongSummary& song) {
  QList<ReferenceTarget> targets;
  if (hasLocalFile || song.audioUrl) targets << ReferenceTarget::localAudio;
  if (song.spotifyUrl) targets << ReferenceTarget::spotify;
  if (song.youtubeUrl) targets << ReferenceTarget::youtube;
  return targets;
}

ReferenceTarget resolveReferenceTarget(const LocalAudioPlayerController& local, bool hasLocalFile,
                                       const SongSummary& song, const SpotifyPlayerController* spotify,
                                       const YoutubePlayerController& youtube) {
  if (spotify && playerHoldsSong(*spotify, song)) return ReferenceTarget::spotify;
  if (playerHoldsSong(youtube, song)) return ReferenceTarget::youtube;
  if (playerHoldsSong(local, song) || hasLocalFile || song.audioUrl) return ReferenceTarget::localAudio;
  // Links whose id can be read come before the rest. If the Spotify link yields no id or its
  // player is absent, a readable YouTube link wins; Spotify is the fallback only when that fails
  // too.
  if (song.spotifyUrl && spotify && spotifyTrackIdFrom(*song.spotifyUrl)) return ReferenceTarget::spotify;
  if (song.youtubeUrl && youtubeVideoId(*song.youtubeUrl)) return ReferenceTarget::youtube;
  if (song.spotifyUrl) return ReferenceTarget::spotify;
  if (song.youtubeUrl) return ReferenceTarget::youtube;
  return ReferenceTarget::none;
}

ReferenceTarget nextReferenceTarget(const QList<ReferenceTarget>& available, ReferenceTarget current) {
  if (available.size() < 2) return ReferenceTarget::none;
  const qsizetype at = available.indexOf(current);
  // resolveReferenceTarget can name a player that holds the song although the song no longer lists
  // that recording.
  if (at < 0) return available.first();
  // With local audio, Spotify and YouTube, YouTube gives (2 + 1) % 3 = 0, which is local audio
  // again.
  return available.at((at + 1) % available.size());
}

}  // namespace qv
