// The setlist detail screen's editing state over the real repositories:
// the debounced save on injected timers, stored versions taken over by row
// identity, drag parking, the entry edits with their limits and undo, and
// the play context's callbacks.

#include "screens/setlists/setlist_detail_state.h"

#include "core/last_writes.h"
#include "fakes/fake_timers.h"
#include "fakes/library_fixture.h"
#include "records/local_identity.h"
#include "repositories/drift_repositories.h"
#include "repositories/setlist_repository.h"
#include "screens/setlists/entry_override_dialog.h"
#include "screens/setlists/setlist_prompts.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using qv::detail::EditableEntry;
using qv::detail::SetlistDetailScreenState;

namespace {

// Runs the editing state over a database of six seeded songs. Time moves only through the fake
// timers, and the hooks read and write the fixture's own members, so a test plays the screen by
// setting highlighted or editable and looks at messages afterwards.
class SetlistEditing : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    LocalIdentity::resetForTesting();
    repositories = std::make_shared<DriftRepositories>(db());
    seedSongs(kLocalBand, 6);
  }
  void TearDown() override {
    // The state goes first because it uses the repositories, and the events it left behind are
    // drained while the database is still there.
    state.reset();
    drainEvents();
    repositories.reset();
    LibraryFixture::TearDown();
  }

  static QString song(int n) { return u"seed-band-local-"_s + QString::number(n); }

  // A stored setlist of `ids` ("break:<label>" for breaks), then the state
  // over it, following the stored setlist.
  void open(const QStringList& ids) {
    QList<SetlistEntry> entries;
    // The order field is the position in the list, which storedSongs() later sorts by.
    for (qsizetype i = 0; i < ids.size(); ++i) entries.push_back(SetlistEntry{.songId = ids.at(i), .order = i});
    stored = runTask(repositories->setlists().create(
        NewSetlist{.bandId = kLocalBand, .entries = entries, .name = u"Gig"_s, .updatedBy = u"u"_s}));
    // The hooks capture the fixture, which outlives the state because TearDown resets the state
    // first.
    qv::detail::SetlistDetailHooks hooks;
    hooks.selected = [this] { return highlighted; };
    hooks.selectAfterBuild = [this](int index) { highlighted = index; };
    hooks.showMessage = [this](const QString& message) { messages << message; };
    hooks.canEdit = [this] { return editable; };
    state = std::make_unique<SetlistDetailScreenState>(repositories, stored, hooks, timers);
    QHash<QString, SongSummary> songs;
    // The summaries are filled in by hand for all six songs, so the state knows a title for each
    // song row whatever the database says about it.
    for (int n = 1; n <= 6; ++n)
      songs.insert(song(n), SongSummary{.id = song(n), .title = u"Seed "_s + QString::number(n)});
    state->setSongs(songs);
    state->watchStored();
    // Waits until the first stored version has reached the state, so that a test's edits start
    // from it and not before it.
    pumpUntil([&] { return state->remoteCount() > 0; });
    drainEvents();
    // Tracing starts last, which keeps the statements that created the setlist out of what
    // writes() counts.
    startTrace();
  }
  QStringList rowSongs() const {
    QStringList ids;
    for (const EditableEntry& row : state->rows()) ids << row.entry.songId;
    return ids;
  }
  QStringList rowIds() const {
    QStringList ids;
    for (const EditableEntry& row : state->rows()) ids << row.id;
    return ids;
  }
  QStringList storedSongs() {
    QStringList ids;
    // Reads the setlist back from the repository, so this is what was saved and not what the
    // screen holds. The optional is used unchecked: the setlist must still be stored.
    const std::optional<Setlist> now = runTask(repositories->setlists().getById(stored.id));
    QList<SetlistEntry> entries = now->entries;
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (const SetlistEntry& entry : entries) ids << entry.songId;
    return ids;
  }
  int writes() const {
    int count = 0;
    // Only UPDATE statements that mention setlists count, so inserts and reads do not disturb the
    // number of saves.
    for (const QString& statement : traced)
      if (statement.trimmed().toUpper().startsWith(u"UPDATE"_s) && statement.contains(u"setlists"_s)) ++count;
    return count;
  }
  // A band member's version of the stored setlist, written past the screen.
  void storeByMember(const QStringList& ids, std::function<void(QList<SetlistEntry>&)> change = {}) {
    const std::optional<Setlist> now = runTask(repositories->setlists().getById(stored.id));
    QList<SetlistEntry> entries;
    for (qsizetype i = 0; i < ids.size(); ++i) entries.push_back(SetlistEntry{.songId = ids.at(i), .order = i});
    if (change) change(entries);
    // The count is taken before the update, so the wait below ends only when the state has seen a
    // version newer than this one. An update with equal entries must raise it as well, or the wait
    // would not end.
    const int seen = state->remoteCount();
    runTask(repositories->setlists().update(now->copyWith({.entries = entries, .updatedBy = u"member"_s})));
    pumpUntil([&] { return state->remoteCount() > seen; });
    drainEvents();
  }
  void settle() {
    // The timer alone is not enough: it starts the save, and the wait then lasts until nothing is
    // pending and the save cycle is idle again.
    timers.advance(kSetlistSaveDebounce);
    pumpUntil([&] { return !state->savePending() && state->saveCycle() == qv::detail::SetlistSaveCycle::idle; });
    drainEvents();
  }

  std::shared_ptr<DriftRepositories> repositories;
  FakeTimers timers;
  Setlist stored;
  std::unique_ptr<SetlistDetailScreenState> state;
  int highlighted = 0;
  bool editable = true;
  QStringList messages;
};

