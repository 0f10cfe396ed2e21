#pragma once

#include "core/stream.h"
#include "records/setlist.h"
#include "setlist/setlist_durations.h"

#include <QList>
#include <QString>
#include <optional>

namespace qv {

class Repositories;

// The key, tempo, capo and time of a song, as the play-context resolvers
// give them.
struct SetlistSongValues {
  std::optional<QString> key{};
  std::optional<qint64> tempo{};
  int capo = 0;
  QString timeSignature{};
  int beatsPerBar = 4;

  friend bool operator==(const SetlistSongValues&, const SetlistSongValues&) = default;
};

// One entry of a setlist with what its song amounts to.
struct SetlistPlanRow {
  SetlistEntry entry{};
  bool isBreak = false;
  // A song entry whose song is not live (trashed or gone).
  bool removed = false;
  // Of a live song only.
  std::optional<qint64> durationSeconds{};
  // Of a live song only: its values as played from this entry, and its own
  // values (the same rules without the entry).
  std::optional<SetlistSongValues> played{};
  std::optional<SetlistSongValues> own{};

  friend bool operator==(const SetlistPlanRow& a, const SetlistPlanRow& b);
};

// A stored setlist joined with its songs: one row per entry by `order`
// (equal orders in stored order), and the durations of the whole list.
struct SetlistPlan {
  QList<SetlistPlanRow> rows{};
  SetlistDurations durations{};

  friend bool operator==(const SetlistPlan&, const SetlistPlan&) = default;
};

// A cold stream of the setlist's plan: none while no setlist row has the
// id (a trashed one has a plan), then a plan after each commit that changes
// it; a re-run that gives an equal plan passes nothing on. It watches the
// setlist and the chart facts of its songs (SongRepository::
// watchChartFacts), moving the song watch when the setlist's song ids
// change, and parses a chart again only when its stored bytes changed.
// Stored entries that cannot be read arrive as the repository's
// FormatError, and the stream goes on. Once exit has begun it starts no
// query, and a watch cut off by the closing database ends it quietly.
// UI thread; `repositories` must outlive every listen.
Stream<std::optional<SetlistPlan>> watchSetlistPlan(const Repositories& repositories, QString setlistId);

}  // namespace qv
