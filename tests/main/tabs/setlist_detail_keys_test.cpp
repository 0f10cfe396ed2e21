// The setlist screens driven by their keys in the tab shell: Delete with
// and without a selection, Esc and Back, Enter and F5 on breaks and removed
// songs, the keys a read-only setlist ignores and the previews it still
// opens, a row menu's remove, the highlight the chart view leaves, the
// totals' figures, the override dialog's controls and its struck key, the
// setlist picker without the create row, renaming, and adding songs to a
// setlist a band member changed meanwhile.
#include "setlist_tab_fixture.h"

#include "core/background_task.h"
#include "fakes/fake_print_service.h"
#include "menu/global_menu_controller.h"
#include "repositories/setlist_repository.h"
#include "screens/print/print_preview_screen.h"
#include "screens/print/print_service.h"
#include "screens/setlists/entry_override_dialog.h"
#include "screens/setlists/setlist_picker_rows.h"
#include "screens/setlists/setlist_pickers.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/library/library_tile_buttons.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Adds to the setlist tab fixture the steps these tests share: opening a new setlist, reading its
// songs from the screen or from the repository, and moving the highlight. Screen and storage are
// read separately because edits show on the screen first and are written later.
class SetlistKeys : public SetlistsTab {
 protected:
  // The detail screen of a new setlist of `ids`, with its list standing.
  SetlistDetailScreen* openWith(const QStringList& ids) {
    // Tests that need something in the host before the detail screen is built, such as a
    // BandScope, call showSetlists themselves; the list is then left as it stands.
    if (!list()) showSetlists();
    addSetlist(u"Gig"_s, ids);
    // Opens whatever stands first in the list, not the setlist by its id. A test that calls this
    // several times must delete the previous setlist and wait for the list to empty, or the old
    // one may be opened again.
    SetlistDetailScreen* screen = openFirst();
    if (!screen) return nullptr;
    // The 5 is the size of the seeded library, not the number of `ids`. Until the songs are read,
    // a song the library holds cannot be told from a removed one, so keys such as Enter and F5
    // would be tested too early.
    pumpUntil([&] { return screen->list() != nullptr && screen->state().songs().size() == 5; });
    drainEvents();
    return screen;
  }
  // Reads the rows as the screen shows them, which may be ahead of what is stored while a save is
  // pending.
  QStringList rowSongs(SetlistDetailScreen* screen) const {
    QStringList ids;
    for (const auto& row : screen->state().rows()) ids << row.entry.songId;
    return ids;
  }
  QStringList storedSongs(const QString& id) {
    QStringList ids;
    // A setlist that does not exist yields an empty list, the same as one without entries.
    std::optional<Setlist> stored = runTask(repositories->setlists().getById(id));
    if (!stored) return ids;
    QList<SetlistEntry> entries = stored->entries;
    // The position of an entry is its `order` field; the sequence in which the repository returns
    // the entries is not relied on.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
    for (const SetlistEntry& entry : entries) ids << entry.songId;
    return ids;
  }
  void highlight(SetlistDetailScreen* screen, int index) {
    screen->list()->move(index);
    drainEvents();
  }
};

TEST_F(SetlistKeys, DeleteRemovesTheSelectionElseTheHighlightAndOnlyASelectionAsksForUndo) {
  SetlistDetailScreen* screen = openWith({song(1), song(2), song(3), song(4)});
  ASSERT_NE(screen, nullptr);
  // Index 1 is song(2), and nothing is selected, so Delete falls to the highlight and leaves songs
  // 1, 3 and 4 without a message.
  highlight(screen, 1);
  press(Qt::Key_Delete);
  drainEvents();
  EXPECT_EQ(rowSongs(screen), (QStringList{song(1), song(3), song(4)}));
  EXPECT_TRUE(bars->currentMessage().isEmpty()) << bars->currentMessage().toStdString();

  // Row ids are remembered, not song ids, because the undo has to bring back the same rows in
  // their old places and not merely rows with the same songs.
  const QString first = screen->state().rows().at(0).id;
  const QString last = screen->state().rows().at(2).id;
  screen->state().selection()->toggle(ListItemId(first));
  screen->state().selection()->toggle(ListItemId(last));
  // The highlight is put on the one row outside the selection. Had Delete used the highlight,
  // song(3) would be missing and songs 1 and 4 would remain.
  highlight(screen, 1);
  press(Qt::Key_Delete);
  pumpUntil([&] { return bars->currentMessage() == u"2 songs removed"_s; });
  EXPECT_EQ(rowSongs(screen), QStringList{song(3)}) << "the selection goes, the highlighted row stays";
  ASSERT_NE(bars->actionButton(), nullptr);
  bars->actionButton()->click();
  pumpUntil([&] { return screen->state().rows().size() == 3; });
  EXPECT_EQ(rowSongs(screen), (QStringList{song(1), song(3), song(4)}));
  EXPECT_EQ(screen->state().rows().at(0).id, first);
  EXPECT_EQ(screen->state().rows().at(2).id, last);
}

