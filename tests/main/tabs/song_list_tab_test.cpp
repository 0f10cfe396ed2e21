// The Songs tab and the Trash screen in the tab shell over the real
// repositories: the welcome card and the empty states, rows and tiles, the
// menu rows, opening a song in the list's order, the deletes with undo, and
// the trash's texts, restore and delete forever.
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "screens/songs/library_loading_placeholder.h"
#include "screens/songs/song_list_items.h"
#include "screens/songs/song_list_screen.h"
#include "screens/trash/trash_item_texts.h"
#include "screens/trash/trash_screen.h"

#include "core/clock.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/recording_neighbours.h"
#include "keyboard/keyboard_hints.h"
#include "main/shell/app_tab_shell.h"
#include "menu/menu_states.h"
#include "menu/menu_test_support.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/song_repository.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "tab_shell_fixture.h"
#include "ui/artwork/song_artwork.h"
#include "ui/dialog_route.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_text_line.h"
#include "ui/library/library_tile.h"
#include "ui/library/library_tile_grid.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/tags/tags_dialog.h"
#include "ui/tags/tile_tag_names.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Gathers the text of the labels that would be visible if `in` itself were shown, so a hidden
// ancestor of `in` does not empty the result. A null `in` gives an empty list, which lets a poll
// run while there is no widget yet. Callers test with `contains`, which compares whole strings:
// "No songs yet" is not found by a label that goes on after those words.
QStringList shownTexts(QWidget* in) {
  QStringList texts;
  if (!in) return texts;
  for (QLabel* label : in->findChildren<QLabel*>())
    if (label->isVisibleTo(in) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

// The song action menu on screen, if any.
QWidget* shownMenu(QWidget* window) {
  // Looked up by object name, and then by visibility, since a menu that was closed can still be in
  // the widget tree, hidden.
  for (QWidget* menu : window->findChildren<QWidget*>(u"library-popup-menu"_s))
    if (menu->isVisible()) return menu;
  return nullptr;
}

// Fixture that shows the real song list screen in the tab shell and records what leaves it: chart
// views in `opened`, remote erases in `erased`, calls to neighbouring features in `log`. Most
// tests write rows straight into the database, poll with `pumpUntil` until the screen has caught
// up, and then act through the scaffold, the list or the keyboard.
class SongsTab : public TabShellTest {
 protected:
  // The identity is one object for the whole process. The tests on cloud bands leave a uid in it,
  // so it is reset before each test here or the next one would start signed in.
  void SetUp() override {
    TabShellTest::SetUp();
    LocalIdentity::resetForTesting();
  }

  // `atOnce`: not a single event processed after the show.
  SongListScreen* showSongs(const QString& bandId, QString theme = u"dark"_s, bool atOnce = false) {
    // The inputs are moved into the shell at the show, so each service must be set before that
    // call.
    TabShellInputs inputs = inputsFor(bandId);
    SongListNeighbours neighbours = recording();
    // The factory holds its own copy of the neighbours, so it can still build a screen after this
    // method has returned. The lambdas inside that copy point at the fixture.
    inputs.services.songListScreen = [neighbours](TabScreenInputs screen) -> TabScreen* {
      return new SongListScreen(std::move(screen), neighbours);
    };
    // Recording takes the place of the chart view: no route is pushed, the list stays on screen,
    // and a test can call the callbacks in the recorded inputs, such as `onSongDeleted`, itself.
    inputs.services.openChartView = [this](QWidget*, ChartViewInputs chart) -> QCoro::Task<> {
      opened << chart;
      co_return;
    };
    inputs.services.trashScreen = [](TrashScreenInputs trash) -> QWidget* { return new TrashScreen(std::move(trash)); };
    // The id is noted before the answer is given, so `erased` counts requests, refused ones too.
    // `eraseOutcome` is read when the request is made, and a test may change it between two
    // deletes.
    inputs.remoteErase = [this](QString, ErasableCollection, QString id) -> QCoro::Task<EraseOutcome> {
      erased << id;
      co_return eraseOutcome;
    };
    // Any theme name other than "light" gives the dark theme.
    showShellAtOnce(std::move(inputs), theme == u"light"_s ? AppThemeChoice::warmUp : AppThemeChoice::backstage);
    // The message bars belong to the current `host`. A test that resets `host` has to show the tab
    // again before it uses `bars`.
    bars = new MessageBarHost(host.get());
    // Skipping the drain leaves the first list of songs undelivered, which is how the loading
    // placeholder can be seen at all.
    if (!atOnce) drainEvents();
    return songs();
  }
  // Builds the fakes according to `allNeighbours`, which is read here, during `showSongs`; setting
  // it after the show changes nothing. With the flag off, just the editor and the print are
  // replaced and the other members keep their defaults. Export and song info then work for real,
  // while "Add to setlist..." is missing from the menu.
  SongListNeighbours recording() {
    SongListNeighbours neighbours;
    // Notes which of the two ways in was taken and keeps the `created` callback, so a test can
    // report a new song whenever it wants. The plain widget stands in for the editor on the
    // navigator.
    neighbours.newSongScreen = [this](bool picker, std::function<void(const QString&)> created) -> QWidget* {
      log << (picker ? u"editor:file"_s : u"editor:new"_s);
      onCreated = std::move(created);
      return new QWidget();
    };
    // Writes the job name and then the ids in the order received, for example "print:Alpha:a" for
    // one song and "print:2 charts from band-local:a,c" for two.
    neighbours.printCharts = [this](QWidget*, QStringList ids, std::shared_ptr<const Repositories>,
                                    QString name) -> QCoro::Task<> {
      log << u"print:"_s + name + u":"_s + ids.join(u',');
      co_return;
    };
    if (!allNeighbours) return neighbours;
    neighbours.addSongsToSetlist = [this](QWidget*, QString, std::shared_ptr<const Repositories>,
                                          QList<SongSummary> songs, bool) -> QCoro::Task<> {
      log << u"setlist:"_s + titlesOf(songs);
      co_return;
    };
    // The work is handed to a static coroutine because the titles are known only after the request
    // has read its songs.
    neighbours.exportSongs = [this](QWidget*, SongExportRequest request) {
      return recordExport(&log, std::move(request));
    };
    neighbours.showSongInfo = [this](QWidget*, QString id) -> QCoro::Task<> {
      log << u"info:"_s + id;
      co_return;
    };
    // Both kinds of playback arrive here and the flag tells them apart: Space logs "reference:",
    // Shift+Space logs "secondary:".
    neighbours.toggleReference = [this](QWidget*, SongSummary song, bool secondary) {
      log << (secondary ? u"secondary:"_s : u"reference:"_s) + song.title;
    };
    neighbours.playPauseLoaded = [this](QWidget*) { log << u"loaded"_s; };
    neighbours.playYoutubeVideo = [this](QWidget*, SongSummary song) { log << u"youtube:"_s + song.title; };
    return neighbours;
  }
  // Reads the songs as the export does once its folder is chosen.
  static QCoro::Task<> recordExport(QStringList* log, SongExportRequest request) {
    // `request` is taken by value and so lives in the coroutine's frame across this wait. The log
    // line is written after the read has ended, so a test has to poll for it.
    const QList<Song> chosen = co_await request.songs();
    QStringList titles;
    for (const Song& song : chosen) titles << song.title;
    *log << u"export:"_s + request.dialogTitle + u":"_s + titles.join(u',');
  }
  static QString titlesOf(const QList<SongSummary>& songs) {
    QStringList titles;
    for (const SongSummary& song : songs) titles << song.title;
    return titles.join(u',');
  }
  // Invokes the tab's command with this id and lets its effects run. An id that no command has is
  // passed over in silence, so the caller must check for the effect.
  void run(const QString& id) {
    for (const Command& command : songs()->commands())
      if (command.id == id) command.maybeInvoke(songs());
    drainEvents();
  }
  // The song list is the tab at index 0. The result is null before the first show, and also if
  // that tab holds some other kind of screen.
  SongListScreen* songs() const { return shell ? qobject_cast<SongListScreen*>(shell->tabScreen(0)) : nullptr; }
  // The scaffold swaps its body between the placeholder, the empty states, the tiles and the rows.
  // Ask for it again after a change rather than keep the pointer.
  QWidget* body() const { return songs()->scaffold()->body(); }
  // Null while no list stands in the body. That is why many waits test `list()` together with the
  // number of songs before they move the highlight.
  KeyboardListNavigatorState* list() const { return shownNavigator(songs()->scaffold()->navigatorKey()); }
  QStringList menuLabels() {
    QStringList labels;
    for (const GlobalMenuItem& item : songs()->scaffold()->menuItems()) labels << item.label;
    return labels;
  }
  // Inserts the row directly, past the repository and its checks. The last argument of `exec`
  // names the changed tables so that a screen already showing them reads again; tests that want
  // the list left unaware pass an empty set there. `ageSeconds` moves `updated_at` back, so 60
  // means changed a minute ago.
  void addSong(const QString& id, const QString& title, const QString& artist = {}, qint64 ageSeconds = 0) {
    exec(
        u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) VALUES (?, ?, ?, ?, ?, 'u', 0)"_s,
        {id, kLocalBand, title, artist, secs(now()) - ageSeconds}, {u"songs"_s});
  }
  // Alpha, Bravo and Charlie (ids a, b, c) in the local band, shown.
  void showAlphaBravoCharlie() {
    // Waits for the three songs and for the list's navigator, because the callers move the
    // highlight straight away.
    addSong(u"a"_s, u"Alpha"_s);
    addSong(u"b"_s, u"Bravo"_s);
    addSong(u"c"_s, u"Charlie"_s);
    showSongs(kLocalBand);
    pumpUntil([&] { return songs()->visibleSongs().size() == 3 && list(); });
  }
  // Grabs the host with its child widgets, so an action menu open over the tab is in the picture.
  void snapshot(const QString& name) { writeTestImage(host->grab().toImage(), u"main/tabs"_s, name); }
  using TabShellTest::press;
  // Clicks the first visible button whose text begins with `text`, so "Delete" would also match
  // "Delete Forever". The using line above keeps the base class's `press` for keys usable, which
  // this overload would otherwise hide.
  void press(QvDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->surface()->findChildren<QPushButton*>()) {
      if (button->isVisible() && button->text().startsWith(text)) {
        button->click();
        drainEvents();
        return;
      }
    }
    // Marks the test as failed without ending it, so the lines after the call still run.
    ADD_FAILURE() << "no button " << text.toStdString();
  }

  // The art size the host publishes as the root view does, at `step`;
  // kept until the host is gone.
  LibraryArtSizeHolder* publishArtSize(int step) {
    // The steps used in these tests are 6 for tiles, 1 for list rows and 0 for compact rows. The
    // tests call this before the show and change the step later by replacing the controller in the
    // same holder. `artSize` is just a pointer to the holder that `ownedArtSize` owns.
    ownedArtSize = std::make_unique<LibraryArtSizeHolder>(PreferencesSource{});
    ownedArtSize->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, step, true));
    artSize = ownedArtSize.get();
    return artSize;
  }

  // Opens the tags dialog of the tab's targets, types `text` into its field
  // and saves with Ctrl+Enter; `beforeSave` runs between the two.
  void tagTargets(const QString& text, const std::function<void()>& beforeSave = {}) {
    // Which songs are meant is decided by the command: the selection if there is one, otherwise
    // the highlighted song. The assertions below leave this helper and not the calling test.
    run(u"song.tags"_s);
    QvDialog* dialog = dialogOnTop();
    ASSERT_NE(dialog, nullptr);
    auto* tags = dialog->findChild<TagsDialogBody*>();
    ASSERT_NE(tags, nullptr);
    // The callers end the text with a comma, which turns what was typed into a tag: "live," ends
    // up as the tag "live".
    QTest::keyClicks(tags->field(), text);
    if (beforeSave) beforeSave();
    QTest::keyClick(tags->field(), Qt::Key_Return, Qt::ControlModifier);
  }
  // The list has the focus with `index` highlighted.
  void focusAndHighlight(int index) {
    // The focus comes first because later key presses go to the widget that has it. The call needs
    // a list on screen, as `list()` is used without a check.
    songs()->scaffold()->focusListOrEmptyState();
    list()->move(index);
    drainEvents();
  }
  // A press outside the song action menu on screen closes it.
  void closeMenu() {
    // The press goes to the menu's parent near its top left corner, so the menu must not cover the
    // point (2, 2) there.
    QWidget* menu = shownMenu(host.get());
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    pumpUntil([&] { return !shownMenu(host.get()); });
  }

  std::unique_ptr<LibraryArtSizeHolder> ownedArtSize;
  MessageBarHost* bars = nullptr;
  // Every neighbour a recording fake, not only the editor and the print.
  bool allNeighbours = false;
  // What the chart view was handed, in the order of the openings. A test that opens a second song
  // clears this first, so that its wait does not end on the earlier entry.
  QList<ChartViewInputs> opened;
  QStringList log;
  // Empty until a new song screen has been asked for.
  std::function<void(const QString&)> onCreated;
  QStringList erased;
  // The answer the next remote erase gets.
  EraseOutcome eraseOutcome = EraseOutcome::Erased;
};