TEST_F(SetlistEditing, FiveQuickChangesWriteOnceAndLeavingSoonAfterAChangeWritesAtOnce) {
  open({song(1), song(2), song(3), song(4)});
  for (int i = 0; i < 5; ++i) {
    // The highlight alternates between rows 0 and 1, so the five moves do not cancel out: 1234
    // becomes 2134, 2314, 3214, 3124 and at last 1324. The final order differs from the stored one
    // and a write is really due.
    highlighted = i % 2;
    state->moveHighlighted(1);
    // Five waits of 299 ms come to 1495 ms without a write, which shows that each change starts
    // the wait anew.
    timers.advance(299ms);
    drainEvents();
  }
  EXPECT_EQ(writes(), 0);
  settle();
  EXPECT_EQ(writes(), 1) << traced.join(u'\n').toStdString();
  EXPECT_EQ(storedSongs(), rowSongs());
  EXPECT_FALSE(state->savePending());

  highlighted = 0;
  state->moveHighlighted(1);
  timers.advance(100ms);
  // The expected order is read before close(), and no further time passes on the timers: the write
  // has to come from close() itself, which must also leave no timer behind.
  const QStringList expected = rowSongs();
  state->close();
  pumpUntil([&] { return storedSongs() == expected; });
  EXPECT_EQ(storedSongs(), expected);
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(SetlistEditing, AMembersReorderMovesTheRowsWithTheirIdsAndAnEqualVersionChangesNothing) {
  open({song(1), song(2), song(3)});
  const QStringList ids = rowIds();
  // Selection is held by row id and not by index, so it has to follow s1 from row 0 to row 1.
  state->selection()->toggle(ListItemId(ids.at(0)));
  storeByMember({song(3), song(1), song(2)});
  EXPECT_EQ(rowSongs(), (QStringList{song(3), song(1), song(2)}));
  EXPECT_EQ(rowIds(), (QStringList{ids.at(2), ids.at(0), ids.at(1)}));
  EXPECT_TRUE(state->selection()->contains(ListItemId(ids.at(0))));
  EXPECT_EQ(state->revision()->value(), 1);
  // The same order is stored again. The state sees this version, as storeByMember waits for it,
  // but the rows are equal and the revision stays at 1.
  storeByMember({song(3), song(1), song(2)});
  EXPECT_EQ(state->revision()->value(), 1);
  EXPECT_FALSE(state->savePending());
}

TEST_F(SetlistEditing, AVersionArrivingWhileASaveIsPendingShowsOnlyAfterItAsTheMergeOfBoth) {
  open({song(1), song(2), song(3)});
  highlighted = 2;
  state->moveHighlighted(-1);  // s1, s3, s2 on screen
  // The member's version is built on the old order, without the move that is still waiting, so
  // neither side holds the other's change.
  storeByMember({song(1), song(2), song(3), song(4)});
  EXPECT_EQ(rowSongs(), (QStringList{song(1), song(3), song(2)}));
  settle();
  // The merged version comes back through the stored setlist, so the fourth row may appear a
  // little after the save has ended.
  pumpUntil([&] { return state->rows().size() == 4; });
  // Both: the reorder (s3 before s2) and the member's added s4.
  const QStringList merged = rowSongs();
  EXPECT_TRUE(merged.contains(song(4)));
  EXPECT_LT(merged.indexOf(song(3)), merged.indexOf(song(2)));
  EXPECT_EQ(storedSongs(), merged);
}

TEST_F(SetlistEditing, TheSameSongTwiceKeepsBothRowIdsWhenTheSecondsOverrideChangesRemotely) {
  open({song(1), song(2), song(1)});
  const QStringList ids = rowIds();
  // The song id alone cannot tell rows 0 and 2 apart. The changed override must land on the third
  // row without either row getting a new id.
  storeByMember({song(1), song(2), song(1)}, [](QList<SetlistEntry>& entries) { entries[2].tempoOverride = 140; });
  EXPECT_EQ(rowIds(), ids);
  EXPECT_EQ(state->rows().at(2).entry.tempoOverride, 140);
  EXPECT_EQ(state->rows().at(0).entry.tempoOverride, std::nullopt);
}

TEST_F(SetlistEditing, AVersionDuringADragIsParkedAndTheDropLandsAfterTheRowItWasDroppedBelow) {
  open({song(1), song(2), song(3), song(4)});
  const QStringList ids = rowIds();
  state->dragStarted(0);
  // A member moves s3 to the top meanwhile.
  storeByMember({song(3), song(1), song(2), song(4)});
  EXPECT_EQ(rowSongs(), (QStringList{song(1), song(2), song(3), song(4)}));
  EXPECT_EQ(state->dragCycle(), qv::detail::SetlistDragCycle::dragging);
  // s1 dropped below s3 (between s3 and s4).
  state->onReorderEnd(3);
  EXPECT_EQ(state->dragCycle(), qv::detail::SetlistDragCycle::dropPending);
  // Here the target is an index with the dragged row taken out, hence 2 for the same place. The
  // parked version s3, s1, s2, s4 is taken over first and s1 is then put after s3, the row it was
  // dropped below. Using index 2 on the new rows would have put it after s2.
  state->onReorder(0, 2);
  EXPECT_EQ(rowSongs(), (QStringList{song(3), song(1), song(2), song(4)}));
  EXPECT_EQ(state->rows().at(1).id, ids.at(0));
  EXPECT_EQ(highlighted, 1);
  settle();
  EXPECT_EQ(storedSongs(), rowSongs());
}

TEST_F(SetlistEditing, DroppingOnItsOwnPlaceAndMovingPastTheEndsSaveNothing) {
  open({song(1), song(2), song(3)});
  state->dragStarted(1);
  // Gap 2 is the lower edge of row 1 itself, so nothing moves, and the cycle returns to idle
  // without waiting for an onReorder call.
  state->onReorderEnd(2);
  EXPECT_EQ(state->dragCycle(), qv::detail::SetlistDragCycle::idle);
  highlighted = 2;
  state->moveHighlighted(1);
  highlighted = 0;
  state->moveHighlighted(-1);
  EXPECT_FALSE(state->savePending());
  EXPECT_EQ(timers.pending(), 0);
  // Row 0 could move down now, so only the missing edit right keeps this change from being
  // scheduled.
  editable = false;
  state->moveHighlighted(1);
  EXPECT_FALSE(state->savePending());
}

TEST_F(SetlistEditing, ASetlistNoLongerStoredWritesNothingAndKeepsTheRows) {
  open({song(1), song(2)});
  exec(u"DELETE FROM setlists WHERE id = ?"_s, {stored.id}, {u"setlists"_s});
  drainEvents();
  // The move is still made on screen and a save is scheduled. The save finds no stored setlist,
  // must not create it again, and still has to end with nothing pending.
  state->moveHighlighted(1);
  settle();
  EXPECT_EQ(rowSongs(), (QStringList{song(2), song(1)}));
  EXPECT_FALSE(state->savePending());
  EXPECT_EQ(count(u"setlists"_s), 0);
}

TEST_F(SetlistEditing, InsertingABreakProposesTheNextSetAndAddsTheLeadingSetOne) {
  // The break goes in below the highlighted row. In the first case that is index 2, and the added
  // leading "Set 1" shifts it to 3, which is where the highlight ends up. With a leading break
  // already there, row 4 simply gives 5. In an empty list the new break is itself "Set 1" and no
  // second one is added.
  struct Case {
    QStringList rows;
    int highlight;
    QString proposed;
    QStringList after;
    int highlightedAfter;
  };
  const QList<Case> cases = {
      {{song(1), song(2), song(3), song(4), song(5)},
       1,
       u"Set 2"_s,
       {u"break:Set 1"_s, song(1), song(2), u"break:Set 2"_s, song(3), song(4), song(5)},
       3},
      {{u"break:Set 1"_s, song(1), song(2), u"break:Set 2"_s, song(3), song(4)},
       4,
       u"Set 3"_s,
       {u"break:Set 1"_s, song(1), song(2), u"break:Set 2"_s, song(3), u"break:Set 3"_s, song(4)},
       5},
      {{}, 0, u"Set 1"_s, {u"break:Set 1"_s}, 0},
  };
  for (const Case& c : cases) {
    // The previous state goes before open() stores the next setlist and builds a state over it.
    // The highlight is set after open() because it carries over between cases.
    state.reset();
    open(c.rows);
    highlighted = c.highlight;
    EXPECT_EQ(state->proposedBreakLabel(), c.proposed);
    EXPECT_TRUE(state->insertBreak(state->proposedBreakLabel()));
    EXPECT_EQ(rowSongs(), c.after);
    EXPECT_EQ(highlighted, c.highlightedAfter);
  }
  const QStringList before = rowSongs();
  // With 41 characters the label is one over the limit and is refused with a message. The blank
  // label after it is refused silently, so the message count stays at 1.
  EXPECT_FALSE(state->insertBreak(QString(41, u'x')));
  EXPECT_EQ(messages, QStringList{u"Break label is too long. Limit is 40 characters."_s});
  EXPECT_FALSE(state->insertBreak(u"   "_s));
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(rowSongs(), before);
}

TEST_F(SetlistEditing, TwoSongsOnA199EntrySetlistAreRefusedWithNothingAddedOrScheduled) {
  QStringList ids;
  for (int i = 0; i < 199; ++i) ids << song(i % 6 + 1);
  open(ids);
  // 199 and 2 make 201, one over the limit, and the list is refused as a whole instead of being
  // filled up to 200. One song alone still fits and is highlighted at index 199.
  EXPECT_FALSE(state->appendSongs({song(1), song(2)}));
  EXPECT_EQ(messages, QStringList{u"Too many setlist entries. Limit is 200 items."_s});
  EXPECT_EQ(state->rows().size(), 199);
  EXPECT_FALSE(state->savePending());
  EXPECT_TRUE(state->appendSongs({song(1)}));
  EXPECT_EQ(highlighted, 199);
}

TEST_F(SetlistEditing, RemovingSelectedRowsNamesThemAndUndoPutsThemBackWithTheirIds) {
  open({song(1), u"break:Set 2"_s, song(2), song(3), song(4)});
  const QStringList ids = rowIds();
  auto removed = state->removeEntries({ids.at(0), ids.at(2), ids.at(3)});
  // Three songs are named as songs. The second removal mixes the break with s4 and is counted as
  // entries.
  EXPECT_EQ(SetlistDetailScreenState::removedMessage(removed), u"3 songs removed"_s);
  EXPECT_EQ(rowSongs(), (QStringList{u"break:Set 2"_s, song(4)}));
  EXPECT_TRUE(state->selection()->isEmpty());
  // The removed rows were at 0, 2 and 3 with others between them, so each must return to its own
  // place and not as one block.
  runTask(state->restoreRemoved(removed));
  EXPECT_EQ(rowIds(), ids);
  removed = state->removeEntries({ids.at(1), ids.at(4)});
  EXPECT_EQ(SetlistDetailScreenState::removedMessage(removed), u"2 entries removed"_s);
  EXPECT_TRUE(state->removeEntries({}).isEmpty());
  settle();
  EXPECT_EQ(storedSongs(), (QStringList{song(1), song(2), song(3)}));
  // Undo once the screen has gone writes to the stored setlist itself.
  state->close();
  runTask(state->restoreRemoved(removed));
  EXPECT_EQ(storedSongs(), (QStringList{song(1), u"break:Set 2"_s, song(2), song(3), song(4)}));
}

// The exit closes the database right after its last writes: a change
// still waiting for its timer is written by them.
TEST_F(SetlistEditing, AChangeStillWaitingAtExitIsWrittenByTheLastWrites) {
  open({song(1), song(2), song(3)});
  highlighted = 0;
  state->moveHighlighted(1);
  timers.advance(100ms);
  const QStringList expected = rowSongs();
  // The state is not called directly: runLastWrites() has to reach its waiting save by itself. It
  // must also cancel the timer, or the same change could be written a second time.
  runTask(runLastWrites());
  EXPECT_EQ(storedSongs(), expected);
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(timers.pending(), 0);
  runTask(runLastWrites());
  EXPECT_EQ(writes(), 1) << "nothing left to write";
}

// An undo after leaving asks for the edit right just before it writes.
TEST_F(SetlistEditing, AnUndoAfterLeavingWritesNothingOnceTheRightIsGone) {
  open({song(1), song(2)});
  const auto removed = state->removeEntries({rowIds().at(0)});
  settle();
  state->close();
  // The function is static and takes the repository and the setlist id, so it needs no living
  // state. The last argument is asked for the right, and its false leaves the stored setlist as it
  // was after the removal.
  runTask(SetlistDetailScreenState::restoreAfterLeaving(repositories, stored.id, removed, [] { return false; }));
  EXPECT_EQ(storedSongs(), QStringList{song(2)});
}

TEST_F(SetlistEditing, AnOverrideForARowRemovedMeanwhileChangesNothing) {
  open({song(1), song(2)});
  const QString first = rowIds().at(0);
  storeByMember({song(2)});
  // The override is addressed by row id. The member's version dropped that row, so the call
  // returns false and does not bring the song back.
  EXPECT_FALSE(state->applyOverride(first, SetlistEntry{.songId = song(1), .tempoOverride = 90}));
  EXPECT_FALSE(state->savePending());
}

TEST_F(SetlistEditing, BreakLabelsGoToThePlayedSongBeforeThem) {
  struct Case {
    QStringList rows;
    QStringList played;
    QList<std::optional<QString>> breaks;
  };
  // Song 5 is marked as deleted in the database and also taken out of the state's songs below,
  // because open() fills those by hand.
  exec(u"UPDATE songs SET deleted = 1 WHERE id = ?"_s, {song(5)}, {u"songs"_s});
  // A leading break has no played song before it and is dropped. Where s5 is skipped, its break
  // "A" still goes to s1, the last song played before it. Of two breaks in a row, the later one,
  // "B", stands.
  const QList<Case> cases = {
      {{u"break:Set 1"_s, song(1), song(2), u"break:Set 2"_s, song(3)},
       {song(1), song(2), song(3)},
       {std::nullopt, u"Set 2"_s, std::nullopt}},
      {{song(1), u"break:A"_s, song(5), song(3)}, {song(1), song(3)}, {u"A"_s, std::nullopt}},
      {{song(1), u"break:A"_s, u"break:B"_s, song(2)}, {song(1), song(2)}, {u"B"_s, std::nullopt}},
  };
  for (const Case& c : cases) {
    state.reset();
    open(c.rows);
    QHash<QString, SongSummary> live = state->songs();
    live.remove(song(5));
    state->setSongs(live);
    // The target is a row index and not a play index: in the first case the first played song is
    // at row 1, behind the leading break.
    const int target = static_cast<int>(c.rows.indexOf(c.played.first()));
    const std::optional<SetlistPlayContext> context = runTask(state->buildPlayContext(target));
    ASSERT_TRUE(context.has_value());
    QStringList played;
    for (const SetlistPlayEntry& entry : context->entries()) played << entry.song.id;
    EXPECT_EQ(played, c.played);
    EXPECT_EQ(std::vector(context->breaksAfter().begin(), context->breaksAfter().end()),
              std::vector(c.breaks.begin(), c.breaks.end()));
  }
  EXPECT_FALSE(runTask(state->buildPlayContext(1)).has_value());  // a break opens nothing
}

TEST_F(SetlistEditing, AnOverrideSavedSoonAfterAReorderWritesTheReorderFirstAndFollowsTheRow) {
  open({song(1), song(2), song(3)});
  std::optional<SetlistPlayContext> context = runTask(state->buildPlayContext(0));
  ASSERT_TRUE(context.has_value());
  highlighted = 0;
  state->moveHighlighted(1);  // s2, s1, s3
  timers.advance(100ms);
  // Play entry 0 is s1, which the move has put at row 1. The reorder is still waiting for its
  // timer, so it is written first and the override second, which makes two writes. An override
  // saved by index alone would have landed on s2.
  runTask(context->saveOverride(0, std::make_shared<SetlistTempoOverride>(132)));
  EXPECT_EQ(writes(), 2);
  EXPECT_EQ(storedSongs(), (QStringList{song(2), song(1), song(3)}));
  EXPECT_EQ(state->rows().at(1).entry.tempoOverride, 132);
  EXPECT_EQ(context->savedEntry()->tempoOverride, 132);
  // Play entry 1 is s2, now the first row.
  context->notifyIndexChanged(1);
  EXPECT_EQ(highlighted, 0);
  // This version no longer holds s1, the row the override was saved on, so there is no saved entry
  // left to return.
  storeByMember({song(2), song(3)});
  EXPECT_FALSE(context->savedEntry().has_value());
}

TEST(SetlistNames, ADuplicateNameKeepsTheFirst115UnitsWithoutSplittingACharacter) {
  // 115 units and the 5 of " copy" make 120. A name of 20 units is below the cut and is kept
  // whole.
  EXPECT_EQ(duplicateSetlistDefaultName(QString(118, u'a')), QString(115, u'a') + u" copy"_s);
  EXPECT_EQ(duplicateSetlistDefaultName(QString(20, u'b')), QString(20, u'b') + u" copy"_s);
  const QString pair = QString::fromUcs4(U"\U0001F3B8");
  // The pair takes units 114 and 115, so a cut after 115 units would keep only its first half. The
  // whole character is dropped and 114 units remain.
  const QString split = QString(114, u'c') + pair + u"tail"_s;
  EXPECT_EQ(duplicateSetlistDefaultName(split), QString(114, u'c') + u" copy"_s);
}

TEST(EntryOverride, TheDialogsRulesTable) {
  const SongSummary g{.id = u"s"_s, .title = u"Song"_s, .songKey = u"G"_s, .tempo = 96};
  {
    // Without overrides the model shows the song's key and tempo, yet saving must not turn them
    // into overrides. The entry's order is passed through unchanged.
    EntryOverrideModel plain(SetlistEntry{.songId = u"s"_s, .order = 3}, g);
    EXPECT_EQ(plain.songKey(), u"G"_s);
    EXPECT_EQ(plain.capo(), std::nullopt);
    EXPECT_EQ(plain.tempoText(), u"96"_s);
    const SetlistEntry saved = plain.result();
    EXPECT_EQ(saved.order, 3);
    EXPECT_EQ(saved.keyOverride, std::nullopt);
    EXPECT_EQ(saved.tempoOverride, std::nullopt);
    EXPECT_EQ(saved.capoOverride, std::nullopt);
    EXPECT_EQ(plain.caption(u"G"_s), u"In this setlist only · the song keeps G, 96 bpm"_s);
  }
  struct Typed {
    QString text;
    std::optional<qint64> tempo;
  };
  // The song's own tempo and an empty text both clear the override, 10 and 400 are brought to the
  // limits 20 and 300, and blanks around the number are ignored. The model starts with an override
  // of 150, so an empty result means it was removed.
  for (const Typed& typed : {Typed{u"96"_s, std::nullopt}, Typed{u""_s, std::nullopt}, Typed{u"10"_s, 20},
                             Typed{u"400"_s, 300}, Typed{u" 120 "_s, 120}}) {
    EntryOverrideModel model(SetlistEntry{.songId = u"s"_s, .tempoOverride = 150}, g);
    model.setTempoText(typed.text);
    EXPECT_EQ(model.result().tempoOverride, typed.tempo) << typed.text.toStdString();
  }
  // A stored capo of 15 is brought down to 11, the highest value. Eleven steps down reach 0, which
  // is still an override, and one more step leaves none.
  EntryOverrideModel capo(SetlistEntry{.songId = u"s"_s, .capoOverride = 15}, g);
  EXPECT_EQ(capo.capo(), 11);
  capo.changeCapo(1);
  EXPECT_EQ(capo.capo(), 11);
  for (int i = 0; i < 11; ++i) capo.changeCapo(-1);
  EXPECT_EQ(capo.capo(), 0);
  capo.changeCapo(-1);
  EXPECT_EQ(capo.capo(), std::nullopt);

  EntryOverrideModel keyless(SetlistEntry{.songId = u"s"_s, .keyOverride = u"A"_s}, SongSummary{.id = u"s"_s});
  // Without a key of the song there is nothing to transpose from, so the stored override is not
  // shown and is not saved again.
  EXPECT_EQ(keyless.songKey(), std::nullopt);
  EXPECT_EQ(keyless.result().keyOverride, std::nullopt);
  EXPECT_EQ(keyless.caption(u"—"_s), u"In this setlist only · the song is not changed"_s);

  EntryOverrideModel raised(SetlistEntry{.songId = u"s"_s, .keyOverride = u"A"_s}, g);
  // From G to A is two semitones. The model works with this offset from the song's key, and
  // resetting it clears the override.
  EXPECT_EQ(raised.keyOffset(), 2);
  EXPECT_EQ(raised.resultKey(), u"A"_s);
  raised.resetKey();
  EXPECT_EQ(raised.result().keyOverride, std::nullopt);

  EntryOverrideModel empty(SetlistEntry{.songId = u"s"_s}, SongSummary{.id = u"s"_s});
  // With neither an override nor a song tempo, the first step only fills in 120. Stepping by one
  // begins with the second.
  empty.stepTempo(1);
  EXPECT_EQ(empty.tempoText(), u"120"_s);
  empty.stepTempo(1);
  EXPECT_EQ(empty.tempoText(), u"121"_s);
}

}  // namespace
