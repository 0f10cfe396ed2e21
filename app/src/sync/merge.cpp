/*
 * Merges two divergent copies of a record field by field against the last common base, and
 * maintains that base between merges. A merge settles the chart first, since the key, tempo and
 * duration may be read back from it, then the remaining fields, and last the attribution, parent
 * hash and timestamps, which depend on which side the earlier fields came from. What the base
 * remembers about earlier charts (hashes, which ones were sent from here, which carry the same
 * work) decides whether a replaced chart is reported as lost or quietly reconciled. After a merge
 * the base is rebuilt from the server's copy plus that bookkeeping. A separate path replays a
 * local edit onto a stored record that may have moved on meanwhile.
 */
#include "sync/merge.h"

#include "chordpro/duration.h"
#include "chordpro/metadata_edit.h"
#include "core/errors.h"
#include "core/text.h"
#include "records/song_fields.h"
#include "sync/setlist_entries_merge.h"

#include <algorithm>
#include <deque>

namespace qv {
namespace {

const QString kChart = QStringLiteral("chordproBody");
const QString kParentHash = QStringLiteral("chartParentHash");
const QString kDeleted = QStringLiteral("deleted");
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kUpdatedBy = QStringLiteral("updatedBy");
const QString kUpdatedDevice = QStringLiteral("updatedDevice");
const QString kChartUpdatedAt = QStringLiteral("chartUpdatedAt");
const QString kArtRev = QStringLiteral("artRev");

// The bookkeeping keys of a merge base, written only by advanceMergeBase.
const QString kParentBody = QStringLiteral("_chartParentBody");
// Three states matter: an absent flag passes the loss checks just as true does, while only an
// explicit true lets a replaced chart enter the pushed history.
const QString kPushedHere = QStringLiteral("_chartPushedHere");
const QString kHistory = QStringLiteral("_chartHistory");
const QString kPushedHistory = QStringLiteral("_chartPushedHistory");
// Hashes of earlier charts whose work equals that of the base's chart; the list starts over as
// soon as the work changes.
const QString kSameWork = QStringLiteral("_chartSameWork");

// Each bookkeeping list keeps this many hashes, so a base stays small.
constexpr qsizetype kChartHistoryLimit = 64;

// Settled after the field pass, from the attribution source and the sides.
const QStringList& settledFields() {
  // The field pass and mergeLocalEdit both skip these, so a stale timestamp or author cannot win
  // as if it were content.
  static const QStringList fields = {kUpdatedAt,
                                     kUpdatedBy,
                                     kUpdatedDevice,
                                     QStringLiteral("createdAt"),
                                     QStringLiteral("createdBy"),
                                     QStringLiteral("createdDevice"),
                                     QStringLiteral("conflictOf"),
                                     kChartUpdatedAt,
                                     kParentHash,
                                     kArtRev};
  return fields;
}

// An absent key and a stored null look the same here; code that must tell them apart asks
// contains() as well.
Value valueAt(const ValueMap& map, const QString& key) {
  const Value* v = map.get(key);
  return v ? *v : Value();
}

Value valueAt(const std::optional<ValueMap>& map, const QString& key) { return map ? valueAt(*map, key) : Value(); }

QString textOf(const Value& value) { return value.isString() ? value.toString() : QString(); }

// A missing base, a missing key or a value that is no list gives an empty list, and entries that
// are not text are dropped.
QStringList textList(const std::optional<ValueMap>& base, const QString& key) {
  QStringList out;
  const Value list = valueAt(base, key);
  if (!list.isList()) return out;
  for (const Value& entry : list.toList()) {
    if (entry.isString()) out.push_back(entry.toString());
  }
  return out;
}

// `first`, then `rest` without `first` when `unique`, cut to the limit.
QStringList pushFront(const QString& first, QStringList rest, bool unique) {
  // Removal has to come before the prepend, or it would take out the new entry too. The cut drops
  // the oldest at the back: 64 entries plus a new one make 65, and the last one goes.
  if (unique) rest.removeAll(first);
  rest.prepend(first);
  if (rest.size() > kChartHistoryLimit) rest.resize(kChartHistoryLimit);
  return rest;
}

// An empty list leaves the key unset, which textList reads back as empty.
void storeList(ValueMap& base, const QString& key, const QStringList& list) {
  if (list.isEmpty()) return;
  ValueList values;
  values.reserve(list.size());
  for (const QString& s : list) values.emplace_back(s);
  base.set(key, Value(std::move(values)));
}

// Hashing and comparing go through textOf, which turns a non-text into an empty string; throwing
// up front keeps a malformed chart from being merged as an empty one.
void requireTextOrNull(const std::optional<ValueMap>& map, const QString& key) {
  const Value v = valueAt(map, key);
  if (!v.isNull() && !v.isString()) {
    throw ArgumentError(QStringLiteral("mergeFields: \"%1\" must be a text, not %2").arg(key, v.debugText()));
  }
}

// Chart hashes and authored content, each computed once per distinct chart.
class ChartMemo {
 public:
  explicit ChartMemo(const MergeConfig& config) : config_(config) {}

