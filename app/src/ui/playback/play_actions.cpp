/*
 * Starts, pauses or switches the reference track of a song across the YouTube, Spotify and local
 * players. Each toggle or play action first looks for a player that already holds the song and
 * only toggles it; otherwise it finds a link or file, stops the other players and loads. Links
 * without a usable id are opened outside the app. The work is done in coroutines, so the calling
 * widget is held by a QPointer and checked again after waits before anything is loaded or shown.
 * Load failures are noticed by the player having no song id afterwards.
 */
#include "ui/playback/play_actions.h"

#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "reference/reference_hosts.h"
#include "reference/reference_links.h"
#include "reference/spotify_trace.h"
#include "repositories/local_audio_repository.h"
#include "ui/open_reference_link.h"
#include "ui/playback/reference_target.h"
#include "ui/widgets/validation_feedback.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace qv {
namespace {

// False both when the widget has been destroyed and when it is merely hidden, for example because
// the user left the screen during a wait.
bool stillShown(const QPointer<QWidget>& view) { return view && view->isVisible(); }

void showWhileShown(const QPointer<QWidget>& view, const QString& message) {
  if (stillShown(view)) showValidationMessage(view.data(), message);
}

// Which player is about to load; the others stop, local, YouTube, Spotify.
enum class LoadingPlayer { local, youtube, spotify };

// Stops the players one after another, each stop finished before the next begins, and leaves the
// one about to load alone. Loading YouTube, for example, stops local audio and then Spotify, if
// there is a Spotify player.
QCoro::Task<> stopOthers(LoadingPlayer loading, LocalAudioPlayerController& local, YoutubePlayerController& youtube,
                         SpotifyPlayerController* spotify) {
  if (loading != LoadingPlayer::local) {
    QCoro::Task<> stopping = local.stop();
    co_await std::move(stopping);
  }
  if (loading != LoadingPlayer::youtube) {
    QCoro::Task<> stopping = youtube.stop();
    co_await std::move(stopping);
  }
  if (loading != LoadingPlayer::spotify && spotify) {
    QCoro::Task<> stopping = spotify->stop();
    co_await std::move(stopping);
  }
}

// The caller must have checked song.youtubeUrl, which is dereferenced here. `song` is only a
// reference, so the caller has to keep its copy alive by awaiting this task to the end.
QCoro::Task<> loadDockedYoutube(QPointer<QWidget> view, LocalAudioPlayerController& local, const SongSummary& song,
                                QString videoId, SpotifyPlayerController* spotify, YoutubePlayerController& youtube) {
  QCoro::Task<> stopping = stopOthers(LoadingPlayer::youtube, local, youtube, spotify);
  co_await std::move(stopping);
  // The wait for the stops may outlast the screen. In that case nothing is loaded, and the other
  // players stay stopped.
  if (!stillShown(view)) co_return;
  QCoro::Task<> loading = youtube.load(*song.youtubeUrl, song.id, song.title, videoId);
  co_await std::move(loading);
  // A load that did not succeed is recognised by the player holding no song.
  if (!youtube.songId()) showWhileShown(view, QString::fromUtf8(kYoutubeLoadFailedMessage));
}

// Takes Spotify by reference, so the caller rules out a null player first, and it must have
// checked song.spotifyUrl as well.
QCoro::Task<> loadDockedSpotify(QPointer<QWidget> view, LocalAudioPlayerController& local, const SongSummary& song,
                                QString trackId, SpotifyPlayerController& spotify, YoutubePlayerController& youtube) {
  QCoro::Task<> stopping = stopOthers(LoadingPlayer::spotify, local, youtube, &spotify);
  co_await std::move(stopping);
  if (!stillShown(view)) co_return;
  QCoro::Task<> loading = spotify.load(*song.spotifyUrl, song.id, song.title, trackId);
  co_await std::move(loading);
  if (!spotify.songId()) showWhileShown(view, QString::fromUtf8(kSpotifyLoadFailedMessage));
}

// The file when there is one, else the audio URL; nothing without either.
QCoro::Task<> loadLocal(QPointer<QWidget> view, LocalAudioPlayerController& local, const SongSummary& song,
                        std::optional<LocalAudioRef> file, SpotifyPlayerController* spotify,
                        YoutubePlayerController& youtube) {
  // Returns before stopOthers(), so a song with no audio of its own does not silence what is
  // playing.
  if (!file && !song.audioUrl) co_return;
  QCoro::Task<> stopping = stopOthers(LoadingPlayer::local, local, youtube, spotify);
  co_await std::move(stopping);
  if (!stillShown(view)) co_return;
  if (file) {
    QCoro::Task<> playing = local.play(file->filePath, song.id, song.title);
    co_await std::move(playing);
    if (!local.songId())
      showWhileShown(view,
                     QStringLiteral("Couldn't play ") + file->fileName + QStringLiteral(" - reattach it in Song Edit"));
    co_return;
  }
  // Reached only without a file, so the first check guarantees that audioUrl is set.
  QCoro::Task<> streaming = local.playUrl(song.id, song.title, *song.audioUrl);
  co_await std::move(streaming);
  if (local.songId()) co_return;
  const QUrl url(*song.audioUrl);
  // The message names just the host when the address has one. Text such as "song.mp3" parses
  // without a host and is shown in full.
  const QString label = url.isValid() && !url.host().isEmpty() ? url.host() : *song.audioUrl;
  showWhileShown(
      view, QStringLiteral("Couldn't stream audio from ") + label + QStringLiteral(" - check the URL in Song Edit"));
}

QCoro::Task<> openOutside(QPointer<QWidget> view, ReferenceLink kind, QString link) {
  // Asks only that the widget still exists, not that it is visible, since it is needed as the
  // context for opening the link.
  if (!view) co_return;
  QCoro::Task<> opening = openReferenceLink(view.data(), kind, link);
  co_await std::move(opening);
}

QCoro::Task<std::optional<LocalAudioRef>> localFileOf(const LocalAudioRepository& localAudio, const SongSummary& song) {
  QCoro::Task<std::optional<LocalAudioRef>> reading = localAudio.getForSong(song.id);
  std::optional<LocalAudioRef> file = co_await std::move(reading);
  co_return file;
}

}  // namespace

