#pragma once

#include "db/tables/column_enums.h"

#include "records/change.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// "band" or "private".
QString valueName(NoteVisibility visibility);
// "NoteVisibility.band" or "NoteVisibility.private".
QString toString(NoteVisibility visibility);

// What Note::copyWith may replace; a field left out is kept.
struct NoteChanges {
  std::optional<NoteVisibility> visibility{};
  Clearable<qint64> lineAnchor{};
  Clearable<QString> anchorText{};
  std::optional<qint64> anchorOccurrence{};
  std::optional<QString> body{};
  std::optional<QDateTime> updatedAt{};
  std::optional<QString> updatedBy{};
};

// A member's note on a song, pinned to a chart line when lineAnchor is set.
// Treated as immutable; no equality.
struct Note {
  QString id{};
  QString bandId{};
  QString songId{};
  // User id of the note's owner.
  QString memberId{};
  NoteVisibility visibility = NoteVisibility::Private;
  // Index of the chart line the note was pinned to.
  std::optional<qint64> lineAnchor{};
  // Fingerprint of that line.
  std::optional<QString> anchorText{};
  // Earlier chart lines with the same fingerprint; 0 when not given.
  qint64 anchorOccurrence = 0;
  QString body{};
  QDateTime updatedAt{};
  QString updatedBy{};
  bool deleted = false;

  // A new record with `changes` applied; ids, owner and deleted are kept.
  Note copyWith(const NoteChanges& changes = {}) const;
};

}  // namespace qv
