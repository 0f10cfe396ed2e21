// The chart view's notes layer over the real repositories: watching,
// toggling, orphans, authors, adding and editing.

#include "core/errors.h"
#include "fakes/in_memory_remote_stores.h"
#include "records/entity_limits.h"
#include "repositories/note_repository.h"
#include "screens/chart_view/chart_notes_fixture.h"
#include "support/test_image.h"
#include "ui/chart/note_cards.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

// Two sections with two lyric lines each. The tests pin notes to indices 0 to 3 of this text and
// use 99 for a line that does not exist. Cutting it down to the chorus alone takes the lines of
// notes 0 and 1 away, which the orphan test relies on.
const QString kTwoVerses =
    u"{start_of_verse}\n[G]Amazing grace\nhow sweet the sound\n{end_of_verse}\n\n"
    "{start_of_chorus}\nthat saved a wretch\nlike me\n{end_of_chorus}\n"_s;

class ChartViewNotes : public ChartNotesFixture {};

// A roster that cannot be read.
class UnreachableMemberStore final : public RemoteMemberStore {
 public:
  // The failure reaches the reader through the sink, as a stream error, and not as an exception
  // thrown by this call. No roster is emitted before it, so a screen reading this store has no
  // names to fall back on.
  Stream<QList<BandMemberInfo>> watchMembers(QString) override {
    return Stream<QList<BandMemberInfo>>([](Sink<QList<BandMemberInfo>> sink) -> std::function<void()> {
      sink.addError(std::make_exception_ptr(StateError(u"offline"_s)));
      return [] {};
    });
  }
  // The writes finish at once without effect. The co_return is what makes such an empty body a
  // coroutine, so a caller that awaits it gets a completed task.
  QCoro::Task<> removeMember(QString, QString) override { co_return; }
  QCoro::Task<> updateRole(QString, QString, QString) override { co_return; }
  QCoro::Task<> updateDisplayName(QString, QString, QString) override { co_return; }
  QCoro::Task<> markSynced(QString, QString) override { co_return; }
};

// Notes whose store refuses every body it is asked to write, as it refuses
// one over its limit that slipped past the note editor.
class RefusingNoteRepository final : public NoteRepository {
 public:
  // Only a reference is kept, so the wrapped repository must outlive this one. Reads go straight
  // through to it, which is why notes stored earlier still appear on the chart.
  explicit RefusingNoteRepository(const NoteRepository& inner) : inner_(inner) {}
  Stream<QList<Note>> watchAll(QString bandId) const override { return inner_.watchAll(bandId); }
  QCoro::Task<QList<Note>> listForSong(QString viewerId, QString songId) const override {
    return inner_.listForSong(viewerId, songId);
  }
  Stream<QList<Note>> watchForSong(QString viewerId, QString songId) const override {
    return inner_.watchForSong(viewerId, songId);
  }
  Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const override {
    return inner_.watchLatestUpdatedAt(bandId);
  }
  // Refused when awaited, as the store refuses.
  QCoro::Task<Note> create(NewNote) const override {
    // The co_return below is not reached, but it has to stay: it turns the function into a
    // coroutine, so the exception is kept in the task and rethrown at co_await. Without it the
    // throw would leave the call itself, before the caller had a task to await.
    throw tooLong();
    co_return Note{};
  }
  QCoro::Task<Note> update(Note) const override {
    // Fails in the same way as create, so a flow meets the same refusal whether it ends in a new
    // note or a changed one.
    throw tooLong();
    co_return Note{};
  }
  // Deleting writes no body, so it is passed on, as are the sync and owner calls that follow.
  QCoro::Task<> softDelete(QString noteId, QString userId) const override { return inner_.softDelete(noteId, userId); }
  QCoro::Task<qint64> resumeSyncForOwner(QStringList bandIds, QString ownerId) const override {
    return inner_.resumeSyncForOwner(bandIds, ownerId);
  }
  QCoro::Task<NoteReassignment> reassignOwner(QString bandId, QString newOwnerId,
                                              QSet<QString> foreignIds) const override {
    return inner_.reassignOwner(bandId, newOwnerId, foreignIds);
  }
  QCoro::Task<qint64> rekeyOwner(QString bandId, QString oldId, QString newId) const override {
    return inner_.rekeyOwner(bandId, oldId, newId);
  }

