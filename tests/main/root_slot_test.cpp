/*
 * Runs the program's real start-up over a temporary data folder and then drives the shown root
 * with keys, clicks and menu entries, as a user would. A test first sets the neighbours it needs,
 * because start() builds the environment from them, then starts, finds a screen and works on it.
 * Most results arrive on later turns of the event loop, so a test waits with pumpUntil for
 * something visible before its next step. Screens and headers may be rebuilt in between, so
 * widgets are looked up again or held in a QPointer. A second start within one test needs the
 * views deleted first, then TearDown, a reset of the process state and SetUp.
 */
#include "main/startup/root_slot.h"

#include "band/active_band_controller.h"
#include "chordpro/note_anchor.h"
#include "core/background_task.h"
#include "core/process_state.h"
#include "db/migrations/library_schema.h"
#include "db/sqlite_connection.h"
#include "export/metadata_merge.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/fake_keyboard_state.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_window.h"
#include "fakes/loopback_http_server.h"
#include "fakes/recording_click_engine.h"
#include "fakes/recording_neighbours.h"
#include "fakes/unlockable_vfs.h"
#include "import/tour_library.h"
#include "import/ug_test_pages.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_registry.h"
#include "main/screens/lock_unavailable_notice.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/launch.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_button.h"
#include "menu/menu_states.h"
#include "menu/shortcuts_help.h"
#include "pdf/pdf_page_cache.h"
#include "pdf/pdf_zoom_controller.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "screens/chart_view/chart_view_layout.h"
#include "screens/chart_view/chart_view_screen.h"
#include "screens/chart_view/chart_view_state.h"
#include "screens/editor/chart_text_field.h"
#include "screens/editor/chord_pro_intellisense.h"
#include "screens/editor/song_edit_builder.h"
#include "screens/editor/song_edit_screen.h"
#include "screens/print/print_preview_body.h"
#include "screens/print/print_preview_screen.h"
#include "screens/songs/song_list_screen.h"
#include "screens/stage/performance_screen.h"
#include "screens/trash/trash_screen.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "support/test_pdf.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/chrome/window_controls.h"
#include "ui/chrome/window_drag_area.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/library/library_tile.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/pdf_chart/pdf_chart_view.h"
#include "ui/qv_dialog.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/update_available_dialog.h"
#include "ui/window/app_window.h"
#include "updates/update_manifest.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kLockNotice =
    u"This library is on a drive that can't be locked, so keep only one Quorvella open on it."_s;

// The bundled sample library seeded as on an earlier launch, its band
// active, before the root view is built.
QCoro::Task<> sampleLibraryBefore(StartupSlot build, StartupContext* context) {
  // `build` was taken by value and so lives as long as this coroutine. The context is just pointed
  // to and must outlive the task.
  QCoro::Task<FirstRunBands> seeding = seedFirstRunBands(*context->repositories, u"user-1"_s);
  const FirstRunBands bands = co_await std::move(seeding);
  // Stored as the first run stores it, so that a later start finds it.
  QCoro::Task<> storing =
      context->repositories->settings().set(QString::fromUtf16(kActiveBandIdKey), bands.sampleBand.id);
  co_await std::move(storing);
  // The stored id serves a later start; this run takes its active band from the controller.
  context->activeBand->setValue(bands.sampleBand.id);
  // Last, because the root view must find the band and its songs already there when it is built.
  QCoro::Task<> marking = seededBefore(std::move(build), context);
  co_await std::move(marking);
}

// A first-run seeding that makes the sample band once the test releases it.
QCoro::Task<FirstRunBands> seedWhenReleased(QFuture<void> release, const Repositories& repositories) {
  // Suspends the seeding until the test finishes the promise. `repositories` is a reference used
  // after this point, so the repositories must stay open for as long as the seeding is held.
  co_await release;
  QCoro::Task<Band> creating = repositories.bands().create(
      NewBand{.bandCode = u"LOCAL1"_s, .name = u"Sample Band"_s, .updatedBy = u"local-user"_s, .id = {}});
  Band sample = co_await std::move(creating);
  // A band without songs or artwork is enough for a test that is about the timing of the seeding.
  co_return FirstRunBands{.sampleBand = sample, .songCount = 0, .attachArt = {}};
}

// The real start-up over a fresh data folder, with every slot filled as
// the program fills it, every neighbour a recording fake and the fake
// window as the app's window. The recording click engine comes first, so
// that it outlives the root in the window, which prepares it.
class RootSlot : private RecordingClickEngineInPlace, public StartupFixture {
 protected:
  // Also called by hand, after TearDown, by the tests that start the program twice.
  void SetUp() override {
    // The stand-in tab pages, under the window's own top bar.
    neighbours.songListScreen = {};
    neighbours.setlistListScreen = {};
    installDataFolder();
    installDatabaseProvider();
    window.resize(1000, 700);
    window.show();
    setAppWindowController(&fakeWindow);
  }
  void TearDown() override {
    // The shell's maintenance ends before its database goes.
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    // The start-up goes while the fake window and the database provider are still in place, and
    // those two are taken out after it.
    startup.reset();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
  }

