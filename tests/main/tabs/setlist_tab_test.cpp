// The Setlists tab and the setlist detail screen in the tab shell over the
// real repositories: the list's rows, dots, search and sorts, creating and
// renaming, the detail screen's rows, bars, commands and export numbering,
// and the override dialog and the pickers, each written as an image.
#include "screens/setlists/entry_override_dialog.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_entry_tile.h"
#include "screens/setlists/setlist_list_screen.h"
#include "screens/setlists/setlist_pickers.h"
#include "screens/setlists/setlist_song_index.h"
#include "setlist_tab_fixture.h"
#include "ui/tab_switcher.h"

#include "core/background_task.h"
#include "fakes/in_memory_preferences_store.h"
#include "main/shell/app_tab_shell.h"
#include "menu/commands.h"
#include "records/local_identity.h"
#include "repositories/setlist_repository.h"
#include "review/review_navigation_observer.h"
#include "screens/setlists/setlist_picker_rows.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/artwork/generated_art.h"
#include "ui/artwork/song_artwork.h"
#include "ui/dialog_route.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_pinch.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/library_section_label.h"
#include "ui/library/library_text_line.h"
#include "ui/library/library_tile.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tags/ordered_row_tags.h"
#include "ui/theme/text_styles.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Both tabs are built while Songs is chosen; each header's switcher must
// still mark the tab that is shown.
TEST_F(SetlistsTab, EachTabsSwitcherMarksTheTabShown) {
  showSetlists();
  // Returns a list rather than one index, so comparing it with {1} or {0} also demands that
  // exactly one switcher is visible on that screen.
  const auto marked = [](QWidget* screen) {
    std::vector<int> indexes;
    for (TabSwitcher* tabs : screen->findChildren<TabSwitcher*>())
      if (tabs->isVisibleTo(screen)) indexes.push_back(tabs->selectedIndex());
    return indexes;
  };
  pumpUntil([&] { return marked(list()) == std::vector<int>{1}; });
  shell->select(0);
  pumpUntil([&] { return marked(shell->tabScreen(0)) == std::vector<int>{0}; });
}

// Search ignores case but keeps accents apart: "SET" finds "Friday set", while "e" finds "Friday
// set" and "Gone first" but not "Fiancé", whose last letter is another character.
TEST_F(SetlistsTab, TheListShowsDotsCountsAndFirstSongArtAndSearchesWithoutFolding) {
  showSetlists();
  // findChild looks only below a widget, so the second check covers a body that is itself the
  // empty state.
  pumpUntil([&] {
    return list()->scaffold()->body()->findChild<LibraryEmptyState*>() ||
           qobject_cast<LibraryEmptyState*>(list()->scaffold()->body());
  });
  snapshot(u"setlists_empty_dark"_s);
  addSetlist(u"Friday set"_s, {u"break:Set 1"_s, song(1), song(2)});
  addSetlist(u"Fiancé"_s, {u"break:Set 1"_s});
  addSetlist(u"Gone first"_s, {u"gone"_s, song(3)});
  pumpUntil([&] { return list()->visibleSetlists().size() == 3; });
  drainEvents();
  // Creating a setlist does not count as reading it; the dot goes when the setlist is opened, as
  // the next test shows.
  for (const Setlist& setlist : list()->visibleSetlists()) EXPECT_TRUE(list()->isUnread(setlist));
  // By title: Fiancé, Friday set, Gone first.
  ASSERT_EQ(list()->visibleSetlists().at(1).name, u"Friday set"_s);
  // The lookup steps over the break ahead of song(1). It does not step over a missing song: "Gone
  // first" has song(3) next in line and still gets no first song.
  EXPECT_EQ(list()->firstSong(list()->visibleSetlists().at(1)).value_or(SongSummary{}).id, song(1));
  EXPECT_FALSE(list()->firstSong(list()->visibleSetlists().at(2)).has_value());  // its first song is gone
  const QStringList texts = labelTexts(list());
  // Breaks are not counted as songs: "Fiancé" holds one break and nothing else, so it reads "0
  // songs".
  EXPECT_TRUE(texts.contains(u"0 songs"_s)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(u"2 songs"_s));
  snapshot(u"setlists_list_dark"_s);

  list()->scaffold()->searchController()->setText(u"SET"_s);
  pumpUntil([&] { return list()->visibleSetlists().size() == 1; });
  EXPECT_EQ(list()->visibleSetlists().front().name, u"Friday set"_s);
  list()->scaffold()->searchController()->setText(u"e"_s);
  pumpUntil([&] { return list()->visibleSetlists().size() == 2; });
  for (const Setlist& setlist : list()->visibleSetlists()) EXPECT_NE(setlist.name, u"Fiancé"_s);
  list()->scaffold()->searchController()->setText(u"zzz"_s);
  pumpUntil([&] { return list()->visibleSetlists().empty(); });
  drainEvents();
  EXPECT_TRUE(labelTexts(list()).contains(u"No setlists match your search"_s));
  snapshot(u"setlists_no_match_dark"_s);

  // The command's label names the sort it would switch to, while sortLabel names the one in force,
  // so the two differ at each step. There are two sorts, and a second cycle returns to the first.
  const auto sortCommand = [&] {
    for (const Command& command : list()->commands())
      if (command.id == u"setlist.cycleSort"_s) return command.label;
    return QString();
  };
  EXPECT_EQ(list()->sortLabel(), u"Title"_s);
  EXPECT_EQ(sortCommand(), u"Sort by Recent"_s);
  list()->cycleSort();
  EXPECT_EQ(list()->sortLabel(), u"Recent"_s);
  EXPECT_EQ(sortCommand(), u"Sort by Title"_s);
  list()->cycleSort();
  EXPECT_EQ(list()->sortLabel(), u"Title"_s);
}

