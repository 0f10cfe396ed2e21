#pragma once

// The field-level three-way merge of band sync: a local field map meets the
// server's, field by field, against the merge base (the last server state
// the row was merged with or pushed as, plus the chart bookkeeping that
// only advanceMergeBase writes). Pure and synchronous; no function changes
// its inputs. Any thread.

#include "core/plain_value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {

// Merges one field changed on both sides: (base, local, server) -> merged.
using FieldMerger = std::function<Value(const Value& base, const Value& local, const Value& remote)>;
// Whether `b` changes authored work compared with `a`.
using WorkChanged = std::function<bool(const QString& field, const Value& a, const Value& b)>;
// reconcile(field, ancestor, carried, target): target with the chart
// directives of carried brought over (reconcileSongDirectives).
using Reconcile =
    std::function<std::optional<Value>(const QString& field, const std::optional<Value>& ancestor,
                                       const std::optional<Value>& carried, const std::optional<Value>& target)>;

// What differs between the synced collections.
struct MergeConfig {
  // The fields merged, in order.
  QStringList fields{};
  // The fields whose authored change decides attribution; may be empty.
  QStringList attributionFields{};
  // Per-field mergers for values changed on both sides; may be empty.
  QHash<QString, FieldMerger> fieldMergers{};
  // Absent: deepWorkChanged.
  WorkChanged workChanged{};
  // Absent: chart directives are never reconciled.
  Reconcile reconcile{};
  // The authored content of a chart, when workChanged compares charts by it:
  // the merge then computes it once per distinct chart instead of at every
  // comparison. Absent: charts go through workChanged.
  std::function<QString(const QString& chart)> chartWork{};
};

// The 24 song fields, in merge order.
const QStringList& songFieldList();
// Songs: attribution by "chordproBody" and "deleted", songWorkChanged,
// reconcileSongDirectives.
MergeConfig songMergeConfig();
// Setlists: "entries" merged by mergeSetlistEntries, no attribution fields.
MergeConfig setlistMergeConfig();
// Notes: no mergers, no attribution fields.
MergeConfig noteMergeConfig();

// The outcome of mergeFields.
struct MergeResult {
  ValueMap fields{};
  // The merged map still differs from the server's: push it.
  bool pendingPush = false;
  // Empty, or {"chordproBody"}: the local chart gave way to a server chart
  // that did not build on it, and must be kept as a conflict copy.
  QSet<QString> lost{};
};

// Merges `local` with the server's `remote` against `base` (none when the
// row has no merge base). `sentWrites` are the field maps this device sent
// for the document and has not seen confirmed, oldest first. A missing key
// reads as null. Throws ArgumentError naming the field when "chordproBody"
// or "chartParentHash" of a map is neither a text nor null; nothing else
// fails.
MergeResult mergeFields(const MergeConfig& config, const std::optional<ValueMap>& base, const ValueMap& local,
                        const ValueMap& remote, const QList<ValueMap>& sentWrites = {});

// The next merge base: a copy of `remote` with the chart bookkeeping carried
// on from `previous`. `bodySentHere`: this device sent the remote chart.
ValueMap advanceMergeBase(const std::optional<ValueMap>& previous, const ValueMap& merged, const ValueMap& remote,
                          bool bodySentHere = false);

// The song field map to store when an editor that started from `before`
// saves `edited` over the row now `stored`: the fields the edit changed, over
// the stored ones. Attribution moves to the editor only for an authored
// change of the chart or the deleted flag.
ValueMap mergeLocalEdit(const ValueMap& before, const ValueMap& stored, const ValueMap& edited);

// Whether some sent write holds `field` with a value equal to `value`.
bool isOwnWrite(const QList<ValueMap>& sentWrites, const QString& field, const Value& value);

// The hashes under the base's "_chartHistory", newest first; non-texts are
// dropped, and a value that is no list reads as none.
QStringList chartHistoryOf(const std::optional<ValueMap>& base);

// Whether a and b differ (deep equality).
bool deepWorkChanged(const QString& field, const Value& a, const Value& b);

}  // namespace qv