TEST_F(SetlistKeys, EscAndBackClearASelectionFirstAndLeaveOnlyWithoutOne) {
  SetlistDetailScreen* screen = openWith({song(1), song(2)});
  ASSERT_NE(screen, nullptr);
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(0).id));
  drainEvents();
  // The first Esc is used up by the selection, so the detail screen must still be the current one
  // afterwards.
  press(Qt::Key_Escape);
  drainEvents();
  EXPECT_TRUE(screen->state().selection()->isEmpty());
  EXPECT_EQ(detail(), screen);

  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(1).id));
  drainEvents();
  // The pop stands for Back. The screen holds it off while there is a selection and clears that
  // instead, so after this call the route has not changed.
  navigator->pop();
  drainEvents();
  EXPECT_TRUE(screen->state().selection()->isEmpty());
  EXPECT_EQ(detail(), screen) << "Back with a selection only clears it";

  press(Qt::Key_Escape);
  pumpUntil([&] { return detail() == nullptr; });
  EXPECT_EQ(detail(), nullptr);
}

// Enter opens only a song the library holds; F5 starts at the first
// playable song; a moved song in the chart view moves the highlight.
TEST_F(SetlistKeys, EnterAndPerformSkipBreaksAndRemovedSongs) {
  // Row 0 is a break, written as "break:" and its label; row 1 names a song id the library does
  // not hold; rows 2 and 3 can be played.
  SetlistDetailScreen* screen = openWith({u"break:Set 1"_s, u"gone"_s, song(2), song(3)});
  ASSERT_NE(screen, nullptr);
  for (int index : {0, 1}) {
    highlight(screen, index);
    press(Qt::Key_Return);
    drainEvents();
  }
  EXPECT_TRUE(charts.isEmpty());
  highlight(screen, 2);
  press(Qt::Key_Return);
  pumpUntil([&] { return !charts.isEmpty(); });
  ASSERT_EQ(charts.size(), 1);
  EXPECT_EQ(charts.front().song.id, song(2));
  ASSERT_TRUE(charts.front().playContext.has_value());
  // The index counts the playable songs and not the rows. The play context holds song(2) and
  // song(3), so 1 means song(3), which stands at row 3 after the break and the removed song.
  charts.front().playContext->notifyIndexChanged(1);
  drainEvents();
  EXPECT_EQ(screen->list()->highlightedIndex(), 3) << "the chart view's next song is highlighted";

  // The highlight is put back on the break, so F5 has to find song(2) by itself.
  highlight(screen, 0);
  press(Qt::Key_F5);
  pumpUntil([&] { return !stages.isEmpty(); });
  ASSERT_EQ(stages.size(), 1);
  EXPECT_EQ(stages.front().song.id, song(2));

  // Nothing playable: breaks and removed songs only.
  press(Qt::Key_Escape);
  pumpUntil([&] { return detail() == nullptr; });
  // The old setlist is removed and the list awaited empty, so that openWith opens the new one when
  // it takes the first.
  runTask(repositories->setlists().softDelete(list()->visibleSetlists().front().id, u"u"_s));
  pumpUntil([&] { return list()->visibleSetlists().empty(); });
  screen = openWith({u"break:Set 1"_s, u"gone"_s});
  ASSERT_NE(screen, nullptr);
  press(Qt::Key_F5);
  pumpUntil([&] { return bars->currentMessage() == u"Add a song to perform this set"_s; });
  EXPECT_EQ(bars->currentMessage(), u"Add a song to perform this set"_s);
  // Still the one stage from the F5 above: the message comes instead of a second one.
  EXPECT_EQ(stages.size(), 1);
}