// What tells the two empty screens apart is a row left in the trash. "s1" is trashed and then
// removed from the table altogether, so nothing remains and the welcome card shows. "s2" is
// trashed and its row stays, so the same empty list gets the plain text.
TEST_F(SongsTab, ANewLocalBandShowsTheWelcomeCardThenThePlainEmptyStateOnceASongWentToTheTrash) {
  addSong(u"s1"_s, u"Only Song"_s);
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 's1'"_s, {}, {u"songs"_s});
  exec(u"DELETE FROM songs WHERE id = 's1'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  // The card may be the body itself or stand somewhere inside it, so both are accepted.
  pumpUntil([&] { return body()->findChild<EmptyBandWelcomeCard*>() || qobject_cast<EmptyBandWelcomeCard*>(body()); });
  snapshot(u"songs-welcome-dark"_s);
  addSong(u"s2"_s, u"Only Song"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 's2'"_s, {}, {u"songs"_s});
  pumpUntil([&] { return qobject_cast<LibraryEmptyState*>(body()) != nullptr; });
  const QStringList texts = shownTexts(body());
  EXPECT_TRUE(texts.contains(u"No songs yet"_s)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(
      texts.contains(u"Got a folder of charts? \"Import folder of songs...\" in the menu takes them all at once."_s));
  EXPECT_TRUE(texts.contains(u"to create a new song"_s));
  EXPECT_TRUE(texts.contains(u"to import from file"_s));
  EXPECT_TRUE(texts.contains(u"opens the menu"_s));
  snapshot(u"songs-empty-dark"_s);
}

// The tab is built before its host takes it; in a light theme its header and
// empty states take that theme's colours all the same.
TEST_F(SongsTab, InALightThemeTheWelcomeCardAndTheEmptyStateHaveTheLightColours) {
  showSongs(kLocalBand, u"light"_s);
  pumpUntil([&] { return body()->findChild<EmptyBandWelcomeCard*>() || qobject_cast<EmptyBandWelcomeCard*>(body()); });
  drainEvents();
  const ColorScheme& scheme = theme->theme().scheme;
  // A missing label gives an invalid colour, so the comparison fails with a message instead of
  // reading through a null pointer.
  auto inkOf = [this](const QString& name) {
    QWidget* label = host->findChild<QWidget*>(name);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
  };
  EXPECT_EQ(inkOf(u"welcome-card-title"_s), theme->theme().text.titleMedium.color);
  EXPECT_EQ(inkOf(u"welcome-card-tagline"_s), scheme.onSurfaceVariant);
  EXPECT_EQ(inkOf(u"welcome-doorway-title"_s), theme->theme().text.titleSmall.color);
  snapshot(u"songs-welcome-light"_s);
  // Adding a song and trashing it leaves a row in the trash, which moves the band from the welcome
  // card to the plain empty state.
  addSong(u"s1"_s, u"Only Song"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 's1'"_s, {}, {u"songs"_s});
  pumpUntil([&] { return qobject_cast<LibraryEmptyState*>(body()) != nullptr; });
  drainEvents();
  snapshot(u"songs-empty-light"_s);
}

TEST_F(SongsTab, ASyncedBandWithoutSongsSaysTheyAppearWhenItSyncs) {
  showSongs(kSyncedBand);
  pumpUntil([&] { return qobject_cast<LibraryEmptyState*>(body()) != nullptr; });
  // The fixture's member may edit, so the synced band's plain empty state.
  EXPECT_TRUE(shownTexts(body()).contains(u"No songs yet"_s));
}

TEST_F(SongsTab, RowsAndTilesShowTheSongsWithTheFooterAndASearchWithNoMatchSaysSo) {
  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  addSong(u"b"_s, u"Bravo"_s, u"Bea"_s);
  addSong(u"c"_s, u"Charlie"_s, u"Cy"_s);
  exec(u"UPDATE songs SET song_key = 'B', tempo = 120 WHERE id = 'a'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 3; });
  drainEvents();
  snapshot(u"songs-tiles-dark"_s);
  // Copied now, while Alpha is first in the list; the searches below take it out of the visible
  // songs.
  const SongSummary alpha = songs()->visibleSongs().front();
  EXPECT_TRUE(shownTexts(body()).contains(u"3 songs"_s)) << shownTexts(body()).join(u'|').toStdString();
  // Of Alpha, Bravo and Charlie only the last contains "ch", so the footer changes from "3 songs"
  // to "1 of 3 songs".
  songs()->scaffold()->searchController()->setText(u"ch"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  EXPECT_TRUE(shownTexts(body()).contains(u"1 of 3 songs"_s));
  songs()->scaffold()->searchController()->setText(u"zzz"_s);
  pumpUntil([&] { return qobject_cast<LibraryEmptyState*>(body()) != nullptr; });
  const QStringList none = shownTexts(body());
  EXPECT_TRUE(none.contains(u"No songs match your search"_s));
  EXPECT_TRUE(none.contains(u"Tap the lyrics button in the search box to search lyrics too"_s));
  EXPECT_TRUE(none.contains(u"searches lyrics too"_s));
  EXPECT_TRUE(none.contains(u"clears the search"_s));
  drainEvents();
  snapshot(u"songs-no-match-dark"_s);
  // The same song at both ends of the options: with both flags on and German notation the key B is
  // written H and the tempo gets its unit; with both off and standard notation the parts are plain
  // "B" and "120".
  EXPECT_EQ(songMetaParts(alpha, true, ChordNotation::german, true), (QStringList{u"PDF"_s, u"H"_s, u"120 bpm"_s}));
  EXPECT_EQ(songMetaParts(alpha, false, ChordNotation::standard, false), (QStringList{u"B"_s, u"120"_s}));
}

// Keys typed quickly wait in the queue while the list gives way to the
// empty state and back; each is posted to the window as the platform does,
// so it goes to whatever has the focus when it is handled. Once in one
// queue, and once with the replaced views deleted between two keys, as a
// later turn before the new view's first frame does.
TEST_F(SongsTab, QueuedKeysTypedAcrossTheEmptyStateAndBackAllReachTheSearch) {
  showAlphaBravoCharlie();
  LibraryBrowserScaffold* browser = songs()->scaffold();
  // "brx" finds nothing and the Backspaces find Bravo again.
  const std::vector<std::pair<Qt::Key, QString>> keys{
      {Qt::Key_B, u"b"_s}, {Qt::Key_R, u"r"_s},          {Qt::Key_X, u"x"_s},
      {Qt::Key_Y, u"y"_s}, {Qt::Key_Backspace, u"\b"_s}, {Qt::Key_Backspace, u"\b"_s},
      {Qt::Key_A, u"a"_s}, {Qt::Key_V, u"v"_s},          {Qt::Key_O, u"o"_s}};
  for (const bool deletesBetween : {false, true}) {
    SCOPED_TRACE(deletesBetween ? "deletes between the keys" : "one queue");
    browser->searchController()->clear();
    // The second pass starts from the full list again, with the text of the first pass cleared.
    pumpUntil([&] { return songs()->visibleSongs().size() == 3 && list(); });
    browser->focusListOrEmptyState();
    drainEvents();
    ASSERT_TRUE(browser->listFocusNode()->hasFocus());
    for (const auto& [key, text] : keys) {
      // The event queue takes ownership of the posted event, so it has to be made with `new`. In
      // the first pass the nine keys are queued before the first of them is handled.
      QCoreApplication::postEvent(host->windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
      if (!deletesBetween) continue;
      // Handles this one key at once and then carries out the pending deletions for every object.
      // The next key therefore arrives when the view that was replaced has really gone.
      QCoreApplication::sendPostedEvents(host->windowHandle(), QEvent::KeyPress);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    drainEvents();
    EXPECT_EQ(browser->searchController()->text(), u"bravo"_s);
    ASSERT_EQ(songs()->visibleSongs().size(), 1u);
    EXPECT_EQ(songs()->visibleSongs().front().title, u"Bravo"_s);
    // Checked after the swaps: a focus lost with the old view would have sent the remaining keys
    // elsewhere.
    EXPECT_TRUE(browser->listFocusNode()->hasFocus()) << "the focus stays on the list";
  }
}

TEST_F(SongsTab, TheMenuRowsFollowTheHighlightAndTheSelection) {
  showAlphaBravoCharlie();
  // One highlighted song and no selection give the rows their singular wording.
  list()->move(0);
  drainEvents();
  const QStringList one = menuLabels();
  for (const QString& label : {u"New Song..."_s, u"Import Song..."_s, u"Import folder of songs..."_s, u"Tags..."_s,
                               u"Delete highlighted song"_s, u"Sort by Artist"_s, u"Print chart..."_s, u"Settings"_s})
    EXPECT_TRUE(one.contains(label)) << label.toStdString() << " in " << one.join(u'|').toStdString();
  EXPECT_FALSE(one.contains(u"Add to setlist..."_s));  // no setlist picker yet
  EXPECT_LT(one.indexOf(u"New Song..."_s), one.indexOf(u"Delete highlighted song"_s));
  // One highlighted song prints under its own title.
  run(u"song.printCharts"_s);
  pumpUntil([&] { return !log.isEmpty(); });
  // Taken out of the log, so that the wait for the second print does not end on this entry.
  EXPECT_EQ(log.takeLast(), u"print:Alpha:a"_s);
  // From here the selection decides the wording and the targets, although the highlight is still
  // on Alpha.
  songs()->scaffold()->selection()->toggle(ListItemId(u"a"_s));
  songs()->scaffold()->selection()->toggle(ListItemId(u"c"_s));
  drainEvents();
  const QStringList two = menuLabels();
  for (const QString& label : {u"Tag selected..."_s, u"Delete selected songs"_s, u"Print selected charts..."_s})
    EXPECT_TRUE(two.contains(label)) << label.toStdString();
  // Printing takes every selected song, in the sort's order.
  for (const Command& command : songs()->commands())
    if (command.id == u"song.printCharts"_s) command.maybeInvoke(songs());
  pumpUntil([&] { return !log.isEmpty(); });
  EXPECT_EQ(log.last(), u"print:2 charts from band-local:a,c"_s);
}

// The positions count from zero, so the third song is index 2. With "3" gone the list is 1, 2, 4,
// 5 and index 2 is "4", the song that followed the deleted one.
TEST_F(SongsTab, OpeningTheThirdOfFiveHandsTheChartViewTheListAndADeleteThereHighlightsTheNext) {
  for (const QString& id : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}) addSong(id, u"Song "_s + id);
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 5 && list(); });
  list()->move(2);
  list()->openSelected();
  pumpUntil([&] { return !opened.isEmpty(); });
  // The sequence is the list as it stood at the opening. It lets the chart view step to the
  // neighbouring songs without asking the tab.
  ASSERT_TRUE(opened.front().librarySequence);
  EXPECT_EQ(opened.front().song.id, u"3"_s);
  EXPECT_EQ(opened.front().librarySequence->songIds(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
  EXPECT_EQ(opened.front().librarySequence->position(), 2);
  exec(u"UPDATE songs SET deleted = 1 WHERE id = '3'"_s, {}, {u"songs"_s});
  // The list drops the song first and the callback comes after, so the highlight is worked out for
  // a list that no longer holds the deleted id.
  pumpUntil([&] { return songs()->visibleSongs().size() == 4; });
  opened.front().onSongDeleted(u"3"_s);
  pumpUntil([&] { return list() && list()->highlightedIndex() == 2; });
  EXPECT_EQ(songs()->visibleSongs()[2].id, u"4"_s);

  // The last one has none after it: the one before it is highlighted.
  opened.clear();
  list()->move(3);
  list()->openSelected();
  pumpUntil([&] { return !opened.isEmpty(); });
  EXPECT_EQ(opened.front().song.id, u"5"_s);
  exec(u"UPDATE songs SET deleted = 1 WHERE id = '5'"_s, {}, {u"songs"_s});
  pumpUntil([&] { return songs()->visibleSongs().size() == 3; });
  // Moves the highlight away first, so that finding it on index 2 afterwards can be put down to
  // the callback.
  list()->move(0);
  opened.front().onSongDeleted(u"5"_s);
  // The list is now 1, 2, 4. Nothing followed "5", so the highlight goes to the song before it,
  // "4", at index 2.
  pumpUntil([&] { return list() && list()->highlightedIndex() == 2; });
  EXPECT_EQ(songs()->visibleSongs()[2].id, u"4"_s);
}

TEST_F(SongsTab, DeleteAsksThenTrashesAndTheUndoBringsTheSongBack) {
  addSong(u"a"_s, u"Alpha"_s);
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1 && list(); });
  list()->move(0);
  list()->deleteSelected();
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  press(dialog, u"Delete"_s);
  pumpUntil([&] { return bars->currentMessage() == u"Deleted \"Alpha\""_s; });
  // Deleting sets a flag and keeps the row, which is what the undo and the Trash build on.
  EXPECT_EQ(scalar(u"SELECT deleted FROM songs WHERE id = 'a'"_s), 1);
  ASSERT_NE(bars->actionButton(), nullptr);
  bars->actionButton()->click();
  pumpUntil([&] { return scalar(u"SELECT deleted FROM songs WHERE id = 'a'"_s) == 0; });
}

// Checks the message function by itself, without a tab: nothing added, exactly one with the
// singular, and several with the plural.
TEST_F(SongsTab, SampleSongsTwiceSayTheyAreThere) {
  EXPECT_EQ(sampleSongsAddedMessage(0, u"B"_s), u"Sample songs are already in your library"_s);
  EXPECT_EQ(sampleSongsAddedMessage(1, u"B"_s), u"Added 1 sample song to B - yours to edit or delete"_s);
  EXPECT_EQ(sampleSongsAddedMessage(6, u"B"_s), u"Added 6 sample songs to B - yours to edit or delete"_s);
}

// The trash.

class FixedClock final : public Clock {
 public:
  QDateTime nowUtc() const override { return at; }
  QDateTime at;
};

// Age and time left are whole days and add up to the retention: on day 2 of 90 the text is "2d ago
// - 88d left". At the limit and beyond it, as on day 120, it says "gone soon" and not a negative
// number.
TEST(TrashTexts, AgeAndTimeLeft) {
  Song song;
  song.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
  // Five days before the change, so that the two possible starting points give different ages. In
  // a cloud band day 0 then reads "5d ago - 360d left" out of 365.
  song.syncedAt = song.updatedAt.addDays(-5);
  const TrashedItem item(TrashedSong{song});
  struct Case {
    int day;
    qint64 retention;
    bool cloud;
    QString full;
  };
  const QList<Case> cases = {
      {0, 90, false, u"today - 90d left"_s},
      {2, 90, false, u"2d ago - 88d left"_s},
      {90, 90, false, u"90d ago - gone soon"_s},
      {120, 90, false, u"120d ago - gone soon"_s},
      // A synced item in a cloud band ages from its sync time.
      {0, 365, true, u"5d ago - 360d left"_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trashItemSubtitle(item, c.retention, c.cloud, song.updatedAt.addDays(c.day)).full(), c.full) << c.day;
  }
  // Never synced, a cloud band's item ages from its own change.
  Song local = song;
  // An invalid date stands for a song that was never synced; the age then falls back to
  // `updatedAt`.
  local.syncedAt = QDateTime();
  EXPECT_EQ(trashItemSubtitle(TrashedItem(TrashedSong{local}), 365, true, local.updatedAt).full(),
            u"today - 365d left"_s);
}

// Adds the Trash screen on top of the song list's fixture. The tab must be shown before
// `openTrash`, because the screen is opened from it.
class TrashTab : public SongsTab {
 protected:
  TrashScreen* openTrash() {
    TrashMenuState::instance().open(songs());
    // The screen is found by its type below the navigator. A test that opens the Trash again after
    // a pop first waits until `trash` is null, or the search could return the screen that is on
    // its way out.
    pumpUntil([&] { return navigator->currentRoute() && navigator->findChild<TrashScreen*>(); });
    trash = navigator->findChild<TrashScreen*>();
    return trash;
  }
  QWidget* trashBody() const { return trash->scaffold()->body(); }
  // Starts the delete forever of `item`; finished once it has run.
  std::shared_ptr<Answer<bool>> startPurge(TrashedItem item) {
    // The lambda captures nothing and gets the screen and the item as arguments. Arguments are
    // copied into the coroutine's frame, while captures would vanish with the temporary lambda as
    // soon as the task waits for the dialog. The result `true` means that the task has ended, and
    // not that anything was deleted.
    return std::make_shared<Answer<bool>>([](TrashScreen* screen, TrashedItem target) -> QCoro::Task<bool> {
      co_await screen->confirmAndPurge(std::move(target));
      co_return true;
    }(trash, std::move(item)));
  }
  // Turns null by itself when the screen is destroyed, which is what the waits for `!trash` look
  // at after a pop.
  QPointer<TrashScreen> trash;
};

TEST_F(TrashTab, EmptyThenATapRestoresAndTheMessageNamesTheSong) {
  showSongs(kLocalBand);
  openTrash();
  ASSERT_NE(trash, nullptr);
  pumpUntil([&] { return shownTexts(trashBody()).contains(u"Trash is empty"_s); });
  snapshot(u"trash-empty-dark"_s);
  // Trashed while the screen is open, so the item has to appear without the screen being opened
  // again.
  trashSong(u"gone"_s, kLocalBand, 2);
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  drainEvents();
  snapshot(u"trash-tiles-dark"_s);
  // Restores through the method of the screen and runs the task to its end; the message bar and
  // the database are then checked separately.
  runTask(trash->restore(trash->visibleItems().front()));
  pumpUntil([&] { return bars->currentMessage() == u"Restored \"gone\""_s; });
  EXPECT_EQ(scalar(u"SELECT deleted FROM songs WHERE id = 'gone'"_s), 0);
}

TEST_F(TrashTab, DeleteForeverInALocalBandAsksAndPurgesWithoutAnErase) {
  showSongs(kLocalBand);
  trashSong(u"gone"_s, kLocalBand, 0);
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  // Held until the test ends, as the task is still waiting for the dialog's answer when this line
  // returns.
  auto purging = startPurge(trash->visibleItems().front());
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->spec().title, u"Delete forever?"_s);
  EXPECT_TRUE(shownTexts(dialog).contains(u"\"gone\" will be permanently deleted. This can't be undone."_s));
  snapshot(u"trash-delete-forever-dark"_s);
  press(dialog, u"Delete Forever"_s);
  pumpUntil([&] { return count(u"songs"_s, u"id = 'gone'"_s) == 0; });
  // A band that exists just on this device has no other copy, so the remote erase must not be
  // asked for.
  EXPECT_TRUE(erased.isEmpty());
}

TEST_F(TrashTab, DeleteForeverFollowsItsRightAndACancelKeepsTheItem) {
  showSongs(kLocalBand);
  // Both passes use the same song id and the same host, so each one has to undo its scope, its
  // screen and its row before the next begins.
  for (bool mayPurge : {true, false}) {
    SCOPED_TRACE(mayPurge);
    BandRights rights;
    rights.canDeleteForever = mayPurge;
    auto* scope = new BandScope(host.get(), rights);
    trashSong(u"gone"_s, kLocalBand, 0);
    openTrash();
    ASSERT_NE(trash, nullptr);
    pumpUntil([&] { return trash->visibleItems().size() == 1 && shownNavigator(trash->scaffold()->navigatorKey()); });
    QStringList rows;
    for (const GlobalMenuItem& item : trash->scaffold()->menuItems()) rows << item.label;
    EXPECT_TRUE(rows.contains(u"Restore highlighted item"_s));
    EXPECT_EQ(rows.contains(u"Delete highlighted item forever"_s), mayPurge) << rows.join(u'|').toStdString();
    trash->scaffold()->focusListOrEmptyState();
    shownNavigator(trash->scaffold()->navigatorKey())->move(0);
    drainEvents();
    // Sent as a key press with the list focused and its first item highlighted, so the check
    // covers the key's own path and not just the menu row.
    press(Qt::Key_Delete);
    if (mayPurge) {
      ASSERT_NE(dialogOnTop(), nullptr) << "the Delete key asks";
      press(Qt::Key_Escape);
    } else {
      // There is no event to wait for when nothing should happen, so the test gives a wrongly
      // opened dialog 200 ms to appear.
      QTest::qWait(200);
      drainEvents();
      EXPECT_EQ(qobject_cast<DialogRoute*>(navigator->currentRoute()), nullptr) << "without the right it is inert";
    }
    pumpUntil([&] { return !qobject_cast<DialogRoute*>(navigator->currentRoute()); });
    EXPECT_EQ(count(u"songs"_s, u"id = 'gone'"_s), 1);
    // Clean-up for the next pass: the screen must be gone before `openTrash` searches for it
    // again, and the row must be gone before the same id is inserted again.
    navigator->pop();
    pumpUntil([&] { return !trash; });
    exec(u"DELETE FROM songs WHERE id = 'gone'"_s, {}, {u"songs"_s});
    delete scope;
  }
}

TEST_F(TrashTab, InACloudBandTheBandsCopyGoesFirstAndEveryRefusalKeepsTheItem) {
  LocalIdentity::instance().markAuthResolved();
  showSongs(kSyncedBand);
  // Written out by hand because the row needs a `synced_at` and a sync base, which mark it as a
  // song that the band also has in the cloud. A song without them takes a shorter way and asks for
  // no erase.
  exec(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted, pending_sync, synced_at, "
      "sync_base_json) VALUES ('gone', ?, 'gone', '', ?, 'u', 1, 0, ?, '{}')"_s,
      {kSyncedBand, secs(now()), secs(now())}, {u"songs"_s});
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  struct Case {
    std::optional<QString> uid;
    bool pending;
    EraseOutcome outcome;
    QString message;
  };
  // The order matters. The first four cases leave the row in place for the next one, and the last,
  // with an empty message, is the one that removes it.
  const QList<Case> cases = {
      {std::nullopt, false, EraseOutcome::Erased, u"Sign in to finish deleting \"gone\" from your band"_s},
      {u"user-1"_s, true, EraseOutcome::Erased, u"Still syncing \"gone\" - try again shortly"_s},
      {u"user-1"_s, false, EraseOutcome::Refused, u"Delete forever needs a connection - the band's copy goes first."_s},
      {u"user-1"_s, false, EraseOutcome::Unknown,
       u"Couldn't confirm \"gone\" was deleted for the band - try again shortly."_s},
      {u"user-1"_s, false, EraseOutcome::Erased, u""_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    LocalIdentity::instance().setUid(c.uid);
    eraseOutcome = c.outcome;
    exec(u"UPDATE songs SET pending_sync = ? WHERE id = 'gone'"_s, {c.pending}, {u"songs"_s});
    // The item is read from the screen again for each case, after the sync flag was changed in the
    // database.
    auto purging = startPurge(trash->visibleItems().front());
    QvDialog* dialog = dialogOnTop();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(shownTexts(dialog).contains(
        u"\"gone\" will be permanently deleted for the whole band. This can't be undone."_s));
    press(dialog, u"Delete Forever"_s);
    pumpUntil([&] { return purging->finished(); });
    // An empty message marks the case that succeeds, for which the text of the bar is not checked.
    if (!c.message.isEmpty()) {
      EXPECT_EQ(bars->currentMessage(), c.message);
    }
    EXPECT_EQ(count(u"songs"_s, u"id = 'gone'"_s), c.message.isEmpty() ? 0 : 1);
  }
  // Of the five cases, the signed-out one and the one still syncing stop before the erase.
  // Refused, Unknown and Erased each made a request, hence three.
  EXPECT_EQ(erased.size(), 3);
}

}  // namespace

namespace {

TEST_F(SongsTab, TheSongsHelpListsItsRowsInOrderAndABandSwitchKeepsThemRegistered) {
  showSongs(kLocalBand);
  pumpUntil([&] { return songs() != nullptr; });
  const std::vector<ShortcutEntry> rows = AppShortcutRegistry::forScreen(u"Songs"_s);
  // The multi-selection rows are the keyboard layer's (four of them today).
  const size_t selection = multiSelectShortcutEntries({}).size();
  ASSERT_EQ(rows.size(), 18u + selection);
  EXPECT_EQ(rows[0].description, u"New song"_s);
  EXPECT_EQ(rows[1].description, u"Import song from file..."_s);
  EXPECT_EQ(rows[2].keysLabel, u"A-Z 0-9"_s);
  EXPECT_EQ(rows[2].description, u"Start filtering, even while the list has focus"_s);
  EXPECT_EQ(rows[9].helpSection, u"Playback"_s);
  EXPECT_EQ(rows[10].keysLabel, u"Shift+Space"_s);
  EXPECT_EQ(rows[14].keysLabel, u"Delete"_s);
  EXPECT_EQ(rows[14].helpSection, u"Select"_s);
  EXPECT_EQ(rows[15 + selection].keysLabel, u"Shift+F10 or Menu"_s);
  EXPECT_EQ(rows[16 + selection].description, u"Band Hub - switch, start, or join a band"_s);
  EXPECT_EQ(rows[17 + selection].description, u"Settings"_s);
  // A band switch builds a fresh tab, whose rows replace the old ones.
  switchShell(inputsFor(kLocalBand));
  // The same number as before shows that the old tab's rows were replaced and not added to.
  EXPECT_EQ(AppShortcutRegistry::forScreen(u"Songs"_s).size(), rows.size());
}

}  // namespace

namespace {

TEST_F(TrashTab, ImagesOfTheSongsAndTheTrashInALightTheme) {
  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  addSong(u"b"_s, u"Bravo"_s, u"Bea"_s);
  trashSong(u"gone"_s, kLocalBand, 3);
  showSongs(kLocalBand, u"light"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 2; });
  drainEvents();
  snapshot(u"songs-tiles-light"_s);
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  drainEvents();
  snapshot(u"trash-tiles-light"_s);
  // No title in the trash contains this text, so the screen shows its no-match state and not the
  // text for an empty trash.
  trash->scaffold()->searchController()->setText(u"nothing"_s);
  pumpUntil([&] { return shownTexts(trashBody()).contains(u"No matches"_s); });
  EXPECT_TRUE(shownTexts(trashBody()).contains(u"clears the search"_s));
  drainEvents();
  snapshot(u"trash-no-matches-light"_s);
  // Any case, anywhere in the title; blanks only show everything.
  trash->scaffold()->searchController()->setText(u"ON"_s);
  // "ON" finds "gone" by the two letters in its middle, whatever their case.
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  trash->scaffold()->searchController()->setText(u"   "_s);
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
}

}  // namespace

namespace {

TEST_F(SongsTab, AMemberWhoMayNotEditGetsNoEditingRowsAndASyncedBandsWaitingText) {
  showSongs(kSyncedBand);
  BandRights rights;
  rights.canEdit = false;
  rights.canEditSetlists = false;
  rights.isSyncedBand = true;
  // The scope is put on the host after the tab was built, so the tab has to be told to rebuild
  // before it takes the new rights into account.
  new BandScope(host.get(), rights);
  songs()->scaffold()->rebuild();
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs yet - they appear when your band syncs"_s); });
  const QStringList texts = shownTexts(body());
  EXPECT_FALSE(texts.contains(u"to create a new song"_s));
  EXPECT_TRUE(texts.contains(u"opens the menu"_s));
  drainEvents();
  snapshot(u"songs-empty-member-dark"_s);
  // With the band's sync switched off on this device nothing is coming.
  BandChipData unsynced;
  unsynced.bandName = kSyncedBand;
  unsynced.isCloudBand = true;
  unsynced.unsynced = true;
  songs()->setBandChip(unsynced);
  // The comparison is for the whole text, so the longer sentence that was shown before does not
  // satisfy this wait.
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs yet"_s); });
  EXPECT_FALSE(shownTexts(body()).contains(u"No songs yet - they appear when your band syncs"_s));
  exec(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) VALUES ('s', ?, 'Song', '', ?, 'u', 0)"_s,
      {kSyncedBand, secs(now())}, {u"songs"_s});
  // A song arrives although the member may not add one, so that the menu can be checked with
  // something highlighted.
  pumpUntil([&] { return songs()->visibleSongs().size() == 1 && list(); });
  list()->move(0);
  drainEvents();
  const QStringList rows = menuLabels();
  for (const QString& label : {u"New Song..."_s, u"Import Song..."_s, u"Import folder of songs..."_s, u"Tags..."_s,
                               u"Delete highlighted song"_s})
    EXPECT_FALSE(rows.contains(label)) << label.toStdString();
  // Printing changes nothing in the band and stays available without the right to edit.
  EXPECT_TRUE(rows.contains(u"Print chart..."_s));
  QStringList entries;
  for (const LibraryMenuEntry& entry : songs()->songMenuEntries(songs()->visibleSongs().front(), false))
    entries << entry.label;
  EXPECT_FALSE(entries.contains(u"Tags..."_s));
  EXPECT_FALSE(entries.contains(u"Delete"_s));
}

TEST_F(SongsTab, WithEveryNeighbourTheMenuRowsAreExactlyThoseOfOneHighlightedSong) {
  allNeighbours = true;
  addSong(u"a"_s, u"Alpha"_s);
  addSong(u"b"_s, u"Bravo"_s);
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 2 && list(); });
  // The root view's art size, as the running program publishes it.
  LibraryArtSizeHolder artSize(processPreferences());
  // Declared after the holder it refers to, so it is destroyed before it.
  std::unique_ptr<LibraryArtSizeScope> artScope = std::make_unique<LibraryArtSizeScope>(&artSize, host.get());
  list()->move(0);
  drainEvents();
  QStringList rows = menuLabels();
  // The browser's selection rows stand before the delete row.
  const qsizetype deleteRow = rows.indexOf(u"Delete highlighted song"_s);
  // Guards the next line, which reads the two rows in front of this one. It also fails if the row
  // is missing, as the index is then -1.
  ASSERT_GE(deleteRow, 2);
  EXPECT_EQ(rows.mid(deleteRow - 2, 2), (QStringList{u"Select all"_s, u"Clear selection"_s}))
      << rows.join(u'|').toStdString();
  // The two selection rows were checked above. With them out, the rest can be compared as one
  // exact list, in which a row too many, one missing or a changed order would show.
  rows.removeAll(u"Select all"_s);
  rows.removeAll(u"Clear selection"_s);
  EXPECT_EQ(rows,
            (QStringList{u"New Song..."_s, u"Import Song..."_s, u"Import folder of songs..."_s, u"Add to setlist..."_s,
                         u"Tags..."_s, u"Delete highlighted song"_s, u"Sort by Artist"_s, u"Art size"_s,
                         u"Print chart..."_s, u"Export all songs in band-local..."_s, u"Settings"_s}))
      << rows.join(u'|').toStdString();
}

TEST_F(SongsTab, TwoSelectedOneHiddenByTheSearchAreTheTargetsOfEveryAction) {
  allNeighbours = true;
  showAlphaBravoCharlie();
  // Selected in the order c, a, while the log below has a, c: the actions follow the order of the
  // list and not that of the clicks.
  songs()->scaffold()->selection()->toggle(ListItemId(u"c"_s));
  songs()->scaffold()->selection()->toggle(ListItemId(u"a"_s));
  // Hides Alpha, which is selected, and leaves Charlie. The three actions must still take both.
  songs()->scaffold()->searchController()->setText(u"ch"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  const QStringList rows = menuLabels();
  EXPECT_TRUE(rows.contains(u"Export selected songs..."_s));
  EXPECT_FALSE(rows.contains(u"Export all songs in band-local..."_s)) << "not while songs are selected";

  run(u"song.addToSetlist"_s);
  run(u"song.printCharts"_s);
  run(u"song.exportSelected"_s);
  // Waits for the three entries together, since the export writes its line only after reading the
  // songs.
  pumpUntil([&] { return log.size() == 3; });
  EXPECT_EQ(log, (QStringList{u"setlist:Alpha,Charlie"_s, u"print:2 charts from band-local:a,c"_s,
                              u"export:Export selected songs in band-local to folder:Alpha,Charlie"_s}));

  // "Delete" in the menu of a row that is not selected deletes the selection.
  songs()->scaffold()->searchController()->clear();
  pumpUntil([&] { return songs()->visibleSongs().size() == 3; });
  const SongSummary bravo = songs()->visibleSongs()[1];
  ASSERT_EQ(bravo.id, u"b"_s);
  // The entry is taken from Bravo's own menu although Bravo is not selected. Two songs go and
  // Bravo stays, because an existing selection comes before the row that was clicked.
  for (const LibraryMenuEntry& entry : songs()->songMenuEntries(bravo, false))
    if (entry.label == u"Delete"_s) entry.onChosen();
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  press(dialog, u"Delete"_s);
  pumpUntil([&] { return bars->currentMessage() == u"2 songs deleted"_s; });
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM songs WHERE deleted = 1"_s), 2);
  EXPECT_EQ(scalar(u"SELECT deleted FROM songs WHERE id = 'b'"_s), 0);
}

TEST_F(SongsTab, ExportAllTakesEveryLiveSongInTitleOrderWhateverTheSearch) {
  allNeighbours = true;
  // Charlie is inserted first, so the expected "Alpha,Charlie" cannot come from the order of
  // insertion.
  addSong(u"c"_s, u"Charlie"_s);
  addSong(u"a"_s, u"Alpha"_s);
  addSong(u"gone"_s, u"Deleted"_s);
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 'gone'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 2; });
  // Narrows the visible list to Alpha. The export must go by the library and not by what the
  // search leaves.
  songs()->scaffold()->searchController()->setText(u"al"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  run(u"song.exportAll"_s);
  pumpUntil([&] { return !log.isEmpty(); });
  EXPECT_EQ(log.front(), u"export:Export all songs in band-local to folder:Alpha,Charlie"_s);
}

// Export and song info as the running program has them, not as fakes.
TEST_F(SongsTab, ExportWritesTheSongsIntoTheChosenFolderAndSongInfoOpensAConflictCopysOriginal) {
  test::FakeFileDialogFacility files;
  // The facility is a pointer shared by the whole process, and `files` lives on this test's stack,
  // so it is taken out again further down once the exports are done.
  setFileDialogFacility(&files);
  const test::TempDir out;
  files.directory = out.path();
  addSong(u"c"_s, u"Charlie"_s);
  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  addSong(u"copy"_s, u"Alpha"_s, u"Ann"_s);
  exec(u"UPDATE songs SET conflict_of = 'a' WHERE id = 'copy'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 3 && list(); });

  run(u"song.exportAll"_s);
  pumpUntil([&] { return bars->currentMessage() == u"Exported 3 songs from band-local"_s; });
  EXPECT_EQ(files.lastTitle(), u"Export all songs in band-local to folder"_s);
  // Two songs would both be named "Alpha - Ann", so the second file gets "(2)". It sorts first
  // because a space comes before a full stop. Charlie has no artist and gets the title alone.
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{u"Alpha - Ann (2).cho"_s, u"Alpha - Ann.cho"_s, u"Charlie.cho"_s}));
  // A cancelled folder choice writes and says nothing.
  bars->removeCurrentMessage();
  files.answer = test::FakeFileDialogFacility::Answer::cancel;
  songs()->scaffold()->selection()->toggle(ListItemId(u"c"_s));
  run(u"song.exportSelected"_s);
  // The count of opened dialogs shows that the second one really came up, and the other half that
  // it has been answered.
  pumpUntil([&] { return files.opened() == 2 && !files.isOpen(); });
  drainEvents();
  EXPECT_EQ(files.lastTitle(), u"Export selected songs in band-local to folder"_s);
  EXPECT_TRUE(bars->currentMessage().isEmpty());
  songs()->scaffold()->selection()->clear();
  setFileDialogFacility(nullptr);

  // The action is copied out of the loops and called after them, when the menu entries it came
  // from are no longer being walked.
  std::function<void()> info;
  for (const SongSummary& song : songs()->visibleSongs())
    if (song.id == u"copy"_s)
      for (const LibraryMenuEntry& entry : songs()->songMenuEntries(song, false))
        if (entry.label == u"Song info"_s) info = entry.onChosen;
  ASSERT_TRUE(info);
  info();
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->spec().title, u"Song info"_s);
  snapshot(u"songs-song-info-dark"_s);
  press(dialog, u"Open original"_s);
  // "Open original" follows the `conflict_of` value that was set above, from "copy" to "a".
  pumpUntil([&] { return !opened.isEmpty(); });
  EXPECT_EQ(opened.front().song.id, u"a"_s);
  EXPECT_FALSE(opened.front().librarySequence) << "the original opens on its own";
}

