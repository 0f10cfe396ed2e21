/*
 * Holds the editable rows of one setlist and keeps them in step with the stored copy. An edit
 * changes the rows in memory, tells the screen through the hooks and restarts a debounce timer;
 * when it fires, a snapshot is written together with the base it started from. Stored versions
 * come in through the watch and through a read after each write, and applyRemoteSetlist merges
 * them into the rows unless a save is pending or a drag is running. Two counters decide whether
 * the result of an await is still current. Overrides made during play take their own path:
 * saveOverride flushes pending edits, then patches the stored setlist directly.
 */
#include "screens/setlists/setlist_detail_state.h"

#include "core/background_task.h"
#include "db/exit_guard.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "settings/setlist_read_state.h"
#include "sync/setlist_local_edit.h"

#include <QUuid>
#include <algorithm>

namespace qv {

namespace {

// Row ids live only in memory and are not part of what is written. They tell apart two rows with
// the same song and let a row be found again after its index has changed.
QString newRowId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The sort is stable, so entries with equal order values keep the sequence they were stored in.
QList<SetlistEntry> sortedByOrder(QList<SetlistEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const SetlistEntry& a, const SetlistEntry& b) { return a.order < b.order; });
  return entries;
}

// Compares the order as well as the content, so a pure move in the stored setlist counts as a
// difference.
bool sameEntry(const SetlistEntry& a, const SetlistEntry& b) {
  return a.songId == b.songId && a.order == b.order && a.keyOverride == b.keyOverride &&
         a.tempoOverride == b.tempoOverride && a.capoOverride == b.capoOverride;
}

// (song id, occurrence): the n-th row of the same song id.
struct OccurrenceKey {
  // For rows A, B, A the keys are (A, 0), (B, 0) and (A, 1), so a repeated song still gives
  // distinct keys.
  QString songId;
  int occurrence = 0;
  friend bool operator==(const OccurrenceKey&, const OccurrenceKey&) = default;
};

// Mixes in the occurrence so that repeats of one song do not all share a hash value.
size_t qHash(const OccurrenceKey& key, size_t seed = 0) { return ::qHash(key.songId, seed) ^ key.occurrence; }

// Gives each entry its list position as order, from 0 and without gaps. It works on its own copy,
// so a proposal can be checked before the rows change.
QList<SetlistEntry> renumbered(QList<SetlistEntry> entries) {
  for (qsizetype i = 0; i < entries.size(); ++i) entries[i] = entries[i].copyWith({.order = i});
  return entries;
}

// An aliasing shared_ptr: it points at the settings repository but shares ownership of the whole
// Repositories object, which therefore stays alive as long as the result is held.
std::shared_ptr<const SettingsRepository> stateSettingsOf(const std::shared_ptr<const Repositories>& repositories) {
  return {repositories, &repositories->settings()};
}

}  // namespace

QString tooManySetlistEntriesMessage() { return QStringLiteral("Too many setlist entries. Limit is 200 items."); }

