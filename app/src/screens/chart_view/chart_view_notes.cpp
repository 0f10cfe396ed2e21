// The chart view's notes layer: loading and watching the song's notes,
// resolving them against the chart on screen, the authors' first names,
// showing and hiding the layer with its messages, and the note operations.
// Notes are written through the note repository only, never through the
// song: they are rows of their own that sync on their own.

#include "chordpro/note_anchor.h"
#include "core/background_task.h"
#include "core/first_value.h"
#include "core/log.h"
#include "db/exit_guard.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "records/note_fields.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/chart_view/chart_view_texts.h"
#include "screens/chart_view/note_editor_dialog.h"
#include "sync/remote/member_doc.h"
#include "sync/remote/remote_entity_store.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"

#include <QSet>

namespace qv::detail {
namespace {

// The autoscroll pill floats in the chart's bottom right corner; the
// orphan message keeps clear of it.
constexpr int kOrphanMessageTrailingInset = 62;
const QString kSongNoteTitle = QStringLiteral("Song note");
const QString kLineNoteTitle = QStringLiteral("My note");
const QString kBandNoteTitle = QStringLiteral("Band note");

// Callers pass a delta above zero: maybeShowOrphanDeltaSnackbar returns before this for zero or
// less. A delta of 1 takes the singular text, 3 gives "3 notes lost their lines".
QString notesText(int delta) {
  if (delta == 1) return QStringLiteral("1 note lost its line - kept under \"Unanchored notes\" at the end");
  return QStringLiteral("%1 notes lost their lines - kept under \"Unanchored notes\" at the end").arg(delta);
}

}  // namespace

// One id serves for reading, for deciding which notes are the user's own and for stamping new
// ones. These must stay the same, or a note just written would not come back as the user's own.
QString ChartViewScreenState::notesUserId() const { return currentUpdatedBy(); }

// Handed to the note editor on adding and editing; an anonymous identity gets no sharing there.
bool ChartViewScreenState::notesSharingAllowed() const { return !LocalIdentity::instance().isAnonymous(); }

// ------------------------------------------------------------- reading

QCoro::Task<> ChartViewScreenState::loadNotes() {
  // The read suspends, and meanwhile the screen may go away or turn to another song. The guard and
  // the song id are therefore taken before the first await and compared after it.
  const StillThere alive(this);
  const QString songId = song_.id;
  // A local shared pointer keeps the repositories alive across the await even if this object is
  // destroyed first.
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  QList<Note> notes;
  try {
    QCoro::Task<QList<Note>> reading = repositories->notes().listForSong(notesUserId(), songId);
    notes = co_await std::move(reading);
  } catch (const std::exception& error) {
    // A failed read leaves the notes already on screen and the pending flag as they were.
    debugLog(QStringLiteral("chart view notes not read: %1").arg(QString::fromUtf8(error.what())));
    co_return;
  }
  // The guard has to be tested first, since the other two conditions read members of this object.
  if (!alive || !isMounted() || song_.id != songId) co_return;
  // This list is freshly read, so it also covers an update that onNotesChanged held back.
  notesRefreshPending_ = false;
  notes_ = std::move(notes);
  recomputeResolvedNotes();
  Q_EMIT changed();
}

// Cancelling comes first so that two songs are not watched at once, and the pending flag is
// cleared because it belonged to the former watch. The song id travels with the callback, which
// lets onNotesChanged drop a list meant for another song.
void ChartViewScreenState::watchNotes(const QString& songId) {
  notesSubscription_.cancel();
  notesRefreshPending_ = false;
  const QPointer<ChartViewScreenState> self(this);
  notesSubscription_ = abandonWatchOnExit(QStringLiteral("chart view notes"),
                                          inputs_.repositories->notes().watchForSong(notesUserId(), songId))
                           .listen(Observer<QList<Note>>{[self, songId](const QList<Note>& notes) {
                                                           if (self) self->onNotesChanged(songId, notes);
                                                         },
                                                         reportWatchStreamError,
                                                         {}});
}

void ChartViewScreenState::onNotesChanged(const QString& songId, const QList<Note>& notes) {
  if (!isMounted() || song_.id != songId) return;
  // Tested before the hold, so an unchanged list neither redraws the chart nor marks a refresh as
  // pending. The watch reporting what loadNotes has just put in place ends here.
  if (notesEqual(notes, notes_)) return;
  // While row updates are held, the list is dropped and just the flag remembers it. The change
  // then has to come from a new read, and loadNotes clears the flag once it has one.
  if (rowWatcher_->songRowUpdatesHeld()) {
    notesRefreshPending_ = true;
    return;
  }
  notes_ = notes;
  recomputeResolvedNotes();
  Q_EMIT changed();
}

// Order counts: the same notes in a different sequence are a change. The id is compared apart from
// the fields given by noteToFields.
bool ChartViewScreenState::notesEqual(const QList<Note>& a, const QList<Note>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a.at(i).id != b.at(i).id || !(noteToFields(a.at(i)) == noteToFields(b.at(i)))) return false;
  }
  return true;
}