TEST_F(SongsTab, SpacePlaysTheHighlightedSongsReferenceAndAYoutubeSongsMenuCanPlayIt) {
  allNeighbours = true;
  addSong(u"a"_s, u"Alpha"_s);
  exec(u"UPDATE songs SET youtube_url = 'https://youtu.be/abcdefghijk' WHERE id = 'a'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1 && list(); });
  // Without the focus on the list the two Space presses would go to some other widget.
  focusAndHighlight(0);
  press(Qt::Key_Space);
  press(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(log, (QStringList{u"reference:Alpha"_s, u"secondary:Alpha"_s}));
  log.clear();

  // The menu of Shift+F10 in row modes: the YouTube entry and the
  // navigator's select entry.
  QStringList labels;
  std::function<void()> youtube;
  // The last argument is the callback behind the "Select" entry. It does nothing here, since the
  // test checks just that the entry is there and in its place.
  for (const LibraryMenuEntry& entry :
       songs()->songMenuEntries(songs()->visibleSongs().front(), false, nullptr, false, [] {})) {
    labels << entry.label;
    if (entry.label == u"Play YouTube video"_s) youtube = entry.onChosen;
  }
  EXPECT_EQ(labels, (QStringList{u"Add to setlist..."_s, u"Tags..."_s, u"Play YouTube video"_s, u"Select"_s,
                                 u"Song info"_s, u"Delete"_s}));
  ASSERT_TRUE(youtube);
  youtube();
  EXPECT_EQ(log, (QStringList{u"youtube:Alpha"_s}));
}

// A player whose play/pause the test counts.
template <class Player>
class CountingPlayer : public RecordingPlayer<Player> {
 public:
  using RecordingPlayer<Player>::RecordingPlayer;
  // Counts the call and leaves out the base class's version, so `toggles` is the one trace of a
  // play or pause.
  QCoro::Task<> togglePlayPause() override {
    ++toggles;
    co_return;
  }
  // Makes the player look empty again, as it was before `load`. The explicit `this` is needed
  // because the member comes from a base class that depends on the template parameter.
  void unload() { this->songId_.reset(); }
  int toggles = 0;
};

class CountingYoutube final : public CountingPlayer<YoutubePlayerController> {
 public:
  CountingYoutube() : CountingPlayer(std::make_shared<SeamLog>(), u"youtube"_s) {}
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  // Tied to the recorded song id, so that `load` and `unload` decide whether this player claims a
  // video.
  bool hasVideo() const override { return songId_.has_value(); }
  std::optional<QString> videoId() const override { return songId_; }
};

class CountingSpotify final : public CountingPlayer<SpotifyPlayerController> {
 public:
  CountingSpotify() : CountingPlayer(std::make_shared<SeamLog>(), u"spotify"_s) {}
  void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)>) override {}
  void setForgetSignInHook(std::function<void()>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)>) override {}
  bool hasDockSurface() const override { return false; }
  void openLogin() override {}
};

