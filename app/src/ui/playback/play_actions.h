#pragma once

// The play actions of a song: which of its recordings plays, only one
// player sounding at a time, and a short message where one cannot play.
// Each takes the requesting view first; a message or a load after a wait
// happens only while that view is still shown. Stateless; UI thread; the
// players and the repository outlive the calls.

#include "records/song.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv {

class LocalAudioPlayerController;
class LocalAudioRepository;
class SpotifyPlayerController;
class YoutubePlayerController;

// Texts shown by the actions.
inline constexpr char kNoReferenceTrackMessage[] = "No reference track set for this song";
inline constexpr char kYoutubeLoadFailedMessage[] = "Couldn't load the YouTube player - check the URL in Song Edit";
inline constexpr char kSpotifyLoadFailedMessage[] = "Couldn't load the Spotify player - check the URL in Song Edit";
inline constexpr char kNoEmbeddableVideoMessage[] = "This link has no embeddable video - opening in YouTube";
inline constexpr char kNoEmbeddableTrackMessage[] = "This link has no embeddable track - opening in Spotify";

// The primary play/pause of a song: the player holding it, else the
// recording resolveReferenceTarget picks. `spotify` may be null.
QCoro::Task<> toggleReference(QWidget* context, LocalAudioPlayerController& local,
                              const LocalAudioRepository& localAudio, SongSummary song,
                              SpotifyPlayerController* spotify, YoutubePlayerController& youtube);
// Plays the song's next recording after the primary one.
QCoro::Task<> toggleSecondaryReference(QWidget* context, LocalAudioPlayerController& local,
                                       const LocalAudioRepository& localAudio, SongSummary song,
                                       SpotifyPlayerController* spotify, YoutubePlayerController& youtube);
QCoro::Task<> playSpotifyTrack(QWidget* context, LocalAudioPlayerController& local, SongSummary song,
                               SpotifyPlayerController* spotify, YoutubePlayerController& youtube);
QCoro::Task<> playYoutubeVideo(QWidget* context, LocalAudioPlayerController& local, SongSummary song,
                               SpotifyPlayerController* spotify, YoutubePlayerController& youtube);
QCoro::Task<> toggleLocalAudio(QWidget* context, LocalAudioPlayerController& local,
                               const LocalAudioRepository& localAudio, SongSummary song,
                               SpotifyPlayerController* spotify, YoutubePlayerController& youtube);
// Leaves the dock for the YouTube watch page at the whole second reached,
// pausing the docked video first.
QCoro::Task<> watchYoutubeOnYoutube(QWidget* context, YoutubePlayerController& youtube);
// The watch page of `videoId`, with "&t=<seconds>s" from one second on.
QString youtubeWatchLink(const QString& videoId, std::chrono::microseconds position);

}  // namespace qv
