/*
 * Plays the part of a setlist screen for a SetlistPlayContext. contextAt builds a context whose
 * callbacks come back to this object, turning play positions into rows through rowIds_, and keeps
 * it in built_. A save changes the row first, then the entry in built_, and then bumps the
 * revision, so the new values are in place by the time it changes.
 */
#include "reading/setlist_holder.h"

#include "core/background_task.h"

#include <qcoro/qcorotimer.h>
#include <QPointer>
#include <QTimer>

namespace qv::test {

SetlistHolder::SetlistHolder(QList<SetlistEntry> rows, QList<Song> songs) {
  for (SetlistEntry& entry : rows) rows_.push_back(std::move(entry));
  for (Song& song : songs) songs_.insert(song.id, std::move(song));
}

SetlistPlayContext SetlistHolder::contextAt(int playIndex) {
  QList<SetlistEntry> entries;
  // A removed row turns into an empty entry instead of being left out, so later rows keep their
  // numbers.
  for (const std::optional<SetlistEntry>& row : rows_) entries.push_back(row.value_or(SetlistEntry{}));
  std::optional<SetlistPlayEntries> played;
  // playEntriesFrom wants a row, so rows are tried in turn until one gives the wanted play
  // position.
  for (int target = 0; target < entries.size() && !played; ++target) {
    std::optional<SetlistPlayEntries> atTarget = playEntriesFrom(entries, songs_, target);
    if (atTarget && atTarget->index == playIndex) played = std::move(atTarget);
  }
  rowIds_ = played->sourceIndexes;
  // Turns null when the holder is destroyed, as a context may outlive it.
  const QPointer<SetlistHolder> self(this);
  built_.emplace(SetlistPlayContext::Parts{
      .savedEntryAt = [self](int i) -> std::optional<SetlistEntry> {
        if (!self) return std::nullopt;
        return self->rows_.at(self->rowIds_.at(i));
      },
      .canEdit = [self] { return self && self->open_; },
      .savedRevision = savedRevision,
      .entries = played->entries,
      .index = played->index,
      .breaksAfter = played->breaksAfter,
      .saveOverride = [self](int i, std::shared_ptr<const SetlistOverridePatch> patch) -> QCoro::Task<> {
        if (!self) return []() -> QCoro::Task<> { co_return; }();
        return self->save(i, std::move(patch));
      },
      .onIndexChanged =
          [self](int i) {
            if (self && self->open_) self->indexChanges.push_back(i);
          },
  });
  return *built_;
}

QCoro::Task<> SetlistHolder::save(int playIndex, std::shared_ptr<const SetlistOverridePatch> patch) {
  if (!open_) co_return;
  // The pending save of the screen, finished first.
  const StillThere guard(this);
  QTimer pending;
  pending.setSingleShot(true);
  pending.start(0);
  co_await pending;
  // The wait lets other code close or destroy the holder, so both are checked again.
  if (!guard || !open_) co_return;
  const int row = rowIds_.at(playIndex);
  if (!rows_.at(row)) co_return;
  const SetlistEntry patched = patch->applyTo(*rows_.at(row));
  rows_[row] = patched;
  built_->replaceEntry(playIndex, SetlistPlayEntry{built_->entries().at(playIndex).song, patched});
  savedRevision->bump();
}

}  // namespace qv::test
