#pragma once

// A song as one position of a setlist being played: the play context that
// the setlist screen hands to the reading screens, the override messages
// with which they ask it to store a key, capo or tempo, and the rules that
// decide which key, tempo, capo and time a song has as played. The chart
// view, the stage view and printing all use these rules.

#include "chordpro/chart_model.h"
#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// One song of the play-through: the stored song and its setlist entry.
struct SetlistPlayEntry {
  Song song{};
  SetlistEntry entry{};
};

// The transposition and capo last shown for one position, kept while the
// user moves between the chart view and the stage view.
struct SetlistLiveValues {
  int transpose = 0;
  int capo = 0;

  friend bool operator==(const SetlistLiveValues&, const SetlistLiveValues&) = default;
};

// A change of an entry's overrides that a reading screen asks the setlist
// screen to store. Immutable.
class SetlistOverridePatch {
 public:
  virtual ~SetlistOverridePatch() = default;
  // `entry` with the change applied; everything else kept.
  virtual SetlistEntry applyTo(const SetlistEntry& entry) const = 0;
};

// Key and capo: with `withKey` both overrides are replaced (null clears),
// without it only the capo override is, the key override staying.
class SetlistChartOverride final : public SetlistOverridePatch {
 public:
  SetlistChartOverride(std::optional<QString> key, std::optional<qint64> capo, bool withKey)
      : key_(std::move(key)), capo_(capo), withKey_(withKey) {}
  SetlistEntry applyTo(const SetlistEntry& entry) const override;

 private:
  std::optional<QString> key_;
  std::optional<qint64> capo_;
  bool withKey_;
};

// The tempo override replaced; null clears it.
class SetlistTempoOverride final : public SetlistOverridePatch {
 public:
  explicit SetlistTempoOverride(std::optional<qint64> tempo) : tempo_(tempo) {}
  SetlistEntry applyTo(const SetlistEntry& entry) const override;

 private:
  std::optional<qint64> tempo_;
};

// The setlist screen's count of stored versions it took over (its own save
// or a synced change); reading screens redraw their save control on change.
// UI thread.
class SetlistRevision : public QObject {
  Q_OBJECT

 public:
  explicit SetlistRevision(QObject* parent = nullptr) : QObject(parent) {}
  int value() const { return value_; }
  // One more; emits changed with the new value.
  void bump();

 signals:
  void changed(int value);

 private:
  int value_ = 0;
};

// The setlist being played, at one position. A value: copies made by
// atIndex share the entries, the break labels, the live values, the
// revision notifier and the callbacks (withIndexChanged gives a copy its own
// onIndexChanged), so a live value written through one
// copy and an entry replaced through one are seen by all. UI thread.
class SetlistPlayContext {
 public:
  using SavedEntryAt = std::function<std::optional<SetlistEntry>(int position)>;
  using CanEdit = std::function<bool()>;
  using SaveOverride = std::function<QCoro::Task<>(int position, std::shared_ptr<const SetlistOverridePatch> patch)>;
  using OnIndexChanged = std::function<void(int position)>;

  // Everything a context is built of; `liveValues` starts empty.
  struct Parts {
    // The entry at a position as the setlist screen now holds it; null when
    // it left the setlist. Answers from the last entries once the screen
    // closed.
    SavedEntryAt savedEntryAt{};
    // True while the setlist screen is open and the user may edit setlists.
    CanEdit canEdit{};
    // The setlist screen's notifier; may be null.
    std::shared_ptr<SetlistRevision> savedRevision{};
    // The songs in play order; breaks are not among them.
    QList<SetlistPlayEntry> entries{};
    int index = 0;
    // Per entry, the label of the break between it and the next; as long
    // as `entries` (missing elements count as none).
    QList<std::optional<QString>> breaksAfter{};
    // Stores the patch on the entry at a position (see replaceEntry).
    SaveOverride saveOverride{};
    OnIndexChanged onIndexChanged{};
  };

  // Throws ArgumentError when `entries` is empty or `index` lies outside
  // it: a context always has a current entry.
  explicit SetlistPlayContext(Parts parts);