// The setlist mixes the row kinds: two breaks, a song with overrides, a plain song and an id that
// is not in the library. The missing song still counts, which gives "3 songs". Only song(1) has a
// length, so the total is its 3:20 with a "+" for the lengths that are not known.
TEST_F(SetlistsTab, OpeningASetlistClearsItsDotAndTheDetailShowsBreaksOverridesAndARemovedSong) {
  showSetlists(AppThemeChoice::warmUp);
  Setlist setlist = addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2), u"break:Set 2"_s, u"gone"_s});
  {
    QList<SetlistEntry> entries = setlist.entries;
    // Entries count breaks too: index 0 is "Set 1", so index 1 is song(1).
    entries[1].keyOverride = u"A"_s;
    entries[1].tempoOverride = 120;
    runTask(repositories->setlists().update(setlist.copyWith({.entries = entries})));
  }
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(list()->isUnread(list()->visibleSetlists().front()));
  pumpUntil([&] { return labelTexts(screen).contains(u"(removed)"_s) || screen->list(); });
  pumpUntil([&] { return screen->subtitleText().startsWith(u"3 songs · Total 3:20+"_s); });
  drainEvents();
  // Breaks and songs share one numbering from zero, which the row object names follow: rows 0 and
  // 3 are the breaks, 1 and 2 the known songs, and 4 the removed one.
  EXPECT_EQ(screen->state().rows().size(), 5);
  EXPECT_TRUE(screen->subtitleText().startsWith(u"3 songs · Total 3:20+"_s)) << screen->subtitleText().toStdString();
  snapshot(u"detail_breaks_overrides_light"_s);

  // The removed song: its title slanted and faded in the muted colour, the
  // music-off mark, no details and no override item.
  auto* removed = screen->findChild<ArtListRow*>(u"entry-row-4"_s);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->title(), u"(removed)"_s);
  EXPECT_TRUE(removed->titleLook().muted);
  EXPECT_TRUE(removed->titleLook().italic);
  EXPECT_DOUBLE_EQ(removed->titleLook().opacity, 0.85);
  EXPECT_NE(removed->findChild<QWidget*>(u"entry-removed-icon"_s), nullptr);
  EXPECT_TRUE(removed->detailsLayout().segments.empty());
  EXPECT_TRUE(removed->subtitleRuns().empty());
  EXPECT_FALSE(screen->findChild<ArtListRow*>(u"entry-row-1"_s)->titleLook().italic)
      << "a known song's title stands upright";

  // The selection bar names what is selected; Esc clears it, then leaves.
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(1).id));
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(2).id));
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(3).id));
  drainEvents();
  // Rows 1 and 2 are songs and row 3 is the break "Set 2", so the label counts the two kinds
  // apart.
  EXPECT_EQ(screen->selectionLabel(), u"2 songs, 1 break selected"_s);
  EXPECT_TRUE(menuLabels(screen).contains(u"Remove selected entries"_s));
  EXPECT_TRUE(menuLabels(screen).contains(u"Print selected charts..."_s));
  snapshot(u"detail_selection_light"_s);
  screen->state().selection()->clear();
  drainEvents();
  // With nothing selected the same commands fall back to a wider or different target: removal acts
  // on the highlighted entry, and printing and export take the whole setlist, named in the label.
  EXPECT_TRUE(menuLabels(screen).contains(u"Remove highlighted entry"_s));
  EXPECT_TRUE(menuLabels(screen).contains(u"Print all charts in Gig..."_s));
  EXPECT_TRUE(menuLabels(screen).contains(u"Export all songs in Gig..."_s));
}

// Takes one setlist through the name prompt, the song picker and the override dialog. Each is
// started as a detached coroutine that stays suspended while its dialog is open, so the test sends
// the keys itself and then waits for the effect.
TEST_F(SetlistsTab, ANewSetlistShowsSetOneWithTheEmptyStateAndTheOverrideDialogStrikesTheSongsKey) {
  showSetlists();
  runDetached(u"create"_s, list()->createSetlist());
  QvDialog* prompt = dialogOnTop();
  ASSERT_NE(prompt, nullptr);
  typeInto(prompt, u"  Sunday  "_s);
  press(Qt::Key_Return);
  pumpUntil([&] { return detail() != nullptr; });
  SetlistDetailScreen* screen = detail();
  ASSERT_NE(screen, nullptr);
  drainEvents();
  // The name was typed with two spaces on each side; they are trimmed before the setlist is
  // stored.
  EXPECT_EQ(screen->state().setlist().name, u"Sunday"_s);
  ASSERT_EQ(screen->state().rows().size(), 1);
  // A break is stored as an entry whose songId is "break:" followed by its title; the row's label
  // below shows just "Set 1". A new setlist starts with this one entry, so it has one row but no
  // songs.
  EXPECT_EQ(screen->state().rows().front().entry.songId, u"break:Set 1"_s);
  EXPECT_EQ(screen->subtitleText(), u"0 songs"_s);
  EXPECT_TRUE(labelTexts(screen).contains(u"No songs yet"_s));
  // The break row counts the songs of its set, shown at this width.
  const auto breakLabel = [&] {
    QWidget* row = screen->findChild<QWidget*>(u"entry-row-0"_s);
    return row ? row->findChild<LibrarySectionLabel*>() : nullptr;
  };
  pumpUntil([&] { return breakLabel() != nullptr; });
  ASSERT_NE(breakLabel(), nullptr);
  EXPECT_EQ(breakLabel()->label(), u"Set 1"_s);
  EXPECT_EQ(breakLabel()->count(), u"0 songs"_s);
  EXPECT_TRUE(breakLabel()->fit().count);
  snapshot(u"detail_empty_set_one_dark"_s);

  // The song picker: two songs checked, then added after "Set 1".
  runDetached(u"add songs"_s, screen->addSongs());
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  // The songs are read off the UI thread; Ctrl+A checks only what stands.
  pumpUntil([&] { return picker->findChildren<PickerRow*>().size() == 5; });
  ASSERT_EQ(picker->findChildren<PickerRow*>().size(), 5);
  drainEvents();
  snapshot(u"song_picker_dark"_s);
  // Ctrl+A checks the five rows waited for above and Ctrl+Return confirms. With the break already
  // there that makes 6 rows, and song(1) lands at row 1, directly after "Set 1".
  press(Qt::Key_A, Qt::ControlModifier);
  press(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return screen->state().rows().size() == 6; });
  EXPECT_EQ(screen->state().rows().at(1).entry.songId, song(1));

  // The song's own key is G and the entry overrides it with A. The two must differ for the dialog
  // to have a key to strike.
  const SongSummary g{.id = song(1), .title = u"Seed 1"_s, .songKey = u"G"_s, .tempo = 96};
  std::optional<SetlistEntry> result;
  bool done = false;
  runDetached(u"override"_s,
              [](SetlistDetailScreen* on, SongSummary summary, std::optional<SetlistEntry>* out,
                 bool* finished) -> QCoro::Task<> {
                // Kept in the coroutine's frame, so the entry stays alive while the dialog is
                // awaited.
                const SetlistEntry entry{.songId = summary.id, .keyOverride = u"A"_s};
                *out = co_await showEntryOverrideDialog(on, entry, summary);
                *finished = true;
              }(screen, g, &result, &done));
  ASSERT_NE(dialogOnTop(), nullptr);
  drainEvents();
  snapshot(u"override_dialog_struck_key_dark"_s);
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  pumpUntil([&] { return done; });
  ASSERT_TRUE(result.has_value());
  // Nothing was typed, so accepting the dialog hands back the override the entry came with.
  EXPECT_EQ(result->keyOverride, u"A"_s);
}

