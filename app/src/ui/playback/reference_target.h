#pragma once

#include "records/song.h"

#include <QList>
#include <QString>

namespace qv {

class LocalAudioPlayerController;
class ReferencePlayerController;
class SpotifyPlayerController;
class YoutubePlayerController;

// What a song's play action drives.
enum class ReferenceTarget { localAudio, spotify, youtube, none };

// Whether `player` has the song's recording loaded.
bool playerHoldsSong(const ReferencePlayerController& player, const SongSummary& song);

// "ReferenceTarget." and the member name, as trace lines write it.
QString referenceTargetText(ReferenceTarget target);

// In the order local audio (a file or an audio URL), Spotify, YouTube.
QList<ReferenceTarget> availableReferenceTargets(bool hasLocalFile, const SongSummary& song);

// What the primary play action uses: the player holding the song first,
// then local audio, an embeddable Spotify or YouTube link, then a link to
// open outside. `spotify` may be null.
ReferenceTarget resolveReferenceTarget(const LocalAudioPlayerController& local, bool hasLocalFile,
                                       const SongSummary& song, const SpotifyPlayerController* spotify,
                                       const YoutubePlayerController& youtube);

// The target after `current` in `available`, wrapping; the first when
// `current` is not there; none with fewer than two.
ReferenceTarget nextReferenceTarget(const QList<ReferenceTarget>& available, ReferenceTarget current);

}  // namespace qv
