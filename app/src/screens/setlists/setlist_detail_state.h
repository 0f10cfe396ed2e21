#pragma once

// The editing state of the setlist detail screen, without its widgets: the
// rows with their device-local ids, the merge base, the debounced save
// through the local-edit merge, the taking over of stored versions, drag
// parking and reordering, the entry edits and the play context's callbacks.
// The screen owns it and gives it its view hooks (the highlight, messages,
// focus and rebuilds); a test drives it directly.
//
// Save cycle (saveCycle()):
//
//          a change (timer started)        each further change restarts it
//   idle ─────────────────────────▶ pending ◀─┐
//    ▲                                │  └──────┘
//    │                 300 ms passed  │  (or leaving, or an override save)
//    │                                ▼
//    │   re-read taken over        writing ── a change ──▶ pending (a newer
//    └──── reconciled ◀───────────────┘                    save takes over)
//
// Drag cycle (dragCycle()):
//
//   idle ── drag start ──▶ dragging ── drop notice with a move ──▶ dropPending
//    ▲                       │                                        │
//    └──── finishDrag ───────┴──────── onReorder / finishDrag ────────┘
//
// Stored versions that arrive while dragging are parked (the latest wins)
// and taken over when the drag ends; while a save is pending or writing
// they are ignored, the re-read after the write stands for them.
//
// Thread: the UI thread. Once closed (close()) no hook is called; a save
// started by close() runs to its end on copies of what it needs.

#include "core/last_writes.h"
#include "core/stream.h"
#include "keyboard/list_multi_selection.h"
#include "keyboard/one_shot_timers.h"
#include "reading/play_context.h"
#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class Repositories;

// The debounce of the setlist save after the last change.
inline constexpr std::chrono::milliseconds kSetlistSaveDebounce{300};

// The limit texts of a setlist's entries.
QString tooManySetlistEntriesMessage();

namespace detail {

// One row of the list: an id made on this device (never stored) and the
// row's current entry.
struct EditableEntry {
  QString id;
  SetlistEntry entry;
};

// A removed row and where it stood, for the undo of a removal.
struct RemovedEntry {
  int index = 0;
  EditableEntry row;
};

enum class SetlistSaveCycle { idle, pending, writing, reconciled };
enum class SetlistDragCycle { idle, dragging, dropPending };

// The view side of the state.
struct SetlistDetailHooks {
  // The navigator's highlighted index; 0 without a navigator.
  std::function<int()> selected{};
  // Moves the highlight to `index` after the next layout.
  std::function<void(int index)> selectAfterBuild{};
  // The rows changed: lay the list out again.
  std::function<void()> rowsChanged{};
  // A refusal's own text at the bottom of the window.
  std::function<void(const QString& message)> showMessage{};
  // Whether the user may edit setlists now.
  std::function<bool()> canEdit{};
};

class SetlistDetailScreenState : public QObject {
  Q_OBJECT
 public:
  SetlistDetailScreenState(std::shared_ptr<const Repositories> repositories, Setlist setlist, SetlistDetailHooks hooks,
                           OneShotTimers& timers = systemTimers(), QObject* parent = nullptr);
  ~SetlistDetailScreenState() override;

  // Starts following the stored setlist.
  void watchStored();
  // The screen left: stops following, and a running save timer becomes an
  // immediate write that runs to its end without messages or re-read.
  void close();
  bool isOpen() const { return open_; }

  const std::shared_ptr<const Repositories>& repositories() const { return repositories_; }
  const Setlist& setlist() const { return setlist_; }
  const QList<EditableEntry>& rows() const { return entries_; }
  QList<SetlistEntry> rowEntries() const;
  const QList<SetlistEntry>& baseEntries() const { return baseEntries_; }
  ListMultiSelection* selection() const { return selection_; }
  const std::shared_ptr<SetlistRevision>& revision() const { return revision_; }
  bool canEdit() const;
  bool savePending() const { return savePending_; }
  bool saveTimerRunning() const { return saveTimerRunning_; }
  SetlistSaveCycle saveCycle() const { return saveCycle_; }
  SetlistDragCycle dragCycle() const;
  int saveCount() const { return saveCounter_; }
  int remoteCount() const { return remoteCounter_; }
  int indexOfRow(const QString& id) const;
  bool isSongRow(int index) const;

  // Songs by id: the band's live songs, set by the screen's song watch.
  void setSongs(QHash<QString, SongSummary> songs) { songsById_ = std::move(songs); }
  const QHash<QString, SongSummary>& songs() const { return songsById_; }