TEST_F(SetlistKeys, WithoutEditRightsTheEditKeysAreInertAndEnterAndPerformWork) {
  showSetlists();
  // The scope goes into the host after the list is shown, which creates the host, and before the
  // detail screen is opened, so that the screen finds the rights when it is built.
  new BandScope(host.get(), BandRights{.canEditSetlists = false});
  SetlistDetailScreen* screen = openWith({u"break:Set 1"_s, song(1), song(2)});
  ASSERT_NE(screen, nullptr);
  // Row 1 is a song, so O and Delete would have something to act on if the rights allowed it, and
  // Enter has a song to open further down.
  highlight(screen, 1);
  const QStringList before = rowSongs(screen);
  for (Qt::Key key : {Qt::Key_F6, Qt::Key_B, Qt::Key_O, Qt::Key_Delete}) {
    press(key);
    drainEvents();
    EXPECT_EQ(navigator->currentRoute(), screen) << "a dialog opened for key " << key;
  }
  // A move down followed by a move up would restore the order, so equal rows alone say little
  // here. The check on the pending save below also covers moves that cancel each other out.
  press(Qt::Key_Down, Qt::ControlModifier);
  press(Qt::Key_Up, Qt::ControlModifier);
  drainEvents();
  EXPECT_EQ(rowSongs(screen), before);
  EXPECT_FALSE(screen->state().savePending());
  EXPECT_TRUE(bars->currentMessage().isEmpty());

  press(Qt::Key_Return);
  pumpUntil([&] { return !charts.isEmpty(); });
  EXPECT_EQ(charts.size(), 1);
  press(Qt::Key_F5);
  pumpUntil([&] { return !stages.isEmpty(); });
  EXPECT_EQ(stages.size(), 1);
}

// A band member's reorder moves the highlight with its row.
TEST_F(SetlistKeys, AMembersReorderMovesTheHighlightWithItsRow) {
  SetlistDetailScreen* screen = openWith({song(1), song(2), song(3)});
  ASSERT_NE(screen, nullptr);
  highlight(screen, 0);
  const Setlist stored = *runTask(repositories->setlists().getById(screen->state().setlist().id));
  QList<SetlistEntry> entries = stored.entries;
  // Rotates the orders: song(1) goes from 0 to 2, song(2) from 1 to 0 and song(3) from 2 to 1,
  // which gives 2, 3, 1.
  for (SetlistEntry& entry : entries) entry.order = entry.songId == song(1) ? 2 : entry.order - 1;
  runTask(repositories->setlists().update(stored.copyWith({.entries = entries, .updatedBy = u"member"_s})));
  pumpUntil([&] { return rowSongs(screen).last() == song(1); });
  drainEvents();
  EXPECT_EQ(rowSongs(screen), (QStringList{song(2), song(3), song(1)}));
  // The highlight started at index 0 on song(1) and has to be at 2 now; one tied to the position
  // would still be at 0, on song(2).
  EXPECT_EQ(screen->list()->highlightedIndex(), 2);
}