 private:
  // The refused test compares the shown message with this exact sentence, so the two texts must be
  // changed together.
  static InputLimitException tooLong() { return InputLimitException(u"Note is too long. Limit is 2000 characters."_s); }
  const NoteRepository& inner_;
};

// Replaces the notes repository and nothing else. Songs and settings still come from the base
// class over the same database, so a test can go on updating songs while note writes fail.
class RepositoriesRefusingNotes final : public DriftRepositories {
 public:
  explicit RepositoriesRefusingNotes(AppDatabase& database) : DriftRepositories(database) {}
  const NoteRepository& notes() const override { return refusing_; }

 private:
  // The qualified call matters. A plain notes() would pick the override above, and the wrapper
  // would then hold a reference to itself. The base class is fully constructed before this member,
  // so its repository already exists here.
  RefusingNoteRepository refusing_{DriftRepositories::notes()};
};

// Sends three flows into the refusal: a line note, a song note and an edit. After them the layer
// must hold the one note it began with, at the same revision, and the screen must still accept
// changes to its song.
TEST_F(ChartViewNotes, ARefusedBodyIsSaidAndTheLayerKeepsItsNotes) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  givenNote(song, 1, u"kept"_s);
  // Swapped after the note is stored and before the screen opens, so the kept note is in the
  // database while the screen's own writes are refused.
  repositories = std::make_shared<RepositoriesRefusingNotes>(db());
  openSong(song);
  awaitResolvedCount(1);
  const int revision = state().notesRevision();
  // A QCoro task starts running when it is created, so the flow is already on its way to the
  // dialog when this helper is entered. The helper plays the user: it types, saves, waits for the
  // refusal to be shown and then lets the flow run to its end.
  const auto refused = [&](QCoro::Task<> flow) {
    awaitDialog();
    QTest::keyClicks(noteField(), u"slipped past"_s);
    ctrlEnter();
    awaitNoDialog();
    pumpUntil([&] { return message() == u"Note is too long. Limit is 2000 characters."_s; });
    runTask(std::move(flow));
    // The next flow is refused with the same text. Were this message left up, the wait for the
    // next one would be met by the old one at once.
    root.bars->removeCurrentMessage();
  };
  refused(state().addNoteForLine(2));
  refused(state().addSongNote());
  refused(state().editNote(state().resolvedNotes()[0]));
  // An unchanged revision shows that the failed writes did not make the layer resolve its notes
  // again.
  EXPECT_EQ(state().notesRevision(), revision);
  ASSERT_EQ(state().resolvedNotes().size(), 1u);
  EXPECT_EQ(state().resolvedNotes()[0].note.body, u"kept"_s);
  // The guarded action ended: a song row arriving now is applied.
  Song edited = song;
  edited.title = u"Grace again"_s;
  runTask(repositories->songs().update(edited));
  pumpUntil([&] { return state().song().title == u"Grace again"_s; });
}

// Covers two ways a table change must not disturb the chart: a list equal to the last one is
// dropped, and a change that comes during a guarded edit is put off until the edit has ended.
TEST_F(ChartViewNotes, AnEqualEmissionRedrawsNothing_OneDuringAnEditIsReadAfterIt) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  givenNote(song, 1, u"first"_s);
  openSong(song);
  awaitResolvedCount(1);
  // Both counters are read once the first note has been resolved, so the work of opening the chart
  // is not counted against the emission tested below.
  const int revision = state().notesRevision();
  const int builds = layout().chordProView()->buildCount();
  // Another song's note changes the table: the watch emits an equal list.
  const Song other = givenSong(u"Other"_s, u"x\n"_s);
  givenNote(other, 0, u"elsewhere"_s);
  // Nothing should happen, so there is no condition to wait for. Draining the events gives the
  // emission its chance to do damage before the counters are compared.
  drainEvents();
  EXPECT_EQ(state().notesRevision(), revision);
  EXPECT_EQ(layout().chordProView()->buildCount(), builds);

  // During a guarded edit a change only marks the notes for a read.
  QPromise<void> release;
  // A started promise that has not finished keeps its future pending. The guarded action awaits
  // that future, so the test decides how long the edit lasts.
  release.start();
  // Captures nothing and takes the future by value, so the coroutine frame owns what it awaits and
  // does not depend on the lambda object after the call.
  auto held = [](QFuture<void> until) -> QCoro::Task<> { co_await until; };
  QCoro::Task<> editing = state().guardLocalEdit([&] { return held(release.future()); });
  givenNote(song, 2, u"second"_s);
  pumpUntil([&] { return state().notesRefreshPending(); });
  // The second note is already in the table, yet the layer still shows one: the pending mark is
  // set and the read has not been made.
  EXPECT_EQ(state().resolvedNotes().size(), 1u);
  // Ends the guarded action. The put-off read then follows, the count goes from 1 to 2 and the
  // mark is cleared.
  release.finish();
  awaitResolvedCount(2);
  EXPECT_FALSE(state().notesRefreshPending());
}

