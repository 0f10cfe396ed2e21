/*
 * Merges two edited versions of a setlist against their common base, entry by entry. Each entry
 * first gets a key that identifies it across the three lists, even when a song occurs more than
 * once. One side then supplies the running order, the other side's additions are worked in, and
 * each entry's content is chosen separately. Positions are numbered afresh at the end, so "order"
 * values are ignored in comparisons and list order alone counts.
 */
#include "sync/setlist_entries_merge.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {
namespace {

const QString kSongId = QStringLiteral("songId");
const QString kOrder = QStringLiteral("order");

// Anything that is no list counts as empty. Elements without a text "songId" are dropped here and
// so never reach the merged result.
std::vector<ValueMap> entriesOf(const Value& list) {
  std::vector<ValueMap> out;
  if (!list.isList()) return out;
  for (const Value& element : list.toList()) {
    if (!element.isMap()) continue;
    const Value* songId = element.toMap().get(kSongId);
    if (songId && songId->isString()) out.push_back(element.toMap());
  }
  return out;
}

// Dereferences without a check, so it may be used only on entries that passed entriesOf.
QString songIdOf(const ValueMap& entry) { return entry.get(kSongId)->toString(); }

// Equal once "order" is left out of both.
bool sameEntry(const ValueMap* a, const ValueMap* b) {
  // Two absent entries are equal; an absent one never equals a present one.
  if (!a || !b) return a == b;
  ValueMap x = *a;
  ValueMap y = *b;
  x.remove(kOrder);
  y.remove(kOrder);
  return Value(std::move(x)) == Value(std::move(y));
}

// Entries by a key that names one entry across the three lists, in list order.
struct Keyed {
  QStringList keys;
  QHash<QString, ValueMap> entries;

  const ValueMap* find(const QString& key) const {
    auto it = entries.constFind(key);
    return it == entries.constEnd() ? nullptr : &*it;
  }
  bool contains(const QString& key) const { return entries.contains(key); }
  // The key must be new: a repeated one would stand twice in keys, with both places showing the
  // last entry.
  void add(const QString& key, const ValueMap& entry) {
    keys.push_back(key);
    entries.insert(key, entry);
  }
};

Keyed keyBase(const std::vector<ValueMap>& base) {
  Keyed keyed;
  QHash<QString, int> seen;
  for (const ValueMap& entry : base) {
    // The number counts the occurrences of a song: A, B, A becomes A#0, B#0, A#1.
    const QString songId = songIdOf(entry);
    keyed.add(songId + u'#' + QString::number(seen[songId]++), entry);
  }
  return keyed;
}

// Keys a side against the base: exact matches claim first, then edited
// entries claim what is left of their song, then the rest are new.
Keyed keySide(const std::vector<ValueMap>& side, const Keyed& base) {
  QHash<QString, QStringList> candidates;
  for (const QString& key : base.keys) candidates[songIdOf(*base.find(key))].push_back(key);
  QSet<QString> claimed;
  std::vector<QString> keys(side.size());

  // Exact matches need a full pass of their own. If the base holds A with note x and A with note
  // y, and the side kept only the second, it must claim A#1. Taking the first free key instead
  // would give it A#0 and make the deletion look like an edit.
  for (size_t i = 0; i < side.size(); ++i) {
    for (const QString& key : candidates.value(songIdOf(side[i]))) {
      if (!claimed.contains(key) && sameEntry(base.find(key), &side[i])) {
        claimed.insert(key);
        keys[i] = key;
        break;
      }
    }
  }
  QHash<QString, int> added;
  for (size_t i = 0; i < side.size(); ++i) {
    if (!keys[i].isEmpty()) continue;
    const QString songId = songIdOf(side[i]);
    // An edited entry takes the first unclaimed key of its song in base order.
    for (const QString& key : candidates.value(songId)) {
      if (!claimed.contains(key)) {
        claimed.insert(key);
        keys[i] = key;
        break;
      }
    }
    // The "#+" keeps additions apart from base keys. Both sides number theirs alike, so a song
    // added once by each side gets A#+0 twice and merges into one entry.
    if (keys[i].isEmpty()) keys[i] = songId + QStringLiteral("#+") + QString::number(added[songId]++);
  }

  Keyed keyed;
  for (size_t i = 0; i < side.size(); ++i) keyed.add(keys[i], side[i]);
  return keyed;
}

QStringList keptIn(const QStringList& order, const QSet<QString>& kept) {
  QStringList out;
  for (const QString& key : order) {
    if (kept.contains(key)) out.push_back(key);
  }
  return out;
}

Value renumbered(const std::vector<const ValueMap*>& entries) {
  ValueList out;
  out.reserve(static_cast<qsizetype>(entries.size()));
  qint64 order = 0;
  for (const ValueMap* entry : entries) {
    ValueMap copy = *entry;
    copy.set(kOrder, Value(order++));
    out.emplace_back(std::move(copy));
  }
  return Value(std::move(out));
}

}  // namespace

