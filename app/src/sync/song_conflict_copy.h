#pragma once

// The conflict copy: when this device's chart gives way to another one, the
// discarded chart survives as a new song of the band. Its id derives from
// band, song and chart, so every device mints the same copy, and only once.

#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace qv {

class OneShotTimers;
class SongRepository;

// How long the server is asked whether it still holds this device's chart.
inline constexpr std::chrono::milliseconds kConflictServerCheckLimit{5'000};

// The server's record of a song (band id, song id), none when missing.
using SongServerRead = std::function<QCoro::Task<std::optional<ValueMap>>(QString bandId, QString songId)>;

// What preserveSongConflict keeps.
struct SongConflict {
  // The attribution of the current user.
  QString actor{};
  QString bandId{};
  // The song field map of the version to preserve.
  ValueMap fields{};
  // The merge's lost set; nothing is kept unless it holds "chordproBody".
  QSet<QString> lost{};
  QString songId{};
  // Asks the server first, within 5 s; empty: no server check.
  SongServerRead readServerDoc{};
  // Keep only a version whose "updatedBy" is the actor.
  bool requireActor = true;
};

// The copy's id: SHA-256 of "<n>:<band><n>:<song><n>:<chart>" (n the length
// in UTF-16 code units), its first 16 bytes with the variant bits set as
// below, written as a lower-case UUID text.
QString conflictCopyId(const QString& bandId, const QString& songId, const QString& chart);

// Makes the conflict copy of `conflict.fields` through `songs` unless it
// already exists, the version is deleted or blank, or the server still
// holds this chart. Never fails: every failure is logged "Conflict copy
// failed for song <id>: <error>". UI thread; `songs` and `timers` must
// outlive the call. Without a server reader it may run inside a
// transaction, `songs` bound to it.
QCoro::Task<> preserveSongConflict(SongConflict conflict, const SongRepository& songs, OneShotTimers& timers);

}  // namespace qv