// Takes `song` by value so that the copy lives in this coroutine's frame; the load helpers only
// refer to it while they are awaited here.
QCoro::Task<> toggleReference(QWidget* context, LocalAudioPlayerController& local,
                              const LocalAudioRepository& localAudio, SongSummary song,
                              SpotifyPlayerController* spotify, YoutubePlayerController& youtube) {
  // Taken before the first wait, because `context` may be destroyed while the coroutine is
  // suspended.
  const QPointer<QWidget> view(context);
  spotifyTraceLog(QStringLiteral("toggleReference reached, song=") + song.id);
  ReferencePlayerController* holding = nullptr;
  if (spotify && playerHoldsSong(*spotify, song))
    holding = spotify;
  else if (playerHoldsSong(youtube, song))
    holding = &youtube;
  else if (playerHoldsSong(local, song))
    holding = &local;
  // A player that already holds the song is toggled without reading the repository, and the other
  // players are not touched.
  if (holding) {
    QCoro::Task<> toggling = holding->togglePlayPause();
    co_await std::move(toggling);
    co_return;
  }
  const std::optional<LocalAudioRef> file = co_await localFileOf(localAudio, song);
  if (!stillShown(view)) co_return;
  const ReferenceTarget target = resolveReferenceTarget(local, file.has_value(), song, spotify, youtube);
  spotifyTraceLog(QStringLiteral("toggleReference song=") + song.id + QStringLiteral(" target=") +
                  referenceTargetText(target));
  switch (target) {
    case ReferenceTarget::youtube: {
      // The target alone does not prove that a link is there, so it is checked before being
      // dereferenced.
      if (!song.youtubeUrl) co_return;
      const std::optional<QString> videoId = youtubeVideoId(*song.youtubeUrl);
      // Only the chosen branch creates its coroutine. A link that yields no video id is opened
      // outside, and then no player is stopped.
      QCoro::Task<> acting = videoId ? loadDockedYoutube(view, local, song, *videoId, spotify, youtube)
                                     : openOutside(view, ReferenceLink::youtube, *song.youtubeUrl);
      co_await std::move(acting);
      co_return;
    }
    case ReferenceTarget::spotify: {
      if (!song.spotifyUrl) co_return;
      const std::optional<QString> trackId = spotifyTrackIdFrom(*song.spotifyUrl);
      // The docked player needs both a track id and a Spotify player; if either is missing, the
      // link is opened outside.
      QCoro::Task<> acting = trackId && spotify ? loadDockedSpotify(view, local, song, *trackId, *spotify, youtube)
                                                : openOutside(view, ReferenceLink::spotify, *song.spotifyUrl);
      co_await std::move(acting);
      co_return;
    }
    case ReferenceTarget::localAudio: {
      QCoro::Task<> loading = loadLocal(view, local, song, file, spotify, youtube);
      co_await std::move(loading);
      co_return;
    }
    case ReferenceTarget::none: showWhileShown(view, QString::fromUtf8(kNoReferenceTrackMessage)); co_return;
  }
}