  const QString& hashOf(const QString& chart) { return entryOf(chart).hash(); }

  // Whether b changes the chart's work against a (songWorkChanged when the
  // configuration has no chartWork).
  bool chartWorkChanged(const QString& a, const QString& b) {
    if (!config_.chartWork) return songWorkChanged(kChart, Value(a), Value(b));
    // Equal texts skip the authored content computation altogether.
    if (a == b) return false;
    return entryOf(a).work(config_) != entryOf(b).work(config_);
  }

 private:
  struct Entry {
    QString chart;
    std::optional<QString> hashValue;
    std::optional<QString> workValue;
    const QString& hash() {
      if (!hashValue) hashValue = chartBodyHash(chart);
      return *hashValue;
    }
    const QString& work(const MergeConfig& config) {
      if (!workValue) workValue = config.chartWork(chart);
      return *workValue;
    }
  };

  // Looks the chart up by its full text and adds it on first use; hash and work are filled in
  // later, when first asked for.
  Entry& entryOf(const QString& chart) {
    for (Entry& e : entries_) {
      if (e.chart == chart) return e;
    }
    entries_.push_back(Entry{.chart = chart, .hashValue = std::nullopt, .workValue = std::nullopt});
    return entries_.back();
  }

  // Held by reference, so the configuration must outlive the memo.
  const MergeConfig& config_;
  // A deque: references stay valid as entries are added.
  std::deque<Entry> entries_;
};

// One run of mergeFields.
class FieldMerge {
 public:
  FieldMerge(const MergeConfig& config, const std::optional<ValueMap>& base, const ValueMap& local,
             const ValueMap& remote, const QList<ValueMap>& sentWrites)
      : config_(config), base_(base), local_(local), remote_(remote), sent_(sentWrites), charts_(config) {}

  MergeResult run() {
    for (const auto& map : {base_, std::optional(local_), std::optional(remote_)}) {
      requireTextOrNull(map, kChart);
      requireTextOrNull(map, kParentHash);
    }
    // The chart goes first whatever its place in the field list: takeDerived needs to know whether
    // it was reconciled, and reads the merged text.
    if (config_.fields.contains(kChart)) mergeField(kChart);
    for (const QString& f : config_.fields) {
      if (f != kChart && !settledFields().contains(f)) mergeField(f);
    }
    // Comes last because it reads the flags and the merged chart left by the field pass.
    settle();
    return MergeResult{.fields = merged_, .pendingPush = pendingPush_, .lost = lost_};
  }

 private:
  // The chart goes through the memo when chartWork is set; otherwise the configuration's own test
  // decides, and without one any difference counts as work.
  bool workChanged(const QString& f, const Value& a, const Value& b) {
    if (f == kChart && config_.chartWork) return charts_.chartWorkChanged(textOf(a), textOf(b));
    if (config_.workChanged) return config_.workChanged(f, a, b);
    return deepWorkChanged(f, a, b);
  }

  // Callers check that config_.reconcile is set, since calling an empty std::function throws. No
  // result becomes a null value.
  Value reconcile(const QString& f, const std::optional<Value>& ancestor, const Value& carried, const Value& target) {
    const std::optional<Value> out = config_.reconcile(f, ancestor, carried, target);
    return out ? *out : Value();
  }

  // The base's chart or parent chart whose hash is `hash`.
  std::optional<Value> ancestorOf(const Value& hash) {
    if (!base_ || !hash.isString()) return std::nullopt;
    for (const QString& key : {kChart, kParentBody}) {
      const Value body = valueAt(base_, key);
      if (body.isString() && charts_.hashOf(body.toString()) == hash.toString()) return body;
    }
    return std::nullopt;
  }