// Two toggles with no events run between them bring the layer back to where it was and must leave
// a single explanation. The test then follows that message to its timeout and adds a note to see
// the explanation stay away.
TEST_F(ChartViewNotes, TogglingAnEmptyLayerExplainsOnceForTheLastToggle) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  openSong(song);
  const bool before = state().showNotes();
  state().toggleNotes();
  state().toggleNotes();
  drainEvents();
  EXPECT_EQ(state().showNotes(), before);
  EXPECT_EQ(message(),
            u"No notes on this chart. A note is pinned to a line and private unless you share it. "
            "Right-click a line to add one."_s);
  // The timers run on the test's own clock, so no real time passes. 3999 ms leaves the message up
  // and 1 ms more, 4000 in total, takes it down, which pins the limit from both sides.
  root.timers.advance(std::chrono::milliseconds(3999));
  EXPECT_FALSE(message().isEmpty());
  root.timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(message(), QString()) << "gone after 4 seconds";
  // The setting is stored as text. After two toggles it reads "true"; the third toggle, further
  // down, leaves "false".
  EXPECT_EQ(runTask(repositories->settings().get(u"show_notes"_s)), std::optional<QString>(u"true"_s));
  // With a note nothing is explained.
  givenNote(song, 1, u"here"_s);
  root.bars->removeCurrentMessage();
  awaitResolvedCount(1);
  state().toggleNotes();
  drainEvents();
  EXPECT_EQ(message(), QString());
  EXPECT_EQ(runTask(repositories->settings().get(u"show_notes"_s)), std::optional<QString>(u"false"_s));
}

// Both notes lose their lines in one edit, and the count of 2 must turn up in the message, the
// tooltip and the badge. The message's button then has to turn the layer on and scroll to the end,
// where the unanchored notes are kept.
TEST_F(ChartViewNotes, LinesLostTellHowManyNotesAndShowTakesYouThere) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  givenNote(song, 0, u"one"_s);
  givenNote(song, 1, u"two"_s);
  openSong(song);
  awaitResolvedCount(2);
  // Hidden beforehand, so the layer being visible after the click can only be the work of the Show
  // button.
  state().toggleNotes(false);
  ASSERT_FALSE(state().showNotes());
  Song edited = song;
  // Only the chorus stays, so neither of the two pinned verse lines is left to hold a note.
  edited.chordproBody = u"{start_of_chorus}\nthat saved a wretch\nlike me\n{end_of_chorus}\n"_s;
  runTask(state().tryUpdateSong(edited));
  pumpUntil([&] { return state().orphanNoteCount() == 2; });
  pumpUntil([&] { return !message().isEmpty(); });
  EXPECT_EQ(message(), u"2 notes lost their lines - kept under \"Unanchored notes\" at the end"_s);
  EXPECT_EQ(state().notesToggleTooltip(), u"Show/Hide notes - 2 unanchored"_s);
  auto* toggle = root.window->findChild<NavToggleButton*>(u"chart-notes-toggle"_s);
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->badgeText(), u"2"_s);
  QWidget* bar = root.bars;
  const int left = bar->x();
  const int right = root.window->width() - bar->x() - bar->width();
  // The message bar is not centred in the window: the gap on its right is 62 wider than the one on
  // its left, with a tolerance of 1.
  EXPECT_NEAR(right - left, 62, 1);
  writeNotesImage(u"orphan_message"_s);
  auto* show = root.window->findChild<QPushButton*>(u"chartShowOrphanNotes"_s);
  // findChild also returns hidden widgets, so finding the button does not yet prove that the user
  // can see it.
  ASSERT_TRUE(show && show->isVisible());
  QTest::mouseClick(show, Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(state().showNotes());
  pumpUntil([&] { return state().chartScroll().offset() == state().chartScroll().maxScrollExtent(); });

  // Restoring the lines shows nothing; one line lost says so in the singular.
  root.bars->removeCurrentMessage();
  // With the full text back, the two notes find their lines again and the count falls to 0. The
  // old message was removed first, so an empty message here means that a falling count is not
  // announced.
  runTask(state().tryUpdateSong(song));
  pumpUntil([&] { return state().orphanNoteCount() == 0; });
  drainEvents();
  EXPECT_EQ(message(), QString());
  // One lyric line is left, so one note keeps its place and the other loses it. That gives the
  // count of 1 needed for the singular wording.
  edited.chordproBody = u"[G]Amazing grace\n"_s;
  runTask(state().tryUpdateSong(edited));
  pumpUntil([&] { return !message().isEmpty(); });
  EXPECT_EQ(message(), u"1 note lost its line - kept under \"Unanchored notes\" at the end"_s);
}