// Moves from the target that toggleReference() would resolve to the next one the song offers, then
// hands over to that target's own play function. Those functions toggle instead of loading when
// their player already holds the song.
QCoro::Task<> toggleSecondaryReference(QWidget* context, LocalAudioPlayerController& local,
                                       const LocalAudioRepository& localAudio, SongSummary song,
                                       SpotifyPlayerController* spotify, YoutubePlayerController& youtube) {
  const QPointer<QWidget> view(context);
  const std::optional<LocalAudioRef> file = co_await localFileOf(localAudio, song);
  if (!stillShown(view)) co_return;
  const QList<ReferenceTarget> available = availableReferenceTargets(file.has_value(), song);
  if (available.isEmpty()) co_return;
  const ReferenceTarget next =
      nextReferenceTarget(available, resolveReferenceTarget(local, file.has_value(), song, spotify, youtube));
  switch (next) {
    case ReferenceTarget::spotify: {
      // Nothing suspends between the stillShown() check and this call, so the raw `context` is
      // still valid; the called function wraps it in its own QPointer.
      QCoro::Task<> playing = playSpotifyTrack(context, local, song, spotify, youtube);
      co_await std::move(playing);
      break;
    }
    case ReferenceTarget::localAudio: {
      QCoro::Task<> playing = toggleLocalAudio(context, local, localAudio, song, spotify, youtube);
      co_await std::move(playing);
      break;
    }
    case ReferenceTarget::youtube: {
      QCoro::Task<> playing = playYoutubeVideo(context, local, song, spotify, youtube);
      co_await std::move(playing);
      break;
    }
    case ReferenceTarget::none: break;
  }
}

// Plays YouTube whatever the other players hold: the song's video is toggled if loaded, else
// loaded in the dock, else its link is opened outside.
QCoro::Task<> playYoutubeVideo(QWidget* context, LocalAudioPlayerController& local, SongSummary song,
                               SpotifyPlayerController* spotify, YoutubePlayerController& youtube) {
  const QPointer<QWidget> view(context);
  if (playerHoldsSong(youtube, song)) {
    QCoro::Task<> toggling = youtube.togglePlayPause();
    co_await std::move(toggling);
    co_return;
  }
  if (!song.youtubeUrl) co_return;
  const std::optional<QString> videoId = youtubeVideoId(*song.youtubeUrl);
  if (!videoId) {
    // Shown before the link opens, so the user learns why the video does not play in the dock.
    showWhileShown(view, QString::fromUtf8(kNoEmbeddableVideoMessage));
    QCoro::Task<> opening = openOutside(view, ReferenceLink::youtube, *song.youtubeUrl);
    co_await std::move(opening);
    co_return;
  }
  QCoro::Task<> loading = loadDockedYoutube(view, local, song, *videoId, spotify, youtube);
  co_await std::move(loading);
}

