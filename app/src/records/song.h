#pragma once

#include "records/change.h"
#include "records/tag_color_map.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// The list-row view of a song, read without the chart text. A value; no
// equality: compare songs through their field maps.
struct SongSummary {
  QString id{};
  QString title{};
  QString artist{};
  std::optional<QString> songKey{};
  std::optional<qint64> tempo{};
  // Capo fret derived from the chart (1 to 11); absent when the chart names none.
  std::optional<qint64> capo{};
  QStringList tags{};
  TagColorMap tagColors{};
  std::optional<qint64> durationSeconds{};
  std::optional<QString> spotifyUrl{};
  std::optional<QString> audioUrl{};
  std::optional<QString> youtubeUrl{};
  bool chartIsPdf = false;
  QDateTime updatedAt{};

  friend bool operator==(const SongSummary&, const SongSummary&) = default;
};

// What Song::copyWith may replace; a field left out is kept. The fields not
// listed (ids, autoscroll, PDF flag, creation, conflict, parent hash, sync
// time) change only by building a new record.
struct SongChanges {
  std::optional<QString> title{};
  std::optional<QString> artist{};
  Clearable<QString> songKey{};
  Clearable<qint64> tempo{};
  std::optional<QStringList> tags{};
  std::optional<TagColorMap> tagColors{};
  Clearable<qint64> durationSeconds{};
  std::optional<QString> chordproBody{};
  Clearable<QString> spotifyUrl{};
  Clearable<QString> audioUrl{};
  Clearable<QString> youtubeUrl{};
  std::optional<QDateTime> updatedAt{};
  std::optional<QString> updatedBy{};
  Clearable<QString> updatedDevice{};
  Clearable<QDateTime> chartUpdatedAt{};
  std::optional<bool> deleted{};
};

// A song of a band. Treated as immutable: a change is a new record made with
// copyWith. Times are UTC; absent optional fields are null, never empty
// placeholders. No equality on purpose (compare field maps instead).
struct Song {
  QString id{};
  QString bandId{};
  QString title{};
  QString artist{};
  std::optional<QString> songKey{};
  std::optional<qint64> tempo{};
  QStringList tags{};
  TagColorMap tagColors{};
  std::optional<qint64> durationSeconds{};
  // ChordPro text; empty for a song without a chart.
  QString chordproBody{};
  std::optional<QString> spotifyUrl{};
  std::optional<QString> audioUrl{};
  std::optional<QString> youtubeUrl{};
  std::optional<qint64> autoscrollSeconds{};
  bool chartIsPdf = false;
  QDateTime updatedAt{};
  // "local-user" before any sign-in.
  QString updatedBy{};
  std::optional<QDateTime> createdAt{};
  std::optional<QString> createdBy{};
  std::optional<QString> createdDevice{};
  std::optional<QString> updatedDevice{};
  // Id of the song this one is a conflict copy of.
  std::optional<QString> conflictOf{};
  std::optional<QDateTime> chartUpdatedAt{};
  // SHA-1 hex of the chart this chart was edited from.
  std::optional<QString> chartParentHash{};
  bool deleted = false;
  std::optional<QDateTime> syncedAt{};

  // A new record with `changes` applied; everything left out is kept.
  Song copyWith(const SongChanges& changes = {}) const;

  // The summary of this song; capo is absent, a Song carries none.
  SongSummary toSummary() const;
};

}  // namespace qv