  // An absent flag counts as pushed, so a base without this bookkeeping still gets the loss check.
  bool basePushedHereNotFalse() const { return !(valueAt(base_, kPushedHere) == Value(false)); }

  // The server chart branched from an older chart this device knew, and the
  // local chart is no mere rebased copy of it.
  bool reportsLoss(const Value& b, const Value& r) {
    const Value p = valueAt(remote_, kParentHash);
    const Value baseParent = valueAt(base_, kParentHash);
    // Without a parent hash nothing can be told, and a server chart that grew from the base's
    // chart is an ordinary successor.
    if (!p.isString() || p.toString() == charts_.hashOf(textOf(b))) return false;
    const QStringList history = textList(base_, kHistory);
    const QString remoteHash = charts_.hashOf(textOf(r));
    // The server went back to a chart already known here, the base's parent or an older one, so it
    // is not a competing branch.
    if (Value(remoteHash) == baseParent || history.contains(remoteHash)) return false;
    // A sibling of the base's chart with the same work replaces nothing of substance.
    if (p == baseParent && !charts_.chartWorkChanged(textOf(b), textOf(r))) return false;
    // Say the base holds chart C, its history is B, A and its same-work list is B. A server chart
    // grown from A skipped the work done since and is reported; one grown from B is not, and
    // neither is one whose parent is unknown here.
    return history.contains(p.toString()) && !textList(base_, kSameWork).contains(p.toString());
  }

  struct SharedParent {
    std::optional<Value> ancestor;
    bool localWork = false;
    bool serverWork = false;
  };

  // Handles two charts that name the same parent. Gives nothing when a parent hash is missing or
  // differs, or when the work conflicts, and bothChanged then goes on to its later rules.
  std::optional<SharedParent> sharedParent(const QString& f, const Value& l, const Value& r) {
    const Value lp = valueAt(local_, kParentHash);
    const Value rp = valueAt(remote_, kParentHash);
    if (lp.isNull() || rp.isNull() || !(lp == rp)) return std::nullopt;
    const std::optional<Value> ancestor = ancestorOf(lp);
    // The parent's text is not in the base, so it cannot be told who did the work. That is
    // harmless only if both sides carry the same work; the flags then stay false and the server's
    // chart becomes the target.
    if (!ancestor) {
      if (workChanged(f, l, r)) return std::nullopt;
      return SharedParent{};
    }
    SharedParent shared{
        .ancestor = ancestor, .localWork = workChanged(f, *ancestor, l), .serverWork = workChanged(f, *ancestor, r)};
    // Work on both sides since the parent cannot be reconciled by carrying over directives.
    if (shared.localWork && shared.serverWork) return std::nullopt;
    return shared;
  }

  // The flags feed settle: localTaken_ decides the attribution when the configuration names no
  // attribution fields, localWorkTaken_ when it does. The echo flag later makes the server's chart
  // the parent of the kept one.
  void takeLocal(const QString& f, const Value& l, bool work, bool echo) {
    merged_.set(f, l);
    localTaken_ = true;
    if (work) localWorkTaken_ = true;
    if (echo && f == kChart) bodyKeptAsEcho_ = true;
  }

  void takeServer(const QString& f, const Value& r, bool work) {
    merged_.set(f, r);
    if (work) serverWorkTaken_ = true;
  }

  // Takes the derived field from the merged chart; false when the field goes
  // on to the general rule.
  bool takeDerived(const QString& f) {
    // Only a reconciled chart may differ from both sides' texts, so only then are these fields
    // read from it; otherwise they merge by their own values.
    if (!reconciled_.contains(kChart)) return false;
    if (f != u"songKey" && f != u"tempo" && f != u"durationSeconds") return false;
    // Parsed once per merge, for whichever derived field comes first; the merged chart no longer
    // changes by then.
    if (!derived_) {
      const QString chart = textOf(valueAt(merged_, kChart));
      Derived d;
      const std::optional<QString> key = directiveValue(chart, QStringLiteral("key"));
      if (key && !key->isEmpty()) d.key = Value(*key);
      const std::optional<QString> tempo = directiveValue(chart, QStringLiteral("tempo"));
      // A tempo that is not a strict integer stays unset, and the field falls through to the
      // general rule.
      if (const std::optional<qint64> bpm = tempo ? parseStrictInt(*tempo) : std::nullopt) d.tempo = Value(*bpm);
      if (const std::optional<int> seconds = chartDurationSeconds(chart)) d.duration = Value(qint64(*seconds));
      d.hasDurationLine = hasMetadataDirective(chart, QStringLiteral("duration"));
      derived_ = d;
    }
    const std::optional<Value>& value = f == u"songKey" ? derived_->key
                                        : f == u"tempo" ? derived_->tempo
                                                        : derived_->duration;
    if (value) {
      merged_.set(f, *value);
      return true;
    }
    // The chart has a duration line that yields no seconds: the field becomes null, so that an old
    // number from either side does not contradict the chart.
    if (f == u"durationSeconds" && derived_->hasDurationLine) {
      merged_.set(f, Value());
      return true;
    }
    return false;
  }