namespace detail {

// The parameter setlist is moved from, so the entry members read setlist_ instead. Members are
// initialised in declaration order, hence setlist_ has to be declared ahead of entries_ and
// baseEntries_.
SetlistDetailScreenState::SetlistDetailScreenState(std::shared_ptr<const Repositories> repositories, Setlist setlist,
                                                   SetlistDetailHooks hooks, OneShotTimers& timers, QObject* parent)
    : QObject(parent),
      repositories_(std::move(repositories)),
      setlist_(std::move(setlist)),
      hooks_(std::move(hooks)),
      timers_(timers),
      entries_(editableEntries(setlist_.entries)),
      baseEntries_(setlist_.entries),
      revision_(std::make_shared<SetlistRevision>()),
      selection_(new ListMultiSelection(this)) {
  QPointer<SetlistDetailScreenState> self(this);
  // Writes only while the debounce is still running. With no timer running there is nothing left
  // to start, and a destroyed state is caught by the guarded pointer.
  lastWrite_ = registerLastWrite([self]() -> QCoro::Task<> {
    if (!self || !self->saveTimerRunning_) return completedTask();
    self->cancelSaveTimer();
    return self->persist();
  });
}

SetlistDetailScreenState::~SetlistDetailScreenState() { close(); }

// Separate from the constructor: until this is called, stored changes do not arrive by themselves.
// An empty value from the watch is passed on and ignored by applyRemoteSetlist.
void SetlistDetailScreenState::watchStored() {
  QPointer<SetlistDetailScreenState> self(this);
  subscription_ = abandonWatchOnExit(QStringLiteral("setlist watch"), repositories_->setlists().watchById(setlist_.id))
                      .listen(Observer<std::optional<Setlist>>{[self](const std::optional<Setlist>& stored) {
                                                                 if (self) self->applyRemoteSetlist(stored);
                                                               },
                                                               reportWatchStreamError,
                                                               {}});
}

// Can be called more than once; the destructor calls it too. open_ goes false first, so that the
// last write shows no message and skips the read that follows a normal save.
void SetlistDetailScreenState::close() {
  if (!open_) return;
  open_ = false;
  subscription_.cancel();
  if (!saveTimerRunning_) return;
  // The timer must be stopped before the write starts, or the same edit would be written a second
  // time.
  cancelSaveTimer();
  // Runs to its end after the screen has gone: no state is touched then.
  runDetached(QStringLiteral("setlist save on leaving"), persist());
}

QList<SetlistEntry> SetlistDetailScreenState::rowEntries() const {
  QList<SetlistEntry> entries;
  entries.reserve(entries_.size());
  for (const EditableEntry& row : entries_) entries.push_back(row.entry);
  return entries;
}

// Without a canEdit hook the setlist counts as editable. After close() the answer is no, whatever
// the hook says.
bool SetlistDetailScreenState::canEdit() const { return open_ && (!hooks_.canEdit || hooks_.canEdit()); }

// Goes from idle to dragging when dragIndex_ is set, and to dropPending between a drop that moves
// the row and the onReorder call that carries it out.
SetlistDragCycle SetlistDetailScreenState::dragCycle() const {
  if (!dragIndex_) return SetlistDragCycle::idle;
  return dropPending_ ? SetlistDragCycle::dropPending : SetlistDragCycle::dragging;
}

int SetlistDetailScreenState::indexOfRow(const QString& id) const {
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_.at(i).id == id) return i;
  return -1;
}

// Accepts an index out of range, such as -1 for no row, and answers false.
bool SetlistDetailScreenState::isSongRow(int index) const {
  return index >= 0 && index < entries_.size() && !entries_.at(index).entry.isBreak();
}

// Each call makes new row ids, so it suits the first load only. Later versions go through
// applyRemoteSetlist, which keeps the ids of rows it recognises.
QList<EditableEntry> SetlistDetailScreenState::editableEntries(const QList<SetlistEntry>& entries) {
  QList<EditableEntry> rows;
  for (const SetlistEntry& entry : sortedByOrder(entries)) rows.push_back({newRowId(), entry});
  return rows;
}

// Has to run after an insert, move or removal: sameEntry compares order values, and sortedByOrder
// rebuilds the sequence from them.
void SetlistDetailScreenState::reindex() {
  for (int i = 0; i < entries_.size(); ++i) entries_[i].entry = entries_[i].entry.copyWith({.order = i});
}

void SetlistDetailScreenState::notifyRows() {
  if (!open_) return;
  if (hooks_.rowsChanged) hooks_.rowsChanged();
  emit rowsChangedSignal();
}

// Dropped silently once the state is closed, as the screen that would show the text is then going
// away.
void SetlistDetailScreenState::message(const QString& text) const {
  if (open_ && hooks_.showMessage) hooks_.showMessage(text);
}

// Callers change the rows first, since the drag check below compares the new row count. Raising
// the counter marks a write already under way as outdated.
void SetlistDetailScreenState::scheduleSave() {
  savePending_ = true;
  saveCycle_ = SetlistSaveCycle::pending;
  // A row added or removed during a drag makes the drag's indexes meaningless, so the drag ends.
  // savePending_ is already true here, which keeps a parked setlist released by finishDrag from
  // overwriting the edit just made.
  if (dragIndex_ && dragLength_ != entries_.size()) finishDrag();
  ++saveCounter_;
  startSaveTimer();
}