// Call this after each change to notes_, and before changed(), so that listeners find resolved
// notes that match. It dereferences parsed_, so a parsed chart must exist. The author lookup reads
// resolvedNotes_ and so starts last; it runs detached, and names that arrive later cause a
// changed() of their own.
void ChartViewScreenState::recomputeResolvedNotes() {
  resolvedNotes_ = resolveNotesForSong(notes_, *parsed_, notesUserId());
  ++notesRevision_;
  runDetached(this, QStringLiteral("chart view note authors"), maybeLoadAuthorNames());
}

// Gathers the authors of other members' band notes whose names are not cached yet, and reads the
// roster just when there are some. As recomputeResolvedNotes calls this each time, the early
// return keeps ordinary note changes from causing a remote read.
QCoro::Task<> ChartViewScreenState::maybeLoadAuthorNames() {
  if (!inputs_.memberStoreFactory) co_return;
  QSet<QString> wanted;
  for (const ResolvedNote& note : resolvedNotes_) {
    if (!note.isOwn && note.note.visibility == NoteVisibility::Band && !authorNames_.contains(note.note.memberId)) {
      wanted.insert(note.note.memberId);
    }
  }
  if (wanted.isEmpty()) co_return;
  const StillThere alive(this);
  const QString bandId = song_.bandId;
  QList<BandMemberInfo> roster;
  try {
    std::shared_ptr<RemoteMemberStore> store = inputs_.memberStoreFactory();
    if (!store) co_return;
    // The roster is offered as a watch; taking its first value turns that into a single read.
    QCoro::Task<QList<BandMemberInfo>> reading = firstValueOf(store->watchMembers(bandId));
    roster = co_await std::move(reading);
  } catch (const std::exception& error) {
    debugLog(QStringLiteral("chart view note authors not read: %1").arg(QString::fromUtf8(error.what())));
    co_return;
  }
  // The roster belongs to the band it was asked for, so it is dropped if the song now shown is in
  // another one.
  if (!alive || !isMounted() || song_.bandId != bandId) co_return;
  // If the roster holds none of the wanted members, no missing label can be filled in, so there is
  // no redraw. Those ids stay uncached and are looked up again at the next recompute.
  const bool known = std::any_of(roster.begin(), roster.end(),
                                 [&wanted](const BandMemberInfo& member) { return wanted.contains(member.key); });
  if (!known) co_return;
  // The whole roster is cached, not just the wanted members, which spares a read when another
  // member's note turns up later.
  for (const BandMemberInfo& member : roster) authorNames_.insert(member.key, member.displayName);
  Q_EMIT changed();
}

// Gives the first word of the cached name, or nothing if the member is unknown or the name is
// blank. " Bass Player" is trimmed to "Bass Player", the first blank is at index 4, and left(4)
// gives "Bass". A name without a blank is returned whole, since the search then stops at its end.
std::optional<QString> ChartViewScreenState::authorLabelOf(const ResolvedNote& note) const {
  const auto it = authorNames_.constFind(note.note.memberId);
  if (it == authorNames_.constEnd()) return std::nullopt;
  const QString name = it->trimmed();
  if (name.isEmpty()) return std::nullopt;
  const qsizetype blank = std::find_if(name.begin(), name.end(), [](QChar c) { return c.isSpace(); }) - name.begin();
  return name.left(blank);
}

