#pragma once

#include "core/plain_value.h"
#include "records/note.h"

#include <QString>

namespace qv {

// The cloud field map of a note: "songId", "ownerUid" (memberId),
// "visibility" (value name), "lineAnchor", "anchorText", "anchorOccurrence",
// "body", "updatedAt" (milliseconds), "updatedBy", "deleted". Never fails.
ValueMap noteToFields(const Note& note);

// The note a field map describes. Missing keys take defaults; visibility is
// band only for exactly "band", private otherwise. Any other value of the
// wrong kind throws FormatError.
Note noteFromFields(const QString& id, const QString& bandId, const ValueMap& fields);

}  // namespace qv