  void mergeField(const QString& f) {
    if (takeDerived(f)) return;
    const Value l = valueAt(local_, f);
    const Value r = valueAt(remote_, f);
    if (l == r) {
      // Both sides may be null here; the key is written only if one of them really has it.
      if (local_.contains(f) || remote_.contains(f)) merged_.set(f, l);
      return;
    }
    const bool work = config_.attributionFields.contains(f) && workChanged(f, l, r);
    const bool echo = isOwnWrite(sent_, f, r);
    // The server does not have the field at all. The local value is kept without claiming the
    // attribution, but it still differs from the server's null and so asks for a push.
    if (!remote_.contains(f)) {
      merged_.set(f, l);
      return;
    }
    // Without a base it cannot be told who changed the value, so the server wins unless its value
    // is one this device sent.
    if (!base_) {
      if (echo) {
        takeLocal(f, l, work, echo);
      } else {
        takeServer(f, r, work);
      }
      return;
    }
    const Value b = valueAt(base_, f);
    const bool localChanged = !(l == b);
    const bool serverChanged = !(r == b);
    if (localChanged && !serverChanged) {
      // No echo is passed, as the server still holds the base's value; a kept chart therefore
      // keeps its local parent hash.
      takeLocal(f, l, work, false);
    } else if (serverChanged && !localChanged) {
      serverOnly(f, b, r, work, echo);
    } else {
      // The two sides differ, so at least one departs from the base; reaching this branch means
      // both do.
      bothChanged(f, b, l, r, work, echo);
    }
  }

  void serverOnly(const QString& f, const Value& b, const Value& r, bool work, bool echo) {
    // Taken first as the default; the reconciling branches below overwrite the value.
    takeServer(f, r, work);
    if (f != kChart) return;
    // The server's chart stands even when a loss is reported; the base's chart is merely named as
    // replaced, and reconciling is skipped.
    if (!echo && basePushedHereNotFalse() && reportsLoss(b, r)) {
      lost_.insert(kChart);
      return;
    }
    if (!config_.reconcile) return;
    const Value baseParent = valueAt(base_, kParentHash);
    const Value serverParent = valueAt(remote_, kParentHash);
    // Both charts stem from one parent and carry the same work, so they differ only in what
    // reconcile can settle. The base's chart is the carried side, the server's the target.
    if (!baseParent.isNull() && baseParent == serverParent && !workChanged(f, b, r)) {
      merged_.set(f, reconcile(f, ancestorOf(baseParent), b, r));
      reconciled_.insert(f);
    } else if (!echo && basePushedHereNotFalse() && serverParent.isString() &&
               textList(base_, kSameWork).contains(serverParent.toString())) {
      merged_.set(f, reconcile(f, ancestorOf(serverParent), b, r));
      reconciled_.insert(f);
    }
  }

