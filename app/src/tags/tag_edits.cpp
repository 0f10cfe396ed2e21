/*
 * Applies one tags dialog result to many songs, reverses such an edit, and updates one song's tag
 * colours after a save. An edit checks the limits on the band's summaries, fixes a shared plan and
 * runs it in one transaction, where the affected songs are read again and passed to applyToSong().
 * The records of what changed are what undoTagEdits() later takes; it uses the same step with
 * functions that restore. Tags are matched by tagColorKey(), while colours are stored under those
 * keys.
 */
#include "tags/tag_edits.h"

#include "core/first_value.h"
#include "records/band_tags.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "records/song.h"
#include "records/tag_colors.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"
#include "sync/song_local_edit.h"
#include "tags/tags_dialog_result.h"

#include <qcoro/qcorotimer.h>
#include <QHash>
#include <functional>
#include <memory>

namespace qv {
namespace {

using TagFunction = std::function<QStringList(const QStringList&)>;
// The saved song and the song as read to the colour map to store.
using ColorFunction = std::function<TagColorMap(const Song& saved, const Song& read)>;

// Tags with an empty key are left out, and tags that share a key count once.
QSet<QString> keysOf(const QStringList& tags) {
  QSet<QString> keys;
  for (const QString& tag : tags) {
    const QString key = tagColorKey(tag);
    if (!key.isEmpty()) keys.insert(key);
  }
  return keys;
}

// The songs of `ids` as stored now, read in one statement inside the
// running transaction; a missing id has no entry.
QCoro::Task<QHash<QString, Song>> readAgain(const Repositories& repositories, QSet<QString> ids) {
  auto reading = repositories.songs().getByIds(std::move(ids));
  const QList<Song> songs = co_await reading;
  QHash<QString, Song> byId;
  for (const Song& song : songs) byId.insert(song.id, song);
  co_return byId;
}

// Writes the song's new tags through the local-edit step and then its new
// colours; none for a missing or deleted song or no change. `read` is the
// song as read inside the transaction.
QCoro::Task<std::optional<TagChange>> applyToSong(const Repositories& repositories, QString songId,
                                                  std::optional<Song> read, TagFunction tagsOf,
                                                  ColorFunction colorsOf) {
  std::optional<TagChange> none;
  if (!read || read->deleted) co_return none;
  const QStringList newTags = tagsOf(read->tags);
  // The lists are compared as they stand, so a new order or spelling is a change too.
  const bool tagsChanged = newTags != read->tags;
  // Without a tag change the colour function gets the same song twice and can tell that the tags
  // stayed.
  Song saved = *read;
  if (tagsChanged) {
    SongChanges changes;
    changes.tags = newTags;
    changes.updatedBy = currentUpdatedBy();
    auto saving = SongLocalEdit::updateLocalEdit(repositories, *read, read->copyWith(changes));
    saved = co_await saving;
  }
  const TagColorMap newColors = colorsOf(saved, *read);
  const bool colorsChanged = !sameTagColors(newColors, saved.tagColors);
  if (colorsChanged) {
    auto writing = repositories.songs().setTagColors(songId, newColors);
    co_await writing;
  }
  if (!tagsChanged && !colorsChanged) co_return none;
  // A half that did not change stays empty, and the matching restore function then returns its
  // input untouched.
  TagChange change;
  change.songId = songId;
  if (tagsChanged) {
    change.tagsBefore = read->tags;
    change.tagsAfter = newTags;
  }
  if (colorsChanged) {
    // Taken after the tag save, so undo puts back the colours that stood just before the colour
    // write.
    change.colorsBefore = saved.tagColors;
    change.colorsAfter = newColors;
  }
  std::optional<TagChange> made = std::move(change);
  co_return made;
}

// Shared and unchanged while the transaction runs. The palette and summaries date from before it;
// only the songs are read again inside.
struct TagEditPlan {
  TagsDialogResult result;
  QList<SongSummary> summaries;
  QSet<QString> songIds;
  std::shared_ptr<const BandTags> palette;
};

bool isRecolored(const TagsDialogResult& result, const QStringList& tags) {
  for (const QString& tag : tags) {
    if (result.colors.contains(tagColorKey(tag))) return true;
  }
  return false;
}

QCoro::Task<QList<TagChange>> applyPlanIn(const Repositories& repositories, std::shared_ptr<const TagEditPlan> plan) {
  QList<TagChange> changes;
  const TagsDialogResult& result = plan->result;
  const bool tagsChange = !result.added.isEmpty() || !result.removed.isEmpty();
  // Tag changes concern selected songs only, but a recoloured tag concerns any song carrying it.
  // If A is selected and both A and B have the recoloured tag, both are touched and only A's tags
  // can change.
  const auto touches = [&](const SongSummary& summary) {
    return (tagsChange && plan->songIds.contains(summary.id)) || isRecolored(result, summary.tags);
  };
  QSet<QString> touched;
  for (const SongSummary& summary : plan->summaries) {
    if (touches(summary)) touched.insert(summary.id);
  }
  auto reading = readAgain(repositories, touched);
  const QHash<QString, Song> stored = co_await reading;
  for (const SongSummary& summary : plan->summaries) {
    if (!touches(summary)) continue;
    const bool selected = tagsChange && plan->songIds.contains(summary.id);
    TagFunction tagsOf = [plan, selected](const QStringList& tags) {
      if (!selected) return tags;
      // Checked again on the tags just read, which may have grown since the summaries were read.
      // The exception ends the whole run, not just this song.
      if (tagLimitOverflow(plan->result, QList<QStringList>{tags}) >= 1) throw InputLimitException(tagLimitMessage(1));
      return plan->result.applyTo(tags);
    };
    ColorFunction colorsOf = [plan](const Song& saved, const Song& read) {
      // Returning the saved colours makes the comparison in applyToSong() find no change, so
      // nothing is written.
      if (saved.tags == read.tags && !isRecolored(plan->result, saved.tags)) return saved.tagColors;
      // With "Rock" read and "Rock", "Live" saved, this holds only the key of "Live".
      const QSet<QString> added = keysOf(saved.tags) - keysOf(read.tags);
      return rebuiltTagColors(added, *plan->palette, saved.tagColors, saved.tags, plan->result.colors);
    };
    const std::optional<Song> read =
        stored.contains(summary.id) ? std::optional<Song>(stored.value(summary.id)) : std::nullopt;
    auto applying = applyToSong(repositories, summary.id, read, std::move(tagsOf), std::move(colorsOf));
    std::optional<TagChange> change = co_await applying;
    if (change) changes.append(std::move(*change));
  }
  co_return changes;
}

// Songs are read once before the loop, so the list should name a song at most once, as
// applyPlanIn() produces it. Songs that are missing or deleted by now are skipped.
QCoro::Task<> undoIn(const Repositories& repositories, std::shared_ptr<const QList<TagChange>> changes) {
  QSet<QString> ids;
  for (const TagChange& change : *changes) ids.insert(change.songId);
  auto reading = readAgain(repositories, ids);
  const QHash<QString, Song> stored = co_await reading;
  for (const TagChange& change : *changes) {
    // The reference stays valid because this coroutine's own shared pointer keeps the list alive.
    TagFunction tagsOf = [&change](const QStringList& tags) { return change.restoreTags(tags); };
    ColorFunction colorsOf = [&change](const Song& saved, const Song&) {
      return change.restoreColors(saved.tagColors);
    };
    const std::optional<Song> read =
        stored.contains(change.songId) ? std::optional<Song>(stored.value(change.songId)) : std::nullopt;
    auto applying = applyToSong(repositories, change.songId, read, std::move(tagsOf), std::move(colorsOf));
    co_await applying;
  }
}

}  // namespace

// Reverses the edit on the present list and keeps later additions. With A, B, C before, A, C, D
// after and A, C, D, E now, D is dropped and B returns at index 1, giving A, B, C, E.
QStringList TagChange::restoreTags(const QStringList& current) const {
  if (!tagsBefore || !tagsAfter) return current;
  const QSet<QString> beforeKeys = keysOf(*tagsBefore);
  const QSet<QString> afterKeys = keysOf(*tagsAfter);
  QStringList restored;
  QSet<QString> restoredKeys;
  for (const QString& tag : current) {
    const QString key = tagColorKey(tag);
    if (afterKeys.contains(key) && !beforeKeys.contains(key)) continue;
    restored.append(tag);
    restoredKeys.insert(key);
  }
  for (qsizetype i = 0; i < tagsBefore->size(); ++i) {
    const QString& tag = tagsBefore->at(i);
    const QString key = tagColorKey(tag);
    // A removed tag that has been added again since is already in the list and must not appear
    // twice.
    if (afterKeys.contains(key) || restoredKeys.contains(key)) continue;
    // The old index is capped at the present length, so a tag from a longer list is appended.
    restored.insert(std::min(i, restored.size()), tag);
    restoredKeys.insert(key);
  }
  return restored;
}

// Puts back only the keys the edit changed. With rock 1, live 2 before, rock 3, pop 4 after and
// rock 3, pop 4, jazz 5 now, the result is rock 1, live 2, jazz 5.
TagColorMap TagChange::restoreColors(const TagColorMap& current) const {
  if (!colorsBefore || !colorsAfter) return current;
  TagColorMap restored = current;
  const auto putBack = [&](const QString& key) {
    const std::optional<int> before =
        colorsBefore->contains(key) ? std::optional<int>(colorsBefore->value(key)) : std::nullopt;
    const std::optional<int> after =
        colorsAfter->contains(key) ? std::optional<int>(colorsAfter->value(key)) : std::nullopt;
    // The edit left this key alone, so a colour given to it since is kept.
    if (before == after) return;
    if (before) {
      restored.insert(key, *before);
    } else {
      restored.remove(key);
    }
  };
  for (auto it = colorsBefore->cbegin(); it != colorsBefore->cend(); ++it) putBack(it.key());
  for (auto it = colorsAfter->cbegin(); it != colorsAfter->cend(); ++it) {
    // Keys in both maps were handled by the first loop.
    if (!colorsBefore->contains(it.key())) putBack(it.key());
  }
  return restored;
}

QCoro::Task<QList<TagChange>> applyTagEdits(const Repositories& repositories, QString bandId, TagsDialogResult result,
                                            QSet<QString> songIds) {
  QList<TagChange> nothing;
  if (result.isEmpty()) co_return nothing;
  auto reading = firstValueOf(repositories.songs().watchAllSummaries(bandId));
  QList<SongSummary> summaries = co_await reading;
  QList<QStringList> selectedLists;
  for (const SongSummary& summary : summaries) {
    if (songIds.contains(summary.id)) selectedLists.append(summary.tags);
  }
  // Tested over all selected songs before the transaction starts, so the message can give the full
  // count and nothing has been written yet.
  const int over = tagLimitOverflow(result, selectedLists);
  if (over > 0) throw InputLimitException(tagLimitMessage(over));
  // Mapping a large band's summaries and deriving its palette each take a
  // good part of a frame: a turn of the loop between them.
  auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await turning;
  auto plan = std::make_shared<TagEditPlan>();
  // The palette must be derived before the summaries are moved into the plan below.
  plan->palette = BandTags::of(summaries);
  plan->result = std::move(result);
  plan->summaries = std::move(summaries);
  plan->songIds = std::move(songIds);
  std::shared_ptr<const TagEditPlan> fixed = plan;
  // Captures the plan by value, so it lives as long as the action or a run of it.
  auto action = [fixed](const Repositories& bound) { return applyPlanIn(bound, fixed); };
  auto running = repositories.runInTransaction(action);
  QList<TagChange> changes = co_await running;
  co_return changes;
}

QCoro::Task<> undoTagEdits(const Repositories& repositories, QList<TagChange> changes) {
  if (changes.isEmpty()) co_return;
  auto held = std::make_shared<const QList<TagChange>>(std::move(changes));
  auto action = [held](const Repositories& bound) { return undoIn(bound, held); };
  auto running = repositories.runInTransaction(action);
  co_await running;
}

// Works on the song as stored after its save, and writes colours only. A song that is missing by
// then is left alone.
QCoro::Task<> syncTagColorsAfterSave(const Repositories& repositories, QString bandId, bool adoptBandColors,
                                     TagColorMap pending, QStringList tagsBefore, QString songId) {
  auto reading = firstValueOf(repositories.songs().watchAllSummaries(bandId));
  const QList<SongSummary> summaries = co_await reading;
  const std::shared_ptr<const BandTags> palette = BandTags::of(summaries);
  auto fetching = repositories.songs().getById(songId);
  const std::optional<Song> song = co_await fetching;
  if (!song) co_return;
  TagColorMap colors = song->tagColors;
  if (adoptBandColors) {
    for (const QString& tag : song->tags) {
      const QString key = tagColorKey(tag);
      // A colour the song already has wins over the band's stored one.
      if (key.isEmpty() || colors.contains(key)) continue;
      if (const std::optional<int> stored = palette->storedColorOf(key)) colors.insert(key, *stored);
    }
  }
  const QSet<QString> added = keysOf(song->tags) - keysOf(tagsBefore);
  // The argument that carries the dialog's recolours in applyPlanIn() is empty here; the caller's
  // pending colours go in after it.
  const TagColorMap rebuilt = rebuiltTagColors(added, *palette, colors, song->tags, {}, pending);
  if (sameTagColors(rebuilt, song->tagColors)) co_return;
  auto writing = repositories.songs().setTagColors(songId, rebuilt);
  co_await writing;
}

}  // namespace qv
