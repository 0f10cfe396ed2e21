#pragma once

#include "records/song.h"

#include <QDateTime>

namespace qv::test {

inline QDateTime utc(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// A song with every field set to a value apart from its default, so that a
// lost or swapped field shows.
inline Song fullSong() {
  using namespace Qt::StringLiterals;
  return Song{
      .id = u"s1"_s,
      .bandId = u"b1"_s,
      .title = u"Title"_s,
      .artist = u"Artist"_s,
      .songKey = u"G"_s,
      .tempo = 96,
      .tags = {u"rock"_s, u"Live"_s},
      .tagColors = {{u"live"_s, 12}, {u"rock"_s, 3}},
      .durationSeconds = 200,
      .chordproBody = u"{key: G}\n[G]la"_s,
      .spotifyUrl = u"sp"_s,
      .audioUrl = u"au"_s,
      .youtubeUrl = u"yt"_s,
      .autoscrollSeconds = 180,
      .chartIsPdf = true,
      .updatedAt = utc(1'704'067'200'000),
      .updatedBy = u"u1"_s,
      .createdAt = utc(1'700'000'000'000),
      .createdBy = u"u0"_s,
      .createdDevice = u"desk"_s,
      .updatedDevice = u"laptop"_s,
      .conflictOf = u"s0"_s,
      .chartUpdatedAt = utc(1'704'000'000'123),
      .chartParentHash = u"abc"_s,
      .deleted = true,
      .syncedAt = utc(1'704'067'300'000),
  };
}

}  // namespace qv::test
