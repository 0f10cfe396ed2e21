#pragma once

#include "core/plain_value.h"
#include "records/song.h"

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

// Whether a field's value changed as authored work. A chart counts only its
// authored content, so a key, tempo, time, capo or duration line alone is no
// change; a null or non-text chart is the empty chart. Other fields compare
// deeply: lists in order, maps by key whatever their order.
bool songWorkChanged(const QString& field, const Value& one, const Value& other);

// Whether a local edit of the field claims the song for its author: only an
// authored change of the chart or of the deleted flag does.
bool localEditClaimsRow(const QString& field, const Value& oldValue, const Value& newValue);

// The claim of a tag-colour write, which never claims the song, so that
// writing colours keeps its attribution.
bool songLocalEditClaimsRow(const QString& newTagColors);

}  // namespace qv