// Three owners stand for three cases: a full name, a roster entry with an empty name, and an owner
// missing from the roster. Only the first may give a label, both in the state and on the cards.
TEST_F(ChartViewNotes, AuthorsAreLabelledByFirstName) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  givenNote(song, 0, u"by anna"_s, u"anna"_s, NoteVisibility::Band);
  givenNote(song, 1, u"by nameless"_s, u"blank"_s, NoteVisibility::Band);
  givenNote(song, 2, u"by a stranger"_s, u"stranger"_s, NoteVisibility::Band);
  auto members = std::make_shared<InMemoryMemberStore>();
  members->addMember(song.bandId, u"anna"_s, ValueMap{{u"displayName"_s, Value(u"Anna Maria Lopez"_s)}});
  members->addMember(song.bandId, u"blank"_s, ValueMap{{u"displayName"_s, Value(QString())}});
  int rosters = 0;
  ChartViewInputs inputs;
  inputs.song = song;
  // Counting the factory's calls shows when the screen asks for a roster again, which the end of
  // the test depends on.
  inputs.memberStoreFactory = [members, &rosters] {
    ++rosters;
    return std::static_pointer_cast<RemoteMemberStore>(members);
  };
  openChart(inputs);
  awaitResolvedCount(3);
  // Two names, not three: the empty name still has an entry, while the stranger has none.
  pumpUntil([&] { return state().authorNames().size() == 2; });
  const auto labelOf = [&](const QString& owner) {
    for (const ResolvedNote& note : state().resolvedNotes()) {
      if (note.note.memberId == owner) return state().authorLabelOf(note);
    }
    // A question mark stands for a note that was not found, so it cannot be mistaken for a found
    // note without a label, which gives nullopt.
    return std::optional<QString>(u"?"_s);
  };
  EXPECT_EQ(labelOf(u"anna"_s), std::optional<QString>(u"Anna"_s));
  EXPECT_EQ(labelOf(u"blank"_s), std::nullopt);
  EXPECT_EQ(labelOf(u"stranger"_s), std::nullopt);
  // The cards beside the lines carry the same labels.
  const auto cardLabelOf = [&](const QString& body) {
    // The outer optional says whether a card was found, the inner one whether that card has a
    // label. With a single optional, a card without an author would look like a card that has not
    // appeared yet, and the wait would go on.
    std::optional<std::optional<QString>> label;
    pumpUntil([&] {
      for (NoteCardBody* card : layout().chordProView()->findChildren<NoteCardBody*>()) {
        if (card->isVisible() && card->params().body == body) label = card->params().authorLabel;
      }
      return label.has_value();
    });
    return label.value_or(u"?"_s);
  };
  EXPECT_EQ(cardLabelOf(u"by anna"_s), std::optional<QString>(u"Anna"_s));
  EXPECT_EQ(cardLabelOf(u"by a stranger"_s), std::nullopt);
  writeNotesImage(u"band_note_author"_s);
  // The stranger is asked for again at the next resolution.
  const int asked = rosters;
  givenNote(song, 3, u"another"_s);
  awaitResolvedCount(4);
  // The new note makes the layer resolve again. As the stranger's name is still unknown, the
  // factory must be called once more.
  pumpUntil([&] { return rosters > asked; });
}