// The flag is kept apart from the timer object because a fired timer object remains in saveTimer_;
// only the flag tells whether a save is still waiting.
void SetlistDetailScreenState::cancelSaveTimer() {
  saveTimerRunning_ = false;
  saveTimer_.reset();
}

// Starting again replaces the running timer, so the wait counts from the last change: edits at 0
// and 200 ms lead to one write at 500 ms.
void SetlistDetailScreenState::startSaveTimer() {
  QPointer<SetlistDetailScreenState> self(this);
  saveTimer_.reset();
  saveTimerRunning_ = true;
  // The fired timer object stays until the next start: it is not destroyed
  // inside its own firing.
  saveTimer_ = timers_.start(kSetlistSaveDebounce, [self] {
    if (!self) return;
    self->saveTimerRunning_ = false;
    runDetached(self, QStringLiteral("setlist save"), self->persist());
  });
}

// Copies all that the write needs into the job before anything is awaited. Later edits cannot
// alter the snapshot, and the write can finish after this object is destroyed.
QCoro::Task<> SetlistDetailScreenState::persist() {
  PersistJob job{repositories_, baseEntries_, rowEntries(), setlist_.id, currentUpdatedBy(), saveCounter_};
  if (saveCycle_ == SetlistSaveCycle::pending) saveCycle_ = SetlistSaveCycle::writing;
  return runPersist(QPointer<SetlistDetailScreenState>(this), std::move(job));
}