// A name counts as taken when it differs from an existing one only by case or outer spaces. "Gig"
// matches "gig ", so the picker keeps the plain "New setlist..." that leads to the prompt. "Late
// show" matches nothing, so its row carries the name and creates the setlist directly.
TEST_F(SetlistsTab, TheSetlistPickerOffersTheNamePromptForAPaddedExistingName) {
  showSetlists();
  addSetlist(u"gig "_s, {u"break:Set 1"_s});
  std::optional<Setlist> chosen;
  bool done = false;
  startSetlistPicker(true, &chosen, &done);
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  // The setlists are read off the UI thread: before "gig " stands, "Gig"
  // would create directly.
  pumpUntil([&] { return picker->findChildren<PickerRow*>().size() == 2; });
  // One setlist gives two rows, because canCreate is true and the picker adds a row for a new
  // setlist.
  ASSERT_EQ(picker->findChildren<PickerRow*>().size(), 2);
  typeInto(picker, u"Gig"_s);
  drainEvents();
  EXPECT_TRUE(labelTexts(picker).contains(u"New setlist..."_s)) << labelTexts(picker).join(u'|').toStdString();
  snapshot(u"setlist_picker_dark"_s);
  typeInto(picker, u"Late show"_s);
  EXPECT_TRUE(labelTexts(picker).contains(u"New setlist \"Late show\""_s));
  // Ctrl+N takes the new-setlist row. The name is free, so the picker closes with the created
  // setlist and no second dialog has to be answered.
  press(Qt::Key_N, Qt::ControlModifier);
  pumpUntil([&] { return done; });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, u"Late show"_s);
  // A setlist made here does not start empty, just as one made from the tab starts with its first
  // break.
  EXPECT_EQ(chosen->entries.size(), 1);
  // One song is named by its title and several are only counted. The three blank summaries show
  // that the titles play no part in the second form.
  EXPECT_EQ(addedToSetlistMessage({SongSummary{.title = u"Blue Moon"_s}}, u"Gig"_s),
            u"Added \"Blue Moon\" to \"Gig\""_s);
  EXPECT_EQ(addedToSetlistMessage({SongSummary{}, SongSummary{}, SongSummary{}}, u"Gig"_s),
            u"Added 3 songs to \"Gig\""_s);
}

// Export numbers go to playable songs in setlist order, and a selection narrows the list without
// renumbering it.
TEST_F(SetlistsTab, ExportNumbersThePlayableSongsAndPerformNeedsOne) {
  showSetlists();
  QStringList ids;
  // Twelve entries with missing songs at 3 and 7 leave ten playable ones. The ids repeat, for
  // instance song(1) at 0, 5 and 10, so numbering has to go by entry and not by song.
  for (int i = 0; i < 12; ++i) ids << (i == 3 || i == 7 ? u"gone-"_s + QString::number(i) : song(i % 5 + 1));
  addSetlist(u"Long"_s, ids);
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  pumpUntil([&] { return screen->exportNumbering().size() == 10; });
  const auto numbered = screen->exportNumbering();
  // Missing songs use up no number: the entry at row 11 is the twelfth on the setlist but the
  // tenth playable one, so it gets "10 - ". Single digits are padded with a zero.
  EXPECT_EQ(numbered.front().first, u"01 - "_s);
  EXPECT_EQ(numbered.back().first, u"10 - "_s);
  // The second and the fifth playable rows (rows 1 and 5).
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(1).id));
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(5).id));
  const auto picked = screen->exportNumbering();
  ASSERT_EQ(picked.size(), 2);
  // Picked songs keep their numbers from the whole setlist. The playable rows start 0, 1, 2, 4, 5,
  // so row 5 is the fifth and gets "05 - ", not "06 - " for its row or "02 - " for its place in
  // the selection.
  EXPECT_EQ(picked.at(0).first, u"02 - "_s);
  EXPECT_EQ(picked.at(1).first, u"05 - "_s);
  screen->state().selection()->clear();

  // Two calls back to back stand for a doubled key press or click; the stage view must open once.
  runDetached(u"perform"_s, screen->perform());
  runDetached(u"perform"_s, screen->perform());
  pumpUntil([&] { return !stages.isEmpty(); });
  // The wait above ends at the first stage view. Draining the events gives a second one the chance
  // to arrive, so the count below means something.
  drainEvents();
  EXPECT_EQ(stages.size(), 1);
}

