/*
 * Builds a changed copy of a song and a row view of it. The copy starts as the whole record and
 * takes the change set member by member, so whatever the set doesn't cover carries over.
 */
#include "records/song.h"

namespace qv {

Song Song::copyWith(const SongChanges& c) const {
  Song s = *this;
  // A member added to SongChanges has no effect until it gets its own line here.
  applyChange(s.title, c.title);
  applyChange(s.artist, c.artist);
  applyChange(s.songKey, c.songKey);
  applyChange(s.tempo, c.tempo);
  applyChange(s.tags, c.tags);
  applyChange(s.tagColors, c.tagColors);
  applyChange(s.durationSeconds, c.durationSeconds);
  applyChange(s.chordproBody, c.chordproBody);
  applyChange(s.spotifyUrl, c.spotifyUrl);
  applyChange(s.audioUrl, c.audioUrl);
  applyChange(s.youtubeUrl, c.youtubeUrl);
  applyChange(s.updatedAt, c.updatedAt);
  applyChange(s.updatedBy, c.updatedBy);
  applyChange(s.updatedDevice, c.updatedDevice);
  applyChange(s.chartUpdatedAt, c.chartUpdatedAt);
  applyChange(s.deleted, c.deleted);
  return s;
}

SongSummary Song::toSummary() const {
  // C++20 accepts designated initialisers only in the declaration order of SongSummary.
  return SongSummary{
      .id = id,
      .title = title,
      .artist = artist,
      .songKey = songKey,
      .tempo = tempo,
      .capo = std::nullopt,
      .tags = tags,
      .tagColors = tagColors,
      .durationSeconds = durationSeconds,
      .spotifyUrl = spotifyUrl,
      .audioUrl = audioUrl,
      .youtubeUrl = youtubeUrl,
      .chartIsPdf = chartIsPdf,
      .updatedAt = updatedAt,
  };
}

}  // namespace qv