// Writes the job, then reconciles the rows with the store. self may become null at any co_await
// and is tested again after each one; the write itself uses only the job.
QCoro::Task<> SetlistDetailScreenState::runPersist(QPointer<SetlistDetailScreenState> self, PersistJob job) {
  std::exception_ptr failure;
  try {
    std::optional<Setlist> written = co_await SetlistLocalEdit::updateEntriesEdit(
        *job.repositories, job.base, job.snapshot, job.setlistId, job.user);
    if (written) {
      // The base moves on only if no edit came in meanwhile. If job 4 is being written when an
      // edit raises the counter to 5, job 4 leaves the base and savePending_ alone, and the save
      // of edit 5 settles them.
      if (self && self->saveCounter_ == job.number) self->baseEntries_ = written->entries;
      co_await SetlistReadState::markViewed(stateSettingsOf(job.repositories), written->id, written->updatedAt);
    }
  } catch (const InputLimitException& refused) {
    if (self) self->message(refused.message());
  } catch (...) {
    // Kept and thrown again at the end, so that the pending flag and the cycle are still reset
    // after a failed write.
    failure = std::current_exception();
  }
  if (self && self->saveCounter_ == job.number) {
    // Must be cleared before the stored setlist is applied below, because applyRemoteSetlist
    // ignores the content while a save is pending.
    self->savePending_ = false;
    if (self->open_) {
      self->saveCycle_ = SetlistSaveCycle::reconciled;
      // Remembers how many stored versions have arrived. If the watch delivers one during the
      // read, the counter differs and the read result is dropped, as it may be the older of the
      // two.
      const int remote = self->remoteCounter_;
      std::optional<Setlist> stored;
      try {
        stored = co_await job.repositories->setlists().getById(job.setlistId);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      // This also covers a refused or failed write: the rows return to what is stored, so the
      // screen does not go on showing an edit that was not saved.
      if (self && self->open_ && self->saveCounter_ == job.number && self->remoteCounter_ == remote) {
        self->applyRemoteSetlist(stored);
      }
    }
    // An edit made during the read has set savePending_ again; its pending state must not be
    // overwritten with idle.
    if (self && !self->savePending_) self->saveCycle_ = SetlistSaveCycle::idle;
  }
  if (failure) std::rethrow_exception(failure);
}

// Takes in a stored version from the watch, a read or a write. An empty one changes nothing, so
// the rows stay if the setlist is not found.
void SetlistDetailScreenState::applyRemoteSetlist(const std::optional<Setlist>& setlist) {
  if (!open_ || !setlist) return;
  // Counted before the checks below, so that runPersist also notices versions that were not
  // applied.
  ++remoteCounter_;
  // The version can be skipped because the pending save ends with a read of the store.
  if (savePending_) return;
  if (dragIndex_) {
    // Rows must not shift under a running drag. Only the latest version is parked, and finishDrag
    // applies it.
    parked_ = setlist;
    return;
  }
  const QList<SetlistEntry> sorted = sortedByOrder(setlist->entries);
  setlist_ = setlist->copyWith({.entries = sorted});
  if (sorted.size() == entries_.size()) {
    bool same = true;
    for (int i = 0; i < sorted.size() && same; ++i) same = sameEntry(sorted.at(i), entries_.at(i).entry);
    // Setlist fields such as the name have been taken over by now; rows, ids and selection stay,
    // and no rebuild is triggered.
    if (same) return;
  }
  // Matches new entries to current rows by song id and occurrence, so that ids survive a move.
  // With rows A, B, A and a stored B, A, A, B keeps its id, the first A gets the first A's id and
  // the second A the second's. An entry without a match gets a new id.
  QHash<OccurrenceKey, QString> current;
  QHash<QString, int> seen;
  for (const EditableEntry& row : entries_) current.insert({row.entry.songId, seen[row.entry.songId]++}, row.id);
  baseEntries_ = sorted;
  QList<EditableEntry> rows;
  QHash<QString, int> counted;
  for (const SetlistEntry& entry : sorted) {
    const OccurrenceKey key{entry.songId, counted[entry.songId]++};
    rows.push_back({current.value(key, newRowId()), entry});
  }
  entries_ = std::move(rows);
  revision_->bump();
  QSet<QString> ids;
  for (const EditableEntry& row : entries_) ids.insert(row.id);
  // Drops selected ids whose rows are gone; toggling a selected id deselects it.
  for (const ListItemId& id : selection_->ids())
    if (!ids.contains(id.toString())) selection_->toggle(id);
  notifyRows();
}

// Ends a drag left over from before, which also applies its parked setlist, and only then records
// the row count.
void SetlistDetailScreenState::dragStarted(int index) {
  finishDrag();
  dragIndex_ = index;
  dragLength_ = static_cast<int>(entries_.size());
}

void SetlistDetailScreenState::onReorderEnd(int dropIndex) {
  if (!dragIndex_) return;
  // dropIndex names a gap between rows: row 2 dropped at gap 2 or 3 stays where it is. No move is
  // then expected, so the drag ends here.
  if (dropIndex == *dragIndex_ || dropIndex == *dragIndex_ + 1) {
    finishDrag();
    return;
  }
  dropPending_ = true;
}

void SetlistDetailScreenState::onDragPointerEnd() {
  if (!dragIndex_) return;
  QPointer<SetlistDetailScreenState> self(this);
  // Queued, so that an onReorderEnd from the same release can run first and set dropPending_. If
  // it did, the drag stays open for onReorder; if not, it was abandoned and ends here.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && self->open_ && self->dragIndex_ && !self->dropPending_) self->finishDrag();
      },
      Qt::QueuedConnection);
}

void SetlistDetailScreenState::finishDrag() {
  if (!dragIndex_) return;
  // The drag state is cleared before the parked setlist is applied; otherwise applyRemoteSetlist
  // would park it again.
  dragIndex_.reset();
  dragLength_.reset();
  dropPending_ = false;
  std::optional<Setlist> parked = std::exchange(parked_, std::nullopt);
  applyRemoteSetlist(parked);
}