// The total counts only the known durations, with "+" and a tooltip for
// the rest; with none known there is no total.
TEST_F(SetlistKeys, TheTotalNamesTheSongsWithoutADurationAndGoesWithoutAny) {
  struct Case {
    QStringList ids;
    QString subtitle;
    QString tooltip;
  };
  // Only song(1) keeps its duration, so the total in the cases below is that song's 3:20 however
  // many others are in the setlist.
  exec(u"UPDATE songs SET duration_seconds = NULL WHERE id <> ?"_s, {song(1)}, {u"songs"_s});
  // The first two cases differ only in the number of songs without a duration, which covers the
  // singular and the plural of the tooltip. The last has no known duration, so the total, its plus
  // sign and the tooltip are all gone.
  const QList<Case> cases = {
      {{song(1), song(2)}, u"2 songs · Total 3:20+"_s, u"1 song has no duration"_s},
      {{song(1), song(2), song(3)}, u"3 songs · Total 3:20+"_s, u"2 songs have no duration"_s},
      {{song(2), song(3)}, u"2 songs"_s, QString()},
  };
  showSetlists();
  for (const Case& c : cases) {
    SetlistDetailScreen* screen = openWith(c.ids);
    ASSERT_NE(screen, nullptr);
    // The subtitle is awaited and then compared again, so that a failure prints the text that was
    // actually there.
    pumpUntil([&] { return screen->subtitleText() == c.subtitle; });
    EXPECT_EQ(screen->subtitleText(), c.subtitle);
    auto* subtitle = screen->topBar()->findChild<QLabel*>(u"setlist-detail-subtitle"_s);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->toolTip(), c.tooltip);
    // Each round leaves the screen and deletes its setlist, because the next openWith takes the
    // first one in the list.
    press(Qt::Key_Escape);
    pumpUntil([&] { return detail() == nullptr; });
    runTask(repositories->setlists().softDelete(list()->visibleSetlists().front().id, u"u"_s));
    pumpUntil([&] { return list()->visibleSetlists().empty(); });
  }
}

// The dialog's controls: a stored capo past the last step opens at it, a
// song without a key disables both key buttons, and Enter in the tempo
// field saves and closes the dialog once (not the screen under it).
TEST_F(SetlistKeys, TheOverrideDialogsControlsAndEnterInTheTempoField) {
  SetlistDetailScreen* screen = openWith({song(1)});
  ASSERT_NE(screen, nullptr);
  // The coroutine writes to both locals through pointers, so they have to outlive it; waiting for
  // `done` further down makes sure it has finished with them.
  std::optional<SetlistEntry> result;
  bool done = false;
  // Made by hand so that the summary has no key, whatever the seeded song holds. The dialog is
  // given this summary directly.
  const SongSummary keyless{.id = song(1), .title = u"Seed 1"_s, .tempo = 96};
  // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
  // the coroutine frame, while captures would be gone with the temporary lambda at the end of this
  // statement, before the dialog closes.
  runDetached(u"override"_s,
              [](SetlistDetailScreen* on, SongSummary summary, std::optional<SetlistEntry>* out,
                 bool* finished) -> QCoro::Task<> {
                // Both overrides are ones the dialog cannot keep: a key override for a song
                // without a key, and a capo of 15 where the last step is 11.
                const SetlistEntry entry{.songId = summary.id, .keyOverride = u"A"_s, .capoOverride = 15};
                *out = co_await showEntryOverrideDialog(on, entry, summary);
                *finished = true;
              }(screen, keyless, &result, &done));
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  drainEvents();
  const QStringList texts = labelTexts(dialog);
  EXPECT_TRUE(texts.contains(u"Capo 11"_s)) << texts.join(u'|').toStdString();
  const QList<StepperControl*> steppers = dialog->findChildren<StepperControl*>();
  // The key stepper is recognised by the tooltip it shows when the song has no key, so finding it
  // also checks that the tooltip is there.
  StepperControl* key = nullptr;
  for (StepperControl* stepper : steppers)
    if (stepper->options().decrementTooltip == u"Set the song's key first"_s) key = stepper;
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(key->decrementButton()->isEnabled());
  EXPECT_FALSE(key->incrementButton()->isEnabled());
  snapshot(u"override_dialog_keyless_dark"_s);

  // The tempo field is the dialog's only text field, focused as it opens.
  QLineEdit* field = nullptr;
  for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
    if (edit->isVisible()) field = edit;
  ASSERT_NE(field, nullptr);
  field->setFocus();
  // With everything selected, insert replaces the old text; otherwise 132 would be added to the
  // digits already in the field.
  field->selectAll();
  field->insert(u"132"_s);
  drainEvents();
  press(Qt::Key_Return);
  pumpUntil([&] { return done; });
  drainEvents();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->tempoOverride, 132);
  // The capo was not touched in the dialog, yet the result holds 11: the value is brought into
  // range on opening and saved that way, 15 becoming 11.
  EXPECT_EQ(result->capoOverride, 11);
  EXPECT_EQ(result->keyOverride, std::nullopt) << "no song key: no key override";
  // The screen is back on top, so the Enter that saved was not handled a second time by the list
  // below, where it would open a song.
  EXPECT_EQ(navigator->currentRoute(), screen);
}