  // The stored entries sorted by order, each in a new row with a new id.
  static QList<EditableEntry> editableEntries(const QList<SetlistEntry>& entries);
  void reindex();
  void scheduleSave();
  // Writes the rows through the local-edit merge, then re-reads.
  QCoro::Task<> persist();
  void applyRemoteSetlist(const std::optional<Setlist>& setlist);

  // Reordering (the navigator's callbacks and the keyboard move).
  void dragStarted(int index);
  void onReorderEnd(int dropIndex);
  void onDragPointerEnd();
  void finishDrag();
  void onReorder(int from, int to);
  void moveHighlighted(int delta);

  // Entry edits. Each returns whether the rows changed.
  bool appendSongs(const QStringList& songIds);
  // The default label of a break inserted below the highlighted row.
  QString proposedBreakLabel() const;
  bool insertBreak(const QString& label);
  bool removeAt(int index);
  // The removed rows in ascending index order; empty when none.
  QList<RemovedEntry> removeEntries(const QSet<QString>& ids);
  // The undo of removeEntries: into the rows while open, else straight
  // into the stored setlist.
  QCoro::Task<> restoreRemoved(QList<RemovedEntry> removed);
  // The undo once the screen has gone: the removed entries put back into
  // the stored setlist and written directly, when `mayWrite` (asked just
  // before the write) still allows it. A refusal is not shown.
  static QCoro::Task<> restoreAfterLeaving(std::shared_ptr<const Repositories> repositories, QString setlistId,
                                           QList<RemovedEntry> removed, std::function<bool()> mayWrite = {});
  // The overrides of the row `rowId` replaced by those of `result`; false
  // when that row is gone.
  bool applyOverride(const QString& rowId, const SetlistEntry& result);
  // "3 songs removed", "2 entries removed".
  static QString removedMessage(const QList<RemovedEntry>& removed);

  // Play context (the chart view and stage view read the rows through it).
  // Break labels and the current index from the rows and live songs.
  QCoro::Task<std::optional<SetlistPlayContext>> buildPlayContext(int rowIndex);
  std::optional<SetlistEntry> savedEntryAt(const std::shared_ptr<QStringList>& rowIds, int position) const;
  QCoro::Task<> saveOverride(std::shared_ptr<QStringList> rowIds, std::shared_ptr<SetlistPlayContext> context,
                             int position, std::shared_ptr<const SetlistOverridePatch> patch);
  // The row of play entry `position`, or -1.
  int rowOfPlayEntry(const std::shared_ptr<QStringList>& rowIds, int position) const;

 signals:
  void rowsChangedSignal();

 private:
  struct PersistJob {
    std::shared_ptr<const Repositories> repositories;
    QList<SetlistEntry> base;
    QList<SetlistEntry> snapshot;
    QString setlistId;
    QString user;
    int number = 0;
  };
  static QCoro::Task<> runPersist(QPointer<SetlistDetailScreenState> self, PersistJob job);
  void startSaveTimer();
  void cancelSaveTimer();
  void validateProposed(const QList<SetlistEntry>& proposed, int at) const;
  void replaceRows(QList<EditableEntry> rows);
  void notifyRows();
  void message(const QString& text) const;
  int separatorsAbove(int index, bool leading) const;

  std::shared_ptr<const Repositories> repositories_;
  Setlist setlist_;
  SetlistDetailHooks hooks_;
  OneShotTimers& timers_;
  QList<EditableEntry> entries_;
  QList<SetlistEntry> baseEntries_;
  std::unique_ptr<OneShotTimer> saveTimer_;
  bool saveTimerRunning_ = false;
  // The play contexts built here; their save callbacks reach them weakly.
  std::vector<std::shared_ptr<SetlistPlayContext>> contexts_;
  Subscription subscription_;
  bool savePending_ = false;
  SetlistSaveCycle saveCycle_ = SetlistSaveCycle::idle;
  std::shared_ptr<SetlistRevision> revision_;
  int saveCounter_ = 0;
  int remoteCounter_ = 0;
  std::optional<int> dragIndex_;
  std::optional<int> dragLength_;
  bool dropPending_ = false;
  std::optional<Setlist> parked_;
  ListMultiSelection* selection_;
  QHash<QString, SongSummary> songsById_;
  bool open_ = true;
  // A save still waiting for its timer is written at exit.
  std::unique_ptr<LastWriteRegistration> lastWrite_;
};

}  // namespace detail
}  // namespace qv