// to is the row's index after it has been taken out. Without a drag the move is direct; after a
// drag the target is found again through its neighbours, since ending the drag may replace the
// rows.
void SetlistDetailScreenState::onReorder(int from, int to) {
  const int count = static_cast<int>(entries_.size());
  if (from < 0 || from >= count || to < 0 || to >= count) {
    finishDrag();
    return;
  }
  int finalIndex = to;
  if (!dragIndex_) {
    if (!canEdit()) return;
    entries_.move(from, to);
    reindex();
  } else {
    // The moved row and its neighbours are noted by id before finishDrag. Moving A from 0 to 2 in
    // A, B, C, D notes C and D. If the parked setlist puts X in front, A is taken out of X, A, B,
    // C, D and goes in behind C at index 3, giving X, B, C, A, D.
    const QString moved = entries_.at(from).id;
    QList<EditableEntry> without = entries_;
    without.removeAt(from);
    const std::optional<QString> predecessor =
        to > 0 && to - 1 < without.size() ? std::optional<QString>(without.at(to - 1).id) : std::nullopt;
    const std::optional<QString> successor =
        to < without.size() ? std::optional<QString>(without.at(to).id) : std::nullopt;
    finishDrag();
    const int at = indexOfRow(moved);
    if (at < 0 || !canEdit()) return;
    EditableEntry row = entries_.takeAt(at);
    // Without a predecessor the row was dropped at the top and stays there, even if the parked
    // setlist brought new rows. If the predecessor has gone, the successor decides, and failing
    // both the clamped index.
    int insertAt = 0;
    if (predecessor) {
      const int before = indexOfRow(*predecessor);
      if (before >= 0) {
        insertAt = before + 1;
      } else if (successor && indexOfRow(*successor) >= 0) {
        insertAt = indexOfRow(*successor);
      } else {
        insertAt = std::clamp(to, 0, static_cast<int>(entries_.size()));
      }
    }
    entries_.insert(insertAt, std::move(row));
    reindex();
    finalIndex = insertAt;
  }
  if (hooks_.selectAfterBuild) hooks_.selectAfterBuild(finalIndex);
  notifyRows();
  scheduleSave();
}

// A step beyond either end does nothing; there is no wrap-around.
void SetlistDetailScreenState::moveHighlighted(int delta) {
  if (!canEdit() || entries_.isEmpty()) return;
  const int highlighted = hooks_.selected ? hooks_.selected() : 0;
  const int target = highlighted + delta;
  if (target >= 0 && target < entries_.size()) onReorder(highlighted, target);
}

// Tries the entries on a copy and throws InputLimitException if the result breaks a limit, so the
// rows are untouched when the caller reports a refusal.
void SetlistDetailScreenState::validateProposed(const QList<SetlistEntry>& proposed, int at) const {
  if (entries_.size() + proposed.size() > kSetlistEntryLimit) throw InputLimitException(tooManySetlistEntriesMessage());
  QList<SetlistEntry> wouldBe = rowEntries();
  const int position = std::clamp(at, 0, static_cast<int>(wouldBe.size()));
  for (int i = 0; i < proposed.size(); ++i) wouldBe.insert(position + i, proposed.at(i));
  validateSetlistFields(renumbered(std::move(wouldBe)), setlist_.name);
}

// All songs are added or none. A song already in the setlist is added again as a row of its own.
bool SetlistDetailScreenState::appendSongs(const QStringList& songIds) {
  if (!canEdit() || songIds.isEmpty()) return false;
  const QList<SetlistEntry> added = newSetlistEntriesAfter(entries_.size(), songIds);
  try {
    validateProposed(added, static_cast<int>(entries_.size()));
  } catch (const InputLimitException& refused) {
    message(refused.message());
    return false;
  }
  for (const SetlistEntry& entry : added) entries_.push_back({newRowId(), entry});
  if (hooks_.selectAfterBuild) hooks_.selectAfterBuild(static_cast<int>(entries_.size()) - 1);
  notifyRows();
  scheduleSave();
  return true;
}

// Counts the breaks before index. With leading set, index already allows for a first break not yet
// inserted, so one row less is scanned and that break is added to the count.
int SetlistDetailScreenState::separatorsAbove(int index, bool leading) const {
  const int upTo = std::clamp(leading ? index - 1 : index, 0, static_cast<int>(entries_.size()));
  int breaks = 0;
  for (int i = 0; i < upTo; ++i)
    if (entries_.at(i).entry.isBreak()) ++breaks;
  return breaks + (leading ? 1 : 0);
}