// The empty band gives Space no song to act on, so it falls back to whichever player is loaded.
// With both loaded the video gets it; after `unload` the next Space reaches Spotify. The sum stays
// 1 over the Shift+Space in between.
TEST_F(SongsTab, SpaceWithNoSongHighlightedPausesAVideoBeforeSpotifyAndShiftSpaceDoesNothing) {
  CountingYoutube youtube;
  CountingSpotify spotify;
  showSongs(kLocalBand);
  new YoutubePlayerScope(host.get(), youtube);
  new SpotifyPlayerScope(host.get(), spotify);
  pumpUntil([&] { return body()->findChild<EmptyBandWelcomeCard*>() || qobject_cast<EmptyBandWelcomeCard*>(body()); });
  songs()->scaffold()->focusListOrEmptyState();
  drainEvents();
  youtube.load(u"video-song"_s);
  spotify.load(u"spotify-song"_s);
  press(Qt::Key_Space);
  EXPECT_EQ(youtube.toggles, 1) << "the video first, even while Spotify holds a song";
  EXPECT_EQ(spotify.toggles, 0);
  press(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(youtube.toggles + spotify.toggles, 1) << "Shift+Space with no song highlighted does nothing";
  youtube.unload();
  press(Qt::Key_Space);
  EXPECT_EQ(spotify.toggles, 1);
}

TEST_F(SongsTab, TaggingTheSelectionShowsTheToastClearsTheSelectionAndTheUndoReverts) {
  showAlphaBravoCharlie();
  // Reads the tags from the list on screen and not from the database, so the waits below also
  // prove that the list was refreshed. A song that is not listed gives an empty result.
  auto tagsOf = [&](const QString& id) {
    for (const SongSummary& song : songs()->visibleSongs())
      if (song.id == id) return song.tags;
    return QStringList();
  };
  songs()->scaffold()->selection()->toggle(ListItemId(u"a"_s));
  songs()->scaffold()->selection()->toggle(ListItemId(u"c"_s));
  drainEvents();
  tagTargets(u"live,"_s);
  pumpUntil([&] { return bars->currentMessage() == u"Tags changed on 2 songs"_s; });
  // The tagged songs are no longer selected, so the next command goes by the highlight again.
  EXPECT_TRUE(songs()->scaffold()->selection()->isEmpty());
  pumpUntil([&] { return tagsOf(u"a"_s) == QStringList{u"live"_s}; });
  EXPECT_EQ(tagsOf(u"c"_s), QStringList{u"live"_s});
  EXPECT_TRUE(tagsOf(u"b"_s).isEmpty());
  ASSERT_NE(bars->actionButton(), nullptr);
  bars->actionButton()->click();
  // Both songs have to lose the tag, as one undo covers the whole edit.
  pumpUntil([&] { return tagsOf(u"a"_s).isEmpty() && tagsOf(u"c"_s).isEmpty(); });

  // One highlighted song names itself.
  list()->move(1);
  drainEvents();
  tagTargets(u"slow,"_s);
  pumpUntil([&] { return bars->currentMessage() == u"Tags changed on \"Bravo\""_s; });
}

TEST_F(SongsTab, ALyricsSearchShowsTheMatchingLineUnderTheTitle) {
  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  addSong(u"b"_s, u"Bravo"_s, u"Bea"_s);
  exec(u"UPDATE songs SET chordpro_body = '[C]Down by the <b>river</b> where the night is long' WHERE id = 'a'"_s, {},
       {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 2; });
  songs()->scaffold()->searchController()->setText(u"night"_s);
  // With the lyrics search off, "night" is compared with no chart text and neither song matches.
  pumpUntil([&] { return songs()->visibleSongs().empty(); });
  ASSERT_NE(songs()->scaffold()->lyricsButton(), nullptr);
  songs()->scaffold()->lyricsButton()->click();
  ASSERT_TRUE(songs()->scaffold()->lyricsSearchOn());
  // Waits for any end of the read and then asserts which one it was, so that a failed read is
  // reported at once and not after a timeout.
  pumpUntil([&] { return songs()->filter()->lyricsState() != LyricsState::searching; });
  ASSERT_EQ(songs()->filter()->lyricsState(), LyricsState::ready);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  drainEvents();
  QStringList lines;
  // The chart contains `<b>` as ordinary characters, and the line must show them as typed and not
  // as bold text. The words before "river" are cut and replaced by "...", with the artist put in
  // front.
  for (LibraryRunsLine* line : body()->findChildren<LibraryRunsLine*>()) lines << line->text();
  EXPECT_TRUE(lines.contains(u"Ann · ...<b>river</b> where the night is long"_s)) << lines.join(u'|').toStdString();
  snapshot(u"songs-lyrics-dark"_s);
}

}  // namespace