// Without the right to edit, the editing commands go from the menu, the editing widgets are not
// built, and the state itself refuses changes that reach it by another way.
TEST_F(SetlistsTab, WithoutEditRightsOnlyPerformPrintAndExportStayAndNothingChanges) {
  showSetlists();
  // Added once the tab is already showing and before the detail screen opens. The rights have to
  // reach both: the detail screen's menu is checked first and the tab's commands at the end.
  new BandScope(host.get(), BandRights{.canEditSetlists = false});
  addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  pumpUntil([&] { return screen->list() != nullptr; });
  drainEvents();
  const QStringList labels = menuLabels(screen);
  for (const QString& gone :
       {u"Add songs..."_s, u"Insert break..."_s, u"Move entry down"_s, u"Remove highlighted entry"_s})
    EXPECT_FALSE(labels.contains(gone)) << gone.toStdString();
  for (const QString& kept : {u"Perform"_s, u"Print setlist..."_s, u"Print all charts in Gig..."_s})
    EXPECT_TRUE(labels.contains(kept)) << kept.toStdString();
  // findChild also finds hidden and disabled widgets, so null means that the handle was never
  // built for this row, not merely hidden.
  EXPECT_EQ(screen->findChild<QWidget*>(u"entry-handle-1"_s), nullptr);
  EXPECT_EQ(screen->findChild<QWidget*>(u"setlist-add-songs"_s), nullptr);
  // Highlights the song at row 1 and asks the state directly to move it, past the menu that no
  // longer offers this. No pending save means the order was left alone.
  screen->list()->move(1);
  screen->state().moveHighlighted(1);
  EXPECT_FALSE(screen->state().savePending());
  snapshot(u"detail_read_only_dark"_s);
  QStringList listLabels;
  // Disabled commands are left out, so a command may stay in the list as long as it cannot run.
  // Sorting stays enabled because it changes the view and no setlist.
  for (const Command& command : list()->commands())
    if (command.isEnabled()) listLabels << command.id;
  EXPECT_FALSE(listLabels.contains(u"setlist.new"_s));
  EXPECT_FALSE(listLabels.contains(u"setlist.duplicate"_s));
  EXPECT_FALSE(listLabels.contains(u"setlist.contextMenu"_s));
  EXPECT_TRUE(listLabels.contains(u"setlist.cycleSort"_s));
}

// The rows' details with the setlist's marks and the song's tags, in both
// themes.
class SetlistRowsInThemes : public SetlistsTab, public ::testing::WithParamInterface<AppThemeChoice> {};

// Runs once per theme with the same data, and the theme's name at the end of the image name keeps
// the two images apart.
TEST_P(SetlistRowsInThemes, RowsShowDetailsWithOverrideMarksAndTags) {
  const QString theme = GetParam() == AppThemeChoice::warmUp ? u"light"_s : u"dark"_s;
  exec(u"UPDATE songs SET tags_json = '[\"Opener\"]', capo = 2 WHERE id = ?"_s, {song(1)}, {u"songs"_s});
  showSetlists(GetParam());
  Setlist setlist = addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2)});
  QList<SetlistEntry> entries = setlist.entries;
  entries[1].keyOverride = u"A"_s;
  entries[1].tempoOverride = 120;
  runTask(repositories->setlists().update(setlist.copyWith({.entries = entries})));
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(ReviewNavigationObserver::instance().isDestination(screen));
  // Looked up anew on each call, because a rebuild can replace the row's widget and a kept pointer
  // would then dangle.
  const auto listRow = [&] { return screen->findChild<ArtListRow*>(u"entry-row-1"_s); };
  // The row can stand before its song's details do, so the wait is for segments and not just for
  // the row.
  pumpUntil([&] { return listRow() && !listRow()->detailsLayout().segments.empty(); });
  ASSERT_NE(listRow(), nullptr);
  QStringList shown;
  // Writes each segment as the song's own value, ">" and the text shown. A segment without an
  // override has no song value and so starts with ">".
  for (const RowDetailSegment& segment : listRow()->detailsLayout().segments)
    shown << segment.songValue.value_or(QString()) + u">"_s + segment.prefix + segment.text;
  // Key and tempo are overridden, so both values appear: G gives way to A and 96 to 120. The capo
  // and the length come from the song alone, 200 seconds reading as 3:20, and have nothing before
  // the ">".
  EXPECT_EQ(shown, (QStringList{u"G>A"_s, u">Capo 2"_s, u"96>120 bpm"_s, u">3:20"_s}));
  ASSERT_NE(listRow()->tags(), nullptr);
  EXPECT_TRUE(listRow()->tags()->isVisible());
  snapshot(u"detail_rows_list_"_s + theme);
}

INSTANTIATE_TEST_SUITE_P(Themes, SetlistRowsInThemes,
                         ::testing::Values(AppThemeChoice::backstage, AppThemeChoice::warmUp));