namespace {

// Where a break goes: directly below the highlighted row.
int breakInsertionIndex(int rows, int highlighted) {
  if (rows == 0) return 0;
  return std::clamp(highlighted + 1, 0, rows);
}

}  // namespace

// Uses the same position rules as insertBreak. With four songs, no break and row 1 highlighted,
// the break goes to 2 and a leading one is due: no breaks above plus the leading one gives "Set
// 2". An empty setlist gives "Set 1".
QString SetlistDetailScreenState::proposedBreakLabel() const {
  const int rows = static_cast<int>(entries_.size());
  const int at = breakInsertionIndex(rows, hooks_.selected ? hooks_.selected() : rows - 1);
  const bool leading = at >= 1 && !entries_.first().entry.isBreak();
  return QStringLiteral("Set ") + QString::number(separatorsAbove(leading ? at + 1 : at, leading) + 1);
}

// If songs stand at the top without a break, a "Set 1" break is put before them too. With songs A,
// B, C, D and B highlighted, at is 2 and b is 3, giving Set 1, A, B, label, C, D.
bool SetlistDetailScreenState::insertBreak(const QString& typed) {
  const QString label = typed.trimmed();
  if (!canEdit() || label.isEmpty()) return false;
  const int rows = static_cast<int>(entries_.size());
  const int at = breakInsertionIndex(rows, hooks_.selected ? hooks_.selected() : rows - 1);
  const bool leading = at >= 1 && !entries_.first().entry.isBreak();
  const int c = std::clamp(at, 0, rows);
  const int b = leading ? c + 1 : c;
  QList<SetlistEntry> proposed;
  if (leading) proposed.push_back(SetlistEntry::breakEntry(QStringLiteral("Set 1"), 0));
  proposed.push_back(SetlistEntry::breakEntry(label, b));
  try {
    // Checked here rather than by validateProposed, because the two breaks go to separate
    // positions. Both count towards the limit, so either both are inserted or neither.
    if (entries_.size() + proposed.size() > kSetlistEntryLimit)
      throw InputLimitException(tooManySetlistEntriesMessage());
    QList<SetlistEntry> wouldBe = rowEntries();
    if (leading) wouldBe.insert(0, proposed.first());
    wouldBe.insert(b, proposed.last());
    validateSetlistFields(renumbered(std::move(wouldBe)), setlist_.name);
  } catch (const InputLimitException& refused) {
    message(refused.message());
    return false;
  }
  // The leading break goes in first, since b already includes the shift by one that it causes.
  if (leading) entries_.insert(0, {newRowId(), proposed.first()});
  entries_.insert(b, {newRowId(), proposed.last()});
  reindex();
  if (hooks_.selectAfterBuild) hooks_.selectAfterBuild(b);
  notifyRows();
  scheduleSave();
  return true;
}

bool SetlistDetailScreenState::removeAt(int index) {
  if (!canEdit() || index < 0 || index >= entries_.size()) return false;
  entries_.removeAt(index);
  reindex();
  notifyRows();
  scheduleSave();
  return true;
}

// Returns the removed rows with their indexes from before the removal, in ascending order, which
// restoreRemoved relies on. The selection is cleared even if no id matches.
QList<RemovedEntry> SetlistDetailScreenState::removeEntries(const QSet<QString>& ids) {
  if (!canEdit()) return {};
  QList<RemovedEntry> removed;
  for (int i = 0; i < entries_.size(); ++i)
    if (ids.contains(entries_.at(i).id)) removed.push_back({i, entries_.at(i)});
  selection_->clear();
  if (removed.isEmpty()) return removed;
  entries_.removeIf([&](const EditableEntry& row) { return ids.contains(row.id); });
  reindex();
  notifyRows();
  scheduleSave();
  return removed;
}

