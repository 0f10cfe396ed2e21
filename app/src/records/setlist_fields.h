#pragma once

#include "core/plain_value.h"
#include "records/setlist.h"

#include <QString>

namespace qv {

// The cloud field map of a setlist: "name", "entries" (each entry's toJson),
// "updatedAt" (milliseconds), "updatedBy", "deleted". Never fails.
ValueMap setlistToFields(const Setlist& setlist);

// The setlist a field map describes. Missing keys take defaults; a non-list
// "entries" gives no entries and malformed entries are dropped; any other
// value of the wrong kind throws FormatError.
Setlist setlistFromFields(const QString& id, const QString& bandId, const ValueMap& fields);

}  // namespace qv
