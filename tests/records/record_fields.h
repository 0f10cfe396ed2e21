/*
 * Renders records as lists of texts that tests can compare and print. The fieldText overloads
 * render single values, QV_FIELD_TEXTS pairs them with names taken from its own argument list, and
 * a fieldTexts overload for each record type unpacks the record and passes its fields on. A
 * setlist goes round once more, since its entries are rendered through fieldTexts themselves.
 * unsetFields compares two finished lists by position.
 */
#pragma once

// Records have no equality on purpose; tests compare them here, field by
// field, as "name: value" texts in declaration order. Each record's fields
// are listed once, through a structured binding, which stops compiling when
// the record gains a field that is not listed.

#include "records/band.h"
#include "records/local_audio_ref.h"
#include "records/membership.h"
#include "records/note.h"
#include "records/setlist.h"
#include "records/song.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv::test {

// The quotes keep an empty text apart from an absent one, and the text "true" apart from the flag.
inline QString fieldText(const QString& text) { return u'"' + text + u'"'; }
inline QString fieldText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }
// A plain int converts equally well to qint64 and to bool, so a record field of type int would
// make the call ambiguous and not compile.
inline QString fieldText(qint64 number) { return QString::number(number); }
// The offset shows, so a time that changed its spec differs.
inline QString fieldText(const QDateTime& time) { return time.toString(Qt::ISODateWithMs); }
inline QString fieldText(NoteVisibility visibility) { return toString(visibility); }
inline QString fieldText(MembershipRole role) { return toString(role); }
inline QString fieldText(const QStringList& texts) {
  QStringList quoted;
  // Quoting each element keeps its borders visible: the single text "a, b" gives ["a, b"], while
  // two texts give ["a", "b"].
  for (const QString& text : texts) quoted << fieldText(text);
  return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}
inline QString fieldText(const TagColorMap& colors) {
  QStringList entries;
  // Keys are quoted and colours are bare numbers, so rock with colour 3 gives {"rock":3}.
  for (auto it = colors.begin(); it != colors.end(); ++it) entries << fieldText(it.key()) + u':' + QString::number(*it);
  return u'{' + entries.join(QStringLiteral(", ")) + u'}';
}
template <class T>
QString fieldText(const std::optional<T>& value) {
  // A set value goes to the overload for its own type. The word absent has no quotes, so it can't
  // be mistaken for a text that reads "absent".
  return value ? fieldText(*value) : QStringLiteral("absent");
}
// Declared here because namedFieldTexts must see it: a template finds later overloads only through
// the namespaces of its argument types, and this one lives in qv::test. The body has to wait until
// fieldTexts for an entry exists. A new fieldText overload for another type belongs above the
// template too.
QString fieldText(const QList<SetlistEntry>& entries);

// "name: value" for each field; `names` is the stringised argument list.
template <class... Fields>
QStringList namedFieldTexts(const char* names, const Fields&... fields) {
  // Splitting at commas works only while every macro argument is a plain name. An argument such as
  // f(a, b) would give two keys for one value and shift the names after it. The blanks that follow
  // the commas are trimmed below.
  const QStringList keys = QString::fromLatin1(names).split(u',');
  // A braced list is evaluated from left to right, so values[i] belongs to keys[i].
  const QStringList values{fieldText(fields)...};
  QStringList out;
  for (qsizetype i = 0; i < values.size(); ++i) out << keys[i].trimmed() + QStringLiteral(": ") + values[i];
  return out;
}
// The arguments are used twice, once as source text for the names and once as values, so names and
// values can't drift apart.
#define QV_FIELD_TEXTS(...) ::qv::test::namedFieldTexts(#__VA_ARGS__, __VA_ARGS__)

inline QStringList fieldTexts(const Song& song) {
  // Names bind by position, not by spelling. Two fields of the same type swapped here would still
  // compile and print under each other's name.
  const auto& [id, bandId, title, artist, songKey, tempo, tags, tagColors, durationSeconds, chordproBody, spotifyUrl,
               audioUrl, youtubeUrl, autoscrollSeconds, chartIsPdf, updatedAt, updatedBy, createdAt, createdBy,
               createdDevice, updatedDevice, conflictOf, chartUpdatedAt, chartParentHash, deleted, syncedAt] = song;
  // The compiler checks the number of names in the binding but not in this call, so a field left
  // out here would drop out of the comparison silently. A new field has to go into both lists.
  return QV_FIELD_TEXTS(id, bandId, title, artist, songKey, tempo, tags, tagColors, durationSeconds, chordproBody,
                        spotifyUrl, audioUrl, youtubeUrl, autoscrollSeconds, chartIsPdf, updatedAt, updatedBy,
                        createdAt, createdBy, createdDevice, updatedDevice, conflictOf, chartUpdatedAt, chartParentHash,
                        deleted, syncedAt);
}

inline QStringList fieldTexts(const SetlistEntry& entry) {
  const auto& [songId, order, keyOverride, tempoOverride, capoOverride] = entry;
  return QV_FIELD_TEXTS(songId, order, keyOverride, tempoOverride, capoOverride);
}

inline QString fieldText(const QList<SetlistEntry>& entries) {
  QStringList texts;
  // Braces mark where each entry ends, as in [{songId: "s1", order: 3, ...}, {...}].
  for (const SetlistEntry& entry : entries) texts << u'{' + fieldTexts(entry).join(QStringLiteral(", ")) + u'}';
  return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

inline QStringList fieldTexts(const Setlist& setlist) {
  const auto& [id, bandId, name, entries, updatedAt, updatedBy, deleted, syncedAt] = setlist;
  return QV_FIELD_TEXTS(id, bandId, name, entries, updatedAt, updatedBy, deleted, syncedAt);
}

inline QStringList fieldTexts(const Note& note) {
  const auto& [id, bandId, songId, memberId, visibility, lineAnchor, anchorText, anchorOccurrence, body, updatedAt,
               updatedBy, deleted] = note;
  return QV_FIELD_TEXTS(id, bandId, songId, memberId, visibility, lineAnchor, anchorText, anchorOccurrence, body,
                        updatedAt, updatedBy, deleted);
}

inline QStringList fieldTexts(const Band& band) {
  const auto& [id, name, bandCode, createdAt, updatedAt, updatedBy, deleted, logoRev, localLogoRev] = band;
  return QV_FIELD_TEXTS(id, name, bandCode, createdAt, updatedAt, updatedBy, deleted, logoRev, localLogoRev);
}

inline QStringList fieldTexts(const Membership& membership) {
  const auto& [id, bandId, userId, displayName, role, updatedAt, updatedBy, deleted] = membership;
  return QV_FIELD_TEXTS(id, bandId, userId, displayName, role, updatedAt, updatedBy, deleted);
}

inline QStringList fieldTexts(const LocalAudioRef& ref) {
  const auto& [filePath, fileName] = ref;
  return QV_FIELD_TEXTS(filePath, fileName);
}

// The texts of `sample` that equal those of `plain`, a default-made record
// of its type: a sample meant to set every field gives none.
inline QStringList unsetFields(const QStringList& sample, const QStringList& plain) {
  // Both lists must come from the same record type, since they are walked by one index. An entry
  // sample left at the default order, 0, would return "order: 0", which names the forgotten field.
  QStringList out;
  for (qsizetype i = 0; i < sample.size(); ++i) {
    if (sample[i] == plain[i]) out << sample[i];
  }
  return out;
}

}  // namespace qv::test