QString SetlistDetailScreenState::removedMessage(const QList<RemovedEntry>& removed) {
  const bool allSongs =
      std::all_of(removed.begin(), removed.end(), [](const RemovedEntry& one) { return !one.row.entry.isBreak(); });
  const qsizetype count = removed.size();
  if (allSongs) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" song") : QStringLiteral(" songs")) +
           QStringLiteral(" removed");
  }
  return QString::number(count) + QStringLiteral(" entries removed");
}

// Inserting in ascending order puts each row back in place: with B (1) and D (3) removed from A,
// B, C, D, B goes into A, C at 1 and then D at 3. The indexes are clamped in case the list has
// become shorter. The rows keep their old ids.
QCoro::Task<> SetlistDetailScreenState::restoreRemoved(QList<RemovedEntry> removed) {
  if (open_) {
    for (const RemovedEntry& one : removed)
      entries_.insert(std::min(one.index, static_cast<int>(entries_.size())), one.row);
    reindex();
    notifyRows();
    scheduleSave();
    co_return;
  }
  co_await restoreAfterLeaving(repositories_, setlist_.id, std::move(removed));
}

// Works on the stored setlist without any screen state. mayWrite is asked after the read, so it
// reflects the moment just before the write.
QCoro::Task<> SetlistDetailScreenState::restoreAfterLeaving(std::shared_ptr<const Repositories> repositories,
                                                            QString setlistId, QList<RemovedEntry> removed,
                                                            std::function<bool()> mayWrite) {
  std::optional<Setlist> stored = co_await repositories->setlists().getById(setlistId);
  if (!stored || (mayWrite && !mayWrite())) co_return;
  QList<SetlistEntry> entries = sortedByOrder(stored->entries);
  for (const RemovedEntry& one : removed)
    entries.insert(std::min(one.index, static_cast<int>(entries.size())), one.row.entry);
  // Built before the await: GCC frees a copy-with temporary of an awaited
  // expression twice.
  const Setlist restored =
      stored->copyWith({.entries = renumbered(std::move(entries)), .updatedBy = currentUpdatedBy()});
  try {
    co_await repositories->setlists().update(restored);
  } catch (const InputLimitException&) {
    // Not shown: the screen that could show it has gone.
  }
}

// The row is looked up by id because it may have moved since its id was taken. Only the three
// overrides are taken from result; song and order stay as the row has them now.
bool SetlistDetailScreenState::applyOverride(const QString& rowId, const SetlistEntry& result) {
  const int at = indexOfRow(rowId);
  if (!open_ || at < 0) return false;
  EditableEntry& row = entries_[at];
  row.entry = row.entry.copyWith(
      {.keyOverride = result.keyOverride, .tempoOverride = result.tempoOverride, .capoOverride = result.capoOverride});
  notifyRows();
  scheduleSave();
  return true;
}