  // Runs the sequence to its outcome; `seeded`: as on a later launch, with
  // the bundled sample library when `sampleLibrary`.
  void start(bool seeded = true, bool sampleLibrary = false) {
    // The neighbours are taken over here, so a test that replaces one must do so before it calls
    // start().
    StartupEnvironment environment = realEnvironment(neighbours);
    // The sample library comes before `seeded`: with it the second flag has no effect.
    // start(false) leaves the hook as it is, which gives a real first run.
    if (sampleLibrary) {
      // The capture copies the hook before it is overwritten. The new hook can thus seed first and
      // then call the one it replaces, without calling itself.
      environment.hooks.rootView = [build = environment.hooks.rootView](StartupContext& c) {
        return sampleLibraryBefore(build, &c);
      };
    } else if (seeded) {
      environment.hooks.rootView = [build = environment.hooks.rootView](StartupContext& c) {
        return seededBefore(build, &c);
      };
    }
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 30s);
    // A failed assertion here leaves start() but not the test that called it, so that test goes on
    // and fails again at its next steps.
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
  }

  // The shown top bar titled `title`, once there is one.
  AppTopBar* shownBar(const QString& title) const {
    AppTopBar* found = nullptr;
    pumpUntil([&] {
      // Searched afresh on each turn, since pages come and go while the test waits. Hidden pages
      // may have a bar with the same title, hence the check for visibility.
      for (AppTopBar* bar : content()->findChildren<AppTopBar*>()) {
        auto* shown = bar->findChild<TopBarTitle*>();
        if (bar->isVisible() && shown && shown->text() == title) found = bar;
      }
      return found != nullptr;
    });
    // Null if no such bar has shown; callers that go on to use the bar rely on it having been
    // found.
    return found;
  }
  // The Songs tab once it shows.
  SongListScreen* shownSongs() const {
    SongListScreen* found = nullptr;
    pumpUntil([&] {
      found = content()->findChild<SongListScreen*>();
      // Being there is not enough: the tab can exist before it is on screen.
      return found && found->isVisible();
    });
    return found;
  }
  void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // `button` is the one that caused the event and `buttons` those still held: a press has the
    // left one in both, a move in `buttons` alone, a release in `button` alone.
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    // Delivered straight to the target, without a hit test, so a caller must make sure that `at`
    // is a point where no child would take the event.
    QApplication::sendEvent(target, &event);
    drainEvents();
  }

  RecordingNeighbours fakes;
  // Initialised from `fakes`, which therefore has to be declared before it.
  StartupNeighbours neighbours = fakes.neighbours();
  std::unique_ptr<QuorvellaStartup> startup;
};

// What a top bar shows from left to right: titles by their text, the rest
// by object name or class.
QStringList barParts(AppTopBar* bar) {
  QStringList parts;
  QLayout* row = bar->findChild<WindowDragArea*>()->layout();
  for (int i = 0; i < row->count(); ++i) {
    QWidget* part = row->itemAt(i)->widget();
    // Stretches and spacers have no widget and are left out. So is the back button, which depends
    // on the page's place in the navigator and not on what the page puts in its bar.
    if (!part || qobject_cast<TopNavBackButton*>(part)) continue;
    if (auto* title = qobject_cast<TopBarTitle*>(part)) {
      parts << title->text();
    } else if (!part->objectName().isEmpty()) {
      parts << part->objectName();
    } else {
      // A class name such as "qv::GlobalMenuButton" is cut after its last "::" and gives
      // "GlobalMenuButton".
      parts << QString::fromLatin1(part->metaObject()->className()).section(u"::"_s, -1);
    }
  }
  return parts;
}

CaptionButton* captionButton(AppTopBar* bar, const QString& label) {
  // Found by the accessible name, which is what a screen reader announces; null when no button has
  // it.
  for (CaptionButton* button : bar->findChild<WindowControls*>()->findChildren<CaptionButton*>()) {
    if (button->accessibleName() == label) return button;
  }
  return nullptr;
}

}  // namespace

TEST_F(RootSlot, TheWindowShowsTheApplicationWithTheLockNoticeOnlyWhenUnlockableInTheUsersTheme) {
  for (const bool unlockable : {false, true}) {
    SCOPED_TRACE(unlockable ? "lock unavailable" : "lock held");
    // Written before start(), so the theme is read from disk as a user's stored choice.
    dir.write(u"data/shared_preferences.json"_s, R"({"qv.theme_mode":"reverb"})");
    if (unlockable) {
      // Affects the second pass: the database is then opened through a file system layer whose
      // locks cannot be had.
      armUnlockableVfs();
      vfs = QString::fromLatin1(kUnlockableVfsName);
    }
    start();
    ASSERT_NE(qobject_cast<QuorvellaApp*>(content()), nullptr) << content()->objectName().toStdString();
    EXPECT_EQ(content()->objectName(), u"QuorvellaApp"_s);
    EXPECT_EQ(window.windowTitle(), u"Quorvella"_s);
    EXPECT_EQ(findThemeOf(content())->choice, AppThemeChoice::reverb);
    // The Songs tab on screen means that the root is complete, so a notice missing after this is
    // really absent.
    shownSongs();
    auto* notice = content()->findChild<LockUnavailableNotice*>();
    EXPECT_EQ(notice != nullptr, unlockable);
    if (unlockable) {
      // The notice is part of the tree at once, but its message can reach the bar later.
      pumpUntil([this] { return !messages.currentMessage().isEmpty(); });
      EXPECT_EQ(messages.currentMessage(), kLockNotice);
      EXPECT_EQ(findThemeOf(notice)->choice, AppThemeChoice::reverb);
      EXPECT_EQ(findThemeOf(&messages)->choice, AppThemeChoice::reverb);
    } else {
      EXPECT_EQ(messages.currentMessage(), u""_s);
    }
    // The next case starts afresh, its root over a fresh process state.
    delete window.takeCentralWidget();
    // Called by hand between the cases, once the old root is deleted. The SetUp at the end of the
    // pass leaves the fixture in the state that the framework's own TearDown expects.
    TearDown();
    resetProcessStateForTesting();
    // Back to the ordinary file system, so that the unlockable one is not used by a later start.
    vfs.clear();
    SetUp();
  }
}