namespace {

TEST_F(SongsTab, BeforeTheFirstEmissionTheLoadingPlaceholderStands) {
  addSong(u"a"_s, u"Alpha"_s);
  // The last argument keeps the event loop from running after the show. The song is in the
  // database already, but the screen has not heard of it.
  showSongs(kLocalBand, u"dark"_s, true);
  ASSERT_NE(songs(), nullptr);
  EXPECT_NE(qobject_cast<LibraryLoadingPlaceholder*>(body()), nullptr);
  EXPECT_TRUE(songs()->visibleSongs().empty());
  snapshot(u"songs-loading-dark"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  EXPECT_EQ(qobject_cast<LibraryLoadingPlaceholder*>(body()), nullptr);
}

TEST_F(SongsTab, AnEmptyLibraryWithATagSelectedSaysNothingMatchesUntilEscClearsTheTag) {
  addSong(u"a"_s, u"Alpha"_s);
  exec(u"UPDATE songs SET tags_json = '[\"live\"]' WHERE id = 'a'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  // The selected tag counts as a filter. When its last song goes, the screen therefore says that
  // nothing matches, and not that the band has no songs.
  songs()->tagFilter()->toggle(u"live"_s);
  pumpUntil([&] { return songs()->tagFilter()->isSelected(u"live"_s); });
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 'a'"_s, {}, {u"songs"_s});
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs match your search"_s); });
  const QStringList texts = shownTexts(body());
  EXPECT_TRUE(texts.contains(u"clears the search"_s)) << texts.join(u'|').toStdString();
  EXPECT_FALSE(texts.contains(u"searches lyrics too"_s));
  drainEvents();
  snapshot(u"songs-empty-tag-selected-dark"_s);
  songs()->scaffold()->focusListOrEmptyState();
  drainEvents();
  // Esc needs the focus set just above. It removes the tag, and the plain text appears, since the
  // band is in fact empty.
  press(Qt::Key_Escape);
  pumpUntil([&] { return songs()->tagFilter()->selected().isEmpty(); });
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs yet"_s); });
}

TEST_F(SongsTab, WithLyricsOnTheEmptyStateSaysSearchingThenTheFailureAndAfterARetryThatNothingMatches) {
  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  exec(u"UPDATE songs SET chordpro_body = '[C]Down by the river' WHERE id = 'a'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  songs()->scaffold()->searchController()->setText(u"night"_s);
  pumpUntil([&] { return songs()->visibleSongs().empty(); });
  // The lyrics read fails: a table of the connection's own shadows the
  // songs table, which has no chart column.
  exec(u"CREATE TEMP TABLE songs (id TEXT)"_s, {}, {});
  // The shadow table above was created without naming a changed table, so nothing on screen is
  // told to read again; the lyrics read started by the next click is the one that runs into it.
  ASSERT_NE(songs()->scaffold()->lyricsButton(), nullptr);
  songs()->scaffold()->lyricsButton()->click();
  // Checked and photographed before any event runs, because the searching state ends as soon as
  // the read returns.
  ASSERT_EQ(songs()->filter()->lyricsState(), LyricsState::searching);
  EXPECT_TRUE(shownTexts(body()).contains(u"Searching lyrics..."_s)) << shownTexts(body()).join(u'|').toStdString();
  snapshot(u"songs-lyrics-searching-dark"_s);
  pumpUntil([&] { return songs()->filter()->lyricsState() != LyricsState::searching; });
  ASSERT_EQ(songs()->filter()->lyricsState(), LyricsState::failed);
  pumpUntil([&] { return shownTexts(body()).contains(u"Could not search lyrics. Toggle lyrics search to retry."_s); });
  drainEvents();
  snapshot(u"songs-lyrics-failed-dark"_s);

  // Off and on again reads again.
  exec(u"DROP TABLE temp.songs"_s, {}, {});
  // The first click switches the lyrics search off and the second switches it on, which starts a
  // new read now that the real table is visible again.
  songs()->scaffold()->lyricsButton()->click();
  songs()->scaffold()->lyricsButton()->click();
  ASSERT_TRUE(songs()->scaffold()->lyricsSearchOn());
  pumpUntil([&] { return songs()->filter()->lyricsState() == LyricsState::ready; });
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs match your search, even in lyrics"_s); });
  EXPECT_FALSE(shownTexts(body()).contains(u"searches lyrics too"_s));
  drainEvents();
  snapshot(u"songs-lyrics-no-match-dark"_s);
  // "river" stands in the chart and not in the title, so finding the song shows that the retry
  // really loaded the lyrics.
  songs()->scaffold()->searchController()->setText(u"river"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
}

// The labels of a song action menu's rows, without their keys.
QStringList menuTexts(QWidget* menu) {
  // Taken from the accessible names of the rows, in the order in which the menu's children are
  // found.
  QStringList texts;
  for (QWidget* row : menu->findChildren<QWidget*>(u"library-popup-row"_s)) texts << row->accessibleName();
  return texts;
}

TEST_F(SongsTab, ShiftF10OpensTheHighlightedTilesOwnMenuAtTheTileAndInRowsAtTheWindowsCentre) {
  allNeighbours = true;
  LibraryArtSizeHolder* holder = publishArtSize(6);
  addSong(u"a"_s, u"Alpha"_s);
  addSong(u"b"_s, u"Bravo"_s);
  exec(u"UPDATE songs SET youtube_url = 'https://youtu.be/abcdefghijk' WHERE id = 'b'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 2 && list(); });
  focusAndHighlight(1);
  auto* tile = body()->findChild<QWidget*>(u"song-tile-b"_s);
  ASSERT_NE(tile, nullptr);
  press(Qt::Key_F10, Qt::ShiftModifier);
  QWidget* tileMenu = shownMenu(host.get());
  ASSERT_NE(tileMenu, nullptr) << "the tile's own menu";
  // Tile and menu have different parents, so both are mapped to the host before their positions
  // are compared.
  const QRect tileRect(tile->mapTo(host.get(), QPoint(0, 0)), tile->size());
  EXPECT_TRUE(tileRect.contains(tileMenu->mapTo(host.get(), QPoint(0, 0))))
      << "the menu opens at the tile, not at the window's centre";
  EXPECT_TRUE(menuTexts(tileMenu).contains(u"Play YouTube video"_s)) << menuTexts(tileMenu).join(u'|').toStdString();
  snapshot(u"songs-tile-menu-dark"_s);
  closeMenu();

  // List rows: the menu stands at the window's centre, with the video.
  holder->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, 1, true));
  pumpUntil([&] { return body()->findChild<QWidget*>(u"song-row-b"_s) != nullptr; });
  // The change from tiles to rows puts a new view in the body, so the focus and the highlight are
  // set again.
  focusAndHighlight(1);
  press(Qt::Key_F10, Qt::ShiftModifier);
  QWidget* rowMenu = shownMenu(host.get());
  ASSERT_NE(rowMenu, nullptr);
  // Anchored there: opened upwards when the window has no room below.
  const QRect rowMenuRect(rowMenu->mapTo(host.get(), QPoint(0, 0)), rowMenu->size());
  EXPECT_EQ(rowMenuRect.left(), host->width() / 2);
  const int centreY = host->height() / 2;
  const int roomBelow = host->height() - centreY;
  // In a host 600 high the centre is at 300 and leaves 300 below it. A menu of 250 starts at 300;
  // one of 320 does not fit, would start at -20 when opened upwards, and is held at 0.
  EXPECT_EQ(rowMenuRect.top(),
            rowMenuRect.height() > roomBelow ? std::max(0, centreY - rowMenuRect.height()) : centreY);
  EXPECT_TRUE(menuTexts(rowMenu).contains(u"Play YouTube video"_s)) << menuTexts(rowMenu).join(u'|').toStdString();
  snapshot(u"songs-row-menu-dark"_s);
  closeMenu();
}

// Esc closes a menu that Shift+F10 opened, with no choice made, and the
// keys go back to the list that had them: End then moves its highlight.
TEST_F(SongsTab, EscClosesTheSongActionMenuAndTheKeysGoBackToTheList) {
  allNeighbours = true;
  LibraryArtSizeHolder* holder = publishArtSize(6);
  showAlphaBravoCharlie();
  // The same check for both kinds of menu: the one a tile opens itself, and the one that list rows
  // open at the centre of the window.
  for (const auto& [step, item] : {std::pair{6, u"song-tile-b"_s}, std::pair{1, u"song-row-b"_s}}) {
    SCOPED_TRACE(item.toStdString());
    holder->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, step, true));
    pumpUntil([&] { return body()->findChild<QWidget*>(item) != nullptr; });
    focusAndHighlight(1);
    // Remembered so that the focus can be compared with this very widget after the menu has
    // closed.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    press(Qt::Key_F10, Qt::ShiftModifier);
    QWidget* menu = shownMenu(host.get());
    ASSERT_NE(menu, nullptr);
    press(Qt::Key_Down);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(menu->isAncestorOf(QApplication::focusWidget())) << "the arrow keys move over the menu's rows";
    press(Qt::Key_Escape);
    pumpUntil([&] { return !shownMenu(host.get()); });
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_TRUE(log.isEmpty()) << log.join(u'|').toStdString();
    EXPECT_TRUE(opened.isEmpty());
    // Works as proof that the list handles keys again: from index 1, End goes to the last of the
    // three songs.
    press(Qt::Key_End);
    EXPECT_EQ(list()->highlightedIndex(), 2);
  }
}

TEST_F(TrashTab, WithoutTheSetlistRightASetlistHasNoRestoreButtonAndStaysInTheTrash) {
  // Step 1 gives list rows, and the restore and delete buttons are looked for inside such rows
  // below.
  publishArtSize(1);
  trashSong(u"gone"_s, kLocalBand, 1);
  seedSetlists(kLocalBand, 1, true);
  showSongs(kLocalBand);
  BandRights rights;
  rights.canEditSetlists = false;
  new BandScope(host.get(), rights);
  openTrash();
  ASSERT_NE(trash, nullptr);
  pumpUntil([&] { return trash->visibleItems().size() == 2; });
  pumpUntil([&] { return trashBody()->findChild<QWidget*>(u"trash-row-set-band-local-1"_s) != nullptr; });
  auto* setlistRow = trashBody()->findChild<QWidget*>(u"trash-row-set-band-local-1"_s);
  auto* songRow = trashBody()->findChild<QWidget*>(u"trash-row-gone"_s);
  ASSERT_NE(songRow, nullptr);
  EXPECT_EQ(setlistRow->findChild<QWidget*>(u"trash-restore"_s), nullptr);
  EXPECT_NE(setlistRow->findChild<QWidget*>(u"trash-delete-forever"_s), nullptr);
  EXPECT_NE(songRow->findChild<QWidget*>(u"trash-restore"_s), nullptr);
  drainEvents();
  snapshot(u"trash-rows-no-setlist-right-dark"_s);
  // Calls the restore directly, past the missing button: the method has to respect the right by
  // itself. An item without a song is the setlist here.
  for (const TrashedItem& item : trash->visibleItems())
    if (!item.song()) runTask(trash->restore(item));
  drainEvents();
  EXPECT_TRUE(bars->currentMessage().isEmpty());
  EXPECT_EQ(scalar(u"SELECT deleted FROM setlists WHERE id = 'set-band-local-1'"_s), 1);
}

}  // namespace

namespace {

TEST_F(SongsTab, ARightClickOpensAnItemsMenuAtThePointerAndATapOnARowHighlightsThenOpensIt) {
  publishArtSize(6);
  showAlphaBravoCharlie();
  auto* tile = body()->findChild<LibraryTile*>(u"song-tile-b"_s);
  ASSERT_NE(tile, nullptr);
  // The click is sent to the art widget itself, and its point is in that widget's coordinates.
  // Mapping the same point to the host gives the place where the menu's corner has to be.
  QWidget* art = tile->inputs().art;
  const QPoint onArt(30, 40);
  QTest::mouseClick(art, Qt::RightButton, {}, onArt);
  drainEvents();
  QWidget* menu = shownMenu(host.get());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->mapTo(host.get(), QPoint(0, 0)), art->mapTo(host.get(), onArt));
  closeMenu();