TEST_F(SetlistKeys, WithoutTheCreateRowAndNoSetlistsThePickerSaysSoAndCtrlNDoesNothing) {
  showSetlists();
  std::optional<Setlist> chosen;
  bool done = false;
  // The first argument leaves the create row out, and with it the meaning of Ctrl+N that the next
  // test uses.
  startSetlistPicker(false, &chosen, &done);
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  drainEvents();
  EXPECT_TRUE(labelTexts(picker).contains(u"No setlists yet"_s)) << labelTexts(picker).join(u'|').toStdString();
  snapshot(u"setlist_picker_none_dark"_s);
  press(Qt::Key_N, Qt::ControlModifier);
  drainEvents();
  // The picker has neither finished nor created a setlist, so the key was ignored and did not
  // count as a cancel. Esc then ends it with no choice.
  EXPECT_FALSE(done);
  EXPECT_TRUE(list()->visibleSetlists().empty());
  press(Qt::Key_Escape);
  pumpUntil([&] { return done; });
  EXPECT_FALSE(chosen.has_value());
}

// The songs go after a new setlist's "Set 1"; an existing setlist is read
// again after the picker, so that a band member's change made meanwhile
// stays.
TEST_F(SetlistKeys, AddingSongsToASetlistAppendsToItAsItIsAfterThePicker) {
  showSetlists();
  const QList<SongSummary> two{SongSummary{.id = song(1), .title = u"Seed 1"_s},
                               SongSummary{.id = song(2), .title = u"Seed 2"_s}};
  runDetached(u"add"_s, addSongsToSetlist(list(), kLocalBand, repositories, two));
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  typeInto(picker, u"Late show"_s);
  // Ctrl+N creates a setlist named after the text typed into the picker, so the text has to be in
  // the field before the key is pressed.
  press(Qt::Key_N, Qt::ControlModifier);
  pumpUntil([&] { return bars->currentMessage() == u"Added 2 songs to \"Late show\""_s; });
  ASSERT_EQ(list()->visibleSetlists().size(), 1);
  const QString late = list()->visibleSetlists().front().id;
  // The new setlist begins with its own break, so the two songs take orders 1 and 2 after it.
  EXPECT_EQ(storedSongs(late), (QStringList{u"break:Set 1"_s, song(1), song(2)}));

  runDetached(u"add"_s, addSongsToSetlist(list(), kLocalBand, repositories,
                                          {SongSummary{.id = song(3), .title = u"Blue Moon"_s}}));
  picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  typeInto(picker, u"Late"_s);
  // The setlists are read off the UI thread: Enter picks "Late show" only
  // once its row stands above the create row.
  pumpUntil([&] { return picker->findChildren<PickerRow*>().size() == 2; });
  ASSERT_EQ(picker->findChildren<PickerRow*>().size(), 2);
  // A band member adds a song while the picker is open.
  Setlist stored = *runTask(repositories->setlists().getById(late));
  QList<SetlistEntry> entries = stored.entries;
  // Orders 0 to 2 are taken by the break and the two songs, so the member's song goes to 3, at the
  // end.
  entries.push_back(SetlistEntry{.songId = song(4), .order = 3});
  runTask(repositories->setlists().update(stored.copyWith({.entries = entries, .updatedBy = u"member"_s})));
  drainEvents();
  press(Qt::Key_Return);
  pumpUntil([&] { return bars->currentMessage() == u"Added \"Blue Moon\" to \"Late show\""_s; });
  // song(4) stands before song(3): the setlist was read after the choice and extended from there.
  // Writing the copy the picker had listed would have dropped song(4).
  EXPECT_EQ(storedSongs(late), (QStringList{u"break:Set 1"_s, song(1), song(2), song(4), song(3)}));
}

