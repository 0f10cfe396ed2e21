// The Setlists tab and the setlist detail screen in the tab shell over the
// real repositories: the list's rows, dots, search and sorts, creating and
// renaming, the detail screen's rows, bars, commands and export numbering,
// and the override dialog and the pickers, each written as an image.
#include "screens/setlists/entry_override_dialog.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_list_screen.h"
#include "screens/setlists/setlist_pickers.h"
#include "ui/tab_switcher.h"

#include "core/background_task.h"
#include "main/shell/app_tab_shell.h"
#include "menu/commands.h"
#include "records/local_identity.h"
#include "repositories/setlist_repository.h"
#include "review/review_navigation_observer.h"
#include "screens/setlists/setlist_picker_rows.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "tab_shell_fixture.h"
#include "ui/dialog_route.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_row_highlight.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tags/ordered_row_tags.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

QStringList labelTexts(QWidget* in) {
  QStringList texts;
  if (!in) return texts;
  for (QLabel* label : in->findChildren<QLabel*>())
    if (label->isVisibleTo(in) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

class SetlistsTab : public TabShellTest {
 protected:
  void SetUp() override {
    TabShellTest::SetUp();
    LocalIdentity::resetForTesting();
    seedSongs(kLocalBand, 5);
    exec(u"UPDATE songs SET song_key = 'G', tempo = 96, duration_seconds = 200 WHERE id = ?"_s, {song(1)},
         {u"songs"_s});
  }
  static QString song(int n) { return u"seed-band-local-"_s + QString::number(n); }

  SetlistListScreen* showSetlists(AppThemeChoice theme = AppThemeChoice::backstage) {
    TabShellInputs inputs = inputsFor(kLocalBand);
    inputs.services.setlistListScreen = [this](TabScreenInputs screen) -> TabScreen* {
      screen.openChartView = [this](QWidget*, ChartViewInputs chart) -> QCoro::Task<> {
        charts << chart;
        co_return;
      };
      SetlistListNeighbours neighbours;
      neighbours.openStageView = [this](QWidget*, PerformanceScreenInputs stage) -> QCoro::Task<> {
        stages << stage;
        co_return;
      };
      return new SetlistListScreen(std::move(screen), neighbours);
    };
    showShell(std::move(inputs), theme);
    bars = new MessageBarHost(host.get());
    host->resize(900, 640);
    shell->select(1);
    drainEvents();
    return list();
  }
  SetlistListScreen* list() const { return shell ? qobject_cast<SetlistListScreen*>(shell->tabScreen(1)) : nullptr; }
  SetlistDetailScreen* detail() const {
    return navigator ? qobject_cast<SetlistDetailScreen*>(navigator->currentRoute()) : nullptr;
  }
  Setlist addSetlist(const QString& name, const QStringList& ids) {
    QList<SetlistEntry> entries;
    for (qsizetype i = 0; i < ids.size(); ++i) entries.push_back(SetlistEntry{.songId = ids.at(i), .order = i});
    return runTask(repositories->setlists().create(
        NewSetlist{.bandId = kLocalBand, .entries = entries, .name = name, .updatedBy = u"u"_s}));
  }
  void snapshot(const QString& name) { writeTestImage(host->grab().toImage(), u"screens/setlists"_s, name); }
  QvDialog* dialogOnTop() {
    QvDialog* dialog = nullptr;
    pumpUntil([&] {
      auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
      dialog = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
      return dialog && dialog->isVisible();
    });
    return dialog;
  }
  void typeInto(QvDialog* dialog, const QString& text) {
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
      if (!field->isVisible()) continue;
      field->setFocus();
      field->selectAll();
      field->insert(text);
      drainEvents();
      return;
    }
    ADD_FAILURE() << "no field";
  }
  SetlistDetailScreen* openFirst() {
    pumpUntil([&] { return !list()->visibleSetlists().empty(); });
    runDetached(u"open"_s, list()->openDetail(list()->visibleSetlists().front()));
    pumpUntil([&] { return detail() != nullptr && detail()->isVisible(); });
    drainEvents();
    return detail();
  }
  QStringList menuLabels(SetlistDetailScreen* screen) {
    QStringList labels;
    for (const Command& command : screen->commands())
      if (command.showInMenu && command.isEnabled()) labels << command.label;
    return labels;
  }

  MessageBarHost* bars = nullptr;
  QList<ChartViewInputs> charts;
  QList<PerformanceScreenInputs> stages;
};

// Both tabs are built while Songs is chosen; each header's switcher must
// still mark the tab that is shown.
TEST_F(SetlistsTab, EachTabsSwitcherMarksTheTabShown) {
  showSetlists();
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

TEST_F(SetlistsTab, TheListShowsDotsCountsAndFirstSongArtAndSearchesWithoutFolding) {
  showSetlists();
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
  for (const Setlist& setlist : list()->visibleSetlists()) EXPECT_TRUE(list()->isUnread(setlist));
  // By title: Fiancé, Friday set, Gone first.
  ASSERT_EQ(list()->visibleSetlists().at(1).name, u"Friday set"_s);
  EXPECT_EQ(list()->firstSong(list()->visibleSetlists().at(1)).value_or(SongSummary{}).id, song(1));
  EXPECT_FALSE(list()->firstSong(list()->visibleSetlists().at(2)).has_value());  // its first song is gone
  const QStringList texts = labelTexts(list());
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

  EXPECT_EQ(list()->sortLabel(), u"Title"_s);
  list()->cycleSort();
  QStringList labels;
  for (const Command& command : list()->commands()) labels << command.label;
  EXPECT_TRUE(labels.contains(u"Sort by Title"_s));
  list()->cycleSort();
  EXPECT_EQ(list()->sortLabel(), u"Title"_s);
}

TEST_F(SetlistsTab, OpeningASetlistClearsItsDotAndTheDetailShowsBreaksOverridesAndARemovedSong) {
  showSetlists(AppThemeChoice::warmUp);
  Setlist setlist = addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2), u"break:Set 2"_s, u"gone"_s});
  {
    QList<SetlistEntry> entries = setlist.entries;
    entries[1].keyOverride = u"A"_s;
    entries[1].tempoOverride = 120;
    runTask(repositories->setlists().update(setlist.copyWith({.entries = entries})));
  }
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(list()->isUnread(list()->visibleSetlists().front()));
  pumpUntil([&] { return labelTexts(screen).contains(u"(removed)"_s) || screen->list(); });
  drainEvents();
  EXPECT_EQ(screen->state().rows().size(), 5);
  EXPECT_TRUE(screen->subtitleText().startsWith(u"3 songs · Total 3:20+"_s)) << screen->subtitleText().toStdString();
  snapshot(u"detail_breaks_overrides_light"_s);

  // The selection bar names what is selected; Esc clears it, then leaves.
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(1).id));
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(2).id));
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(3).id));
  drainEvents();
  EXPECT_EQ(screen->selectionLabel(), u"2 songs, 1 break selected"_s);
  EXPECT_TRUE(menuLabels(screen).contains(u"Remove selected entries"_s));
  EXPECT_TRUE(menuLabels(screen).contains(u"Print selected charts..."_s));
  snapshot(u"detail_selection_light"_s);
  screen->state().selection()->clear();
  drainEvents();
  EXPECT_TRUE(menuLabels(screen).contains(u"Remove highlighted entry"_s));
  EXPECT_TRUE(menuLabels(screen).contains(u"Print all charts in Gig..."_s));
  EXPECT_TRUE(menuLabels(screen).contains(u"Export all songs in Gig..."_s));
}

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
  EXPECT_EQ(screen->state().setlist().name, u"Sunday"_s);
  ASSERT_EQ(screen->state().rows().size(), 1);
  EXPECT_EQ(screen->state().rows().front().entry.songId, u"break:Set 1"_s);
  EXPECT_EQ(screen->subtitleText(), u"0 songs"_s);
  EXPECT_TRUE(labelTexts(screen).contains(u"No songs yet"_s));
  snapshot(u"detail_empty_set_one_dark"_s);

  // The song picker: two songs checked, then added after "Set 1".
  runDetached(u"add songs"_s, screen->addSongs());
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  drainEvents();
  snapshot(u"song_picker_dark"_s);
  press(Qt::Key_A, Qt::ControlModifier);
  press(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return screen->state().rows().size() == 6; });
  EXPECT_EQ(screen->state().rows().at(1).entry.songId, song(1));

  const SongSummary g{.id = song(1), .title = u"Seed 1"_s, .songKey = u"G"_s, .tempo = 96};
  std::optional<SetlistEntry> result;
  bool done = false;
  runDetached(u"override"_s,
              [](SetlistDetailScreen* on, SongSummary summary, std::optional<SetlistEntry>* out,
                 bool* finished) -> QCoro::Task<> {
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
  EXPECT_EQ(result->keyOverride, u"A"_s);
}

TEST_F(SetlistsTab, TheSetlistPickerOffersTheNamePromptForAPaddedExistingName) {
  showSetlists();
  addSetlist(u"gig "_s, {u"break:Set 1"_s});
  std::optional<Setlist> chosen;
  bool done = false;
  runDetached(u"picker"_s,
              [](QWidget* on, std::shared_ptr<const Repositories> repositories, std::optional<Setlist>* out,
                 bool* finished) -> QCoro::Task<> {
                *out = co_await showAddToSetlistDialog(on, kLocalBand, true, repositories);
                *finished = true;
              }(list(), repositories, &chosen, &done));
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  typeInto(picker, u"Gig"_s);
  drainEvents();
  EXPECT_TRUE(labelTexts(picker).contains(u"New setlist..."_s)) << labelTexts(picker).join(u'|').toStdString();
  snapshot(u"setlist_picker_dark"_s);
  typeInto(picker, u"Late show"_s);
  EXPECT_TRUE(labelTexts(picker).contains(u"New setlist \"Late show\""_s));
  press(Qt::Key_N, Qt::ControlModifier);
  pumpUntil([&] { return done; });
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, u"Late show"_s);
  EXPECT_EQ(chosen->entries.size(), 1);
  EXPECT_EQ(addedToSetlistMessage({SongSummary{.title = u"Blue Moon"_s}}, u"Gig"_s),
            u"Added \"Blue Moon\" to \"Gig\""_s);
  EXPECT_EQ(addedToSetlistMessage({SongSummary{}, SongSummary{}, SongSummary{}}, u"Gig"_s),
            u"Added 3 songs to \"Gig\""_s);
}