  ownedArtSize->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, 1, true));
  pumpUntil([&] { return body()->findChild<QWidget*>(u"song-row-c"_s) != nullptr; });
  drainEvents();
  auto* row = body()->findChild<QWidget*>(u"song-row-c"_s);
  ASSERT_NE(row, nullptr);
  // The row's painted body, where its title stands.
  QWidget* title = row->childAt(QPoint(120, 14));
  ASSERT_NE(title, nullptr);
  const QPoint onTitle = title->mapFrom(row, QPoint(120, 14));
  QTest::mouseClick(title, Qt::RightButton, {}, onTitle);
  drainEvents();
  menu = shownMenu(host.get());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->mapTo(host.get(), QPoint(0, 0)), title->mapTo(host.get(), onTitle));
  // A right click opens the menu and must not open the song as well.
  EXPECT_TRUE(opened.isEmpty());
  closeMenu();
  QTest::mouseClick(title, Qt::LeftButton, {}, onTitle);
  pumpUntil([&] { return !opened.isEmpty(); });
  EXPECT_EQ(opened.front().song.id, u"c"_s);
  EXPECT_EQ(list()->highlightedIndex(), 2);
}

TEST_F(SongsTab, ASongRemovedBeforeItsRecordIsReadOpensNothing) {
  showAlphaBravoCharlie();
  // Gone from the database while the list still shows it.
  exec(u"DELETE FROM songs WHERE id = 'b'"_s, {}, {});
  // The delete above named no changed table, so the list still has Bravo at index 1 and lets it be
  // opened.
  list()->move(1);
  list()->openSelected();
  list()->move(0);
  list()->openSelected();
  // The reads run in order: once Alpha opened, Bravo's read has ended.
  pumpUntil([&] { return !opened.isEmpty(); });
  drainEvents();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.front().song.id, u"a"_s);
}

