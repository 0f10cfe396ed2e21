/*
 * Converts notes to and from their cloud field map. The two functions mirror each other, so a key
 * changed in one must change in the other. The note's id and band id are not in the map; the
 * reader gets them as arguments.
 */
#include "records/note_fields.h"

#include "records/field_utils.h"
#include "records/field_values.h"

namespace qv {

using detail::boolField;
using detail::optionalIntField;
using detail::optionalTextField;
using detail::orNull;
using detail::textField;

ValueMap noteToFields(const Note& n) {
  ValueMap m;
  m.set(QStringLiteral("songId"), n.songId);
  m.set(QStringLiteral("ownerUid"), n.memberId);
  m.set(QStringLiteral("visibility"), valueName(n.visibility));
  // An unset anchor is written as null, not left out; the reader treats both alike.
  m.set(QStringLiteral("lineAnchor"), orNull(n.lineAnchor));
  m.set(QStringLiteral("anchorText"), orNull(n.anchorText));
  m.set(QStringLiteral("anchorOccurrence"), n.anchorOccurrence);
  m.set(QStringLiteral("body"), n.body);
  m.set(QStringLiteral("updatedAt"), detail::millisValue(n.updatedAt));
  m.set(QStringLiteral("updatedBy"), n.updatedBy);
  m.set(QStringLiteral("deleted"), n.deleted);
  return m;
}

Note noteFromFields(const QString& id, const QString& bandId, const ValueMap& f) {
  const Value* visibility = f.get(QStringLiteral("visibility"));
  // Compared as a whole value instead of read with textField, so a number or null here gives a
  // private note and no FormatError.
  const bool isBand = visibility && *visibility == Value(valueName(NoteVisibility::Band));
  // Designated initialisers must keep the field order of Note. A read that throws leaves no
  // half-filled note behind.
  return Note{
      .id = id,
      .bandId = bandId,
      .songId = textField(f, QStringLiteral("songId")),
      .memberId = textField(f, QStringLiteral("ownerUid")),
      .visibility = isBand ? NoteVisibility::Band : NoteVisibility::Private,
      .lineAnchor = optionalIntField(f, QStringLiteral("lineAnchor")),
      .anchorText = optionalTextField(f, QStringLiteral("anchorText")),
      .anchorOccurrence = optionalIntField(f, QStringLiteral("anchorOccurrence")).value_or(0),
      .body = textField(f, QStringLiteral("body")),
      .updatedAt = fieldsUpdatedAt(f),
      .updatedBy = textField(f, QStringLiteral("updatedBy")),
      .deleted = boolField(f, QStringLiteral("deleted")),
  };
}

}  // namespace qv