std::optional<ResolvedNote> ChartViewScreenState::ownNoteAtLine(int first, std::optional<int> last) const {
  const int through = last.value_or(first);
  std::optional<ResolvedNote> found;
  for (const ResolvedNote& note : resolvedNotes_) {
    if (note.isOwn && note.lineIndex && *note.lineIndex >= first && *note.lineIndex <= through) found = note;
  }
  return found;
}

// ------------------------------------------------------------- showing

int ChartViewScreenState::orphanNoteCount() const {
  return static_cast<int>(
      std::count_if(resolvedNotes_.begin(), resolvedNotes_.end(), [](const ResolvedNote& n) { return n.orphaned; }));
}

QString ChartViewScreenState::notesToggleTooltip() const {
  const int orphans = orphanNoteCount();
  if (orphans <= 0) return QStringLiteral("Show/Hide notes");
  return QStringLiteral("Show/Hide notes - %1 unanchored").arg(orphans);
}

void ChartViewScreenState::toggleNotes(bool explainEmpty) {
  // Each toggle takes a new number, so an empty-notes check begun by an earlier toggle can tell
  // that it is out of date.
  const int serial = ++notesToggleSerial_;
  if (explainEmpty) runDetached(this, QStringLiteral("chart view empty notes"), explainEmptyNotes(serial));
  showNotes_ = !showNotes_;
  Q_EMIT changed();
  storeSetting(QStringLiteral("show_notes"), showNotes_ ? QStringLiteral("true") : QStringLiteral("false"));
}

// Asks the repository rather than looking at notes_, because an empty notes_ may also mean that
// loading has not finished or has failed.
QCoro::Task<> ChartViewScreenState::explainEmptyNotes(int serial) {
  const StillThere alive(this);
  const QString songId = song_.id;
  const QString userId = notesUserId();
  const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  QList<Note> notes;
  try {
    QCoro::Task<QList<Note>> reading = repositories->notes().listForSong(userId, songId);
    notes = co_await std::move(reading);
  } catch (const std::exception&) {
    // A failed read does not prove that there are no notes, so nothing is said.
    co_return;
  }
  // After two quick toggles, the check started by the first finds a higher serial and stays
  // silent, so the message is not shown twice. A change of song or user also makes the answer
  // void.
  if (!alive || !isMounted() || song_.id != songId || notesUserId() != userId || notesToggleSerial_ != serial) {
    co_return;
  }
  if (!notes.isEmpty()) co_return;
  showEmptyToggleMessage(
      QStringLiteral("No notes on this chart. A note is pinned to a line and private unless you share it. ") +
      chartAddLineHint());
}

void ChartViewScreenState::showEmptyToggleMessage(const QString& text) const { capoMessage(text); }

// The caller counts the orphans before its change and calls this after the notes are resolved
// again. Going from 2 to 5 reports 3; an equal or smaller count reports nothing.
void ChartViewScreenState::maybeShowOrphanDeltaSnackbar(int before) {
  if (!isMounted()) return;
  const int delta = orphanNoteCount() - before;
  if (delta <= 0) return;
  afterFirstFrame(&screen_, [self = QPointer<ChartViewScreenState>(this), delta] {
    if (self && self->isMounted()) self->showOrphanDeltaSnackbar(delta);
  });
}

void ChartViewScreenState::showOrphanDeltaSnackbar(int delta) {
  MessageBarHost* messages = MessageBarHost::of(&screen_);
  if (!messages) return;
  messages->removeCurrentMessage();
  const QPointer<ChartViewScreenState> self(this);
  messages->showMessage(MessageBarSpec{.text = notesText(delta),
                                       .persistent = true,
                                       .actionLabel = QStringLiteral("Show"),
                                       .action =
                                           [self] {
                                             if (self && self->isMounted()) self->revealOrphanNotes();
                                           },
                                       .actionKey = QStringLiteral("chartShowOrphanNotes"),
                                       .trailingInset = kOrphanMessageTrailingInset});
}