// Opens the same band note twice, first without a roster factory and then with a roster that
// fails. In both cases the note appears without author names, and the failure is not reported to
// the user.
TEST_F(ChartViewNotes, WithoutARosterNoneIsReadAndAFailingOneShowsNothing) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  givenNote(song, 0, u"by anna"_s, u"anna"_s, NoteVisibility::Band);
  openSong(song);
  awaitResolvedCount(1);
  EXPECT_TRUE(state().authorNames().isEmpty());
  // Closes the first screen, so the checks that follow are about the screen opened next.
  delete screen.data();
  auto members = std::make_shared<UnreachableMemberStore>();
  ChartViewInputs inputs;
  inputs.song = song;
  inputs.memberStoreFactory = [members] { return std::static_pointer_cast<RemoteMemberStore>(members); };
  openChart(inputs);
  awaitResolvedCount(1);
  drainEvents();
  EXPECT_TRUE(state().authorNames().isEmpty());
  EXPECT_EQ(message(), QString());
}

// Follows new notes from the dialog to the resolved list: a song note, a line note switched to the
// band, and a request for a line that does not exist.
TEST_F(ChartViewNotes, AddingASongNoteAndALineNote) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  openSong(song);
  // The layer is hidden first, so finding it visible after the save proves that adding a note
  // turns it on.
  if (state().showNotes()) state().toggleNotes(false);
  // The task is kept and not waited for. It cannot end until the dialog is answered, and the test
  // has to do that itself.
  QCoro::Task<> adding = state().addSongNote();
  awaitDialog();
  EXPECT_EQ(dialogTitle(), u"Song note"_s);
  QTest::keyClicks(noteField(), u"Whole song swing"_s);
  ctrlEnter();
  awaitResolvedCount(1);
  EXPECT_TRUE(state().showNotes());
  // A song note carries no anchor text, which sets it apart from a note pinned to a line.
  EXPECT_FALSE(state().resolvedNotes()[0].note.anchorText.has_value());

  QCoro::Task<> line = state().addNoteForLine(3);
  awaitDialog();
  EXPECT_EQ(dialogTitle(), u"My note"_s);
  root.key(Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(dialogTitle(), u"Band note"_s);
  // Markup typed by the user must be stored as the characters it is made of, so the body is later
  // compared with the same string.
  QTest::keyClicks(noteField(), u"<i>x</i>"_s);
  ctrlEnter();
  awaitResolvedCount(2);
  // Both were written in the same second: find the line note by its text.
  ResolvedNote added;
  for (const ResolvedNote& note : state().resolvedNotes()) {
    if (note.note.body == u"<i>x</i>"_s) added = note;
  }
  EXPECT_EQ(added.lineIndex, std::optional<int>(3));
  EXPECT_EQ(added.note.visibility, NoteVisibility::Band);
  EXPECT_EQ(added.note.body, u"<i>x</i>"_s);
  // The chart is asked to reveal the note just added. The request is optional, so its presence is
  // tested before its id is read.
  pumpUntil([&] { return state().noteReveal() && state().noteReveal()->noteId == added.note.id; });

  // A line outside the chart adds a song note.
  QCoro::Task<> outside = state().addNoteForLine(99);
  awaitDialog();
  EXPECT_EQ(dialogTitle(), u"Song note"_s);
  root.key(Qt::Key_Escape);
  awaitNoDialog();
}

// Edits one note three times in a row: saved blank, saved with new text, and deleted.
TEST_F(ChartViewNotes, EditingSavesDeletesAndKeepsOnAnEmptySave) {
  const Song song = givenSong(u"Grace"_s, kTwoVerses);
  givenNote(song, 1, u"keep"_s);
  openSong(song);
  awaitResolvedCount(1);
  QCoro::Task<> editing = state().editNote(state().resolvedNotes()[0]);
  awaitDialog();
  // Spaces alone count as empty. Saving them closes the dialog but leaves the old body in place,
  // and it does not delete the note.
  noteField()->setPlainText(u"   "_s);
  ctrlEnter();
  awaitNoDialog();
  drainEvents();
  ASSERT_EQ(storedNotes(song.id).size(), 1);
  EXPECT_EQ(storedNotes(song.id)[0].body, u"keep"_s);

  // The note is read afresh from the resolved list for each edit, so an edit starts from what the
  // layer holds now.
  QCoro::Task<> changing = state().editNote(state().resolvedNotes()[0]);
  awaitDialog();
  noteField()->setPlainText(u"changed"_s);
  ctrlEnter();
  pumpUntil([&] { return state().resolvedNotes()[0].note.body == u"changed"_s; });

  QCoro::Task<> removing = state().editNote(state().resolvedNotes()[0]);
  awaitDialog();
  clickDialogButton("note-editor-delete");
  awaitResolvedCount(0);
  EXPECT_TRUE(storedNotes(song.id).isEmpty());
}

}  // namespace
}  // namespace qv::test