TEST_F(SongsTab, TheFirstItemIsTheTourStopThatOpensItsSongAndTheRevealGateHearsEachCount) {
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  // A fresh settings store in memory, so the tour starts whatever the stored settings say.
  runTask(tour.maybeStart(std::make_shared<InMemorySettingsRepository>()));
  ASSERT_TRUE(tour.isRunning());
  showSongs(kLocalBand);
  pumpUntil([&] { return !rendered.isEmpty(); });
  // The empty list is reported too, as a count of 0, before any song exists.
  EXPECT_EQ(rendered.front(), 0);
  addSong(u"a"_s, u"Alpha"_s);
  addSong(u"b"_s, u"Bravo"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 2 && list(); });
  drainEvents();
  EXPECT_EQ(rendered.back(), 2);
  EXPECT_EQ(runTask(repositories->settings().getBool(u"first_run_welcome_done"_s)), std::optional<bool>(true));
  const QList<CoachMarkTarget*> stops = body()->findChildren<CoachMarkTarget*>();
  // One stop in the whole body means that Alpha's tile is wrapped and Bravo's is not.
  ASSERT_EQ(stops.size(), 1);
  EXPECT_EQ(stops.front()->stopId(), CoachMarkStopId::songTile);
  EXPECT_EQ(stops.front()->child()->objectName(), u"song-tile-a"_s);
  // Does what the stop stands for: the song opens with the library as its sequence, as from the
  // list, and the tour goes on to its second stop.
  tour.performNext();
  pumpUntil([&] { return !opened.isEmpty(); });
  EXPECT_EQ(opened.front().song.id, u"a"_s);
  ASSERT_TRUE(opened.front().librarySequence);
  EXPECT_EQ(opened.front().librarySequence->position(), 0);
  EXPECT_EQ(tour.stopNumber(), 2) << "opening the song advances the tour";
  // The tour is shared by the whole process and would otherwise still be running in the next test.
  tour.resetForTesting();
}

TEST_F(SongsTab, ANewSongFromTheEditorIsHighlightedOnceTheListShowsIt) {
  showAlphaBravoCharlie();
  run(u"song.new"_s);
  ASSERT_EQ(log, QStringList{u"editor:new"_s});
  ASSERT_TRUE(onCreated);
  // The editor reports the id before the song is in the database, so the tab has to keep it until
  // a list that contains it arrives.
  onCreated(u"n"_s);
  navigator->pop();
  drainEvents();
  addSong(u"n"_s, u"Bingo"_s);
  pumpUntil([&] { return songs()->visibleSongs().size() == 4 && list(); });
  // "Bingo" sorts between "Alpha" and "Bravo", so the new song is found at index 1.
  pumpUntil([&] { return list() && list()->highlightedIndex() == 1; });
  EXPECT_EQ(songs()->visibleSongs()[1].id, u"n"_s);
}

TEST_F(TrashTab, ARestoreSaysWhyItFailedAndEachMessageTakesTheBarsOnScreenAway) {
  showSongs(kLocalBand);
  trashSong(u"gone"_s, kLocalBand, 1);
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  // Copied, because the same item is restored twice: once while the write fails and once when it
  // can succeed.
  const TrashedItem gone = trash->visibleItems().front();
  bars->showMessage(u"An earlier message"_s);
  // The restore's write fails: a table of the connection's own shadows the
  // songs table.
  exec(u"CREATE TEMP TABLE songs (id TEXT)"_s, {}, {});
  runTask(trash->restore(gone));
  // Dropped before the check below, which would otherwise read the shadow table and not the real
  // song.
  exec(u"DROP TABLE temp.songs"_s, {}, {});
  EXPECT_EQ(bars->currentMessage(), u"Could not restore \"gone\""_s);
  EXPECT_EQ(scalar(u"SELECT deleted FROM songs WHERE id = 'gone'"_s), 1);
  runTask(trash->restore(gone));
  EXPECT_EQ(bars->currentMessage(), u"Restored \"gone\""_s);
  bars->removeCurrentMessage();
  // Three messages were shown one after the other. An empty bar after removing the last one shows
  // that the earlier ones were replaced and not queued.
  EXPECT_TRUE(bars->currentMessage().isEmpty()) << "no message waits behind the one shown";
}

TEST_F(TrashTab, ARestorePastTheCloudLimitShowsTheLimitAndKeepsTheSongInTheTrash) {
  // Fills the band exactly to its limit, so the one trashed song would be the first above it.
  seedSongs(kSyncedBand, static_cast<int>(kCloudBandSongLimit));
  trashSong(u"gone"_s, kSyncedBand, 1);
  showSongs(kSyncedBand);
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  runTask(trash->restore(trash->visibleItems().front()));
  drainEvents();
  EXPECT_EQ(bars->currentMessage(), cloudBandSongLimitMessage());
  EXPECT_EQ(scalar(u"SELECT deleted FROM songs WHERE id = 'gone'"_s), 1);
}

TEST_F(TrashTab, ANeverSyncedSongInACloudBandGoesRightAfterTheQuestionAndATileMenuFollowsTheRight) {
  LocalIdentity::instance().markAuthResolved();
  LocalIdentity::instance().setUid(u"user-1"_s);
  showSongs(kSyncedBand);
  trashSong(u"gone"_s, kSyncedBand, 0);
  trashSong(u"kept"_s, kSyncedBand, 0);
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 2; });
  std::optional<TrashedItem> gone;
  // Picked by id, so the test does not depend on the order in which the Trash lists the two songs.
  for (const TrashedItem& item : trash->visibleItems())
    if (item.id() == u"gone"_s) gone = item;
  ASSERT_TRUE(gone);
  auto purging = startPurge(*gone);
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  press(dialog, u"Delete Forever"_s);
  pumpUntil([&] { return purging->finished(); });
  EXPECT_EQ(count(u"songs"_s, u"id = 'gone'"_s), 0);
  EXPECT_TRUE(erased.isEmpty()) << "no cloud copy, nothing to erase";

  // Without the right the tile's menu has no "Delete forever".
  navigator->pop();
  pumpUntil([&] { return !trash; });
  BandRights rights;
  rights.canDeleteForever = false;
  // In place before the Trash is opened again, so the new screen is built with these rights from
  // the start.
  new BandScope(host.get(), rights);
  openTrash();
  pumpUntil([&] { return trash->visibleItems().size() == 1; });
  auto* actions = trashBody()->findChild<QAbstractButton*>(u"trash-item-actions"_s);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->toolTip(), u"Item actions"_s);
  actions->click();
  drainEvents();
  QWidget* menu = shownMenu(host.get());
  ASSERT_NE(menu, nullptr);
  // Compared as a whole list, so any further entry would fail the test as well.
  EXPECT_EQ(menuTexts(menu), QStringList{u"Restore"_s});
  closeMenu();
}

}  // namespace

namespace {

TEST_F(SongsTab, ATagEditPastTheLimitShowsTheLimitAndNoToast) {
  // One tag short of the limit when the dialog opens; another member's
  // change fills it before the save.
  auto tagsJson = [](int count) {
    // Builds the column's JSON by hand; a count of 2 gives ["t0","t1"].
    QStringList tags;
    for (int i = 0; i < count; ++i) tags << u"\"t%1\""_s.arg(i);
    return u"["_s + tags.join(u',') + u"]"_s;
  };
  addSong(u"a"_s, u"Alpha"_s);
  exec(u"UPDATE songs SET tags_json = ? WHERE id = 'a'"_s, {tagsJson(kSongTagCountLimit - 1)}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1 && list(); });
  list()->move(0);
  drainEvents();
  // This write happens while the dialog is open and names no changed table, so the dialog still
  // believes there is room for one more. The save has to count the stored tags itself and then
  // refuses.
  tagTargets(u"extra,"_s,
             [&] { exec(u"UPDATE songs SET tags_json = ? WHERE id = 'a'"_s, {tagsJson(kSongTagCountLimit)}, {}); });
  pumpUntil([&] { return !bars->currentMessage().isEmpty(); });
  EXPECT_EQ(bars->currentMessage(), u"1 song already has 20 tags."_s);
  EXPECT_EQ(bars->actionButton(), nullptr) << "no undo toast";
  // Read from the database, to show that the refused tag was not written along with the message.
  EXPECT_FALSE(row(u"songs"_s, u"a"_s).at(u"tags_json"_s).toText().contains(u"extra"_s));
}

}  // namespace