// A change rebuilds only the rows it touched: after a move the untouched
// rows keep their widgets and the moved ones show their new place and the
// highlight.
TEST_F(SetlistsTab, AChangeRebuildsOnlyTheRowsItTouched) {
  showSetlists();
  Setlist setlist = addSetlist(u"Gig"_s, {song(1), song(2), song(3), song(4)});
  QList<SetlistEntry> entries = setlist.entries;
  // Gives each entry a tempo of its own, 101 to 104 from top to bottom, so a row's tempo tells
  // which entry it shows.
  for (qsizetype i = 0; i < entries.size(); ++i) entries[i].tempoOverride = 101 + i;
  setlist = runTask(repositories->setlists().update(setlist.copyWith({.entries = entries})));
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  const auto row = [&](int index) { return screen->findChild<ArtListRow*>(u"entry-row-"_s + QString::number(index)); };
  const auto tempoAt = [&](int index) {
    ArtListRow* shown = row(index);
    if (!shown) return QString();
    for (const RowDetailSegment& segment : shown->detailsLayout().segments)
      if (segment.kind == RowDetailKind::tempo) return segment.text;
    return QString();
  };
  // The last row showing its tempo, 104, is the sign that the details have arrived. Taking widget
  // pointers earlier could catch rows that are still to be rebuilt.
  pumpUntil([&] { return tempoAt(3) == u"104 bpm"_s; });
  // Puts the highlight on the first row, the one moveHighlighted acts on below.
  screen->list()->move(0);
  drainEvents();
  ArtListRow* third = row(2);
  ArtListRow* fourth = row(3);
  ASSERT_NE(third, nullptr);

  // Moves the entry with tempo 101 down one place, which swaps it with 102. Rows 2 and 3 are not
  // part of the swap and must be the very same widgets afterwards. The highlight travels with the
  // entry, from row 0 to row 1.
  screen->state().moveHighlighted(1);
  drainEvents();
  EXPECT_EQ(row(2), third);
  EXPECT_EQ(row(3), fourth);
  EXPECT_EQ(tempoAt(0), u"102 bpm"_s);
  EXPECT_EQ(tempoAt(1), u"101 bpm"_s);
  ASSERT_NE(row(1), nullptr);
  EXPECT_TRUE(row(1)->frame()->isHighlighted());
  EXPECT_FALSE(row(0)->frame()->isHighlighted());
}

// A theme chosen while the detail screen is open recolours its bar and its
// rows, which were built with the last theme's colours.
TEST_F(SetlistsTab, ANewThemeRecoloursTheOpenDetailsBarAndRows) {
  showSetlists();
  Setlist setlist = addSetlist(u"Gig"_s, {song(1), song(2)});
  QList<SetlistEntry> entries = setlist.entries;
  // The setlist has no break, so index 0 is the first song and its row is entry-row-0. The
  // override is there because an overridden value is drawn in the accent colour, which differs
  // between the themes.
  entries[0].tempoOverride = 150;
  runTask(repositories->setlists().update(setlist.copyWith({.entries = entries})));
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  const auto nameColor = [&] {
    auto* name = screen->findChild<QLabel*>(u"setlist-detail-name"_s);
    return name ? name->palette().color(QPalette::WindowText) : QColor();
  };
  // Returns an invalid colour while the row or its coloured tempo segment is missing, which lets
  // the wait below tell "not there yet" from a real colour.
  const auto overrideColor = [&] {
    auto* row = screen->findChild<ArtListRow*>(u"entry-row-0"_s);
    if (!row) return QColor();
    for (const RowDetailSegment& segment : row->detailsLayout().segments)
      if (segment.kind == RowDetailKind::tempo && segment.color) return *segment.color;
    return QColor();
  };
  const AppTheme dark = buildAppTheme(AppThemeChoice::backstage);
  pumpUntil([&] { return overrideColor().isValid(); });
  // Checks the starting colours first; without this, a screen that had the light colours from the
  // outset would pass.
  ASSERT_EQ(nameColor(), dark.scheme.onSurface);
  ASSERT_EQ(overrideColor(), dark.accent());

  const AppTheme light = buildAppTheme(AppThemeChoice::warmUp);
  // Changes the theme under the open screen. Nothing is reopened, so the new colours must come
  // from the screen reacting to the change.
  theme->setTheme(light);
  drainEvents();
  EXPECT_EQ(nameColor(), light.scheme.onSurface);
  EXPECT_EQ(overrideColor(), light.accent());
  snapshot(u"detail_after_theme_change_light"_s);
}

// At 900 pixels the bar shows the count, the total and the add buttons; at 300 the count is left.
// Widening again must bring the rest back, so the layout has to follow the current width both
// ways.
TEST_F(SetlistsTab, ANarrowWindowDropsTheTotalThenTheAddButtons) {
  showSetlists();
  addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  // True while either button exists, so a false result means that both are gone.
  const auto addButtons = [&] {
    return screen->findChild<QWidget*>(u"setlist-add-songs"_s) ||
           screen->findChild<QWidget*>(u"setlist-insert-break"_s);
  };
  // song(2) has no length, hence the "+" after the 3:20 of song(1).
  pumpUntil([&] { return screen->subtitleText() == u"2 songs · Total 3:20+"_s; });
  EXPECT_EQ(screen->subtitleText(), u"2 songs · Total 3:20+"_s);
  EXPECT_TRUE(addButtons());
  host->resize(300, 640);
  drainEvents();
  pumpUntil([&] { return screen->subtitleText() == u"2 songs"_s; });
  EXPECT_EQ(screen->subtitleText(), u"2 songs"_s);
  EXPECT_FALSE(addButtons());
  snapshot(u"detail_narrow_dark"_s);
  host->resize(900, 640);
  drainEvents();
  pumpUntil([&] { return addButtons(); });
  EXPECT_EQ(screen->subtitleText(), u"2 songs · Total 3:20+"_s);
}

