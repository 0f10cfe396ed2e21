/*
 * Carries a setlist play-through between screens and works out the values a song is played with.
 * Copies of a context point at one Shared block and differ in position and index callback, which
 * is why const methods can change entries and live values for every copy. playEntriesFrom turns
 * setlist rows into the parallel lists a context can be built from. The resolve functions then
 * fall back step by step from the entry's override to what the song or its chart gives.
 */
#include "reading/play_context.h"

#include "core/errors.h"
#include "core/text.h"
#include "metronome/beat_clock.h"

#include <algorithm>

namespace qv {

// Held by shared_ptr, so it lives as long as any copy of the context. entries and breaksAfter have
// the same length, and replaceEntry swaps an element without resizing, so a position checked once
// stays in range. liveValues is sparse: a position nobody has written has no key.
struct SetlistPlayContext::Shared {
  SavedEntryAt savedEntryAt;
  CanEdit canEdit;
  std::shared_ptr<SetlistRevision> savedRevision;
  QList<SetlistPlayEntry> entries;
  QList<std::optional<QString>> breaksAfter;
  SaveOverride saveOverride;
  QHash<int, SetlistLiveValues> liveValues;
};

// Wrapping the optional in place marks the field as changed even when the value inside is null,
// which is how an override gets cleared. Leaving keyOverride unset in the changes is different: it
// keeps the entry's key.
SetlistEntry SetlistChartOverride::applyTo(const SetlistEntry& entry) const {
  SetlistEntryChanges changes{.capoOverride = Clearable<qint64>(std::in_place, capo_)};
  if (withKey_) changes.keyOverride = Clearable<QString>(std::in_place, key_);
  return entry.copyWith(changes);
}

SetlistEntry SetlistTempoOverride::applyTo(const SetlistEntry& entry) const {
  return entry.copyWith({.tempoOverride = Clearable<qint64>(std::in_place, tempo_)});
}

void SetlistRevision::bump() {
  // Counted before the signal, so a slot that calls value() sees the number it was sent.
  ++value_;
  emit changed(value_);
}

SetlistPlayContext::SetlistPlayContext(Parts parts)
    : onIndexChanged_(std::make_shared<const OnIndexChanged>(std::move(parts.onIndexChanged))), index_(parts.index) {
  if (parts.entries.isEmpty()) throw ArgumentError(QStringLiteral("A play context needs at least one entry"));
  if (parts.index < 0 || parts.index >= parts.entries.size()) {
    throw ArgumentError(
        QStringLiteral("Play index %1 is outside the %2 entries").arg(parts.index).arg(parts.entries.size()));
  }
  // Pads a short list with empty labels and cuts a long one, so each entry has a slot: 3 entries
  // with 1 label give that label, none, none. It has to run before entries is moved from below.
  parts.breaksAfter.resize(parts.entries.size());
  shared_ = std::make_shared<Shared>(Shared{
      .savedEntryAt = std::move(parts.savedEntryAt),
      .canEdit = std::move(parts.canEdit),
      .savedRevision = std::move(parts.savedRevision),
      .entries = std::move(parts.entries),
      .breaksAfter = std::move(parts.breaksAfter),
      .saveOverride = std::move(parts.saveOverride),
      .liveValues = {},
  });
}

SetlistPlayContext::SetlistPlayContext(std::shared_ptr<Shared> shared,
                                       std::shared_ptr<const OnIndexChanged> onIndexChanged, int index)
    : shared_(std::move(shared)), onIndexChanged_(std::move(onIndexChanged)), index_(index) {}

// The song comes from the shared list, while the entry is asked for anew on each call, so an
// override stored meanwhile shows up without building another context.
SetlistPlayEntry SetlistPlayContext::current() const {
  const SetlistPlayEntry& element = shared_->entries.at(index_);
  std::optional<SetlistEntry> saved = savedEntry();
  return SetlistPlayEntry{element.song, saved ? *saved : element.entry};
}

std::optional<SetlistEntry> SetlistPlayContext::savedEntry() const {
  return shared_->savedEntryAt ? shared_->savedEntryAt(index_) : std::nullopt;
}

bool SetlistPlayContext::canSave() const { return shared_->canEdit && shared_->canEdit() && savedEntry().has_value(); }

std::optional<QString> SetlistPlayContext::upcomingBreakLabel() const {
  // The constructor accepts a label in the last slot, so this test is what hides it. With 3
  // entries, positions 0 and 1 can answer and 2 gives none.
  if (index_ >= shared_->entries.size() - 1) return std::nullopt;
  return shared_->breaksAfter.at(index_);
}

SetlistPlayContext SetlistPlayContext::atIndex(int position) const {
  if (position < 0 || position >= shared_->entries.size()) {
    throw RangeError(
        QStringLiteral("Play index %1 is outside the %2 entries").arg(position).arg(shared_->entries.size()));
  }
  return SetlistPlayContext(shared_, onIndexChanged_, position);
}

SetlistPlayContext SetlistPlayContext::withIndexChanged(OnIndexChanged onIndexChanged) const {
  return SetlistPlayContext(shared_, std::make_shared<const OnIndexChanged>(std::move(onIndexChanged)), index_);
}

const QList<SetlistPlayEntry>& SetlistPlayContext::entries() const { return shared_->entries; }

const QList<std::optional<QString>>& SetlistPlayContext::breaksAfter() const { return shared_->breaksAfter; }

SetlistRevision* SetlistPlayContext::savedRevision() const { return shared_->savedRevision.get(); }

std::optional<SetlistLiveValues> SetlistPlayContext::liveValuesAt(int position) const {
  const auto found = shared_->liveValues.constFind(position);
  if (found == shared_->liveValues.constEnd()) return std::nullopt;
  return *found;
}

void SetlistPlayContext::setLiveValues(int position, SetlistLiveValues values) const {
  shared_->liveValues.insert(position, values);
}

QCoro::Task<> SetlistPlayContext::saveOverride(int position, std::shared_ptr<const SetlistOverridePatch> patch) const {
  // With no callback the caller still gets a task to await, one that completes without storing
  // anything.
  if (!shared_->saveOverride) return []() -> QCoro::Task<> { co_return; }();
  return shared_->saveOverride(position, std::move(patch));
}

void SetlistPlayContext::notifyIndexChanged(int position) const {
  // Dereferenced first because the test is whether the function held is callable, not whether the
  // pointer is set.
  if (*onIndexChanged_) (*onIndexChanged_)(position);
}

void SetlistPlayContext::replaceEntry(int position, SetlistPlayEntry playEntry) const {
  if (position < 0 || position >= shared_->entries.size()) {
    throw RangeError(
        QStringLiteral("Play index %1 is outside the %2 entries").arg(position).arg(shared_->entries.size()));
  }
  shared_->entries[position] = std::move(playEntry);
}

namespace {

// Present when not null and not blank; returned as stored.
std::optional<QString> present(const std::optional<QString>& text) {
  if (!text || trimUnicode(*text).isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> directive(const ChordProSong& chart, const QString& name) {
  const QString* value = chart.metadata().get(name);
  if (!value) return std::nullopt;
  return *value;
}

// A missing directive reads as the empty text, which is no integer.
std::optional<qint64> integerDirective(const ChordProSong& chart, const QString& name) {
  const QString* value = chart.metadata().get(name);
  if (!value) return std::nullopt;
  return parseStrictInt(trimUnicode(*value));
}

}  // namespace

std::optional<QString> resolveEffectiveKey(const SetlistEntry* entry, const std::optional<QString>& songKey,
                                           const ChordProSong& chart) {
  // A blank override does not hide the song's key: with override " " and song key "G" the result
  // is "G".
  if (entry) {
    if (std::optional<QString> key = present(entry->keyOverride)) return key;
  }
  if (std::optional<QString> key = present(songKey)) return key;
  return present(directive(chart, QStringLiteral("key")));
}

std::optional<QString> resolveEffectiveKey(const SetlistPlayContext* context, const Song& song,
                                           const ChordProSong& chart) {
  if (!context) return resolveEffectiveKey(static_cast<const SetlistEntry*>(nullptr), song.songKey, chart);
  // current() returns by value, so it is kept in a local whose entry can be pointed at during the
  // call.
  const SetlistPlayEntry current = context->current();
  return resolveEffectiveKey(&current.entry, song.songKey, chart);
}

std::optional<qint64> resolveEffectiveTempo(const SetlistEntry* entry, std::optional<qint64> songTempo,
                                            const ChordProSong& chart) {
  // Presence alone decides, so an override of 0 is returned as 0 and does not fall through to the
  // song's tempo.
  if (entry && entry->tempoOverride) return entry->tempoOverride;
  if (songTempo) return songTempo;
  return integerDirective(chart, QStringLiteral("tempo"));
}

std::optional<qint64> resolveEffectiveTempo(const SetlistPlayContext* context, const Song& song,
                                            const ChordProSong& chart) {
  if (!context) return resolveEffectiveTempo(static_cast<const SetlistEntry*>(nullptr), song.tempo, chart);
  const SetlistPlayEntry current = context->current();
  return resolveEffectiveTempo(&current.entry, song.tempo, chart);
}

int resolveCapoFret(const ChordProSong& chart, const SetlistEntry* entry) {
  std::optional<qint64> fret;
  if (entry && entry->capoOverride) fret = entry->capoOverride;
  if (!fret) fret = integerDirective(chart, QStringLiteral("capo"));
  // Clamped while still 64 bits wide, then narrowed: 4294967297 gives 11, where narrowing first
  // would wrap it to 1. A capo of -2 gives 0, as does a directive that is not an integer.
  return static_cast<int>(std::clamp<qint64>(fret.value_or(0), 0, 11));
}

int resolveDeclaredCapoFret(const ChordProSong& chart) { return resolveCapoFret(chart, nullptr); }

QString resolveTimeSignature(const ChordProSong& chart) {
  return directive(chart, QStringLiteral("time")).value_or(QStringLiteral("4/4"));
}

int resolveBeatsPerBar(const ChordProSong& chart) { return beatsPerBarFromTimeSignature(resolveTimeSignature(chart)); }

// Walks the rows once, holding the latest break label until a played song follows. For break A,
// song 1, break B, break C, song 2, break D with target 4, both songs are played, the first slot
// of breaksAfter holds C, sourceIndexes is 1, 4 and index is 1. A and D are dropped.
std::optional<SetlistPlayEntries> playEntriesFrom(const QList<SetlistEntry>& entries,
                                                  const QHash<QString, Song>& liveSongs, int target) {
  if (target < 0 || target >= entries.size()) return std::nullopt;
  SetlistPlayEntries out;
  std::optional<int> targetIndex;
  std::optional<QString> pendingLabel;
  for (int i = 0; i < entries.size(); ++i) {
    const SetlistEntry& entry = entries[i];
    if (entry.isBreak()) {
      pendingLabel = entry.breakLabel();
      continue;
    }
    const auto song = liveSongs.constFind(entry.songId);
    // Skipping leaves pendingLabel in place, so a break before a missing song still lands ahead of
    // the next song that is played.
    if (song == liveSongs.constEnd()) continue;
    // back() is still the previous song's slot here; the new song's own slot is appended further
    // down, so this must come first.
    if (!out.entries.isEmpty() && pendingLabel) out.breaksAfter.back() = pendingLabel;
    // The size before appending is the position this song is about to take.
    if (i == target) targetIndex = static_cast<int>(out.entries.size());
    out.entries.push_back(SetlistPlayEntry{*song, entry});
    out.breaksAfter.emplace_back();
    out.sourceIndexes.push_back(i);
    // Also discards a label that came before the first played song, which would otherwise be
    // attached after it.
    pendingLabel.reset();
  }
  // Still unset when the target row was a break or its song was not found, as both skip the
  // assignment above.
  if (!targetIndex) return std::nullopt;
  out.index = *targetIndex;
  return out;
}

}  // namespace qv