  // The song at index with its entry as the setlist screen now holds it,
  // or the entry given when the screen answers null.
  SetlistPlayEntry current() const;
  // savedEntryAt(index).
  std::optional<SetlistEntry> savedEntry() const;
  // canEdit and the current entry is still in the setlist.
  bool canSave() const;
  // The break after the current song, never after the last one.
  std::optional<QString> upcomingBreakLabel() const;
  // The same setlist at `position`; throws RangeError outside the entries.
  SetlistPlayContext atIndex(int position) const;
  // A copy at the same position sharing everything but its own
  // onIndexChanged (the stage view's copy, which moves the chart view).
  SetlistPlayContext withIndexChanged(OnIndexChanged onIndexChanged) const;

  int index() const { return index_; }
  const QList<SetlistPlayEntry>& entries() const;
  const QList<std::optional<QString>>& breaksAfter() const;
  SetlistRevision* savedRevision() const;

  // The live values of a position, shared by every copy.
  std::optional<SetlistLiveValues> liveValuesAt(int position) const;
  void setLiveValues(int position, SetlistLiveValues values) const;

  // Asks the setlist screen to store `patch` at `position`; the builder's
  // callback replaces the position's element (replaceEntry) once stored.
  QCoro::Task<> saveOverride(int position, std::shared_ptr<const SetlistOverridePatch> patch) const;
  // Tells the builder that a play-through moved to `position`.
  void notifyIndexChanged(int position) const;
  // Replaces element `position` of the entries for every copy; throws
  // RangeError outside them.
  void replaceEntry(int position, SetlistPlayEntry playEntry) const;

 private:
  struct Shared;
  SetlistPlayContext(std::shared_ptr<Shared> shared, std::shared_ptr<const OnIndexChanged> onIndexChanged, int index);

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<const OnIndexChanged> onIndexChanged_;
  int index_;
};

// Blank texts (null or only white space) count as absent; anything that is
// not a whole decimal integer (optional sign, blanks around) is absent.
// None of these throws on any chart. Callers pass the chart parsed from the
// song's stored text, never a transposed one.

// The entry's key override, else `songKey`, else the chart's {key}; a
// present text comes back as stored, untrimmed. Null entry: no override.
std::optional<QString> resolveEffectiveKey(const SetlistEntry* entry, const std::optional<QString>& songKey,
                                           const ChordProSong& chart);
// The same with the context's current entry (none without a context).
std::optional<QString> resolveEffectiveKey(const SetlistPlayContext* context, const Song& song,
                                           const ChordProSong& chart);
// The entry's tempo override, else `songTempo`, else the chart's {tempo}
// read as an integer; no clamping.
std::optional<qint64> resolveEffectiveTempo(const SetlistEntry* entry, std::optional<qint64> songTempo,
                                            const ChordProSong& chart);
std::optional<qint64> resolveEffectiveTempo(const SetlistPlayContext* context, const Song& song,
                                            const ChordProSong& chart);
// The entry's capo override, else the chart's {capo}, else 0, clamped into
// 0..11; the song's own capo plays no part.
int resolveCapoFret(const ChordProSong& chart, const SetlistEntry* entry);
// The capo the chart itself declares.
int resolveDeclaredCapoFret(const ChordProSong& chart);
// The chart's {time} when present (also empty), else "4/4".
QString resolveTimeSignature(const ChordProSong& chart);
// beatsPerBarFromTimeSignature of resolveTimeSignature.
int resolveBeatsPerBar(const ChordProSong& chart);

// The play order of a setlist, as the setlist screen builds a context.
struct SetlistPlayEntries {
  QList<SetlistPlayEntry> entries{};
  QList<std::optional<QString>> breaksAfter{};
  // Position of the target among `entries`.
  int index = 0;
  // Per play entry, the index in the given entries it came from.
  QList<int> sourceIndexes{};
};

// Each song entry whose song is in `liveSongs` becomes a play entry; a
// break's label goes to the played song before it when a played song
// follows (a break before the first or after the last is dropped, of
// several in a row the last wins); missing songs are skipped. None when
// `target` is a break, a missing song or no index of `entries`.
std::optional<SetlistPlayEntries> playEntriesFrom(const QList<SetlistEntry>& entries,
                                                  const QHash<QString, Song>& liveSongs, int target);

}  // namespace qv
