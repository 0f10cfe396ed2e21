/*
 * Names note visibilities and makes changed copies of a note.
 */
#include "records/note.h"

namespace qv {

QString valueName(NoteVisibility visibility) {
  // Any value other than Band is named "private".
  return visibility == NoteVisibility::Band ? QStringLiteral("band") : QStringLiteral("private");
}

QString toString(NoteVisibility visibility) { return QStringLiteral("NoteVisibility.") + valueName(visibility); }

Note Note::copyWith(const NoteChanges& c) const {
  Note n = *this;
  applyChange(n.visibility, c.visibility);
  // The three anchor fields change independently: clearing lineAnchor leaves anchorText and
  // anchorOccurrence as they were.
  applyChange(n.lineAnchor, c.lineAnchor);
  applyChange(n.anchorText, c.anchorText);
  applyChange(n.anchorOccurrence, c.anchorOccurrence);
  applyChange(n.body, c.body);
  applyChange(n.updatedAt, c.updatedAt);
  applyChange(n.updatedBy, c.updatedBy);
  return n;
}

}  // namespace qv