// A name wider than the bar hides the add buttons and is scaled down whole
// with its subtitle; a short name keeps its size.
TEST_F(SetlistsTab, AWideNameHidesTheAddButtonsAndTheTitleBlockScalesDownWhole) {
  showSetlists();
  const QString wide(70, u'W');
  addSetlist(wide, {u"break:Set 1"_s, song(1)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  // The total waits for the songs, read off the UI thread.
  pumpUntil([&] { return screen->subtitleText() == u"1 song · Total 3:20"_s; });
  drainEvents();
  EXPECT_EQ(screen->findChild<QWidget*>(u"setlist-add-songs"_s), nullptr);
  EXPECT_EQ(screen->subtitleText(), u"1 song · Total 3:20"_s);
  // Holds `screen` by reference, so after the second setlist is opened below it searches the new
  // screen's bar.
  const auto line = [&](const QString& name) { return screen->topBar()->findChild<QLabel*>(name); };
  const auto pixels = [](const QLabel* label) {
    // Dividing by the point size of a one-pixel font turns points back into pixels. Both fonts
    // must be sized in points, since pointSizeF gives -1 for a font set in pixels.
    return label->font().pointSizeF() / fontOfPixelSize(QFont(), 1).pointSizeF();
  };
  QLabel* name = line(u"setlist-detail-name"_s);
  QLabel* subtitle = line(u"setlist-detail-subtitle"_s);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(name->text(), wide) << "scaled, not cut";
  // The spare pixel allows for rounding between the measured text and the label's whole-pixel
  // width.
  EXPECT_LE(QFontMetricsF(name->font()).horizontalAdvance(wide), name->parentWidget()->width() + 1);
  EXPECT_LT(pixels(name), 14.5);
  // 14.5 and 11 are the unscaled pixel sizes of the name and the subtitle. At half scale they
  // would be 7.25 and 5.5, and both quotients 0.5; shrinking the name alone would pull them apart.
  EXPECT_NEAR(pixels(name) / 14.5, pixels(subtitle) / 11, 0.01) << "one scale for both lines";
  snapshot(u"detail_wide_name_dark"_s);

  press(Qt::Key_Escape);
  // Until the old screen has left the navigator, detail() still returns it, and openFirst would
  // take it for the newly opened one.
  pumpUntil([&] { return detail() == nullptr; });
  // "A" sorts ahead of the row of W's, so openFirst picks this setlist.
  addSetlist(u"A"_s, {u"break:Set 1"_s, song(1)});
  pumpUntil([&] { return list()->visibleSetlists().size() == 2; });
  screen = openFirst();
  ASSERT_NE(screen, nullptr);
  drainEvents();
  EXPECT_EQ(screen->state().setlist().name, u"A"_s);
  name = line(u"setlist-detail-name"_s);
  ASSERT_NE(name, nullptr);
  EXPECT_NEAR(pixels(name), 14.5, 0.01) << "never scaled up";
}

// "-" and "+" with the list focused, and a pinch over the body, step the
// detail rows between the compact and the list size, and the step is kept
// on the device; on the Setlists tab the keys step its items' form.
TEST_F(SetlistsTab, PlusMinusAndPinchStepTheArtSizeAndTheDetailScreenKeepsItsStep) {
  auto store = std::make_shared<InMemoryPreferencesStore>();
  // The store and the preferences must be in place before showSetlists, because the tab takes the
  // preferences when it is built.
  setSharedPreferencesStore(store);
  preferences = processPreferences();
  showSetlists();
  addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  const auto tempoOf = [](const std::vector<RowDetailSegment>& segments) {
    for (const RowDetailSegment& segment : segments)
      if (segment.kind == RowDetailKind::tempo) return segment.text;
    return QString();
  };
  const auto listRow = [&] { return screen->findChild<ArtListRow*>(u"entry-row-1"_s); };
  // Both forms of the row share the object name, so the type asked for tells which form stands:
  // one lookup gives null while the other finds the row.
  const auto compactRow = [&] { return screen->findChild<CompactArtRow*>(u"entry-row-1"_s); };
  pumpUntil([&] { return listRow() && !tempoOf(listRow()->detailsLayout().segments).isEmpty(); });
  ASSERT_NE(listRow(), nullptr);
  EXPECT_FALSE(screen->compact());
  EXPECT_EQ(tempoOf(listRow()->detailsLayout().segments), u"96 bpm"_s);

  press(Qt::Key_Minus);
  pumpUntil([&] { return compactRow() != nullptr; });
  ASSERT_NE(compactRow(), nullptr);
  EXPECT_TRUE(screen->compact());
  EXPECT_EQ(compactRow()->height(), 32);
  auto* art = compactRow()->findChild<SongArtwork*>();
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(art->width(), 30);
  // Built compact: its tempo reads without " bpm" (the details' own table).
  ASSERT_NE(entryTileKeyOf(compactRow()), nullptr);
  EXPECT_TRUE(entryTileKeyOf(compactRow())->compact);
  ASSERT_NE(compactRow()->detailsText(), nullptr);
  // Gives nothing while the member is absent or not an integer. An empty optional never equals 0,
  // so the wait below cannot mistake a missing value for the stored compact step, which is 0.
  const auto storedStep = [&]() -> std::optional<qint64> {
    const Value* value = store->members.get(u"qv.setlist_detail_art_size_step"_s);
    return value && value->isInt() ? std::optional<qint64>(value->toInt()) : std::nullopt;
  };
  pumpUntil([&] { return storedStep() == 0; });
  EXPECT_EQ(storedStep(), 0);
  snapshot(u"detail_rows_compact_dark"_s);
  press(Qt::Key_Minus);
  EXPECT_TRUE(screen->compact()) << "compact is the smallest step";
  press(Qt::Key_Plus);
  pumpUntil([&] { return listRow() != nullptr; });
  EXPECT_FALSE(screen->compact());
  ASSERT_NE(listRow(), nullptr);
  EXPECT_EQ(tempoOf(listRow()->detailsLayout().segments), u"96 bpm"_s);

  // Two fingers closing to half their spread step down once.
  ASSERT_NE(screen->pinchArea(), nullptr);
  std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  // Each statement sends one touch event, when its temporary sequence is destroyed. The fingers
  // start 200 pixels apart and end 100 apart, a scale of 0.5. The finger that rests is still
  // listed as stationary, so the second event carries both points.
  QTest::touchEvent(screen->pinchArea(), touch.get()).press(0, QPoint(100, 100)).press(1, QPoint(300, 100));
  QTest::touchEvent(screen->pinchArea(), touch.get()).stationary(0).move(1, QPoint(200, 100));
  QTest::touchEvent(screen->pinchArea(), touch.get()).release(0, QPoint(100, 100)).release(1, QPoint(200, 100));
  pumpUntil([&] { return compactRow() != nullptr; });
  EXPECT_TRUE(screen->compact());

  // A detail screen opened again starts at the kept step.
  press(Qt::Key_Escape);
  pumpUntil([&] { return detail() == nullptr; });
  screen = openFirst();
  ASSERT_NE(screen, nullptr);
  pumpUntil([&] { return screen->compact(); });
  EXPECT_TRUE(screen->compact());
  press(Qt::Key_Escape);
  pumpUntil([&] { return detail() == nullptr; });

  // The tab's items follow the library's art size: compact rows at the
  // smallest step, tiles at the largest.
  LibraryArtSizeHolder holder(processPreferences());
  // Set before the shell is built again, so that the new tab works with this holder.
  artSize = &holder;
  showSetlists();
  pumpUntil([&] { return list()->visibleSetlists().size() == 1; });
  list()->scaffold()->focusListOrEmptyState();
  drainEvents();
  // Stops at the smallest step or after ten presses, so a key that has no effect fails the check
  // below instead of looping forever.
  for (int i = 0; i < 10 && holder.controller()->value() > 0; ++i) press(Qt::Key_Minus);
  EXPECT_EQ(holder.controller()->value(), 0);
  pumpUntil([&] { return list()->findChild<CompactArtRow*>() != nullptr; });
  EXPECT_NE(list()->findChild<CompactArtRow*>(), nullptr);
  EXPECT_EQ(list()->findChild<LibraryTile*>(), nullptr);
  for (int i = 0; i < 10 && holder.controller()->value() < holder.controller()->maximumStep(); ++i)
    press(Qt::Key_Equal);
  pumpUntil([&] { return list()->findChild<LibraryTile*>() != nullptr; });
  EXPECT_NE(list()->findChild<LibraryTile*>(), nullptr);
  EXPECT_EQ(list()->findChild<CompactArtRow*>(), nullptr);
  snapshot(u"setlists_tiles_dark"_s);
  // The holder is a local and dies before the fixture does. The widgets that use it are destroyed
  // first, and then the fixture's pointer is cleared so that it does not dangle.
  host.reset();
  artSize = nullptr;
}

// Songs on the setlist wait behind "Show all"; checks outlive the filter,
// and Select all checks only what the filter shows.
TEST_F(SetlistsTab, TheSongPickerHidesSongsOnTheSetlistUntilShowAllAndKeepsChecksThroughTheFilter) {
  // In SQL `||` joins strings, so "Seed 2" becomes "Blue Seed 2". Three of the five songs now
  // match "blue", and song(1) keeps its title.
  exec(u"UPDATE songs SET title = 'Blue ' || title WHERE id IN (?, ?, ?)"_s, {song(2), song(3), song(4)}, {u"songs"_s});
  showSetlists();
  addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  runDetached(u"add songs"_s, screen->addSongs());
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  const auto rows = [&] { return picker->findChildren<PickerRow*>().size(); };
  // Five seeded songs less the one already on the setlist.
  pumpUntil([&] { return rows() == 4; });
  EXPECT_EQ(rows(), 4);
  auto* showAll = picker->findChild<QPushButton*>(u"song-picker-show-all"_s);
  ASSERT_NE(showAll, nullptr);
  EXPECT_EQ(showAll->text(), u"Show all (1 on setlist)"_s);
  QTest::mouseClick(showAll, Qt::LeftButton);
  pumpUntil([&] { return rows() == 5; });
  EXPECT_EQ(rows(), 5);
  // Fetched again rather than reused, since the picker may have rebuilt the button along with its
  // rows.
  showAll = picker->findChild<QPushButton*>(u"song-picker-show-all"_s);
  ASSERT_NE(showAll, nullptr);
  EXPECT_EQ(showAll->text(), u"Hide songs already on setlist"_s);
  snapshot(u"song_picker_show_all_dark"_s);

  typeInto(picker, u"blue"_s);
  pumpUntil([&] { return rows() == 3; });
  // Checks the three "Blue" songs that the filter leaves and not the other two, although "Show
  // all" is on.
  press(Qt::Key_A, Qt::ControlModifier);
  typeInto(picker, u"seed 1"_s);
  pumpUntil([&] { return rows() == 1; });
  QTest::mouseClick(picker->findChildren<PickerRow*>().front(), Qt::LeftButton);
  drainEvents();
  // Leaves no row standing, yet Ctrl+Return below must still add the four checked songs, which
  // shows that the checks are not tied to the visible rows.
  typeInto(picker, u"zzz"_s);
  pumpUntil([&] { return rows() == 0; });
  press(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return screen->state().rows().size() == 6; });
  QStringList added;
  // Rows 0 and 1 are the break and the song(1) that were there before; the four added songs
  // follow, 2 + 4 = 6 rows. song(1) is among them, so a song may stand on a setlist twice.
  for (qsizetype i = 2; i < screen->state().rows().size(); ++i) added << screen->state().rows().at(i).entry.songId;
  EXPECT_EQ(added, (QStringList{song(2), song(3), song(4), song(1)}));
}

// Delete with three setlists selected asks once for all three and reports
// them; Undo brings them back. With none selected it asks with the
// highlighted setlist's name.
TEST_F(SetlistsTab, DeletingThreeSelectedSetlistsAsksOnceAndReportsThem) {
  showSetlists();
  const QStringList names{u"Early"_s, u"Late"_s, u"Encore"_s, u"Spare"_s};
  for (const QString& name : names) addSetlist(name, {u"break:Set 1"_s, song(1)});
  pumpUntil([&] { return list()->visibleSetlists().size() == 4; });
  const auto idOf = [&](const QString& name) {
    for (const Setlist& setlist : list()->visibleSetlists())
      if (setlist.name == name) return setlist.id;
    return QString();
  };
  for (const QString& name : {u"Early"_s, u"Late"_s, u"Encore"_s})
    list()->scaffold()->selection()->toggle(ListItemId(idOf(name)));
  // The key press goes to the focused widget, so the list needs the focus before Delete is sent.
  list()->scaffold()->focusListOrEmptyState();
  drainEvents();
  press(Qt::Key_Delete);
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  drainEvents();
  EXPECT_TRUE(labelTexts(dialog).contains(u"Delete 3 setlists?"_s)) << labelTexts(dialog).join(u'|').toStdString();
  snapshot(u"setlists_delete_three_dark"_s);
  QPushButton* confirm = nullptr;
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->isVisible() && button->text().startsWith(u"Delete"_s)) confirm = button;
  ASSERT_NE(confirm, nullptr);
  confirm->click();
  pumpUntil([&] { return bars->currentMessage() == u"3 setlists deleted"_s; });
  EXPECT_EQ(bars->currentMessage(), u"3 setlists deleted"_s);
  pumpUntil([&] { return list()->visibleSetlists().size() == 1; });
  ASSERT_EQ(list()->visibleSetlists().size(), 1);
  EXPECT_EQ(list()->visibleSetlists().front().name, u"Spare"_s);

  ASSERT_NE(bars->actionButton(), nullptr);
  // The bar's one action takes back the whole deletion: the three setlists return together and
  // join "Spare" again.
  bars->actionButton()->click();
  pumpUntil([&] { return list()->visibleSetlists().size() == 4; });
  EXPECT_EQ(list()->visibleSetlists().size(), 4);

  // One, unselected: the question names it.
  list()->scaffold()->selection()->clear();
  list()->scaffold()->focusListOrEmptyState();
  drainEvents();
  press(Qt::Key_Delete);
  dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  drainEvents();
  const QStringList asked = labelTexts(dialog);
  EXPECT_TRUE(asked.contains(u"Delete setlist?"_s)) << asked.join(u'|').toStdString();
  // Accepts any of the four names, because the test does not settle which row holds the highlight
  // after the undo.
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& name) {
    return asked.join(u'|').contains(name);
  })) << asked.join(u'|').toStdString();
  press(Qt::Key_Escape);
  // Waits until the dialog has left the navigator, so the count below shows the outcome of the
  // cancelled question: nothing was deleted.
  pumpUntil([&] { return !qobject_cast<DialogRoute*>(navigator->currentRoute()); });
  EXPECT_EQ(list()->visibleSetlists().size(), 4);
}

