// What a push sends for a row, which of the sent fields may only be written
// while the server still holds the row's base, and the payload's size for a
// group's budget. The attribution rules live here: an update names its
// author only when authored work changed, so another member's edit of other
// fields keeps its name on the server.

#include "records/song_fields.h"
#include "sync/sync_engine.h"

#include <algorithm>

namespace qv {
namespace {

const QString kPayloadChart = QStringLiteral("chordproBody");
const QString kPayloadChartParent = QStringLiteral("chartParentHash");
const QString kPayloadChartUpdatedAt = QStringLiteral("chartUpdatedAt");
const QString kPayloadUpdatedAt = QStringLiteral("updatedAt");
const QString kPayloadUpdatedBy = QStringLiteral("updatedBy");
const QString kPayloadUpdatedDevice = QStringLiteral("updatedDevice");

const QStringList& creationFields() {
  static const QStringList fields{QStringLiteral("createdAt"), QStringLiteral("createdBy"),
                                  QStringLiteral("createdDevice"), QStringLiteral("conflictOf")};
  return fields;
}

// Fields an update never compares one by one.
const QSet<QString>& bookkeepingFields() {
  // The set is built once, at the first call. It holds the creation fields too, so the compare
  // loop of changedFields passes over them and leaves them to its second loop, which has a
  // stricter rule.
  static const QSet<QString> fields = [] {
    QSet<QString> all{kPayloadUpdatedAt, kPayloadUpdatedBy, kPayloadUpdatedDevice, kPayloadChartUpdatedAt,
                      kPayloadChartParent};
    for (const QString& field : creationFields()) all.insert(field);
    return all;
  }();
  return fields;
}

// A missing key reads as null, so a field absent on one side and null on the other counts as
// unchanged and is not sent.
Value valueIn(const ValueMap& fields, const QString& field) {
  const Value* value = fields.get(field);
  return value ? *value : Value();
}

// "updatedDevice" as sent: a null device removes the server's.
std::variant<Value, RemoteFieldValue> deviceValue(const Value& device) {
  if (device.isNull()) return RemoteFieldValue::Delete;
  return device;
}

}  // namespace

// Without a base the whole row is sent as a new document. With one, only the fields that differ
// from the base go out, followed by the bookkeeping. For a song whose only change lies outside the
// attribution fields, the payload is that field plus "updatedAt", with no "updatedBy".
RemoteFieldMap SyncEngine::changedFields(const SyncRow& row) const {
  RemoteFieldMap payload;
  const ValueMap& fields = row.fields;
  if (!row.base) {
    static const QStringList droppedWhenNull =
        creationFields() + QStringList{kPayloadUpdatedDevice, QStringLiteral("tagColors")};
    for (const auto& [key, value] : fields) {
      if (config_.serverOnlyFields.contains(key)) continue;
      // Only these fields are left out of a new document when null; a null in another field is
      // sent as a null.
      if (value.isNull() && droppedWhenNull.contains(key)) continue;
      payload.set(key, value);
    }
    // This replaces the plain value the loop set, or adds the delete marker for a null device the
    // loop skipped.
    if (const Value* device = fields.get(kPayloadUpdatedDevice))
      payload.set(kPayloadUpdatedDevice, deviceValue(*device));
    return payload;
  }
  const ValueMap& base = *row.base;
  const MergeConfig& merge = config_.merge;
  // Collections without attribution fields, such as setlists and notes, name the author in every
  // update.
  bool attributed = merge.attributionFields.isEmpty();
  for (const QString& field : merge.fields) {
    if (config_.serverOnlyFields.contains(field) || bookkeepingFields().contains(field)) continue;
    const Value mine = valueIn(fields, field);
    const Value based = valueIn(base, field);
    if (mine == based) continue;
    payload.set(field, mine);
    if (merge.attributionFields.contains(field)) {
      // The field is already in the payload here, so a chart that differs without authored change
      // is still sent, only without a new author.
      const bool changed =
          merge.workChanged ? merge.workChanged(field, mine, based) : deepWorkChanged(field, mine, based);
      if (changed) attributed = true;
    }
  }
  for (const QString& field : creationFields()) {
    const Value mine = valueIn(fields, field);
    // An update sends a creation field only when it holds a value the base lacks; a null here
    // never clears the server's.
    if (!mine.isNull() && mine != valueIn(base, field)) payload.set(field, mine);
  }
  // Set even when no field differed, so an update payload is never empty.
  payload.set(kPayloadUpdatedAt, valueIn(fields, kPayloadUpdatedAt));
  if (attributed) {
    payload.set(kPayloadUpdatedBy, valueIn(fields, kPayloadUpdatedBy));
    if (const Value* device = fields.get(kPayloadUpdatedDevice))
      payload.set(kPayloadUpdatedDevice, deviceValue(*device));
    if (const Value* chartTime = fields.get(kPayloadChartUpdatedAt)) payload.set(kPayloadChartUpdatedAt, *chartTime);
  }
  // The parent hash goes out only beside a chart. When the chart is not sent, the server's hash
  // stays untouched.
  if (payload.contains(kPayloadChart)) {
    if (const Value* parent = fields.get(kPayloadChartParent)) payload.set(kPayloadChartParent, *parent);
  }
  return payload;
}

// Names the sent fields whose value depends on the base: those with a merger, and a chart sent
// without authored change. For a setlist that changes "entries" the result is that one name. A row
// without a base has nothing to be compared with, so the list is empty.
QStringList SyncEngine::guardedFields(const SyncRow& row, const RemoteFieldMap& payload) const {
  if (!row.base) return {};
  const MergeConfig& merge = config_.merge;
  bool chartGuard = false;
  if (merge.workChanged && merge.attributionFields.contains(kPayloadChart)) {
    // A payload without a chart, or with a marker in its place, sets no chart guard.
    if (const auto* sent = payload.get(kPayloadChart); sent && std::holds_alternative<Value>(*sent)) {
      chartGuard = !songWorkChanged(kPayloadChart, std::get<Value>(*sent), valueIn(*row.base, kPayloadChart));
    }
  }
  if (merge.fieldMergers.isEmpty() && !chartGuard) return {};
  QStringList mergers = merge.fieldMergers.keys();
  // The mergers keep no order of their own; sorted keeps the result stable.
  std::sort(mergers.begin(), mergers.end());
  QStringList guarded;
  for (const QString& field : mergers) {
    if (payload.contains(field)) guarded << field;
  }
  if (chartGuard) guarded << kPayloadChart;
  return guarded;
}

// An estimate, not a byte count: texts and keys count in UTF-16 units, lists and maps by their
// JSON, and other values and markers a flat 16. A key "deleted" with a bool adds 7 + 16 = 23.
qint64 SyncEngine::payloadSize(const RemoteFieldMap& payload) {
  qint64 size = 0;
  for (const auto& [key, value] : payload) {
    size += key.size();
    if (const Value* plain = std::get_if<Value>(&value)) {
      if (plain->isString()) {
        size += plain->toString().size();
      } else if (plain->isList() || plain->isMap()) {
        size += writeJson(*plain).size();
      } else {
        size += 16;
      }
    } else {
      size += 16;
    }
  }
  return size;
}

// Shortens a write id to its first 8 characters, so "a1b2c3d4e5" gives "a1b2c3d4"; a missing or
// empty id gives "-".
QString SyncEngine::writeTag(const std::optional<QString>& writeId) {
  if (!writeId || writeId->isEmpty()) return QStringLiteral("-");
  return writeId->left(8);
}

}  // namespace qv