TEST_F(SetlistKeys, RenamingToBlanksDoesNothingAndAPaddedNameIsStoredTrimmedAndRead) {
  showSetlists();
  const Setlist gig = addSetlist(u"Gig"_s, {u"break:Set 1"_s});
  pumpUntil([&] { return list()->visibleSetlists().size() == 1; });
  runDetached(u"rename"_s, list()->renameSetlist(gig));
  QvDialog* prompt = dialogOnTop();
  ASSERT_NE(prompt, nullptr);
  typeInto(prompt, u"   "_s);
  press(Qt::Key_Return);
  // The prompt closes on a blank name too, so the test waits for its route to go before it checks
  // that the name is unchanged.
  pumpUntil([&] { return !qobject_cast<DialogRoute*>(navigator->currentRoute()); });
  drainEvents();
  EXPECT_EQ(runTask(repositories->setlists().getById(gig.id))->name, u"Gig"_s);

  runDetached(u"rename"_s, list()->renameSetlist(gig));
  prompt = dialogOnTop();
  ASSERT_NE(prompt, nullptr);
  typeInto(prompt, u"  Late show  "_s);
  press(Qt::Key_Return);
  // An empty list is ruled out before front() is used, as the list may be refreshed while the
  // events are pumped.
  pumpUntil(
      [&] { return !list()->visibleSetlists().empty() && list()->visibleSetlists().front().name == u"Late show"_s; });
  EXPECT_EQ(runTask(repositories->setlists().getById(gig.id))->name, u"Late show"_s);
  // The rename changes the setlist, and a changed setlist could show as unread; the user's own
  // rename must end up as read.
  pumpUntil([&] { return !list()->isUnread(list()->visibleSetlists().front()); });
  EXPECT_FALSE(list()->isUnread(list()->visibleSetlists().front()));
}

// A row menu's remove takes that row alone, with no message and no undo,
// for a song and a break alike; the removal is written.
TEST_F(SetlistKeys, ARowMenusRemoveTakesItsRowWithoutAMessage) {
  SetlistDetailScreen* screen = openWith({u"break:Set 1"_s, song(1), song(2)});
  ASSERT_NE(screen, nullptr);
  const QString id = screen->state().setlist().id;
  // Opens the menu of the row at `index` and clicks the entry with this label. The ASSERT macros
  // return from the lambda only and not from the test, so a failure here is followed by failing
  // expectations in the caller.
  const auto choose = [&](int index, const QString& label) {
    auto* button = screen->findChild<RowOverflowMenuButtonBase*>(u"entry-actions-"_s + QString::number(index));
    ASSERT_NE(button, nullptr) << index;
    QWidget* surface = button->openMenu();
    ASSERT_NE(surface, nullptr);
    drainEvents();
    QWidget* row = nullptr;
    // The menu's rows share one object name, so the wanted one is told apart by its accessible
    // name.
    for (QWidget* candidate : surface->findChildren<QWidget*>(u"library-popup-row"_s))
      if (candidate->accessibleName() == label) row = candidate;
    ASSERT_NE(row, nullptr) << label.toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    drainEvents();
  };
  choose(1, u"Remove from setlist"_s);
  EXPECT_EQ(rowSongs(screen), (QStringList{u"break:Set 1"_s, song(2)}));
  EXPECT_TRUE(bars->currentMessage().isEmpty()) << bars->currentMessage().toStdString();
  EXPECT_EQ(bars->actionButton(), nullptr);
  // The break is still at index 0, since only the row after it was removed. Its menu has a label
  // of its own for the same action.
  choose(0, u"Remove break"_s);
  EXPECT_EQ(rowSongs(screen), QStringList{song(2)});
  EXPECT_TRUE(bars->currentMessage().isEmpty()) << bars->currentMessage().toStdString();
  // The screen drops the row at once and the write follows later, so the stored setlist is polled
  // until it has caught up.
  pumpUntil([&] { return storedSongs(id) == QStringList{song(2)}; });
  EXPECT_EQ(storedSongs(id), QStringList{song(2)});
}

