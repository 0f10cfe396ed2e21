/*
 * Turns a list of slot summaries into JSON text and back, and derives changed copies of such a
 * list. Decoding drops or defaults what is malformed instead of failing, while encoding writes the
 * same member names that decoding looks for. legacyCount is taken from the text when decoding but
 * counted afresh when encoding, so the value held in memory is not what gets written. The editing
 * methods leave their own index unchanged and return a new one.
 */
#include "backup/snapshot_index.h"

#include "core/errors.h"
#include "core/plain_value.h"

namespace qv {

namespace {

const QString kAccount = QString::fromLatin1(kAccountSlotId);

// A missing or non-integer count reads as 0, so a bad count such as the string "12" does not cost
// the whole entry.
qint64 countOf(const Value& entry, const QString& name) {
  const Value* value = entry.member(name);
  return value && value->isInt() ? value->toInt() : 0;
}

// Only deviceId (a non-empty string) and backedUpAt (an integer) are required; the rest falls
// back. An entry with just deviceId "d1" and backedUpAt 0 becomes slot "d1", named "d1", dated
// 1970-01-01 UTC, with no bands and zero counts.
std::optional<DeviceSnapshotSummary> entryOf(const Value& entry) {
  if (!entry.isMap()) return std::nullopt;
  const Value* deviceId = entry.member(QStringLiteral("deviceId"));
  const Value* backedUpAt = entry.member(QStringLiteral("backedUpAt"));
  if (!deviceId || !deviceId->isString() || deviceId->toString().isEmpty()) return std::nullopt;
  if (!backedUpAt || !backedUpAt->isInt()) return std::nullopt;
  DeviceSnapshotSummary summary;
  summary.deviceId = deviceId->toString();
  const Value* slotId = entry.member(QStringLiteral("slotId"));
  // Entries of earlier releases had no slot id: their slot is their device.
  summary.slotId =
      slotId && slotId->isString() && !slotId->toString().isEmpty() ? slotId->toString() : summary.deviceId;
  const Value* deviceName = entry.member(QStringLiteral("deviceName"));
  summary.deviceName = deviceName && deviceName->isString() ? deviceName->toString() : summary.deviceId;
  summary.backedUpAt = QDateTime::fromMSecsSinceEpoch(backedUpAt->toInt(), Qt::UTC);
  if (const Value* names = entry.member(QStringLiteral("bandNames")); names && names->isList()) {
    for (const Value& name : names->toList()) {
      if (name.isString()) summary.library.bandNames << name.toString();
    }
  }
  LibraryBackupSummary& library = summary.library;
  library.songCount = countOf(entry, QStringLiteral("songCount"));
  library.setlistCount = countOf(entry, QStringLiteral("setlistCount"));
  library.noteCount = countOf(entry, QStringLiteral("noteCount"));
  library.pdfChartCount = countOf(entry, QStringLiteral("pdfChartCount"));
  library.songArtCount = countOf(entry, QStringLiteral("songArtCount"));
  library.syncedBandCount = countOf(entry, QStringLiteral("syncedBandCount"));
  library.localOnlySongCount = countOf(entry, QStringLiteral("localOnlySongCount"));
  return summary;
}

// The counterpart of entryOf: a member written here but not read there is lost the next time an
// index is decoded and written back.
Value valueOf(const DeviceSnapshotSummary& summary) {
  ValueList names;
  for (const QString& name : summary.library.bandNames) names.emplace_back(name);
  const LibraryBackupSummary& library = summary.library;
  ValueMap entry;
  entry.set(QStringLiteral("slotId"), summary.slotId);
  entry.set(QStringLiteral("deviceId"), summary.deviceId);
  entry.set(QStringLiteral("deviceName"), summary.deviceName);
  // Milliseconds since the epoch carry no time zone; entryOf reads them back as UTC.
  entry.set(QStringLiteral("backedUpAt"), summary.backedUpAt.toMSecsSinceEpoch());
  entry.set(QStringLiteral("bandNames"), std::move(names));
  entry.set(QStringLiteral("songCount"), library.songCount);
  entry.set(QStringLiteral("setlistCount"), library.setlistCount);
  entry.set(QStringLiteral("noteCount"), library.noteCount);
  entry.set(QStringLiteral("pdfChartCount"), library.pdfChartCount);
  entry.set(QStringLiteral("songArtCount"), library.songArtCount);
  entry.set(QStringLiteral("syncedBandCount"), library.syncedBandCount);
  entry.set(QStringLiteral("localOnlySongCount"), library.localOnlySongCount);
  return entry;
}

}  // namespace

SnapshotIndex SnapshotIndex::decode(const QString& text) {
  Value root;
  try {
    root = parseJson(text);
  } catch (const FormatError&) {
    return {};
  }
  const Value* snapshots = root.member(QStringLiteral("snapshots"));
  if (!root.isMap() || !snapshots || !snapshots->isList()) return {};
  SnapshotIndex index;
  // Entries sharing a slot id are all kept here; the next upsert or remove of that slot drops
  // every one of them.
  for (const Value& entry : snapshots->toList()) {
    if (std::optional<DeviceSnapshotSummary> summary = entryOf(entry)) index.snapshots << std::move(*summary);
  }
  // An absent or non-integer count stays unset, which is not the same as 0: see declaresNoLegacy.
  if (const Value* legacy = root.member(QStringLiteral("legacyCount")); legacy && legacy->isInt())
    index.legacyCount = legacy->toInt();
  return index;
}

QString SnapshotIndex::encode() const {
  ValueList entries;
  qint64 legacy = 0;
  for (const DeviceSnapshotSummary& summary : snapshots) {
    entries.push_back(valueOf(summary));
    // Entries for the account, "d1" and "d2" give a legacyCount of 2, whatever this index's own
    // legacyCount says.
    if (!summary.isAccount()) ++legacy;
  }
  ValueMap root;
  root.set(QStringLiteral("version"), qint64(1));
  root.set(QStringLiteral("legacyCount"), legacy);
  root.set(QStringLiteral("snapshots"), std::move(entries));
  return writeJson(root);
}

QSet<QString> SnapshotIndex::slotIds() const {
  QSet<QString> ids;
  for (const DeviceSnapshotSummary& summary : snapshots) ids.insert(summary.slotId);
  return ids;
}

SnapshotIndex SnapshotIndex::legacyOnly() const {
  SnapshotIndex legacy;
  for (const DeviceSnapshotSummary& summary : snapshots) {
    if (!summary.isAccount()) legacy.snapshots << summary;
  }
  return legacy;
}

bool SnapshotIndex::declaresNoLegacy() const {
  // An unset optional compares unequal to 0, so an index that was missing or unreadable does not
  // declare anything.
  if (legacyCount != 0) return false;
  // A count of 0 in the text is not enough: a legacy entry listed beside it overrules it.
  for (const DeviceSnapshotSummary& summary : snapshots) {
    if (!summary.isAccount()) return false;
  }
  return true;
}

SnapshotIndex SnapshotIndex::upsert(const DeviceSnapshotSummary& summary) const {
  // Removing first keeps one entry per slot and moves the updated one to the end: a, b, c with a
  // new a becomes b, c, a.
  SnapshotIndex next = remove(summary.slotId);
  next.snapshots << summary;
  return next;
}

SnapshotIndex SnapshotIndex::remove(const QString& slotId) const {
  SnapshotIndex next;
  next.legacyCount = legacyCount;
  for (const DeviceSnapshotSummary& summary : snapshots) {
    if (summary.slotId != slotId) next.snapshots << summary;
  }
  return next;
}

SnapshotIndex SnapshotIndex::mergedWith(const SnapshotIndex& other) const {
  SnapshotIndex merged = *this;
  // Holds this index's slots only, so its entries win a conflict: a1, b1 merged with b2, c2 gives
  // a1, b1, c2.
  const QSet<QString> own = slotIds();
  for (const DeviceSnapshotSummary& summary : other.snapshots) {
    if (!own.contains(summary.slotId)) merged.snapshots << summary;
  }
  return merged;
}

}  // namespace qv
