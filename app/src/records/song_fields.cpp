/*
 * Converts a song to and from its field map, and decides which differences between two field
 * values count as work and as a claim. Writing and reading mirror each other key by key, so a
 * field added to one direction is lost unless the other gets it too. Tag colours pass through
 * their own text codec both ways. The claim test builds on the work test, which looks at charts by
 * their authored content.
 */
#include "records/song_fields.h"

#include "chordpro/metadata_edit.h"
#include "records/field_utils.h"
#include "records/field_values.h"
#include "records/tag_colors.h"

#include <QCryptographicHash>
#include <algorithm>

namespace qv {

using detail::boolField;
using detail::millisValue;
using detail::optionalIntField;
using detail::optionalTextField;
using detail::optionalTimeField;
using detail::orNull;
using detail::textField;

namespace {

// Keeps the order and any duplicates; tags are written as spelled, not as their keys.
ValueList tagValues(const QStringList& tags) {
  ValueList list;
  list.reserve(tags.size());
  for (const QString& tag : tags) list.emplace_back(tag);
  return list;
}

// Only text elements of a list count; anything but a list gives no tags.
QStringList tagsField(const ValueMap& fields) {
  QStringList tags;
  const Value* v = fields.get(QStringLiteral("tags"));
  // A missing key gives a null pointer, so that test must come before isList.
  if (!v || !v->isList()) return tags;
  for (const Value& e : v->toList()) {
    // A mixed list such as "a", 3, "b" reads as the two tags a and b.
    if (e.isString()) tags.push_back(e.toString());
  }
  return tags;
}

// Text that isn't valid colour JSON also ends as the empty map, inside decodeTagColors.
TagColorMap tagColorsField(const ValueMap& fields) {
  const Value* v = fields.get(QStringLiteral("tagColors"));
  if (!v || !v->isString()) return {};
  return decodeTagColors(v->toString());
}

// Folds null and every non-text kind into the empty text, so that songWorkChanged sees no
// difference between a null chart and an empty one.
QString chartText(const Value& value) { return value.isString() ? value.toString() : QString(); }

}  // namespace

ValueMap songToFields(const Song& s) {
  ValueMap m;
  m.set(QStringLiteral("title"), s.title);
  m.set(QStringLiteral("artist"), s.artist);
  m.set(QStringLiteral("songKey"), orNull(s.songKey));
  m.set(QStringLiteral("tempo"), orNull(s.tempo));
  m.set(QStringLiteral("tags"), tagValues(s.tags));
  // The encoder gives nothing when no valid colour survives, so a map holding only invalid entries
  // is written as null too.
  m.set(QStringLiteral("tagColors"), orNull(encodeTagColors(s.tagColors)));
  m.set(QStringLiteral("durationSeconds"), orNull(s.durationSeconds));
  m.set(QStringLiteral("autoscrollSeconds"), orNull(s.autoscrollSeconds));
  m.set(QStringLiteral("chordproBody"), s.chordproBody);
  m.set(QStringLiteral("spotifyUrl"), orNull(s.spotifyUrl));
  m.set(QStringLiteral("audioUrl"), orNull(s.audioUrl));
  m.set(QStringLiteral("youtubeUrl"), orNull(s.youtubeUrl));
  // False is written as null, unlike "deleted" below, which carries its boolean either way;
  // songFromFields turns the null back into false.
  m.set(QStringLiteral("chartIsPdf"), s.chartIsPdf ? Value(true) : Value());
  m.set(QStringLiteral("updatedAt"), millisValue(s.updatedAt));
  m.set(QStringLiteral("updatedBy"), s.updatedBy);
  m.set(QStringLiteral("createdAt"), millisValue(s.createdAt));
  m.set(QStringLiteral("createdBy"), orNull(s.createdBy));
  m.set(QStringLiteral("createdDevice"), orNull(s.createdDevice));
  m.set(QStringLiteral("updatedDevice"), orNull(s.updatedDevice));
  m.set(QStringLiteral("conflictOf"), orNull(s.conflictOf));
  m.set(QStringLiteral("chartUpdatedAt"), millisValue(s.chartUpdatedAt));
  m.set(QStringLiteral("chartParentHash"), orNull(s.chartParentHash));
  m.set(QStringLiteral("deleted"), s.deleted);
  return m;
}

// A round trip through songToFields isn't an exact copy: the sync time is dropped, and tag colours
// come back under their trimmed, lower-cased keys. The ids aren't in the map, so the caller has to
// bring them.
Song songFromFields(const QString& id, const QString& bandId, const ValueMap& f) {
  return Song{
      .id = id,
      .bandId = bandId,
      .title = textField(f, QStringLiteral("title")),
      .artist = textField(f, QStringLiteral("artist")),
      .songKey = optionalTextField(f, QStringLiteral("songKey")),
      .tempo = optionalIntField(f, QStringLiteral("tempo")),
      .tags = tagsField(f),
      .tagColors = tagColorsField(f),
      .durationSeconds = optionalIntField(f, QStringLiteral("durationSeconds")),
      .chordproBody = textField(f, QStringLiteral("chordproBody")),
      .spotifyUrl = optionalTextField(f, QStringLiteral("spotifyUrl")),
      .audioUrl = optionalTextField(f, QStringLiteral("audioUrl")),
      .youtubeUrl = optionalTextField(f, QStringLiteral("youtubeUrl")),
      .autoscrollSeconds = optionalIntField(f, QStringLiteral("autoscrollSeconds")),
      .chartIsPdf = boolField(f, QStringLiteral("chartIsPdf")),
      .updatedAt = fieldsUpdatedAt(f),
      .updatedBy = textField(f, QStringLiteral("updatedBy")),
      .createdAt = optionalTimeField(f, QStringLiteral("createdAt")),
      .createdBy = optionalTextField(f, QStringLiteral("createdBy")),
      .createdDevice = optionalTextField(f, QStringLiteral("createdDevice")),
      .updatedDevice = optionalTextField(f, QStringLiteral("updatedDevice")),
      .conflictOf = optionalTextField(f, QStringLiteral("conflictOf")),
      .chartUpdatedAt = fieldsAttributionAt(f),
      .chartParentHash = optionalTextField(f, QStringLiteral("chartParentHash")),
      .deleted = boolField(f, QStringLiteral("deleted")),
      .syncedAt = std::nullopt,
  };
}

// songFromFields reads the chart time through this as well, so a bare map and the song built from
// it agree.
std::optional<QDateTime> fieldsAttributionAt(const ValueMap& fields) {
  return optionalTimeField(fields, QStringLiteral("chartUpdatedAt"));
}

// Hashes the text exactly as given. Changing only a tempo line therefore gives another hash,
// although songWorkChanged sees no work in it.
QString chartBodyHash(const QString& chordproBody) {
  return QString::fromLatin1(QCryptographicHash::hash(chordproBody.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool songWorkChanged(const QString& field, const Value& one, const Value& other) {
  if (field == u"chordproBody") {
    const QString a = chartText(one);
    const QString b = chartText(other);
    // Equal texts stop at the first test, so the authored content is worked out only for charts
    // that differ. If just the tempo line went from 120 to 124, the texts differ but the authored
    // contents match, and the result is false.
    return a != b && chartAuthoredContent(a) != chartAuthoredContent(b);
  }
  return !(one == other);
}

bool localEditClaimsRow(const QString& field, const Value& oldValue, const Value& newValue) {
  // The name is tested first, so a change of title, say, gives false however different the two
  // values are.
  return (field == u"chordproBody" || field == u"deleted") && songWorkChanged(field, oldValue, newValue);
}

bool songLocalEditClaimsRow(const QString& newTagColors) {
  // "tagColors" is neither of the two claiming fields, so the result is false for any text, and
  // the null passed as the old value has no influence.
  return localEditClaimsRow(QStringLiteral("tagColors"), Value(), Value(newTagColors));
}

}  // namespace qv