// A setlist's first song deleted from the library: its art is generated
// from the setlist's name, not taken from its next song.
TEST_F(SetlistsTab, ASetlistWhoseFirstSongWasDeletedShowsArtGeneratedFromItsName) {
  showSetlists();
  addSetlist(u"Encore"_s, {u"break:Set 1"_s, song(1), song(2)});
  const auto item = [&]() -> QWidget* {
    const QList<QWidget*> items = list()->findChildren<QWidget*>(u"setlist-first-song-art"_s);
    return items.isEmpty() ? nullptr : items.front();
  };
  pumpUntil([&] { return item() != nullptr; });
  ASSERT_NE(item(), nullptr);
  auto* first = qobject_cast<SongArtwork*>(item());
  ASSERT_NE(first, nullptr);

  // The song is only flagged as deleted and the setlist keeps its id. The tab must notice the
  // change in the songs alone, as no setlist is written.
  exec(u"UPDATE songs SET deleted = 1 WHERE id = ?"_s, {song(1)}, {u"songs"_s});
  const auto generated = [&] { return list()->findChild<GeneratedArt*>(u"setlist-generated-art"_s); };
  pumpUntil([&] { return generated() != nullptr; });
  ASSERT_NE(generated(), nullptr);
  EXPECT_EQ(generated()->seed(), u"Encore"_s);
  // The generated art takes the place of the song's art. song(2) comes next on the setlist but is
  // not used, and firstSong below agrees.
  EXPECT_EQ(item(), nullptr);
  ASSERT_EQ(list()->visibleSetlists().size(), 1);
  EXPECT_FALSE(list()->firstSong(list()->visibleSetlists().front()).has_value());
  snapshot(u"setlists_first_song_deleted_dark"_s);
}