  void bothChanged(const QString& f, const Value& b, const Value& l, const Value& r, bool work, bool echo) {
    // The server merely holds an earlier write of this device. With base A, B sent, and C typed
    // since, the server shows B and C is kept.
    if (echo) {
      takeLocal(f, l, work, echo);
      return;
    }
    // A field merger combines the two sides itself; the local side counts as taken only if the
    // result differs from the server's value.
    if (const auto merger = config_.fieldMergers.constFind(f); merger != config_.fieldMergers.constEnd()) {
      const Value out = (*merger)(b, l, r);
      merged_.set(f, out);
      if (!(out == r)) localTaken_ = true;
      return;
    }
    const bool chart = f == kChart;
    if (chart && config_.reconcile) {
      if (const std::optional<SharedParent> shared = sharedParent(f, l, r)) {
        // The side that did the work is the target and the other one is carried. If neither did
        // any, the server's chart is the target.
        if (shared->localWork) {
          merged_.set(f, reconcile(f, shared->ancestor, r, l));
          localWorkTaken_ = true;
          localTaken_ = true;
        } else {
          merged_.set(f, reconcile(f, shared->ancestor, l, r));
          if (shared->serverWork) serverWorkTaken_ = true;
        }
        reconciled_.insert(f);
        return;
      }
      // Both sides arrived at the same work without a usable common parent, so the base's chart
      // serves as the ancestor.
      if (!workChanged(f, l, r)) {
        merged_.set(f, reconcile(f, b, l, r));
        reconciled_.insert(f);
        return;
      }
      // The local chart holds no work of its own, so the server's chart can take over its other
      // changes. If that would hide a loss, it falls through and is reported below.
      if (!workChanged(f, b, l)) {
        if (valueAt(base_, kPushedHere) == Value(false) || !reportsLoss(b, r)) {
          merged_.set(f, reconcile(f, b, l, r));
          reconciled_.insert(f);
          if (work) serverWorkTaken_ = true;
          return;
        }
      }
    }
    // Both sides hold work that cannot be combined: the server's chart wins and the local one is
    // reported as lost.
    if (chart) lost_.insert(kChart);
    takeServer(f, r, work);
  }

  void settle() {
    const QStringList& fields = config_.fields;
    // With attribution fields, local is the source only if its work alone was taken. If local
    // changed the chart and the server the deletion, the server is credited. Without them, one
    // locally taken field is enough.
    const bool localSource = config_.attributionFields.isEmpty() ? localTaken_ : localWorkTaken_ && !serverWorkTaken_;
    const ValueMap& source = localSource ? local_ : remote_;
    const auto eitherHas = [&](const QString& key) { return local_.contains(key) || remote_.contains(key); };

    if (fields.contains(kUpdatedBy)) merged_.set(kUpdatedBy, valueAt(source, kUpdatedBy));
    for (const QString& key : {kUpdatedDevice, kChartUpdatedAt}) {
      if (fields.contains(key) && eitherHas(key)) merged_.set(key, valueAt(source, key));
    }
    if (fields.contains(kParentHash) && eitherHas(kParentHash)) {
      // The parent hash must fit the chart it travels with: a server or reconciled chart keeps the
      // server's parent.
      if (reconciled_.contains(kChart) || valueAt(merged_, kChart) == valueAt(remote_, kChart)) {
        merged_.set(kParentHash, valueAt(remote_, kParentHash));
      } else if (bodyKeptAsEcho_) {
        // The kept local chart follows on from the write the server already holds, so the hash of
        // that chart becomes its parent.
        merged_.set(kParentHash, Value(charts_.hashOf(textOf(valueAt(remote_, kChart)))));
      } else {
        merged_.set(kParentHash, valueAt(local_, kParentHash));
      }
    }
    // Creation data follows neither side's edits: the server's value stands and the local one only
    // fills a null.
    for (const char16_t* name : {u"createdAt", u"createdBy", u"createdDevice", u"conflictOf"}) {
      const QString key = QStringView(name).toString();
      if (!fields.contains(key)) continue;
      const Value r = valueAt(remote_, key);
      const Value l = valueAt(local_, key);
      if (!r.isNull()) {
        merged_.set(key, r);
      } else if (!l.isNull()) {
        merged_.set(key, l);
      }
    }
    if (fields.contains(kArtRev)) {
      // Presence decides here, so a null stored on the server also wins over a local value.
      if (remote_.contains(kArtRev)) {
        merged_.set(kArtRev, valueAt(remote_, kArtRev));
      } else if (local_.contains(kArtRev)) {
        merged_.set(kArtRev, valueAt(local_, kArtRev));
      }
    }
    // Runs once the other fields are final and before updatedAt, which depends on it. A difference
    // in artRev or updatedAt alone asks for no push.
    pendingPush_ = std::any_of(fields.begin(), fields.end(), [&](const QString& f) {
      return f != kArtRev && f != kUpdatedAt && !(valueAt(merged_, f) == valueAt(remote_, f));
    });
    if (fields.contains(kUpdatedAt) && eitherHas(kUpdatedAt)) {
      const Value l = valueAt(local_, kUpdatedAt);
      const Value r = valueAt(remote_, kUpdatedAt);
      // A record still to be pushed keeps the local time, a record equal to the server's takes the
      // server's; the other side fills in for a null.
      merged_.set(kUpdatedAt, pendingPush_ ? (l.isNull() ? r : l) : (r.isNull() ? l : r));
    }
  }