namespace {

// Tiles, list rows and compact rows, a tag filter with its chip and the
// selection row, in both themes.
TEST_F(SongsTab, ImagesOfTheArtSizesTheTagFilterAndTheSelectionInBothThemes) {
  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  addSong(u"b"_s, u"Bravo"_s, u"Bea"_s);
  addSong(u"c"_s, u"Charlie"_s, u"Cy"_s);
  exec(u"UPDATE songs SET tags_json = '[\"live\", \"slow\"]', song_key = 'Am', tempo = 96 WHERE id IN ('a', 'c')"_s, {},
       {u"songs"_s});
  for (const QString& theme : {u"dark"_s, u"light"_s}) {
    SCOPED_TRACE(theme.toStdString());
    publishArtSize(6);
    showSongs(kLocalBand, theme);
    pumpUntil([&] { return songs()->visibleSongs().size() == 3 && list(); });
    drainEvents();
    snapshot(u"songs-tiles-tagged-"_s + theme);
    // Step 1 gives the list rows and step 0 the compact ones; the names go into the image files.
    for (const auto& [step, name] : {std::pair{1, u"rows"_s}, std::pair{0, u"compact"_s}}) {
      ownedArtSize->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, step, true));
      // Waits for the old tile to disappear, as neither of the row layouts uses that name.
      pumpUntil([&] { return body()->findChild<QWidget*>(u"song-tile-a"_s) == nullptr; });
      drainEvents();
      snapshot(u"songs-"_s + name + u"-"_s + theme);
    }
    songs()->tagFilter()->toggle(u"live"_s);
    // "a" and "c" have the tag and "b" has none.
    pumpUntil([&] { return songs()->visibleSongs().size() == 2; });
    drainEvents();
    snapshot(u"songs-tag-filter-"_s + theme);
    songs()->scaffold()->selection()->toggle(ListItemId(u"a"_s));
    songs()->scaffold()->selection()->toggle(ListItemId(u"c"_s));
    drainEvents();
    EXPECT_TRUE(shownTexts(songs()->scaffold()).contains(u"2 selected"_s))
        << shownTexts(songs()->scaffold()).join(u'|').toStdString();
    snapshot(u"songs-selection-"_s + theme);
    // The host goes before the next pass publishes a new art size holder, because that replaces
    // the holder this host is still using.
    host.reset();
    drainEvents();
  }
}

}  // namespace

namespace {

// "Import folder of songs..." runs the batch import over the chosen folder:
// the review names the band, and the songs go into it as the signed-out
// user's.
TEST_F(SongsTab, ImportFolderOfSongsReviewsTheChosenFolderAndImportsIntoThisBand) {
  test::FakeFileDialogFacility files;
  setFileDialogFacility(&files);
  const test::TempDir folder;
  files.directory = folder.path();
  // The file name goes into the title, so the two songs are "Song a.cho" and "Song b.cho" and
  // differ from each other and from the existing one.
  for (const QString& name : {u"a.cho"_s, u"b.cho"_s}) {
    QFile file(folder.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{title: Song " + name.toUtf8() + "}\n[C]la\n");
  }
  addSong(u"x"_s, u"Existing"_s);
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1 && list(); });
  run(u"song.importFolder"_s);
  QvDialog* review = nullptr;
  // Other things can be on the navigator while the folder is being read, so `review` is set anew
  // on each try and the wait ends only at a dialog with the right title.
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    review = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
    return review && review->spec().title == u"Import into band-local"_s;
  });
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(files.opened(), 1);
  EXPECT_EQ(review->spec().confirmLabel, u"Import 2 songs"_s);
  review->confirm();
  pumpUntil([&] { return songs()->visibleSongs().size() == 3; });
  // The existing song was written by "u", so it is not counted here: three songs are in the list
  // and two belong to the import.
  EXPECT_EQ(count(u"songs"_s, u"band_id = 'band-local' AND updated_by = 'local-user' AND deleted = 0"_s), 2);
  setFileDialogFacility(nullptr);
}

// A tile writes its tag names out from 150 px; a narrower one shows only
// the dots.
TEST_F(SongsTab, TileTagNamesAreWrittenOutFrom150Px) {
  LibraryArtSizeHolder* holder = publishArtSize(6);
  addSong(u"a"_s, u"Alpha"_s);
  exec(u"UPDATE songs SET tags_json = '[\"live\", \"slow\"]' WHERE id = 'a'"_s, {}, {u"songs"_s});
  showSongs(kLocalBand);
  pumpUntil([&] { return songs()->visibleSongs().size() == 1 && list(); });
  bool narrow = false;
  bool wide = false;
  // Goes through the tile steps and reads the width the grid really chose, since that depends on
  // the window as well as on the step.
  for (int step = 2; step < 10; ++step) {
    SCOPED_TRACE(step);
    holder->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, step, true));
    drainEvents();
    auto* grid = qobject_cast<LibraryTileGrid*>(body());
    ASSERT_NE(grid, nullptr);
    const qreal width = grid->layoutNow().tileWidth;
    QWidget* tile = body()->findChild<QWidget*>(u"song-tile-a"_s);
    if (!tile || width <= 0) continue;
    // The narrowest tiles have no tag row at all.
    auto* tags = tile->findChild<TileTagNames*>();
    if (!tags) continue;
    // A tile of exactly 150 still counts as wide. Below that the names are an empty list.
    EXPECT_EQ(tags->names(), width >= 150 ? (QStringList{u"live"_s, u"slow"_s}) : QStringList()) << width;
    (width >= 150 ? wide : narrow) = true;
  }
  // Without this the loop could pass with tiles from one side of the limit alone.
  EXPECT_TRUE(narrow && wide) << "both sides of 150 px were seen";
}

// With the key hints switched off (a touch screen) the empty state says
// "Tap + to add a song" in their place; a member who may not add sees none.
TEST_F(SongsTab, WithoutKeyHintsTheEmptyStateGivesTheTouchHint) {
  // A song in the trash brings up the plain empty state, where the hint stands, and not the
  // welcome card.
  trashSong(u"gone"_s, kLocalBand, 1);
  // A value shared by the whole process, so it is reset at the end of the test; the reset also
  // brings the key hints back on screen.
  shortcutHintsOff().setValue(true);
  showSongs(kLocalBand, u"light"_s);
  pumpUntil([&] { return qobject_cast<LibraryEmptyState*>(body()) != nullptr; });
  drainEvents();
  QStringList texts = shownTexts(body());
  EXPECT_TRUE(texts.contains(u"Tap + to add a song"_s)) << texts.join(u'|').toStdString();
  EXPECT_FALSE(texts.contains(u"to create a new song"_s));
  // Built before it stood under the window, the title still takes the
  // light theme's colour.
  auto* title = body()->findChild<QLabel*>(u"empty-state-title"_s);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), themeForPainting(title).text.titleSmall.color);
  EXPECT_EQ(themeForPainting(title).scheme.surface, buildAppTheme(AppThemeChoice::warmUp).scheme.surface);
  snapshot(u"songs-empty-touch-light"_s);
  BandRights rights;
  rights.canEdit = false;
  new BandScope(host.get(), rights);
  songs()->scaffold()->rebuild();
  // The rebuild after the change of rights shows when the button for a new song has gone.
  pumpUntil([&] { return !shownTexts(body()).contains(u"New song"_s); });
  EXPECT_FALSE(shownTexts(body()).contains(u"Tap + to add a song"_s));
  shortcutHintsOff().resetForTesting();
  pumpUntil([&] { return shownTexts(body()).contains(u"opens the menu"_s); });
}

// The light theme's images of the welcome card, the empty states, a lyrics
// search, the Trash's rows, its empty state and the delete-forever dialog.
TEST_F(TrashTab, LightImagesOfTheEmptyStatesLyricsSearchAndTheTrash) {
  LibraryArtSizeHolder* holder = publishArtSize(6);
  showSongs(kLocalBand, u"light"_s);
  pumpUntil([&] { return qobject_cast<EmptyBandWelcomeCard*>(body()) != nullptr; });
  drainEvents();
  snapshot(u"songs-welcome-light"_s);
  openTrash();
  pumpUntil([&] { return shownTexts(trashBody()).contains(u"Trash is empty"_s); });
  drainEvents();
  snapshot(u"trash-empty-light"_s);
  navigator->pop();
  pumpUntil([&] { return !trash; });

  // The first trashed song ends the welcome card: the text behind the closed Trash changes to "No
  // songs yet".
  trashSong(u"gone"_s, kLocalBand, 3);
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs yet"_s); });
  drainEvents();
  snapshot(u"songs-empty-light"_s);

  addSong(u"a"_s, u"Alpha"_s, u"Ann"_s);
  addSong(u"b"_s, u"Bravo"_s, u"Bea"_s);
  // The trashed song gets the same chart as Alpha. The lyrics search below must still find one
  // song, since those in the trash are not searched.
  exec(
      u"UPDATE songs SET chordpro_body = '[C]Down by the river where the night is long', song_key = 'G', "
      u"tempo = 96, tags_json = '[\"live\"]' WHERE id IN ('a', 'gone')"_s,
      {}, {u"songs"_s});
  pumpUntil([&] { return songs()->visibleSongs().size() == 2 && list(); });
  songs()->scaffold()->searchController()->setText(u"zzz"_s);
  pumpUntil([&] { return shownTexts(body()).contains(u"No songs match your search"_s); });
  drainEvents();
  snapshot(u"songs-no-match-light"_s);
  songs()->scaffold()->searchController()->setText(u"night"_s);
  songs()->scaffold()->lyricsButton()->click();
  pumpUntil([&] { return songs()->visibleSongs().size() == 1; });
  holder->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, 1, true));
  pumpUntil([&] { return body()->findChild<QWidget*>(u"song-row-a"_s) != nullptr; });
  drainEvents();
  snapshot(u"songs-lyrics-light"_s);
  // An empty text ends the search, so the next steps start from the whole list.
  songs()->scaffold()->searchController()->setText(QString());
  drainEvents();

  seedSetlists(kLocalBand, 1, true);
  openTrash();
  // One trashed song and one trashed setlist.
  pumpUntil([&] { return trash->visibleItems().size() == 2; });
  pumpUntil([&] { return trashBody()->findChild<QWidget*>(u"trash-row-gone"_s) != nullptr; });
  drainEvents();
  // The art stands whole inside its row.
  auto* songRow = trashBody()->findChild<ArtListRow*>(u"trash-row-gone"_s);
  ASSERT_NE(songRow, nullptr);
  auto* art = songRow->findChild<SongArtwork*>();
  ASSERT_NE(art, nullptr);
  // The art's rectangle is mapped into the row's frame first, because the two may have different
  // parents.
  EXPECT_TRUE(songRow->frame()->rect().contains(QRect(art->mapTo(songRow->frame(), QPoint(0, 0)), art->size())))
      << art->height() << " in " << songRow->frame()->height();
  snapshot(u"trash-rows-light"_s);
  holder->replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, 0, true));
  pumpUntil([&] { return trashBody()->findChild<CompactArtRow*>() != nullptr; });
  drainEvents();
  snapshot(u"trash-compact-light"_s);
  auto purging = startPurge(trash->visibleItems().front());
  QvDialog* dialog = dialogOnTop();
  ASSERT_NE(dialog, nullptr);
  drainEvents();
  snapshot(u"trash-delete-forever-light"_s);
  press(dialog, u"Cancel"_s);
  // A cancel ends the task too, and both items are still there afterwards.
  pumpUntil([&] { return purging->finished(); });
  EXPECT_EQ(trash->visibleItems().size(), 2u);
}

}  // namespace
