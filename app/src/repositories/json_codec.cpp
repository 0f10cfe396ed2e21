/*
 * Turns list columns into JSON text and back. Decoding parses the text, insists on an array, then
 * converts element by element, so one bad element fails the whole decode. The song id remap works
 * on the parsed JSON rather than on SetlistEntry, so entries that would not decode still pass
 * through.
 */
#include "repositories/json_codec.h"

#include "core/errors.h"
#include "core/plain_value.h"

namespace qv {

namespace {

// The result refers into `parsed`, so callers keep the parsed value in a local while they loop.
// `what` only names the column in the error text.
const ValueList& arrayOf(const Value& parsed, const char* what) {
  if (!parsed.isList()) throw FormatError(QStringLiteral("Stored %1 are not a JSON array").arg(QLatin1String(what)));
  return parsed.toList();
}

}  // namespace

QStringList JsonCodec::decodeTags(const QString& text) {
  const Value parsed = parseJson(text);
  QStringList tags;
  for (const Value& v : arrayOf(parsed, "tags")) {
    if (!v.isString()) throw FormatError(QStringLiteral("Stored tags hold a value that is not text"));
    tags.push_back(v.toString());
  }
  return tags;
}

QString JsonCodec::encodeTags(const QStringList& tags) {
  ValueList list;
  list.reserve(tags.size());
  for (const QString& tag : tags) list.emplace_back(tag);
  return writeJson(Value(std::move(list)));
}

QList<SetlistEntry> JsonCodec::decodeEntries(const QString& text) {
  const Value parsed = parseJson(text);
  QList<SetlistEntry> entries;
  for (const Value& v : arrayOf(parsed, "entries")) entries.push_back(SetlistEntry::fromJson(v));
  return entries;
}

QString JsonCodec::encodeEntries(const QList<SetlistEntry>& entries) {
  ValueList list;
  list.reserve(entries.size());
  for (const SetlistEntry& e : entries) list.emplace_back(e.toJson());
  return writeJson(Value(std::move(list)));
}

QString JsonCodec::remapEntrySongIds(const QString& entriesText, const QHash<QString, QString>& newIdOf) {
  if (newIdOf.isEmpty()) return entriesText;
  const Value parsed = parseJson(entriesText);
  if (!parsed.isList()) return entriesText;
  ValueList out = parsed.toList();
  bool changed = false;
  for (Value& element : out) {
    const Value* songId = element.member(QStringLiteral("songId"));
    if (!songId || !songId->isString()) continue;
    // Each entry is looked up once: with a→b and b→c in the map, an entry for a becomes b, not c.
    auto mapped = newIdOf.find(songId->toString());
    if (mapped == newIdOf.end()) continue;
    ValueMap entry = element.toMap();
    entry.set(QStringLiteral("songId"), mapped.value());
    element = Value(std::move(entry));
    changed = true;
  }
  // Unchanged entries give back the original text, so its spacing and member order are not
  // rewritten for nothing.
  return changed ? writeJson(Value(std::move(out))) : entriesText;
}

}  // namespace qv