TEST_F(RootSlot, TheSongsBarLeadsToTheWindowControlsAndTheCloseEndsThroughTheExitObserver) {
  start();
  // The Songs tab's header has no window bar; the Setlists page still has.
  shownSongs();
  // Index 1 is the Setlists tab.
  content()->findChild<qv::detail::AppTabShell*>()->select(1);
  AppTopBar* bar = shownBar(u"Setlists"_s);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(barParts(bar),
            QStringList({u"Setlists"_s, u"UpdateIndicatorIcon"_s, u"GlobalMenuButton"_s, u"WindowControls"_s}));
  // The menu button is looked for by name inside its holder, as the holder alone would also be
  // listed without it.
  EXPECT_NE(bar->findChild<GlobalMenuButton*>()->findChild<QWidget*>(u"global-menu-button"_s), nullptr);
  EXPECT_EQ(bar->findChild<UpdateIndicatorIcon*>()->button(), nullptr);  // no update known
  EXPECT_EQ(bar->leading(), nullptr);                                    // the first page
  // One app-wide layer, so the numpad's text navigation is installed once.
  EXPECT_EQ(window.findChildren<AppShortcuts*>().size(), 1);

  captionButton(bar, u"Minimize"_s)->click();
  drainEvents();
  EXPECT_TRUE(fakeWindow.minimized);
  // The same button does both: the first click maximizes, the second restores.
  for (const bool maximized : {true, false}) {
    captionButton(bar, u"Maximize / restore"_s)->click();
    drainEvents();
    EXPECT_EQ(fakeWindow.maximized, maximized);
  }
  auto* area = bar->findChild<WindowDragArea*>();
  const QPoint empty(area->width() / 2, area->height() / 2);
  // The events below go straight to the area, so this makes sure that a real pointer would hit the
  // area there too and not a title or button.
  ASSERT_EQ(area->childAt(empty), nullptr);
  for (const bool maximized : {true, false}) {
    // On empty bar space a double-click toggles as the maximize button does.
    send(area, QEvent::MouseButtonDblClick, empty, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(fakeWindow.maximized, maximized);
  }
  send(area, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
  // The left button is held over a 30-pixel move, which must hand the window over for dragging
  // once and not once per event.
  send(area, QEvent::MouseMove, empty + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
  send(area, QEvent::MouseButtonRelease, empty + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(fakeWindow.calls.count(u"startDragging"_s), 1);

  for (const bool fullScreen : {true, false}) {
    // Sent to whatever has the focus, so full screen does not depend on a particular widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    drainEvents();
    EXPECT_EQ(fakeWindow.fullScreen, fullScreen);
  }
  {
    // An application filter: it reaches a field in the shell and one in a
    // window of its own. Shift+keypad 7 with Num Lock off carries "7",
    // which a field alone would type.
    FakeKeyboardState numLockOff;
    // With Num Lock off, the keypad digits mean navigation.
    numLockOff.numLockOn = false;
    ScopedKeyboardState scopedState(numLockOff);
    // On the stack with a parent: it is destroyed at the end of this block and leaves the parent's
    // list of children, so the root never deletes it a second time.
    QLineEdit inShell(u"hello world"_s, content());
    // Without a parent the field is a window of its own, outside the root's widget tree.
    QLineEdit alone(u"hello world"_s);
    for (QLineEdit* field : {&inShell, &alone}) {
      SCOPED_TRACE(field->parent() ? "in the shell" : "alone");
      field->show();
      field->setFocus();
      field->setCursorPosition(5);
      // Steps from 5 to 4, which is where the selection below begins.
      press(field, {Qt::Key_Left, Qt::KeypadModifier});
      EXPECT_EQ(field->cursorPosition(), 4);
      press(field, {Qt::Key_7, Qt::KeypadModifier | Qt::ShiftModifier, u"7"_s});
      EXPECT_EQ(field->text(), u"hello world"_s);
      // Shift with keypad 7 acts as Shift+Home: from position 4 back to the start it selects the
      // four letters "hell", and no 7 is typed.
      EXPECT_EQ(field->selectedText(), u"hell"_s);
    }
  }

  // The maintenance, still running on a loaded machine, would write its
  // own exit line after the database close.
  pumpUntil([] { return runningStartupMaintenances() == 0; });
  // Starts before the click, since the first exit line is written as soon as the teardown begins.
  testing::internal::CaptureStderr();
  captionButton(bar, u"Close"_s)->click();
  pumpUntil([this] { return fakeWindow.closed; });
  // The measured times differ from run to run, so they are replaced by N before the lines are
  // compared.
  const QStringList lines = withoutMilliseconds(exitLines(testing::internal::GetCapturedStderr()));
  // first() and last() need a list that is not empty.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), u"exit: teardown started via window close"_s);
  // The database must be the last to go, after everything that could still write to it.
  EXPECT_EQ(lines.last(), u"exit: database closed in N ms"_s);
}

TEST_F(RootSlot, APushedPagesBackButtonTakesTheMessageAwayAndPops) {
  start();
  shownSongs();
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  // The bar is given no leading widget, so the back button found below comes from the page being a
  // pushed one.
  column->addWidget(new AppTopBar({.title = new TopBarTitle(u"Pushed"_s)}));
  column->addStretch(1);
  navigator()->push(page);
  AppTopBar* bar = shownBar(u"Pushed"_s);
  auto* back = qobject_cast<TopNavBackButton*>(bar->leading());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->accessibleName(), u"Back"_s);
  // A message is put up beforehand so that the click has something to take away.
  messages.showMessage(u"Saved"_s);
  back->click();
  drainEvents();
  EXPECT_EQ(messages.currentMessage(), u""_s);
  // Nothing left to pop: the first page is on top again.
  EXPECT_FALSE(navigator()->canPop());

  // Esc does what the click does, from the page that holds the focus.
  auto* again = new QWidget;
  again->setFocusPolicy(Qt::StrongFocus);
  (new QVBoxLayout(again))->addWidget(new AppTopBar({.title = new TopBarTitle(u"Pushed again"_s)}));
  navigator()->push(again);
  shownBar(u"Pushed again"_s);
  again->setFocus();
  messages.showMessage(u"Saved"_s);
  // Makes sure that the page really is pushed; otherwise the last check would pass without Esc
  // having done anything.
  ASSERT_TRUE(navigator()->canPop());
  QTest::keyClick(again, Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(messages.currentMessage(), u""_s);
  EXPECT_FALSE(navigator()->canPop());
}

TEST_F(RootSlot, CtrlPPrintsTheHighlightedSong_PlusRebuildsLarger_EscReturnsWithTheHighlightKept) {
  start(true, true);
  SongListScreen* tab = nullptr;
  KeyboardListNavigatorState* list = nullptr;
  pumpUntil([&] {
    tab = content()->findChild<SongListScreen*>();
    // The navigator of the list is asked for on every turn, because the tab may replace it while
    // its songs load.
    list = tab ? shownNavigator(tab->scaffold()->navigatorKey()) : nullptr;
    return list && list->isVisible() && list->itemCount() >= 6;
  });
  ASSERT_TRUE(list);
  // The third row, not the first, so that a highlight which fell back to the start would be
  // noticed at the end.
  list->move(2);
  list->setFocus();
  drainEvents();
  const QString title = tab->visibleSongs().at(2).title;
  ASSERT_FALSE(title.isEmpty());
  // Kept so that the test can tell that Esc came back to this very page.
  QWidget* songs = navigator()->currentRoute();

  // Goes through the window, so the shortcut has to find the highlighted song by itself.
  QTest::keyClick(window.windowHandle(), Qt::Key_P, Qt::ControlModifier);
  PrintPreviewScreen* preview = nullptr;
  pumpUntil(
      [&] {
        preview = dynamic_cast<PrintPreviewScreen*>(navigator()->currentRoute());
        // Three things must be ready: the document, at least one page on screen, and a preview
        // that is no longer working through its pages.
        return preview && preview->lastDocument() && !preview->body()->pageView()->shown().isEmpty() &&
               preview->body()->pageView()->state() == SerialPreview::State::idle;
      },
      60s);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(shownBar(u"Print · "_s + title));
  EXPECT_GE(preview->pageCount(), 1);
  // As many pages on screen as the document has, so none was dropped on the way.
  EXPECT_EQ(preview->body()->pageView()->shown().size(), preview->pageCount());
  EXPECT_EQ(preview->body()->pageView()->shownFailure(), QString());
  // The size is optional; a missing one becomes 0 and fails the next line.
  const double largest = preview->lastDocument()->maxBodySize.value_or(0);
  ASSERT_GT(largest, 0);

  // The equals key is the plus key without Shift.
  QTest::keyClick(window.windowHandle(), Qt::Key_Equal);
  // One step up, with 20 as the limit: 14 would become 15, and 19.5 would become 20.
  EXPECT_EQ(preview->bodySize(), std::min(largest + 1, 20.0));
  // The document is absent while the new one is being made, so its return marks the end of the
  // rebuild.
  pumpUntil([&] { return preview->lastDocument().has_value(); }, 60s);
  EXPECT_EQ(preview->generation(), 1);
  EXPECT_EQ(preview->lastDocument()->maxBodySize, preview->bodySize());

  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  pumpUntil([&] { return navigator()->currentRoute() == songs; });
  // The list was not rebuilt or reset while the preview covered it.
  EXPECT_EQ(list->highlightedIndex(), 2);
}

// Until the stage view opens songs with a PDF chart, a page holding the PDF
// chart view goes onto the real root, under its theme and scopes.
TEST_F(RootSlot, APushedPdfChartShowsItsPagesUnderTheRunningTheme) {
  start();
  shownSongs();
  const QString file = dir.write(
      u"chart.pdf"_s, writeTestPdf({testPdfPageOfLines({u"Amazing grace"_s}), testPdfPageOfLines({u"Verse two"_s})}));
  // A local object that the zoom controller on the page uses, so the page has to be gone before
  // this test returns.
  InMemorySettingsRepository settings;
  auto* page = new QWidget;
  auto* zoom = new PdfZoomController(settings, timers, page);  // goes before the view, with the page
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new AppTopBar({.title = new TopBarTitle(u"PDF chart"_s)}));
  auto* view = new PdfChartView(PdfChartViewInputs{.file = file, .storedRef = std::nullopt, .zoom = zoom},
                                PdfChartView::chartViewPadding(), std::nullopt, nullptr, timers);
  column->addWidget(view, 1);
  navigator()->push(page);
  shownBar(u"PDF chart"_s);
  // The first page must be rendered at its exact size; a provisional picture would not do for the
  // image.
  pumpUntil([&] { return view->pageCache() && view->pageCache()->isExact(0); }, 20s);
  drainEvents();
  EXPECT_FALSE(view->errorMessage().has_value());
  const QImage shown = window.grab().toImage();
  writeTestImage(shown, u"pdf_chart", u"pushed_on_the_root");
  const QImage pages = view->grab().toImage();
  // Four pixels from the left edge, at half height, lies beside the page, where the running
  // theme's surface colour must show.
  EXPECT_EQ(pages.pixelColor(4, pages.height() / 2), themeOf(view).scheme.surface);
  // Pops the page, and the drain below finishes its removal, while `settings` still exists.
  navigator()->pop();
  drainEvents();
}

// As a new user meets it: the empty band's welcome card, "Start your
// songbook", a title and Ctrl+Enter; the song is written, the editor
// closes and the Songs tab lists it.
TEST_F(RootSlot, TheWelcomeCardsFirstRowOpensANewSongThatTheSongsTabThenLists) {
  neighbours.songEditScreen = songEditScreenBuilder();
  start();
  SongListScreen* tab = shownSongs();
  EmptyBandWelcomeCard* card = nullptr;
  pumpUntil([&] {
    card = content()->findChild<EmptyBandWelcomeCard*>();
    return card && card->isVisible();
  });
  // Started and not waited for, so that the test can go on and type into the editor which this
  // opens.
  runDetached(card, u"welcome row"_s, card->activate(0));
  // The editor is deleted when it closes; the QPointer then becomes null instead of dangling.
  QPointer<SongEditScreen> editor;
  pumpUntil([&] {
    editor = content()->findChild<SongEditScreen*>();
    return editor && editor->isVisible();
  });
  EXPECT_EQ(editor->topBarTitle(), u"New Song"_s);
  // The editor sets the focus on a later turn, and letters typed before that would go elsewhere.
  pumpUntil([&] { return editor->titleField()->hasFocus(); });
  QTest::keyClicks(editor->titleField(), u"First Song"_s);
  QTest::keyClick(editor->titleField(), Qt::Key_Return, Qt::ControlModifier);
  // The editor has closed once nothing is left to pop.
  pumpUntil([&] { return !navigator()->canPop(); });
  // The new song is listed and highlighted.
  pumpUntil([&] {
    // Fetched inside the wait, since there may be no list until the first song has arrived; it can
    // then still be null.
    KeyboardListNavigatorState* list = shownNavigator(tab->scaffold()->navigatorKey());
    return tab->visibleSongs().size() == 1 && tab->visibleSongs().front().title == u"First Song"_s && list &&
           list->highlightedIndex() == 0;
  });
}

// As a new user reads a song: the Songs tab's titles, Down and Enter, the
// chart view of that title; the next song, a transposition, and Esc back
// to the list with its focus.
TEST_F(RootSlot, TheSongsTabOpensAChartThatStepsTransposesAndGoesBack) {
  neighbours.openChartView = chartViewOpener();
  start(true, true);
  SongListScreen* tab = shownSongs();
  KeyboardListNavigatorState* list = nullptr;
  pumpUntil([&] {
    list = shownNavigator(tab->scaffold()->navigatorKey());
    return list && list->isVisible() && list->itemCount() == 6;
  });
  list->setFocus();
  // The focus may rest on the list itself or on a widget inside it; both count.
  pumpUntil([&] { return list->isAncestorOf(QApplication::focusWidget()) || list->hasFocus(); });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  drainEvents();
  // Read back instead of assumed, as Down moves on from whichever row was highlighted before.
  const int chosen = list->highlightedIndex();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QPointer<ChartViewScreen> chart;
  pumpUntil([&] {
    chart = content()->findChild<ChartViewScreen*>();
    // The chart must belong to the current route, so that the keys and clicks below really go to
    // it.
    return chart && chart->isVisible() && navigator()->currentRoute()->isAncestorOf(chart);
  });
  const auto shownTitle = [&] {
    // Looked up on each call, because the header and its title are rebuilt when the song changes.
    QWidget* title = chart->findChild<QWidget*>(u"chartTitle"_s);
    return title ? title->accessibleName() : QString();
  };
  const QString first = chart->state().song().title;
  EXPECT_EQ(shownTitle(), first);
  // The chart steps through the same order as the list, beginning at the row that was chosen.
  EXPECT_EQ(chart->state().playthrough().librarySequence()->position(), chosen);
  auto* next = chart->findChild<QAbstractButton*>(u"chartNextSong"_s);
  ASSERT_TRUE(next);
  QTest::mouseClick(next, Qt::LeftButton);
  // Waits for both the state and the header, since the title on screen can lag behind the song in
  // the state.
  pumpUntil([&] { return chart->state().song().title != first && shownTitle() == chart->state().song().title; });
  auto* stepper = chart->findChild<StepperControl*>(u"chartTransposeStepper"_s);
  ASSERT_TRUE(stepper);
  QTest::mouseClick(stepper->incrementButton(), Qt::LeftButton);
  pumpUntil([&] {
    // Not the `stepper` from above: the transposition rebuilds the header, so that pointer may no
    // longer be valid.
    auto* shown = chart->findChild<StepperControl*>(u"chartTransposeStepper"_s);
    auto* save = chart->findChild<QAbstractButton*>(u"chartSaveDestination"_s);
    // A changed key also offers to be saved, so the save button has to appear along with the "+1".
    return shown && shown->options().valueText == u"+1"_s && save && save->accessibleName() == u"Save to song"_s;
  });
  // The rebuilt header is laid out on the next turn: the image shows it.
  drainEvents();
  writeTestImage(window.grab().toImage(), u"ui/chart_view", u"started_program_transposed");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  pumpUntil([&] { return !navigator()->canPop(); });
  // The focus must come back to the list, or the next arrow key would do nothing there.
  pumpUntil([&] { return list->isAncestorOf(QApplication::focusWidget()) || list->hasFocus(); });
}

// The chart view's commands as a new user drives them by keys and the
// menu: the help, the menu's song info, copy, perform and back, export
// through the save dialog, and delete with undo.
TEST_F(RootSlot, TheChartViewsCommandsRunInTheStartedProgram) {
  FakeFileDialogFacility dialogs;
  TempDir exports;
  // The fake dialog answers with this path, so the export runs through without anyone choosing a
  // file.
  dialogs.savePath = exports.path() + u"/exported.cho"_s;
  // Set process-wide while `dialogs` is local; the last line of the test takes it out again.
  setFileDialogFacility(&dialogs);
  neighbours.openChartView = chartViewOpener(landedChartViewServices());
  start(true, true);
  SongListScreen* tab = shownSongs();
  KeyboardListNavigatorState* list = nullptr;
  pumpUntil([&] {
    list = shownNavigator(tab->scaffold()->navigatorKey());
    return list && list->isVisible() && list->itemCount() == 6;
  });
  list->setFocus();
  pumpUntil([&] { return list->isAncestorOf(QApplication::focusWidget()) || list->hasFocus(); });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QPointer<ChartViewScreen> chart;
  pumpUntil([&] {
    chart = content()->findChild<ChartViewScreen*>();
    return chart && chart->isVisible() && navigator()->currentRoute()->isAncestorOf(chart);
  });
  // A copy: the song is deleted further down and its screen closes, but the title and text are
  // still needed for comparison.
  const Song song = chart->state().song();
  // Null when the top route is no dialog or a dialog of another kind, so it can be used to wait
  // both for opening and for closing.
  const auto topDialog = [&]() -> QvDialog* {
    auto* route = qobject_cast<DialogRoute*>(navigator()->currentRoute());
    return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
  };
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.windowHandle(), k, modifiers);
    QApplication::processEvents();
  };

  key(Qt::Key_F1);
  ShortcutsHelpView* help = nullptr;
  // Searched from the window, since the help need not stand inside the root view.
  pumpUntil([&] { return (help = content()->window()->findChild<ShortcutsHelpView*>()) != nullptr; });
  ASSERT_TRUE(help);
  QStringList groups;
  // These sections come from the registry for this screen's name; they state which groups, and in
  // which order, the help has to offer.
  for (const ShortcutHelpSection& section :
       shortcutSectionsFor(AppShortcutRegistry::forScreen(u"Chart View"_s), QString()))
    groups << section.title;
  EXPECT_EQ(groups, (QStringList{u"Song"_s, u"Display"_s, u"Playback"_s, u"Tempo"_s, u"Navigation"_s}));
  key(Qt::Key_Escape);
  pumpUntil([] { return !shortcutHelpOpen(); });

  key(Qt::Key_F2);
  pumpUntil([] { return GlobalMenuController::instance().isOpen(); });
  const auto choose = [](const QString& label) {
    // The entry's callback is copied out before the menu closes, because the items are built for
    // the open menu. It runs afterwards, so the command starts with the menu out of the way.
    std::function<void()> selected;
    for (const GlobalMenuItem& item : GlobalMenuController::instance().buildItems())
      if (item.label == label) selected = item.onSelected;
    GlobalMenuController::instance().close();
    // An unknown label ends this lambda and not the test; the wait after the call then fails as
    // well.
    ASSERT_TRUE(selected) << label.toStdString();
    selected();
  };
  choose(u"Song info"_s);
  pumpUntil([&] { return topDialog() && topDialog()->isVisible(); });
  EXPECT_EQ(topDialog()->spec().title, u"Song info"_s);
  writeTestImage(window.grab().toImage(), u"ui/chart_view/commands", u"started_program_song_info");
  key(Qt::Key_Escape);
  // The dialog must be gone before the next key, which would otherwise go to it and not to the
  // chart.
  pumpUntil([&] { return !topDialog(); });

  key(Qt::Key_C, Qt::ControlModifier);
  pumpUntil([&] { return messages.currentMessage() == u"Chart copied to clipboard"_s; });
  // The start of the text is enough to tell the chart export from whatever the clipboard held
  // before.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"# Quorvella chart-view clipboard export\n"_s));

  key(Qt::Key_F5);
  PerformanceScreen* stage = nullptr;
  pumpUntil([&] {
    stage = content()->findChild<PerformanceScreen*>();
    return stage && stage->isVisible();
  });
  key(Qt::Key_Escape);
  // The chart is the same screen as before: the QPointer would be null if it had been replaced.
  pumpUntil([&] { return !content()->findChild<PerformanceScreen*>() && chart && chart->isVisible(); });

  key(Qt::Key_F2);
  pumpUntil([] { return GlobalMenuController::instance().isOpen(); });
  choose(u"Export as ChordPro..."_s);
  // The message is waited for first, so that the file is read after the export has finished.
  pumpUntil([&] { return messages.currentMessage().startsWith(u"Exported \""_s); });
  QFile written(dialogs.savePath);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The whole file is compared, so lost or doubled metadata would show.
  EXPECT_EQ(QString::fromUtf8(written.readAll()), mergeMetadataForExport(song));

  key(Qt::Key_Delete);
  pumpUntil([&] { return topDialog() && topDialog()->isVisible(); });
  EXPECT_EQ(topDialog()->spec().title, u"Delete song?"_s);
  key(Qt::Key_Return);
  pumpUntil([&] { return messages.currentMessage() == u"Deleted \""_s + song.title + u"\""_s; });
  // Deleting the song also closes its chart, as there is nothing left to show.
  EXPECT_FALSE(navigator()->canPop()) << "back on the Songs tab";
  pumpUntil([&] { return tab->visibleSongs().size() == 5; });
  // Undo has to work from the Songs tab, although the deletion began on the chart view.
  key(Qt::Key_Z, Qt::ControlModifier);
  pumpUntil([&] { return tab->visibleSongs().size() == 6; });
  setFileDialogFacility(nullptr);
}

TEST_F(RootSlot, AWindowCloseDuringTheFirstRunSeedingWaitsForIt) {
  QPromise<void> release;
  release.start();
  // The lambda holds its own handle to the promise's result, so each call waits for the same
  // release.
  neighbours.seedFirstRunBands = [future = release.future()](const Repositories& repositories, QString) {
    return seedWhenReleased(future, repositories);
  };
  start(false);
  // The welcome text shows while the seeding is still held back, so the close below falls right
  // into it.
  pumpUntil([this] { return content()->findChild<QWidget*>(u"first-run-welcome-text"_s) != nullptr; });

  testing::internal::CaptureStderr();
  fakeWindow.userCloses();
  // Gives the teardown real time to run ahead; without this pause the next check would pass before
  // anything could have happened.
  pumpFor(300ms);
  EXPECT_FALSE(fakeWindow.closed);
  // Lets the seeding go on and make its band, after which the close can come to its end.
  release.finish();
  pumpUntil([this] { return fakeWindow.closed; });
  const QStringList lines = withoutMilliseconds(exitLines(testing::internal::GetCapturedStderr()));
  EXPECT_EQ(lines.first(), u"exit: teardown started via window close"_s);
  // A database closed too early would have made the band's creation fail and left such a line.
  EXPECT_FALSE(lines.join(u'\n').contains(u"seeding failed"_s)) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines.last(), u"exit: database closed in N ms"_s);
}