// With the layer hidden, the jump waits for a frame after the toggle, because showing the notes
// can change where the bottom of the chart lies.
void ChartViewScreenState::revealOrphanNotes() {
  if (showNotes_) {
    jumpToChartBottom();
    return;
  }
  toggleNotes(false);
  afterFirstFrame(&screen_, [self = QPointer<ChartViewScreenState>(this)] {
    if (self && self->isMounted()) self->jumpToChartBottom();
  });
}

// Turns the layer on but not off, and without the empty-notes explanation, since it is called when
// a note has just been created.
void ChartViewScreenState::revealNotesLayer() {
  if (!showNotes_ && isMounted()) toggleNotes(false);
}

// The rising serial makes two requests for the same note differ, so saving one note twice gives
// two distinct reveals.
NoteRevealRequest ChartViewScreenState::nextReveal(const QString& noteId) { return {noteId, ++revealSerial_}; }

void ChartViewScreenState::setHighlightedLines(std::optional<ChartLineRange> lines) {
  if (highlightedLines_ == lines) return;
  highlightedLines_ = lines;
  Q_EMIT changed();
}

// ---------------------------------------------------------- operations

QCoro::Task<> ChartViewScreenState::addSongNote() {
  QCoro::Task<> guarded = guardLocalEdit([this]() -> QCoro::Task<> {
    const StillThere alive(this);
    NoteEditorOptions options;
    QCoro::Task<std::optional<NoteEditorResult>> asking =
        showNoteEditorDialog(&screen_, notesSharingAllowed(), kSongNoteTitle, options);
    const std::optional<NoteEditorResult> result = co_await std::move(asking);
    // Closing the editor without a result ends here, before anything is written.
    if (!alive || !isMounted() || !result || result->action != NoteEditorAction::save) co_return;
    const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
    // No anchor fields are set, and that is what makes this a song note: editNote tells the two
    // kinds apart by the anchor text.
    NewNote note{.bandId = song_.bandId,
                 .body = result->body,
                 .memberId = notesUserId(),
                 .songId = song_.id,
                 .updatedBy = notesUserId(),
                 .visibility = result->visibility};
    QCoro::Task<Note> creating = repositories->notes().create(std::move(note));
    try {
      co_await std::move(creating);
    } catch (const InputLimitException& error) {
      // An input over the limits is reported on the screen and ends the operation. Other
      // exceptions are not caught here and pass on to the guarding call.
      if (alive && isMounted()) showValidationMessage(&screen_, error.message());
      co_return;
    }
    // The note is stored by now. Being mounted is not tested here because revealNotesLayer and
    // loadNotes check it themselves.
    if (!alive) co_return;
    revealNotesLayer();
    QCoro::Task<> loading = loadNotes();
    co_await std::move(loading);
  });
  co_await std::move(guarded);
}