// Without the edit right the stage sheet (Ctrl+P) and the charts
// (Ctrl+Shift+P) still open their previews, named after the setlist.
TEST_F(SetlistKeys, WithoutEditRightsCtrlPAndCtrlShiftPOpenTheirPreviews) {
  // Gives the two songs a chart body, so the charts preview has something to lay out.
  exec(u"UPDATE songs SET chordpro_body = '[G]Line' WHERE id IN (?, ?)"_s, {song(1), song(2)}, {u"songs"_s});
  FakePrintService service;
  showSetlists();
  // Like the rights below, the print services are put into the host before the detail screen is
  // opened, so that they are there when the keys ask for them.
  new PrintServiceScope(host.get(), PrintPreviewServices{.print = &service,
                                                         .menu = &GlobalMenuController::instance(),
                                                         .tour = &FirstRunCoachTour::instance()});
  new BandScope(host.get(), BandRights{.canEditSetlists = false});
  SetlistDetailScreen* screen = openWith({u"break:Set 1"_s, song(1), song(2)});
  ASSERT_NE(screen, nullptr);
  highlight(screen, 1);
  // Null unless a print preview is the current route, so it serves both as the condition to wait
  // for and as access to the preview.
  const auto preview = [&] { return dynamic_cast<PrintPreviewScreen*>(navigator->currentRoute()); };

  press(Qt::Key_P, Qt::ControlModifier);
  pumpUntil([&] { return preview() != nullptr; });
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(preview()->request().title, u"Gig"_s);
  // Both previews have the same title, so they are told apart by this flag for Ctrl+P and by
  // rerenders() for Ctrl+Shift+P.
  EXPECT_FALSE(preview()->request().hasText) << "the stage sheet";
  navigator->pop();
  pumpUntil([&] { return detail() == screen; });

  press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  pumpUntil([&] { return preview() != nullptr; });
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(preview()->request().title, u"Gig"_s);
  EXPECT_TRUE(preview()->rerenders()) << "the charts sheet";
  navigator->pop();
  pumpUntil([&] { return detail() == screen; });
  EXPECT_EQ(rowSongs(screen), (QStringList{u"break:Set 1"_s, song(1), song(2)}));
  EXPECT_FALSE(screen->state().savePending());
}

// The song the chart view moved to stays highlighted once it closed, and
// the keys reach the list again.
TEST_F(SetlistKeys, TheHighlightTheChartViewMovedStaysAfterItCloses) {
  holdChartViews = true;
  SetlistDetailScreen* screen = openWith({u"break:Set 1"_s, song(1), song(2), song(3)});
  ASSERT_NE(screen, nullptr);
  highlight(screen, 1);
  press(Qt::Key_Return);
  pumpUntil([&] { return navigator->currentRoute()->objectName() == u"chart-view-stand-in"_s; });
  ASSERT_EQ(charts.size(), 1);
  ASSERT_TRUE(charts.front().playContext.has_value());
  // The play context skips the break and holds songs 1, 2 and 3, so index 2 is song(3), which is
  // row 3 in the list.
  charts.front().playContext->notifyIndexChanged(2);
  drainEvents();
  EXPECT_EQ(screen->list()->highlightedIndex(), 3);

  navigator->pop();
  pumpUntil([&] { return detail() == screen; });
  drainEvents();
  EXPECT_EQ(screen->list()->highlightedIndex(), 3);
  // Enter is the proof that the keyboard is back with the list: it opens a second chart, and of
  // song(3), the row the first chart moved to.
  press(Qt::Key_Return);
  pumpUntil([&] { return charts.size() == 2; });
  ASSERT_EQ(charts.size(), 2);
  EXPECT_EQ(charts.back().song.id, song(3));
  navigator->pop();
  pumpUntil([&] { return detail() == screen; });
}

