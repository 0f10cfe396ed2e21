/*
 * Implements setlist entries, their stored form and the functions that copy or extend a setlist. A
 * break is not a type of its own but an entry whose songId starts with a fixed prefix. toJson and
 * fromJson must agree on their keys; the reader is strict and reports each malformed part through
 * badEntry, which throws. Copying and appending return new values and leave their input alone.
 */
#include "records/setlist.h"

#include "core/errors.h"

namespace qv {

namespace {

// Part of the stored form: with another prefix, breaks already saved would read as songs.
const QString kBreakPrefix = QStringLiteral("break:");

[[noreturn]] void badEntry(const QString& why) { throw FormatError(QStringLiteral("Malformed setlist entry: ") + why); }

template <class T, class Read>
std::optional<T> optionalMember(const ValueMap& map, const QString& key, bool (Value::*isKind)() const, Read read) {
  const Value* v = map.get(key);
  if (!v || v->isNull()) return std::nullopt;
  // The kind is tested before read runs, so the lambdas below can convert without checking.
  if (!(v->*isKind)()) badEntry(QStringLiteral("\"%1\" has the wrong kind").arg(key));
  return read(*v);
}

std::optional<QString> optionalText(const ValueMap& map, const QString& key) {
  return optionalMember<QString>(map, key, &Value::isString, [](const Value& v) { return v.toString(); });
}

std::optional<qint64> optionalInt(const ValueMap& map, const QString& key) {
  // Stricter than the cloud number reads in field_values: 120.5 is refused here, not truncated.
  return optionalMember<qint64>(map, key, &Value::isInt, [](const Value& v) { return v.toInt(); });
}

}  // namespace

SetlistEntry SetlistEntry::copyWith(const SetlistEntryChanges& c) const {
  SetlistEntry e = *this;
  applyChange(e.order, c.order);
  applyChange(e.keyOverride, c.keyOverride);
  applyChange(e.tempoOverride, c.tempoOverride);
  applyChange(e.capoOverride, c.capoOverride);
  return e;
}

bool SetlistEntry::isBreak() const { return songId.startsWith(kBreakPrefix); }

// "break:Encore" gives "Encore". A break without a label also gives an empty string, so only
// isBreak tells it from a song.
QString SetlistEntry::breakLabel() const { return isBreak() ? songId.mid(kBreakPrefix.size()) : QString(); }

SetlistEntry SetlistEntry::breakEntry(const QString& label, qint64 order) {
  // The label is not checked here; validateSetlistFields refuses blank, padded or over-long ones.
  return SetlistEntry{.songId = kBreakPrefix + label, .order = order};
}

ValueMap SetlistEntry::toJson() const {
  ValueMap m;
  m.set(QStringLiteral("songId"), songId);
  m.set(QStringLiteral("order"), order);
  if (keyOverride) m.set(QStringLiteral("keyOverride"), *keyOverride);
  if (tempoOverride) m.set(QStringLiteral("tempoOverride"), *tempoOverride);
  if (capoOverride) m.set(QStringLiteral("capoOverride"), *capoOverride);
  return m;
}

SetlistEntry SetlistEntry::fromJson(const Value& json) {
  if (!json.isMap()) badEntry(QStringLiteral("not an object"));
  const ValueMap& m = json.toMap();
  const Value* songId = m.get(QStringLiteral("songId"));
  if (!songId || !songId->isString()) badEntry(QStringLiteral("\"songId\" is not text"));
  const Value* order = m.get(QStringLiteral("order"));
  if (!order || !order->isInt()) badEntry(QStringLiteral("\"order\" is not an integer"));
  return SetlistEntry{
      .songId = songId->toString(),
      .order = order->toInt(),
      .keyOverride = optionalText(m, QStringLiteral("keyOverride")),
      .tempoOverride = optionalInt(m, QStringLiteral("tempoOverride")),
      .capoOverride = optionalInt(m, QStringLiteral("capoOverride")),
  };
}

Setlist Setlist::copyWith(const SetlistChanges& c) const {
  Setlist s = *this;
  applyChange(s.name, c.name);
  // Replaces the whole list; entries are not merged.
  applyChange(s.entries, c.entries);
  applyChange(s.updatedAt, c.updatedAt);
  applyChange(s.updatedBy, c.updatedBy);
  return s;
}

QList<SetlistEntry> newSetlistEntriesAfter(qint64 start, const QStringList& songIds) {
  QList<SetlistEntry> out;
  out.reserve(songIds.size());
  // Filled in place: moving a temporary in made GCC 12 at -O3 warn of its
  // empty optionals as maybe uninitialised.
  for (const QString& id : songIds) {
    SetlistEntry& entry = out.emplace_back();
    entry.songId = id;
    // size() already counts the entry just added, hence the - 1: with start 5 the first gets 5 + 1
    // - 1 = 5 and the second 6.
    entry.order = start + out.size() - 1;
  }
  return out;
}

QList<SetlistEntry> appendSongsToSetlist(const QList<SetlistEntry>& entries, const QStringList& songIds) {
  QList<SetlistEntry> out = entries;
  // Three existing entries make the new ones 3, 4 and so on, even if the old orders are 0, 1 and
  // 7.
  out.append(newSetlistEntriesAfter(entries.size(), songIds));
  return out;
}

}  // namespace qv