TEST_F(RootSlot, TheSampleBandsSongsTabFiltersDeletesWithUndoAndTheTrashRestores) {
  neighbours.trashScreen = [](TrashScreenInputs inputs) -> QWidget* { return new TrashScreen(std::move(inputs)); };
  start(true, true);
  SongListScreen* tab = shownSongs();
  ASSERT_TRUE(tab);
  // All six songs and the list are needed, as the next lines use both.
  pumpUntil([&] { return tab->visibleSongs().size() == 6 && shownNavigator(tab->scaffold()->navigatorKey()); });
  KeyboardListNavigatorState* list = shownNavigator(tab->scaffold()->navigatorKey());
  tab->scaffold()->listFocusNode()->requestFocus();
  drainEvents();
  const QString first = tab->visibleSongs().front().title;
  // The search text filters it (typing reaches it through the early key
  // handlers, which this root does not install).
  tab->scaffold()->searchController()->setText(first.left(4));
  // Fewer than six shows that the filter has taken effect; how many remain depends on the titles.
  pumpUntil([&] { return tab->visibleSongs().size() < 6; });
  EXPECT_TRUE(tab->visibleSongs().front().title.startsWith(first.left(4)));
  tab->scaffold()->listFocusNode()->requestFocus();
  // With the focus on the list, Esc clears the search, and all the songs come back.
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  pumpUntil([&] { return tab->visibleSongs().size() == 6; });

  // Asked for again, because the list may have been replaced while the filter changed.
  list = shownNavigator(tab->scaffold()->navigatorKey());
  list->move(0);
  list->setFocus();
  drainEvents();
  QTest::keyClick(window.windowHandle(), Qt::Key_Delete);
  QvDialog* dialog = nullptr;
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator()->currentRoute());
    // Null as long as the top route is not a dialog of this kind, which keeps the wait going.
    dialog = route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
    return dialog && dialog->isVisible();
  });
  EXPECT_EQ(dialog->spec().title, u"Delete song?"_s);
  // Return accepts the question without a button being clicked.
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  // The title read before the filter was set tells that the first row, and no other, was deleted.
  pumpUntil([&] { return messages.currentMessage() == u"Deleted \""_s + first + u"\""_s; });
  pumpUntil([&] { return tab->visibleSongs().size() == 5; });
  QTest::keyClick(window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  pumpUntil([&] { return tab->visibleSongs().size() == 6; });

  // Deleted again, it is restored from the trash.
  list = shownNavigator(tab->scaffold()->navigatorKey());
  list->move(0);
  // The same deletion started by a direct call instead of the key; it asks the same question.
  list->deleteSelected();
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator()->currentRoute());
    return route && route->dialog() && route->dialog()->isVisible();
  });
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  pumpUntil([&] { return tab->visibleSongs().size() == 5; });
  // The page to which Esc must lead back from the trash.
  QWidget* songs = navigator()->currentRoute();
  std::optional<QCoro::Task<>> opening = TrashMenuState::instance().open(tab);
  // An empty result would mean that the trash could not be opened from here.
  ASSERT_TRUE(opening.has_value());
  TrashScreen* trash = nullptr;
  pumpUntil([&] {
    trash = content()->findChild<TrashScreen*>();
    // The items are loaded after the screen shows, and front() below needs at least one.
    return trash && trash->isVisible() && !trash->visibleItems().empty();
  });
  QWidget* item = trash->findChild<QWidget*>(u"trash-tile-"_s + trash->visibleItems().front().id());
  // The trash can show its items as tiles or as rows, each with its own name prefix, so the second
  // is tried when the first finds nothing.
  if (!item) item = trash->findChild<QWidget*>(u"trash-row-"_s + trash->visibleItems().front().id());
  ASSERT_NE(item, nullptr);
  auto* tile = qobject_cast<LibraryTile*>(item);
  // On a tile the click goes to the artwork, on a row to its middle.
  QWidget* target = tile ? tile->inputs().art : item;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
  pumpUntil([&] { return messages.currentMessage() == u"Restored \""_s + first + u"\""_s; });
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  pumpUntil([&] { return navigator()->currentRoute() == songs; });
  pumpUntil([&] { return tab->visibleSongs().size() == 6; });
}