  struct Derived {
    std::optional<Value> key;
    std::optional<Value> tempo;
    std::optional<Value> duration;
    bool hasDurationLine = false;
  };

  const MergeConfig& config_;
  const std::optional<ValueMap>& base_;
  const ValueMap& local_;
  const ValueMap& remote_;
  const QList<ValueMap>& sent_;
  ChartMemo charts_;
  ValueMap merged_;
  QSet<QString> lost_;
  QSet<QString> reconciled_;
  std::optional<Derived> derived_;
  bool localTaken_ = false;
  bool localWorkTaken_ = false;
  bool serverWorkTaken_ = false;
  bool bodyKeptAsEcho_ = false;
  bool pendingPush_ = false;
};

}  // namespace

const QStringList& songFieldList() {
  static const QStringList fields = {
      QStringLiteral("artRev"),         QStringLiteral("title"),           QStringLiteral("artist"),
      QStringLiteral("songKey"),        QStringLiteral("tempo"),           QStringLiteral("tags"),
      QStringLiteral("tagColors"),      QStringLiteral("durationSeconds"), QStringLiteral("autoscrollSeconds"),
      QStringLiteral("chordproBody"),   QStringLiteral("spotifyUrl"),      QStringLiteral("audioUrl"),
      QStringLiteral("youtubeUrl"),     QStringLiteral("chartIsPdf"),      QStringLiteral("updatedAt"),
      QStringLiteral("updatedBy"),      QStringLiteral("createdAt"),       QStringLiteral("createdBy"),
      QStringLiteral("createdDevice"),  QStringLiteral("updatedDevice"),   QStringLiteral("conflictOf"),
      QStringLiteral("chartUpdatedAt"), QStringLiteral("chartParentHash"), QStringLiteral("deleted")};
  return fields;
}

// Only work on the chart or the deletion moves the attribution; a title changed here is pushed but
// leaves the server's updatedBy in place.
MergeConfig songMergeConfig() {
  return MergeConfig{
      .fields = songFieldList(),
      .attributionFields = {kChart, kDeleted},
      .fieldMergers = {},
      .workChanged = songWorkChanged,
      .reconcile = reconcileSongDirectives,
      .chartWork = chartAuthoredContent,
  };
}

// No attribution fields, so a locally taken name or a merged entry list that differs from the
// server's credits the local side.
MergeConfig setlistMergeConfig() {
  return MergeConfig{
      .fields = {QStringLiteral("name"), QStringLiteral("entries"), kUpdatedAt, kUpdatedBy, kDeleted},
      .attributionFields = {},
      .fieldMergers = {{QStringLiteral("entries"), mergeSetlistEntries}},
      .workChanged = {},
      .reconcile = {},
      .chartWork = {},
  };
}

// Has no merger or reconcile step: when both sides changed a field, the server's value stands
// unless it is an own write.
MergeConfig noteMergeConfig() {
  return MergeConfig{
      .fields = {QStringLiteral("songId"), QStringLiteral("ownerUid"), QStringLiteral("visibility"),
                 QStringLiteral("lineAnchor"), QStringLiteral("anchorText"), QStringLiteral("anchorOccurrence"),
                 QStringLiteral("body"), kUpdatedAt, kUpdatedBy, kDeleted},
      .attributionFields = {},
      .fieldMergers = {},
      .workChanged = {},
      .reconcile = {},
      .chartWork = {},
  };
}

MergeResult mergeFields(const MergeConfig& config, const std::optional<ValueMap>& base, const ValueMap& local,
                        const ValueMap& remote, const QList<ValueMap>& sentWrites) {
  return FieldMerge(config, base, local, remote, sentWrites).run();
}

// The new base is the server's copy, not the merged one; `merged` only supplies the parent hash.
// Local changes not yet pushed thus still show up as changes at the next merge.
ValueMap advanceMergeBase(const std::optional<ValueMap>& previous, const ValueMap& merged, const ValueMap& remote,
                          bool bodySentHere) {
  ValueMap next = remote;
  // Bookkeeping comes from the previous base alone, so keys of these names in the server's copy
  // must go.
  for (const QString& key : {kParentBody, kPushedHere, kHistory, kPushedHistory, kSameWork}) next.remove(key);

  if (previous) {
    const Value parentHash = valueAt(merged, kParentHash);
    if (parentHash.isString()) {
      // Keeps the parent's text so that ancestorOf can find it later. It is stored only if the
      // previous base still had a chart with that hash.
      for (const QString& key : {kChart, kParentBody}) {
        const Value body = valueAt(previous, key);
        if (body.isString() && chartBodyHash(body.toString()) == parentHash.toString()) {
          next.set(kParentBody, body);
          break;
        }
      }
    }
  }

  const Value bodyValue = valueAt(remote, kChart);
  // Without a text chart the history ends here and is not carried into the new base.
  if (!bodyValue.isString()) return next;
  const QString body = bodyValue.toString();
  const QStringList pushed = textList(previous, kPushedHistory);
  const Value prev = valueAt(previous, kChart);

  if (bodySentHere) {
    next.set(kPushedHere, Value(true));
  } else if (!previous || !(prev == bodyValue)) {
    // The server's chart changed without being sent in this step; it still counts as pushed from
    // here if its hash is in the pushed history. Otherwise an explicit false is stored.
    next.set(kPushedHere, Value(!pushed.isEmpty() && pushed.contains(chartBodyHash(body))));
  } else if (const Value* was = previous->get(kPushedHere)) {
    next.set(kPushedHere, *was);
  }
  if (!previous) return next;

  const bool prevDiffers = prev.isString() && prev.toString() != body;
  const QString prevHash = prevDiffers ? chartBodyHash(prev.toString()) : QString();
  QStringList history = textList(previous, kHistory);
  QStringList pushedHistory = pushed;
  QStringList sameWork = textList(previous, kSameWork);
  if (prevDiffers) {
    // Repeats are kept here, unlike in the two lists below, so a chart that returned shows up
    // again.
    history = pushFront(prevHash, history, false);
    if (valueAt(previous, kPushedHere) == Value(true)) pushedHistory = pushFront(prevHash, pushedHistory, true);
    // Charts A, B and C with equal work give the list B, A once C is the base. When D brings new
    // work the list empties, while the history reads C, B, A.
    sameWork = songWorkChanged(kChart, prev, bodyValue) ? QStringList() : pushFront(prevHash, sameWork, true);
  }
  storeList(next, kHistory, history);
  storeList(next, kPushedHistory, pushedHistory);
  storeList(next, kSameWork, sameWork);
  return next;
}

// Applies what changed from `before` to `edited` onto `stored`. If the edit only raised the tempo
// from 90 to 100 while the stored title changed meanwhile, the result has the new title and tempo
// 100.
ValueMap mergeLocalEdit(const ValueMap& before, const ValueMap& stored, const ValueMap& edited) {
  ValueMap result = stored;
  bool work = false;
  for (const QString& f : songFieldList()) {
    if (settledFields().contains(f)) continue;
    const Value was = valueAt(before, f);
    const Value now = valueAt(edited, f);
    if (was == now) continue;
    // A field removed by the edit is stored as null rather than dropped.
    result.set(f, now);
    if ((f == kChart || f == kDeleted) && songWorkChanged(f, was, now)) work = true;
  }
  // Without work on the chart or the deletion, the stored author and chart time stay.
  if (work) {
    result.set(kUpdatedBy, valueAt(edited, kUpdatedBy));
    for (const QString& key : {kUpdatedDevice, kChartUpdatedAt}) {
      if (edited.contains(key)) result.set(key, valueAt(edited, key));
    }
  }
  return result;
}

// A write that does not contain the field never matches, while one that sent null matches a null
// value.
bool isOwnWrite(const QList<ValueMap>& sentWrites, const QString& field, const Value& value) {
  return std::any_of(sentWrites.begin(), sentWrites.end(), [&](const ValueMap& write) {
    const Value* sent = write.get(field);
    return sent && *sent == value;
  });
}

// Newest first, and empty without a base.
QStringList chartHistoryOf(const std::optional<ValueMap>& base) { return textList(base, kHistory); }

bool deepWorkChanged(const QString&, const Value& a, const Value& b) { return !(a == b); }

}  // namespace qv