TEST_F(SetlistsTab, ExportNumbersThePlayableSongsAndPerformNeedsOne) {
  showSetlists();
  QStringList ids;
  for (int i = 0; i < 12; ++i) ids << (i == 3 || i == 7 ? u"gone-"_s + QString::number(i) : song(i % 5 + 1));
  addSetlist(u"Long"_s, ids);
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  pumpUntil([&] { return screen->exportNumbering().size() == 10; });
  const auto numbered = screen->exportNumbering();
  EXPECT_EQ(numbered.front().first, u"01 - "_s);
  EXPECT_EQ(numbered.back().first, u"10 - "_s);
  // The second and the fifth playable rows (rows 1 and 5).
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(1).id));
  screen->state().selection()->toggle(ListItemId(screen->state().rows().at(5).id));
  const auto picked = screen->exportNumbering();
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked.at(0).first, u"02 - "_s);
  EXPECT_EQ(picked.at(1).first, u"05 - "_s);
  screen->state().selection()->clear();

  runDetached(u"perform"_s, screen->perform());
  runDetached(u"perform"_s, screen->perform());
  pumpUntil([&] { return !stages.isEmpty(); });
  drainEvents();
  EXPECT_EQ(stages.size(), 1);
}

TEST_F(SetlistsTab, WithoutEditRightsOnlyPerformPrintAndExportStayAndNothingChanges) {
  showSetlists();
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
  EXPECT_EQ(screen->findChild<QWidget*>(u"entry-handle-1"_s), nullptr);
  EXPECT_EQ(screen->findChild<QWidget*>(u"setlist-add-songs"_s), nullptr);
  screen->list()->move(1);
  screen->state().moveHighlighted(1);
  EXPECT_FALSE(screen->state().savePending());
  snapshot(u"detail_read_only_dark"_s);
  QStringList listLabels;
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
  const auto listRow = [&] { return screen->findChild<ArtListRow*>(u"entry-row-1"_s); };
  pumpUntil([&] { return listRow() && !listRow()->detailsLayout().segments.empty(); });
  ASSERT_NE(listRow(), nullptr);
  QStringList shown;
  for (const RowDetailSegment& segment : listRow()->detailsLayout().segments)
    shown << segment.songValue.value_or(QString()) + u">"_s + segment.prefix + segment.text;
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
  pumpUntil([&] { return tempoAt(3) == u"104 bpm"_s; });
  screen->list()->move(0);
  drainEvents();
  ArtListRow* third = row(2);
  ArtListRow* fourth = row(3);
  ASSERT_NE(third, nullptr);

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

TEST_F(SetlistsTab, ANarrowWindowDropsTheTotalThenTheAddButtons) {
  showSetlists();
  addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1), song(2)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  const auto addButtons = [&] {
    return screen->findChild<QWidget*>(u"setlist-add-songs"_s) ||
           screen->findChild<QWidget*>(u"setlist-insert-break"_s);
  };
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

TEST_F(SetlistsTab, AWideNameHidesTheAddButtonsButTheFullSubtitleStays) {
  showSetlists();
  addSetlist(QString(70, u'W'), {u"break:Set 1"_s, song(1)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  drainEvents();
  EXPECT_EQ(screen->findChild<QWidget*>(u"setlist-add-songs"_s), nullptr);
  EXPECT_EQ(screen->subtitleText(), u"1 song · Total 3:20"_s);
}

// Songs on the setlist wait behind "Show all"; checks outlive the filter,
// and Select all checks only what the filter shows.
TEST_F(SetlistsTab, TheSongPickerHidesSongsOnTheSetlistUntilShowAllAndKeepsChecksThroughTheFilter) {
  exec(u"UPDATE songs SET title = 'Blue ' || title WHERE id IN (?, ?, ?)"_s, {song(2), song(3), song(4)}, {u"songs"_s});
  showSetlists();
  addSetlist(u"Gig"_s, {u"break:Set 1"_s, song(1)});
  SetlistDetailScreen* screen = openFirst();
  ASSERT_NE(screen, nullptr);
  runDetached(u"add songs"_s, screen->addSongs());
  QvDialog* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  const auto rows = [&] { return picker->findChildren<PickerRow*>().size(); };
  pumpUntil([&] { return rows() == 4; });
  EXPECT_EQ(rows(), 4);
  auto* showAll = picker->findChild<QPushButton*>(u"song-picker-show-all"_s);
  ASSERT_NE(showAll, nullptr);
  EXPECT_EQ(showAll->text(), u"Show all (1 on setlist)"_s);
  QTest::mouseClick(showAll, Qt::LeftButton);
  pumpUntil([&] { return rows() == 5; });
  EXPECT_EQ(rows(), 5);
  showAll = picker->findChild<QPushButton*>(u"song-picker-show-all"_s);
  ASSERT_NE(showAll, nullptr);
  EXPECT_EQ(showAll->text(), u"Hide songs already on setlist"_s);
  snapshot(u"song_picker_show_all_dark"_s);

  typeInto(picker, u"blue"_s);
  pumpUntil([&] { return rows() == 3; });
  press(Qt::Key_A, Qt::ControlModifier);
  typeInto(picker, u"seed 1"_s);
  pumpUntil([&] { return rows() == 1; });
  QTest::mouseClick(picker->findChildren<PickerRow*>().front(), Qt::LeftButton);
  drainEvents();
  typeInto(picker, u"zzz"_s);
  pumpUntil([&] { return rows() == 0; });
  press(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return screen->state().rows().size() == 6; });
  QStringList added;
  for (qsizetype i = 2; i < screen->state().rows().size(); ++i) added << screen->state().rows().at(i).entry.songId;
  EXPECT_EQ(added, (QStringList{song(2), song(3), song(4), song(1)}));
}

}  // namespace
