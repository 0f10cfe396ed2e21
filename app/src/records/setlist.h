#pragma once

#include "core/plain_value.h"
#include "records/change.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// What SetlistEntry::copyWith may replace; a field left out is kept.
struct SetlistEntryChanges {
  std::optional<qint64> order{};
  Clearable<QString> keyOverride{};
  Clearable<qint64> tempoOverride{};
  Clearable<qint64> capoOverride{};
};

// One place in a setlist: a song, or a break whose songId is "break:" followed
// by its label. A value; no equality.
struct SetlistEntry {
  QString songId{};
  qint64 order = 0;
  std::optional<QString> keyOverride{};
  std::optional<qint64> tempoOverride{};
  std::optional<qint64> capoOverride{};

  // A new entry with `changes` applied; songId never changes.
  SetlistEntry copyWith(const SetlistEntryChanges& changes = {}) const;

  bool isBreak() const;
  // The text after "break:", untrimmed; empty for a song entry.
  QString breakLabel() const;

  // The break entry "break:<label>" at `order`, label as given, no overrides.
  static SetlistEntry breakEntry(const QString& label, qint64 order);

  // {"songId":…,"order":…} then "keyOverride", "tempoOverride" and
  // "capoOverride", each only when set: the element of stored and cloud
  // entry lists.
  ValueMap toJson() const;
  // Reads toJson's form. Throws FormatError when `json` is no object, when
  // "songId" is not text or "order" not an integer (both required), or when
  // an override has the wrong kind (null counts as absent).
  static SetlistEntry fromJson(const Value& json);
};

// What Setlist::copyWith may replace; a field left out is kept.
struct SetlistChanges {
  std::optional<QString> name{};
  std::optional<QList<SetlistEntry>> entries{};
  std::optional<QDateTime> updatedAt{};
  std::optional<QString> updatedBy{};
};

// A named, ordered list of entries of a band. Treated as immutable; no equality.
struct Setlist {
  QString id{};
  QString bandId{};
  QString name{};
  QList<SetlistEntry> entries{};
  QDateTime updatedAt{};
  QString updatedBy{};
  bool deleted = false;
  std::optional<QDateTime> syncedAt{};

  // A new record with `changes` applied; id, band, deleted and syncedAt kept.
  Setlist copyWith(const SetlistChanges& changes = {}) const;
};

// One plain entry per id, in order, numbered start, start + 1, …
QList<SetlistEntry> newSetlistEntriesAfter(qint64 start, const QStringList& songIds);

// `entries` unchanged, then new entries for `songIds` numbered from the count
// of existing entries (not from the highest order).
QList<SetlistEntry> appendSongsToSetlist(const QList<SetlistEntry>& entries, const QStringList& songIds);

}  // namespace qv
