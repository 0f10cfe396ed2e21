#pragma once

// The band's songs as the setlist screens read them: by id, with the
// band's tag palette. Made on a pool thread from the songs watch (over
// thousands of songs the map and the palette cost a good part of a
// frame); the Setlists tab hands the one it holds to the detail screen it
// opens, so that the detail rows stand in its first frame.
//
// Thread: made on any thread; read on the UI thread only from then on (the
// palette's colour cache is filled as colours are asked for).

#include "records/band_tags.h"
#include "records/song.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace qv {

struct SetlistSongIndex {
  QHash<QString, SongSummary> byId;
  std::shared_ptr<const BandTags> tags = BandTags::empty();
};

SetlistSongIndex setlistSongIndexOf(const QList<SongSummary>& songs);

}  // namespace qv
