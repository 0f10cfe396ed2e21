#pragma once

#include "core/plain_value.h"
#include "repository/models/song.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The cloud field map of a song: 23 keys in a fixed order, absent values as
// null, times as integer milliseconds, "chartIsPdf" true or null, "tagColors"
// the canonical colour text or null. Neither id nor band id nor sync
// bookkeeping is a field. Never fails.
ValueMap songToFields(const Song& song);

// The song a field map describes, with the given id and band id. Missing or
// null keys take their defaults (empty texts, no tags or colours, false, the
// epoch for "updatedAt"); syncedAt stays absent. A non-list "tags", non-text
// tags and any non-text "tagColors" are skipped; any other value of the wrong
// kind throws FormatError (RangeError for numbers or times out of range).
Song songFromFields(const QString& id, const QString& bandId, const ValueMap& fields);

// The map's "chartUpdatedAt" as a UTC time; absent when absent or null.
std::optional<QDateTime> fieldsAttributionAt(const ValueMap& fields);

// SHA-1 of the chart's UTF-8 bytes, 40 lowercase hex digits: the value of a
// song's chartParentHash.
QString chartBodyHash(const QString& chordproBody);

}  // namespace qv