QCoro::Task<std::optional<SetlistPlayContext>> SetlistDetailScreenState::buildPlayContext(int rowIndex) {
  if (rowIndex < 0 || rowIndex >= entries_.size()) co_return std::nullopt;
  // Remembered by id, as the rows can change while the songs are loaded.
  const QString target = entries_.at(rowIndex).id;
  QSet<QString> ids;
  for (const EditableEntry& row : entries_)
    if (!row.entry.isBreak() && songsById_.contains(row.entry.songId)) ids.insert(row.entry.songId);
  QPointer<SetlistDetailScreenState> self(this);
  const QList<Song> songs = co_await repositories_->songs().getByIds(ids);
  if (!self || !open_) co_return std::nullopt;
  QHash<QString, Song> live;
  for (const Song& song : songs)
    if (!song.deleted) live.insert(song.id, song);
  const int at = indexOfRow(target);
  const std::optional<SetlistPlayEntries> played = playEntriesFrom(rowEntries(), live, at);
  if (!played) co_return std::nullopt;
  // Maps play positions to row ids. No await lies between playEntriesFrom and this loop, so the
  // source indexes still fit entries_. Later lookups by id find a row even after it has moved, and
  // give -1 once it is removed.
  auto rowIds = std::make_shared<QStringList>();
  for (int source : played->sourceIndexes) rowIds->push_back(entries_.at(source).id);
  SetlistPlayContext::Parts parts;
  parts.entries = played->entries;
  parts.breaksAfter = played->breaksAfter;
  parts.index = played->index;
  parts.savedRevision = revision_;
  parts.savedEntryAt = [self, rowIds](int position) -> std::optional<SetlistEntry> {
    return self ? self->savedEntryAt(rowIds, position) : std::nullopt;
  };
  parts.canEdit = [self] { return self && self->canEdit(); };
  parts.onIndexChanged = [self, rowIds](int position) {
    if (!self || !self->open_) return;
    const int row = self->rowOfPlayEntry(rowIds, position);
    if (row >= 0 && self->hooks_.selectAfterBuild) self->hooks_.selectAfterBuild(row);
  };
  // The context is needed by its own save callback to replace its entry;
  // a weak reference keeps the two from holding each other.
  auto holder = std::make_shared<std::weak_ptr<SetlistPlayContext>>();
  parts.saveOverride = [self, rowIds, holder](int position,
                                              std::shared_ptr<const SetlistOverridePatch> patch) -> QCoro::Task<> {
    if (!self) return completedTask();
    return self->saveOverride(rowIds, holder->lock(), position, std::move(patch));
  };
  auto context = std::make_shared<SetlistPlayContext>(std::move(parts));
  *holder = context;
  contexts_.push_back(context);
  // A copy: co_return would move out of the kept context.
  SetlistPlayContext handed = *context;
  co_return handed;
}

std::optional<SetlistEntry> SetlistDetailScreenState::savedEntryAt(const std::shared_ptr<QStringList>& rowIds,
                                                                   int position) const {
  const int row = rowOfPlayEntry(rowIds, position);
  if (row < 0) return std::nullopt;
  return entries_.at(row).entry;
}

int SetlistDetailScreenState::rowOfPlayEntry(const std::shared_ptr<QStringList>& rowIds, int position) const {
  if (!rowIds || position < 0 || position >= rowIds->size()) return -1;
  return indexOfRow(rowIds->at(position));
}

// Writes a play override at once, without the debounce. Editing rights and the state's existence
// are checked again after each await that leads up to the write.
QCoro::Task<> SetlistDetailScreenState::saveOverride(std::shared_ptr<QStringList> rowIds,
                                                     std::shared_ptr<SetlistPlayContext> context, int position,
                                                     std::shared_ptr<const SetlistOverridePatch> patch) {
  if (!canEdit()) co_return;
  QPointer<SetlistDetailScreenState> self(this);
  cancelSaveTimer();
  // Edits not yet stored are written first, so the setlist read next contains them.
  if (savePending_) co_await persist();
  if (!self || !canEdit()) co_return;
  std::optional<Setlist> stored = co_await repositories_->setlists().getById(setlist_.id);
  if (!self || !canEdit() || !stored) co_return;
  // Brings the rows in line with the version just read, because the row index found next is used
  // on that version's sorted entries.
  applyRemoteSetlist(stored);
  const int row = rowOfPlayEntry(rowIds, position);
  if (row < 0) co_return;
  QList<SetlistEntry> entries = sortedByOrder(stored->entries);
  if (row >= entries.size()) co_return;
  const SetlistEntry patched = patch->applyTo(entries.at(row));
  entries[row] = patched;
  const Setlist patchedSetlist = stored->copyWith({.entries = entries, .updatedBy = currentUpdatedBy()});
  try {
    const Setlist written = co_await repositories_->setlists().update(patchedSetlist);
    if (!self || !open_) co_return;
    applyRemoteSetlist(written);
    // The play context holds its own copy of the entry, so it is updated as well, keeping its
    // song. An expired context arrives as null and is skipped.
    if (context && position < context->entries().size()) {
      context->replaceEntry(position, {context->entries().at(position).song, patched});
    }
    co_await SetlistReadState::markViewed(stateSettingsOf(repositories_), written.id, written.updatedAt);
  } catch (const InputLimitException& refused) {
    if (self) self->message(refused.message());
  }
}

}  // namespace detail
}  // namespace qv
