/*
 * Converts setlists to and from their cloud field map. Reading is lenient about entries, where a
 * malformed one is dropped and the rest survive, but a wrong kind in another field it reads
 * throws. syncedAt is not written to the map, so a setlist read back has none.
 */
#include "records/setlist_fields.h"

#include "core/errors.h"
#include "records/field_utils.h"
#include "records/field_values.h"

namespace qv {

namespace {

// Absent for an element that is not a well-formed entry.
std::optional<SetlistEntry> trySetlistEntryFromJson(const Value& element) {
  // Settles the plain case without the cost of an exception; fromJson would refuse it too.
  if (!element.isMap()) return std::nullopt;
  try {
    // Only FormatError counts as a malformed entry; any other exception passes through to the
    // caller.
    return SetlistEntry::fromJson(element);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

QList<SetlistEntry> entriesField(const ValueMap& fields) {
  QList<SetlistEntry> entries;
  const Value* v = fields.get(QStringLiteral("entries"));
  if (!v || !v->isList()) return entries;
  for (const Value& element : v->toList()) {
    // Entries keep the order value they were stored with, so dropping the middle one of 0, 1, 2
    // leaves 0 and 2.
    if (auto entry = trySetlistEntryFromJson(element)) entries.push_back(*entry);
  }
  return entries;
}

}  // namespace

ValueMap setlistToFields(const Setlist& s) {
  ValueList entries;
  entries.reserve(s.entries.size());
  for (const SetlistEntry& e : s.entries) entries.emplace_back(e.toJson());
  ValueMap m;
  m.set(QStringLiteral("name"), s.name);
  m.set(QStringLiteral("entries"), std::move(entries));
  m.set(QStringLiteral("updatedAt"), detail::millisValue(s.updatedAt));
  m.set(QStringLiteral("updatedBy"), s.updatedBy);
  m.set(QStringLiteral("deleted"), s.deleted);
  return m;
}

Setlist setlistFromFields(const QString& id, const QString& bandId, const ValueMap& f) {
  return Setlist{
      .id = id,
      .bandId = bandId,
      .name = detail::textField(f, QStringLiteral("name")),
      .entries = entriesField(f),
      .updatedAt = fieldsUpdatedAt(f),
      .updatedBy = detail::textField(f, QStringLiteral("updatedBy")),
      .deleted = detail::boolField(f, QStringLiteral("deleted")),
      .syncedAt = std::nullopt,
  };
}

}  // namespace qv