QCoro::Task<> playSpotifyTrack(QWidget* context, LocalAudioPlayerController& local, SongSummary song,
                               SpotifyPlayerController* spotify, YoutubePlayerController& youtube) {
  const QPointer<QWidget> view(context);
  if (spotify && playerHoldsSong(*spotify, song)) {
    QCoro::Task<> toggling = spotify->togglePlayPause();
    co_await std::move(toggling);
    co_return;
  }
  if (!song.spotifyUrl) co_return;
  const std::optional<QString> trackId = spotifyTrackIdFrom(*song.spotifyUrl);
  if (spotify && trackId) {
    QCoro::Task<> loading = loadDockedSpotify(view, local, song, *trackId, *spotify, youtube);
    co_await std::move(loading);
    co_return;
  }
  // Reached without a Spotify player or without a track id. The message is about the track, so it
  // appears only when there is a player that could have used one.
  if (spotify) showWhileShown(view, QString::fromUtf8(kNoEmbeddableTrackMessage));
  QCoro::Task<> opening = openOutside(view, ReferenceLink::spotify, *song.spotifyUrl);
  co_await std::move(opening);
}

// Checks the player before the repository, so pausing or resuming needs no file lookup. Otherwise
// the file is read and loadLocal() chooses between it and the audio URL.
QCoro::Task<> toggleLocalAudio(QWidget* context, LocalAudioPlayerController& local,
                               const LocalAudioRepository& localAudio, SongSummary song,
                               SpotifyPlayerController* spotify, YoutubePlayerController& youtube) {
  const QPointer<QWidget> view(context);
  if (playerHoldsSong(local, song)) {
    QCoro::Task<> toggling = local.togglePlayPause();
    co_await std::move(toggling);
    co_return;
  }
  const std::optional<LocalAudioRef> file = co_await localFileOf(localAudio, song);
  if (!stillShown(view)) co_return;
  QCoro::Task<> loading = loadLocal(view, local, song, file, spotify, youtube);
  co_await std::move(loading);
}

// Whole seconds only, with the fraction cut off: 90,500,000 microseconds become 90 and add
// "&t=90s", while 900,000 become 0 and add nothing. The id is percent-encoded so that a character
// such as "&" in it cannot start another query parameter.
QString youtubeWatchLink(const QString& videoId, std::chrono::microseconds position) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(position).count();
  QString link = QStringLiteral("https://") + kYoutubeWebHost.toString() + QStringLiteral("/watch?v=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(videoId));
  if (seconds >= 1) link += QStringLiteral("&t=%1s").arg(seconds);
  return link;
}

QCoro::Task<> watchYoutubeOnYoutube(QWidget* context, YoutubePlayerController& youtube) {
  const QPointer<QWidget> view(context);
  const std::optional<QString> videoId = youtube.videoId();
  if (!youtube.songId() || !videoId) co_return;
  // Toggling only while playing makes this a pause; a video that is already paused would otherwise
  // start again.
  if (youtube.isPlaying()) {
    QCoro::Task<> pausing = youtube.togglePlayPause();
    co_await std::move(pausing);
  }
  // Read after the pause has finished, so the page opens where playback stopped.
  const QString link = youtubeWatchLink(*videoId, youtube.position());
  // If the screen was left during the pause, no page opens and the video stays paused.
  if (!stillShown(view)) co_return;
  QCoro::Task<> opening = openReferenceLink(view.data(), ReferenceLink::youtube, link);
  co_await std::move(opening);
}

}  // namespace qv