Value mergeSetlistEntries(const Value& baseValue, const Value& localValue, const Value& remoteValue) {
  const Keyed base = keyBase(entriesOf(baseValue));
  const Keyed local = keySide(entriesOf(localValue), base);
  const Keyed remote = keySide(entriesOf(remoteValue), base);

  // Both sides agree on entries, content and sequence, so nothing needs merging beyond fresh
  // numbers.
  if (local.keys == remote.keys) {
    bool same = true;
    for (const QString& key : local.keys) same = same && sameEntry(local.find(key), remote.find(key));
    if (same) {
      std::vector<const ValueMap*> entries;
      for (const QString& key : remote.keys) entries.push_back(remote.find(key));
      return renumbered(entries);
    }
  }

  // Only entries that all three lists hold can show a reordering. From base A, B, C, a local list
  // A, C has merely lost B and does not count as reordered.
  QSet<QString> kept;
  for (const QString& key : base.keys) {
    if (local.contains(key) && remote.contains(key)) kept.insert(key);
  }
  const QStringList keptInBase = keptIn(base.keys, kept);
  const bool localReordered = keptIn(local.keys, kept) != keptInBase;
  const bool remoteReordered = keptIn(remote.keys, kept) != keptInBase;
  // Local order wins only when local alone moved entries; if both or neither did, the remote order
  // is used.
  const bool localLeads = localReordered && !remoteReordered;
  const Keyed& primary = localLeads ? local : remote;
  const Keyed& other = localLeads ? remote : local;

  QStringList sequence;
  QSet<QString> inSequence;
  for (const QString& key : primary.keys) {
    // A removal beats an edit: a base entry the other side dropped goes, even if the primary side
    // changed it.
    const bool removedByOther = base.contains(key) && !other.contains(key);
    if (!removedByOther) {
      sequence.push_back(key);
      inSequence.insert(key);
    }
  }
  for (qsizetype i = 0; i < other.keys.size(); ++i) {
    const QString& key = other.keys[i];
    // A base key missing from the sequence was removed by one of the sides and must not come back
    // here.
    if (base.contains(key) || inSequence.contains(key)) continue;
    qsizetype at = 0;
    // An addition goes behind its nearest predecessor that is already placed, or to the front if
    // there is none. With other A, N, B and sequence B, A, the result is B, A, N. Placed additions
    // count as predecessors too, so a run of them keeps its order.
    for (qsizetype j = i - 1; j >= 0; --j) {
      if (inSequence.contains(other.keys[j])) {
        at = sequence.indexOf(other.keys[j]) + 1;
        break;
      }
    }
    sequence.insert(at, key);
    inSequence.insert(key);
  }

  std::vector<const ValueMap*> chosen;
  chosen.reserve(static_cast<size_t>(sequence.size()));
  for (const QString& key : sequence) {
    const ValueMap* l = local.find(key);
    const ValueMap* r = remote.find(key);
    const ValueMap* b = base.find(key);
    // Each key in the sequence came from at least one side, so l and r are never both null.
    if (!r) {
      chosen.push_back(l);
    } else if (!l) {
      chosen.push_back(r);
    } else {
      // Local content wins only if local changed the entry and remote did not. When both edited
      // it, or both added it and the base has none, remote wins.
      chosen.push_back(!sameEntry(l, b) && sameEntry(r, b) ? l : r);
    }
  }
  return renumbered(chosen);
}

}  // namespace qv