// As a new user edits a chart: the welcome card opens the editor for a new
// song; "{" at the start of its empty chart offers the directives, "ti" and Tab give
// the title directive; Ctrl+F looks the song up on the chart service (here
// on loopback over TLS) and the chosen sheet fills the chart of the new
// song without a question.
TEST_F(RootSlot, AHandedOverChartOpensTheEditorWithSuggestionsAndTheChartLookup) {
  // A server on this machine with a throw-away certificate, so the lookup goes through real TLS
  // without leaving the loopback.
  LoopbackHttpServer service(LoopbackTlsIdentity::throwAway());
  ValueList results{ugResultEntry(u"Blue Moon", service.url(u"/tab/blue-moon"_s))};
  service.route(u"/search.php"_s, LoopbackHttpServer::answering(
                                      200, ugPage(ugSearchStore(Value(std::move(results)))).toUtf8(), "text/html"));
  service.route(
      u"/tab/blue-moon"_s,
      LoopbackHttpServer::answering(
          200, ugPage(ugSheetStore(ValueMap{{u"song_name"_s, u"Blue Moon"_s}}, u"[ch]G[/ch]\nBlue moon"_s)).toUtf8(),
          "text/html"));
  LoopbackHttpServer manifest;
  // The manifest request is answered with 404, so the lookup also has to work without a manifest.
  manifest.route(u"/latest.json"_s, LoopbackHttpServer::answering(404, "gone"));
  // The manifest is kept for the whole process. It is reset here so that none from earlier is
  // used, and again at the end so that this one does not stay.
  resetUpdateManifestForTesting();
  ChartLookupOptions lookup;
  lookup.client.site = UgSite{u"127.0.0.1"_s, u"127.0.0.1"_s, service.port()};
  // The client accepts this one certificate and no other, so the connection works without touching
  // the machine's own certificates.
  lookup.client.tls = LoopbackTlsIdentity::throwAway().trustingOnlyThis();
  lookup.manifest = ManifestClient{.manifestUrl = manifest.url(u"/latest.json"_s)};
  neighbours.songEditScreen = songEditScreenBuilder(lookup);
  start();
  shownSongs();
  EmptyBandWelcomeCard* card = nullptr;
  pumpUntil([&] {
    card = content()->findChild<EmptyBandWelcomeCard*>();
    return card && card->isVisible();
  });
  runDetached(card, u"welcome row"_s, card->activate(0));
  QPointer<SongEditScreen> editor;
  pumpUntil([&] {
    editor = content()->findChild<SongEditScreen*>();
    return editor && editor->isVisible();
  });
  pumpUntil([&] { return editor->titleField()->hasFocus(); });  // a new song starts at its title
  editor->chartField()->setFocus();
  pumpUntil([&] { return editor->chartField()->hasFocus(); });
  // textCursor() returns a copy, so the moved cursor has to be set back on the field to have an
  // effect.
  QTextCursor end = editor->chartField()->textCursor();
  end.movePosition(QTextCursor::End);
  editor->chartField()->setTextCursor(end);
  const auto type = [&](const char* text) {
    // One key at a time through the window, as the suggestions react to typing and not to text
    // that is set.
    for (const char* c = text; *c; ++c) QTest::keyClick(window.windowHandle(), *c);
  };
  type("{");
  ASSERT_EQ(editor->chartSuggestions()->entries().size(), 26);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"screens_editor", u"started_program_directive_list");
  type("ti");
  // Tab takes the suggestion: "{ti" becomes "{title: }", closing brace included.
  QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(editor->chartText(), u"{title: }"_s);
  // Tab was used up by the suggestion and did not move the focus to the next field.
  EXPECT_TRUE(editor->chartField()->hasFocus());

  editor->setTitle(u"Blue Moon"_s);
  QTest::keyClick(window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
  KeyboardListNavigatorState* list = nullptr;
  pumpUntil([&] {
    auto* route = qobject_cast<DialogRoute*>(navigator()->currentRoute());
    list = route ? route->findChild<KeyboardListNavigatorState*>(u"ug-results"_s) : nullptr;
    // Two rows for the single result served, so the count is one higher than the number of
    // results.
    return list && list->itemCount() == 2;
  });
  auto* route = qobject_cast<DialogRoute*>(navigator()->currentRoute());
  // The search starts with the editor's title, so nothing has to be typed again.
  EXPECT_EQ(route->findChild<AdaptiveSearchField*>()->findChild<QLineEdit*>()->text(), u"Blue Moon"_s);
  writeTestImage(window.grab().toImage(), u"screens_editor", u"started_program_ug_picker");
  list->move(0);
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  // Waits for the sheet's text and for the picker to close. `route` is just compared by address,
  // as the dialog behind it may be gone.
  pumpUntil([&] { return editor->chartText().contains(u"Blue moon"_s) && navigator()->currentRoute() != route; });
  // The chosen sheet was fetched once, not again when it was put into the chart.
  EXPECT_EQ(service.requestCount(u"/tab/blue-moon"_s), 1);
  resetUpdateManifestForTesting();
}

