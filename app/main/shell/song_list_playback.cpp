/*
 * Adds two playback callbacks to the song list's neighbours and returns them with the rest
 * unchanged. Both look the players up from the widget they are called with, at the moment of the
 * call, so no player is held between calls.
 */
#include "main/shell/song_list_playback.h"

#include "core/background_task.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "repositories/repositories.h"
#include "ui/playback/play_actions.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"

namespace qv {

SongListNeighbours withReferencePlayback(SongListNeighbours neighbours,
                                         std::shared_ptr<const Repositories> repositories) {
  neighbours.toggleReference = [repositories](QWidget* context, SongSummary song, bool secondary) {
    LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(context);
    YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(context);
    // Local audio and YouTube must both be in scope, else the call does nothing; a missing Spotify
    // player is passed on as null.
    if (!local || !youtube || !repositories) return;
    SpotifyPlayerController* spotify = SpotifyPlayerScope::maybeOf(context);
    const LocalAudioRepository& localAudio = repositories->localAudio();
    runDetached(context, QStringLiteral("Play reference"),
                secondary ? toggleSecondaryReference(context, *local, localAudio, std::move(song), spotify, *youtube)
                          : toggleReference(context, *local, localAudio, std::move(song), spotify, *youtube));
  };
  neighbours.playPauseLoaded = [](QWidget* context) {
    // The first player holding a track wins: with YouTube and Spotify both loaded, only YouTube
    // toggles. The casts give the list one element type and keep a null pointer null.
    for (ReferencePlayerController* player :
         {static_cast<ReferencePlayerController*>(YoutubePlayerScope::maybeOf(context)),
          static_cast<ReferencePlayerController*>(SpotifyPlayerScope::maybeOf(context)),
          static_cast<ReferencePlayerController*>(AudioPlayerScope::maybeOf(context))}) {
      if (player && player->hasTrackLoaded()) {
        player->togglePlayPauseAction()();
        return;
      }
    }
  };
  return neighbours;
}

}  // namespace qv