QCoro::Task<> ChartViewScreenState::addNoteForLine(int lineIndex) {
  const QStringList fingerprints = songLineFingerprints(*parsed_);
  // A line outside the chart cannot be anchored, so the note becomes a song note. With 12
  // fingerprints, the indexes 0 to 11 are accepted, while -1 and 12 fall through to addSongNote.
  if (lineIndex < 0 || lineIndex >= fingerprints.size()) {
    QCoro::Task<> adding = addSongNote();
    co_await std::move(adding);
    co_return;
  }
  // Taken before the editor opens, so the anchor describes the line that was chosen even if the
  // chart is parsed anew while the user is typing.
  const NoteAnchor anchor = anchorForLine(fingerprints, lineIndex);
  QCoro::Task<> guarded = guardLocalEdit([this, lineIndex, anchor]() -> QCoro::Task<> {
    const StillThere alive(this);
    NoteEditorOptions options;
    options.bandTitle = kBandNoteTitle;
    QCoro::Task<std::optional<NoteEditorResult>> asking =
        showNoteEditorDialog(&screen_, notesSharingAllowed(), kLineNoteTitle, options);
    const std::optional<NoteEditorResult> result = co_await std::move(asking);
    if (!alive || !isMounted() || !result || result->action != NoteEditorAction::save) co_return;
    const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
    NewNote note{.bandId = song_.bandId,
                 .body = result->body,
                 .memberId = notesUserId(),
                 .songId = song_.id,
                 .updatedBy = notesUserId(),
                 .visibility = result->visibility,
                 .lineAnchor = lineIndex,
                 .anchorText = anchor.text,
                 .anchorOccurrence = anchor.occurrence};
    QCoro::Task<Note> creating = repositories->notes().create(std::move(note));
    Note created;
    try {
      created = co_await std::move(creating);
    } catch (const InputLimitException& error) {
      if (alive && isMounted()) showValidationMessage(&screen_, error.message());
      co_return;
    }
    if (!alive) co_return;
    revealNotesLayer();
    QCoro::Task<> loading = loadNotes();
    co_await std::move(loading);
    // Loading suspends again, so the earlier check no longer holds.
    if (!alive || !isMounted()) co_return;
    // Requested after the reload, so that the resolved notes can already contain the new note when
    // the view looks for it.
    noteReveal_ = nextReveal(created.id);
    Q_EMIT changed();
  });
  co_await std::move(guarded);
}

// The note is taken by value and copied into the lambda, because resolvedNotes_ may be replaced
// while the editor is open and a reference into it would dangle.
QCoro::Task<> ChartViewScreenState::editNote(ResolvedNote note) {
  QCoro::Task<> guarded = guardLocalEdit([this, note]() -> QCoro::Task<> {
    const StillThere alive(this);
    // Judged by the stored anchor text and not by the resolved line, so a note that has lost its
    // line still counts as a line note and can be anchored again.
    const bool lineNote = note.note.anchorText.has_value() && !note.note.anchorText->isEmpty();
    NoteEditorOptions options;
    if (lineNote) options.bandTitle = kBandNoteTitle;
    options.initial = note.note.body;
    options.initialVisibility = note.note.visibility;
    options.allowDelete = true;
    options.allowReanchor = lineNote;
    QCoro::Task<std::optional<NoteEditorResult>> asking =
        showNoteEditorDialog(&screen_, notesSharingAllowed(), lineNote ? kLineNoteTitle : kSongNoteTitle, options);
    const std::optional<NoteEditorResult> result = co_await std::move(asking);
    if (!alive || !isMounted() || !result) co_return;
    const std::shared_ptr<const Repositories> repositories = inputs_.repositories;
    switch (result->action) {
      case NoteEditorAction::remove: {
        QCoro::Task<> removing = repositories->notes().softDelete(note.note.id, notesUserId());
        co_await std::move(removing);
        break;
      }
      // Leaves without the reload below, since this path has not written anything to the
      // repository.
      case NoteEditorAction::reanchor: startReanchorPick(note); co_return;
      case NoteEditorAction::save: {
        // The changes name just the body, the visibility and the editing user; the anchor is not
        // among them.
        NoteChanges changes;
        changes.body = result->body;
        changes.visibility = result->visibility;
        changes.updatedBy = notesUserId();
        QCoro::Task<Note> updating = repositories->notes().update(note.note.copyWith(changes));
        try {
          co_await std::move(updating);
        } catch (const InputLimitException& error) {
          if (alive && isMounted()) showValidationMessage(&screen_, error.message());
          co_return;
        }
        break;
      }
    }
    if (!alive) co_return;
    QCoro::Task<> loading = loadNotes();
    co_await std::move(loading);
    // A removed note is reloaded away like any other change, but there is nothing left to reveal,
    // so only a save goes on.
    if (!alive || !isMounted() || result->action != NoteEditorAction::save) co_return;
    noteReveal_ = nextReveal(note.note.id);
    Q_EMIT changed();
  });
  co_await std::move(guarded);
}

}  // namespace qv::detail