// As a new user pins a note: a sample song from the Songs tab, a
// right-click on a lyric line, "Add note", a few words and Ctrl+Enter; the
// pin stands on that line and the note is stored pinned to it.
TEST_F(RootSlot, ANoteAddedFromTheChartViewStandsOnItsLineAndIsStored) {
  neighbours.openChartView = chartViewOpener();
  start(true, true);
  // Used before and after the restart, so both runs reach the chart in the same way.
  const auto openFirstSong = [&]() -> QPointer<ChartViewScreen> {
    SongListScreen* tab = shownSongs();
    KeyboardListNavigatorState* list = nullptr;
    pumpUntil([&] {
      list = shownNavigator(tab->scaffold()->navigatorKey());
      return list && list->isVisible() && list->itemCount() > 0;
    });
    list->setFocus();
    pumpUntil([&] { return list->isAncestorOf(QApplication::focusWidget()) || list->hasFocus(); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QPointer<ChartViewScreen> chart;
    pumpUntil([&] {
      chart = content()->findChild<ChartViewScreen*>();
      // The chart's rows are laid out after the screen shows; the search for a lyric line below
      // needs them.
      return chart && chart->isVisible() && chart->layout().chordProView() &&
             chart->layout().chordProView()->isVisible() && !chart->layout().chordProView()->measures().rows().empty();
    });
    return chart;
  };
  QPointer<ChartViewScreen> chart = openFirstSong();
  ASSERT_TRUE(chart);
  // Copied now, because the song is looked for again after the restart, when this chart no longer
  // exists.
  const QString songId = chart->state().song().id;
  // The first lyric line the chart shows.
  ChordProView* view = chart->layout().chordProView();
  int lyricLine = -1;
  QPoint at;
  // A reference into the view's own rows, used before the note is added and the view rebuilt.
  const std::vector<qv::detail::RenderRow>& rows = view->measures().rows();
  for (size_t i = 0; i < rows.size() && lyricLine < 0; ++i) {
    const auto* row = std::get_if<qv::detail::LineRow>(&rows[i]);
    // Rows of another kind give null here. Rows with folded chord lines are passed over, and so
    // are lines that are not lyrics.
    if (!row || row->foldedChordLines > 0 || row->line->kind() != LineKind::lyric) continue;
    if (collapseWhiteSpace(lineText(*row->line)).isEmpty()) continue;
    // The line's number in the chart, not the row's index: the note is anchored to this number.
    lyricLine = row->firstLine;
    const QRectF rect = view->canvas().rowRect(i);
    // Twelve pixels in from the row's left edge and at half its height, then mapped to the window,
    // because the click is sent to the window handle.
    at = view->canvas().mapTo(&window, QPointF(rect.left() + 12, rect.center().y())).toPoint();
  }
  ASSERT_GE(lyricLine, 0);
  QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, at);
  QWidget* menu = nullptr;
  pumpUntil([&] {
    // The menu is looked for under the window, since it need not be a child of the chart.
    menu = window.findChild<QWidget*>(u"chart-anchored-menu"_s);
    return menu && menu->isVisible();
  });
  QWidget* addNote = nullptr;
  for (QWidget* row : menu->findChildren<QWidget*>(u"chart-anchored-menu-row"_s)) {
    if (row->accessibleName() == u"Add note"_s) addNote = row;
  }
  ASSERT_TRUE(addNote);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    addNote->mapTo(&window, addNote->rect().center()));
  QPlainTextEdit* field = nullptr;
  pumpUntil([&] {
    field = window.findChild<QPlainTextEdit*>(u"note-editor-field"_s);
    // The field must have the focus before the typing starts, or the first letters would be lost.
    return field && field->isVisible() && field->hasFocus();
  });
  QTest::keyClicks(field, u"Breathe before the chorus"_s);
  QTest::keyClick(window.windowHandle(), Qt::Key_Return, Qt::ControlModifier);
  // Looks through the notes placed on the screen for this text on this line, so it tests what is
  // drawn and not what is stored.
  const auto pinnedOn = [](ChartViewScreen& screen, int line) {
    for (const NoteRowPlacement& placed : screen.layout().chordProView()->notePlan().rows) {
      for (const ResolvedNote& note : placed.notes) {
        if (note.lineIndex == line && note.note.body == u"Breathe before the chorus"_s) return true;
      }
    }
    return false;
  };
  // `chart` is tested on every turn because the QPointer becomes null if the screen is replaced.
  pumpUntil([&] { return chart && pinnedOn(*chart, lyricLine); });
  // The rebuilt header is laid out on the next turn: the image shows it.
  drainEvents();
  writeTestImage(window.grab().toImage(), u"ui/chart_view/notes", u"started_program_note_added");

  // Stored as a note of its own, pinned to that line.
  const QList<Note> stored =
      runTask(chart->state().inputs().repositories->notes().listForSong(u"local-user"_s, songId));
  // Exactly one note, so the editor did not store it twice.
  ASSERT_EQ(stored.size(), 1);
  // The anchor is optional; a note stored without a line would compare unequal and fail.
  EXPECT_EQ(stored.front().lineAnchor, std::optional<qint64>(lyricLine));
  EXPECT_EQ(stored.front().body, u"Breathe before the chorus"_s);

  // The program closed and started again over the same data folder: the
  // song shows the note on its line. The closed program's views go before
  // its services.
  delete window.centralWidget();
  TearDown();
  // Process-wide objects still hold the first run's state; without the reset the second start
  // would not be like a new program.
  resetProcessStateForTesting();
  SetUp();
  neighbours.openChartView = chartViewOpener();
  // No sample library this time: the band and its songs must come from the database of the first
  // run. Seeding again would add to what is being tested.
  start(true, false);
  QPointer<ChartViewScreen> reopened = openFirstSong();
  ASSERT_TRUE(reopened);
  // The first song in the list is the same one as before, so the note is looked for on the right
  // chart.
  EXPECT_EQ(reopened->state().song().id, songId);
  pumpUntil([&] { return reopened && pinnedOn(*reopened, lyricLine); });
}