// A song in G set to A for the setlist: O opens the dialog with G struck
// through in the muted colour beside A in the accent colour; Esc keeps
// the override, the reset and Enter clear it, and the row and the stored
// setlist follow.
TEST_F(SetlistKeys, TheOverrideDialogStrikesTheSongsKeyAndAResetClearsIt) {
  showSetlists();
  Setlist setlist = addSetlist(u"Gig"_s, {song(1), song(2)});
  QList<SetlistEntry> entries = setlist.entries;
  entries[0].keyOverride = u"A"_s;
  // The override is stored before the screen opens, so it is there from the first load. openFirst
  // is used below because openWith would add a setlist of its own.
  runTask(repositories->setlists().update(setlist.copyWith({.entries = entries})));
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  pumpUntil([&] { return screen->list() != nullptr && screen->state().songs().size() == 5; });
  highlight(screen, 0);
  // Turns the key mark of the dialog into strings such as "G/muted/struck", so that text, colour
  // and strike are compared together and a mismatch can be read in the failure.
  const auto keyRuns = [&](QvDialog* dialog) {
    QStringList runs;
    OverrideKeyMark* mark = nullptr;
    // The widgets are searched with dynamic_cast, which also works for a class that has no Qt
    // meta-object of its own.
    for (QWidget* child : dialog->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<OverrideKeyMark*>(child)) mark = found;
    if (!mark) return QStringList{u"no key mark"_s};
    const AppTheme& theme = themeForPainting(dialog);
    for (const StyledRun& run : mark->runs()) {
      if (run.text.trimmed().isEmpty()) continue;
      // The colours are tried in this order, so if a theme used one colour for two roles the first
      // name would win. A colour outside the three comes out as its hex name.
      const QString color = run.style.color == theme.accent()                  ? u"accent"_s
                            : run.style.color == theme.scheme.onSurfaceVariant ? u"muted"_s
                            : run.style.color == theme.scheme.onSurface        ? u"plain"_s
                                                                               : run.style.color.name();
      runs << run.text.trimmed() + u'/' + color + (run.struckOut ? u"/struck"_s : QString());
    }
    return runs;
  };

  press(Qt::Key_O);
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  drainEvents();
  // The song's own key comes first, struck out, and the override follows; blank runs between them
  // were skipped.
  EXPECT_EQ(keyRuns(dialog), (QStringList{u"G/muted/struck"_s, u"A/accent"_s}));
  press(Qt::Key_Escape);
  pumpUntil([&] { return detail() == screen; });
  EXPECT_EQ(screen->state().rows().at(0).entry.keyOverride, u"A"_s);

  press(Qt::Key_O);
  dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  drainEvents();
  QAbstractButton* reset = nullptr;
  // The button is found by its tooltip, in this second dialog and not the one closed by Esc, whose
  // widgets must not be used again.
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
    if (button->toolTip() == u"Back to the song's key"_s) reset = button;
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(reset->isVisible());
  reset->click();
  drainEvents();
  // Without an override only the song's key is left, in the plain text colour and no longer
  // struck. The reset button goes too, as there is nothing left to reset. Nothing is saved until
  // Enter.
  EXPECT_EQ(keyRuns(dialog), QStringList{u"G/plain"_s});
  EXPECT_FALSE(reset->isVisible());
  press(Qt::Key_Return);
  pumpUntil([&] { return detail() == screen && !screen->state().rows().at(0).entry.keyOverride; });
  EXPECT_EQ(screen->state().rows().at(0).entry.keyOverride, std::nullopt);
  // The row changes before the write is done, so storage is polled. A setlist that cannot be found
  // counts as not ready yet.
  pumpUntil([&] {
    const std::optional<Setlist> stored = runTask(repositories->setlists().getById(setlist.id));
    return stored && std::none_of(stored->entries.begin(), stored->entries.end(),
                                  [](const SetlistEntry& entry) { return entry.keyOverride.has_value(); });
  });
  // Read once more after the wait, so that a timeout ends in a message naming the song that still
  // has an override.
  const std::optional<Setlist> stored = runTask(repositories->setlists().getById(setlist.id));
  ASSERT_TRUE(stored.has_value());
  for (const SetlistEntry& entry : stored->entries)
    EXPECT_EQ(entry.keyOverride, std::nullopt) << entry.songId.toStdString();
}

}  // namespace