// The songs the Setlists tab holds stand in for the songs watch: the rows
// stand as the screen first shows, before any event could bring the
// watch's value, and the watch's value replaces them.
TEST_F(SetlistsTab, TheDetailScreenShowsTheSongsItsOpenerHandedOverUntilTheWatchReplacesThem) {
  showSetlists();
  const Setlist gig = addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2)});
  QList<SongSummary> held;
  // The handed-over titles say "Held" and the stored ones "Seed", so a title shows which source a
  // row was filled from.
  for (int n = 1; n <= 5; ++n) held << SongSummary{.id = song(n), .title = u"Held "_s + QString::number(n)};
  SetlistDetailInputs inputs;
  inputs.repositories = repositories;
  inputs.setlist = gig;
  inputs.songs = setlistSongIndexOf(held);
  auto* screen = new SetlistDetailScreen(std::move(inputs));
  EXPECT_EQ(screen->list(), nullptr) << "not before the screen stands in its window";
  navigator->push(screen);
  // No events are pumped between the push and these checks, so the list that stands here can only
  // come from the songs handed over.
  ASSERT_TRUE(screen->isVisible());
  ASSERT_NE(screen->list(), nullptr);
  EXPECT_EQ(screen->state().songs().value(song(1)).title, u"Held 1"_s);
  pumpUntil([&] { return screen->state().songs().value(song(1)).title == u"Seed 1"_s; });
  EXPECT_EQ(screen->state().songs().value(song(1)).title, u"Seed 1"_s);
  // Checked apart from the state, because the state can hold the new songs before the row has been
  // rebuilt with them.
  const auto title = [&] {
    auto* row = screen->findChild<ArtListRow*>(u"entry-row-1"_s);
    return row ? row->title() : QString();
  };
  pumpUntil([&] { return title() == u"Seed 1"_s; });
  EXPECT_EQ(title(), u"Seed 1"_s);
  navigator->pop();
  drainEvents();
}

}  // namespace
