// The root view over a probe home: its scopes and their order, the frame
// (title, locale, theme and its animated change, navigator), the lock
// notice, the text scale, the player callbacks and the metronome's
// lifetime.
#include "main/shell/quorvella_app.h"

#include "band/active_band_controller.h"
#include "fakes/fake_keyboard_state.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/fake_window.h"
#include "fakes/library_database_fixture.h"
#include "fakes/recording_click_engine.h"
#include "fakes/recording_neighbours.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/keyboard_hints.h"
#include "main/process_objects.h"
#include "main/screens/lock_unavailable_notice.h"
#include "main/shell/theme_transition.h"
#include "main_test_support.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_host.h"
#include "menu/menu_states.h"
#include "reference/audio/local_audio_player_controller.h"
#include "repositories/drift_repositories.h"
#include "settings/display_settings.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_image.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/keyboard/key_cap_style.h"
#include "ui/keyboard/key_caps.h"
#include "ui/launch_external_url.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/playback/mini_player_bar.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Lets the audio controller exist without any sound: it throws instead of returning a player, so a
// test that came to need one would get an AudioPlaybackError.
class NoPlayback final : public LocalAudioFacility {
 public:
  std::unique_ptr<LocalAudioPlayer> createPlayer() override { throw AudioPlaybackError(u"none"_s); }
};

// The home the root is given: two tab pages (Songs shown, Setlists behind
// it), a field and a key cap. It notes the scopes it finds while it is
// being built.
class ProbeHome : public QWidget {
 public:
  // The look-ups run in the constructor, so they succeed just when `parent` already stands under
  // the scopes. A scope set up after the home was built would leave its value here null, false or
  // empty.
  explicit ProbeHome(QWidget* parent) : QWidget(parent) {
    const AppTheme* theme = findThemeOf(this);
    // The choice is copied, so it still tells the theme of that moment after a later change.
    if (theme) themeAtBirth = theme->choice;
    audioAtBirth = AudioPlayerScope::maybeOf(this);
    bandScopeAtBirth = scopeOf<BandScope>(this) != nullptr;
    shortcutsAtBirth = AppShortcuts::of(this) != nullptr;
    setObjectName(u"probe-home"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(u"Probe home"_s, this);
    column->addWidget(title);
    field = new QLineEdit(this);
    column->addWidget(field);
    caps = new KeyCapsLabel(u"Ctrl+K"_s, true, this);
    column->addWidget(caps);
    tabs = new QStackedWidget(this);
    // The pages are made without a parent; the stack takes ownership when they are added.
    tabs->addWidget(new QLabel(u"Songs"_s));
    tabs->addWidget(new QLabel(u"Setlists"_s));
    column->addWidget(tabs);
    column->addStretch(1);
  }
  QLineEdit* field;
  KeyCapsLabel* caps;
  QStackedWidget* tabs;
  // Empty means that no theme was found, which no AppThemeChoice value could say.
  std::optional<AppThemeChoice> themeAtBirth;
  LocalAudioPlayerController* audioAtBirth = nullptr;
  bool bandScopeAtBirth = false;
  bool shortcutsAtBirth = false;
};

// Holds all that the root is given, over a temporary preferences folder and the library database.
// A test takes inputs(), changes the fields it is about and hands them to show(), which builds a
// new window and root each time.
class QuorvellaAppTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    // The preferences storage must point at the temporary folder before displayOver() and the
    // video position controller below are given processPreferences().
    runTask(configureSharedPreferencesStorage(prefsDir.path()));
    setUrlLauncher(&launcher);
    repos = std::make_shared<DriftRepositories>(db());
    // Points at the settings inside the repositories but shares the ownership of the whole object,
    // so whoever holds `settings` keeps `repos` alive.
    settings = std::shared_ptr<const SettingsRepository>(repos, &repos->settings());
    display = displayOver(settings, processPreferences());
    // Starts away from (1.0, 1.0), so that a test can see the reset to that corner happen.
    display.videoPosition =
        std::make_unique<VideoPositionController>(VideoDockPosition{.x = 0.2, .y = 0.3}, processPreferences());
    localAudio = std::make_shared<LocalAudioPlayerController>(settings, std::make_unique<NoPlayback>(),
                                                              [](const PlaybackFailure&) {});
  }
  void TearDown() override {
    // The root goes first, while the display settings, players and metronome it points to still
    // exist. The drain then runs deletions that were put off, before the launcher, the preferences
    // and last the database are taken away.
    window.reset();
    drainEvents();
    setUrlLauncher(nullptr);
    resetSharedPreferencesForTesting();
    LibraryDatabaseTest::TearDown();
  }

  // Each call makes a new set of inputs over the same shared objects, so several roots in one test
  // see the same settings and players. `messages` stays null here; show() fills it in when the
  // lock notice needs it.
  QuorvellaAppInputs inputs() {
    return QuorvellaAppInputs{
        .repositories = repos,
        .display = &display,
        .activeBand = activeBand,
        .localAudio = localAudio,
        .youtube = youtube,
        .spotify = spotify,
        .dockedVideoHidden = nullptr,
        .songArt = nullptr,
        .metronome = &metronome,
        .navigatorKey = &appNavigatorKey(),
        .lockUnavailable = false,
        .messages = nullptr,
        .buildHome =
            [this](QWidget* parent) {
              // Remembered for the test; `home` points to the latest root's home and changes with
              // each show().
              home = new ProbeHome(parent);
              return home;
            },
        .systemTextScale = {},
    };
  }

  // The window the builder shows the root in: the root is its content,
  // which its message bar reads.
  void show(QuorvellaAppInputs given) {
    // The assignment deletes the window of an earlier show() together with its root, before the
    // new root is built below. Two roots therefore never share the navigator key or the metronome.
    window = std::make_unique<QWidget>();
    window->setFont(testFont(14));
    // Made before the root, because the root's inputs must already carry the bar when the lock was
    // unavailable.
    bars = new MessageBarHost(window.get(), timers);
    if (given.lockUnavailable) given.messages = bars;
    root = new QuorvellaApp(std::move(given), window.get());
    (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
    window->layout()->addWidget(root);
    // The root is registered as the overlay layer's content before the window shows.
    OverlayLayer::of(window.get()).setContent(root);
    window->resize(720, 480);
    window->show();
    // QApplication::focusWidget() gives the focus widget of the active window, so the focus checks
    // need this window to be active.
    QApplication::setActiveWindow(window.get());
    drainEvents();
  }

  // Returns when the setting is made. The animated change of colours that it starts in the root
  // goes on after that.
  void changeTheme(AppThemeChoice choice) { runTask(display.theme->setTheme(choice)); }

  // Finds the animation by its object name; null when the root has none. Callers look it up again
  // after each change instead of keeping the pointer.
  QVariantAnimation* themeAnimation() const { return root->findChild<QVariantAnimation*>(u"theme-transition"_s); }

  TempDir prefsDir;
  FakeTimers timers;
  FakeUrlLauncher launcher;
  std::shared_ptr<DriftRepositories> repos;
  std::shared_ptr<const SettingsRepository> settings;
  DisplaySettings display;
  std::shared_ptr<ActiveBandController> activeBand = std::make_shared<ActiveBandController>();
  std::shared_ptr<LocalAudioPlayerController> localAudio;
  // Both recording players write to this one log, so a test can look for either one's calls in the
  // same list.
  std::shared_ptr<SeamLog> log = std::make_shared<SeamLog>();
  std::shared_ptr<RecordingYoutubePlayer> youtube = std::make_shared<RecordingYoutubePlayer>(log);
  std::shared_ptr<RecordingSpotifyPlayer> spotify = std::make_shared<RecordingSpotifyPlayer>(log);
  RecordingClickEngine metronome;
  std::unique_ptr<QWidget> window;
  MessageBarHost* bars = nullptr;
  QuorvellaApp* root = nullptr;
  ProbeHome* home = nullptr;
};

// How far below the root the scope of type T stands (0: on the root),
// found from `view`; -1 when none stands above it.
template <class T>
int depthOf(const QWidget* view, const QWidget* root) {
  T* scope = scopeOf<T>(view);
  if (!scope) return -1;
  int depth = 0;
  // Counts the steps from the scope's parent up to the root: a parent that is the root gives 0, a
  // child of the root gives 1. If the root is not met, the count runs on to the top of the object
  // tree.
  for (const QObject* o = scope->parent(); o && o != root; o = o->parent()) ++depth;
  return depth;
}

TEST_F(QuorvellaAppTest, TheScopesStandInTheirOrderAboveTheNavigatorsHome) {
  show(inputs());
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(root->navigator()->currentRoute(), home);
  // Listed from the outermost scope to the innermost, the order the loop below checks.
  const int depths[] = {
      depthOf<KeyboardHintsScope>(home, root),   depthOf<ChordShadingScope>(home, root),
      depthOf<SectionColourScope>(home, root),   depthOf<ThemeModeScope>(home, root),
      depthOf<ChartFontScope>(home, root),       depthOf<ChordNotationScope>(home, root),
      depthOf<ChordPositionScope>(home, root),   depthOf<ThemeScope>(home, root),
      depthOf<TextScaleScope>(home, root),       depthOf<BandScope>(home, root),
      depthOf<SpotifyMetadataScope>(home, root), depthOf<YoutubeMetadataScope>(home, root),
      depthOf<AudioPlayerScope>(home, root),
  };
  for (int i = 0; i < int(std::size(depths)); ++i) {
    SCOPED_TRACE(i);
    // A scope that is missing gives -1 and fails here.
    EXPECT_GE(depths[i], 0);
    if (i > 0) {
      // Equal depths are accepted, as neighbouring scopes may hang on the same widget: 0, 0, 1
      // passes, while 0, 2, 1 fails at the third scope.
      EXPECT_GE(depths[i], depths[i - 1]);
    }
  }
  // Comparing addresses shows that the scopes hand out the very objects given in the inputs, not
  // copies of them.
  EXPECT_EQ(&ThemeModeScope::of(home), display.theme.get());
  EXPECT_EQ(&AudioPlayerScope::of(home), localAudio.get());
  // Then the layers: the shortcut layer, the menu host, the mini player bar
  // around the navigator and the coach tour host laid over it.
  auto* shortcuts = AppShortcuts::of(home);
  ASSERT_NE(shortcuts, nullptr);
  auto* menuHost = root->findChild<GlobalMenuHost*>();
  ASSERT_NE(menuHost, nullptr);
  EXPECT_TRUE(shortcuts->isAncestorOf(menuHost));
  EXPECT_TRUE(menuHost->isAncestorOf(root->navigator()));
  auto* tour = root->findChild<FirstRunCoachTourHost*>();
  ASSERT_NE(tour, nullptr);
  auto* players = root->findChild<MiniPlayerBar*>();
  ASSERT_NE(players, nullptr);
  EXPECT_TRUE(players->isAncestorOf(root->navigator()));
  // The tour host is a sibling of the player bar with the same geometry, which is how it lies over
  // the navigator without being its ancestor.
  EXPECT_EQ(tour->parentWidget(), players->parentWidget());
  EXPECT_EQ(tour->geometry(), players->geometry());
  EXPECT_EQ(root->findChild<LockUnavailableNotice*>(), nullptr);
}

TEST_F(QuorvellaAppTest, TheHomeFindsEveryScopeWhileItIsBuilt) {
  // Soundcheck is not the theme a root has with nothing chosen, which is backstage, so finding it
  // proves that the user's setting was read.
  runTask(display.theme->setTheme(AppThemeChoice::soundcheck));
  // Both values, because the lock notice puts one more layer around the home.
  for (const bool lockUnavailable : {false, true}) {
    SCOPED_TRACE(lockUnavailable);
    QuorvellaAppInputs given = inputs();
    given.lockUnavailable = lockUnavailable;
    show(std::move(given));
    EXPECT_EQ(home->themeAtBirth, AppThemeChoice::soundcheck);
    EXPECT_EQ(home->audioAtBirth, localAudio.get());
    EXPECT_TRUE(home->bandScopeAtBirth);
    EXPECT_TRUE(home->shortcutsAtBirth);
  }
}

TEST_F(QuorvellaAppTest, TheFrameHasTheTitleTheLocaleAndTheNavigatorOfTheAppsKey) {
  show(inputs());
  EXPECT_EQ(root->objectName(), u"QuorvellaApp"_s);
  EXPECT_EQ(root->windowTitle(), u"Quorvella"_s);
  EXPECT_EQ(home->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
  // The key is process-wide; it must lead to the navigator of the root now shown.
  EXPECT_EQ(appNavigatorKey().navigator(), root->navigator());

  // The route observer hears the navigator's pages.
  struct Subscriber : RouteAware {
    int pushedNext = 0;
    void didPushNext() override { ++pushedNext; }
  } subscriber;
  // The home is the route that gets covered, so it is the one whose subscriber hears didPushNext.
  routeObserver().subscribe(&subscriber, home);
  root->navigator()->push(new QLabel(u"pushed"_s));
  drainEvents();
  EXPECT_EQ(subscriber.pushedNext, 1);
  // The subscriber is a local object and must leave the process-wide observer before the test
  // returns.
  routeObserver().unsubscribe(&subscriber);

  window.reset();
  drainEvents();
  // With the root gone the key holds no navigator, so no caller can reach a deleted one through
  // it.
  EXPECT_EQ(appNavigatorKey().navigator(), nullptr);
}

TEST_F(QuorvellaAppTest, TheLockNoticeShowsInsideTheUsersThemeOnlyWhenTheLockWasUnavailable) {
  runTask(display.theme->setTheme(AppThemeChoice::soundcheck));
  for (const bool unavailable : {false, true}) {
    SCOPED_TRACE(unavailable);
    QuorvellaAppInputs given = inputs();
    given.lockUnavailable = unavailable;
    show(std::move(given));
    // The notice must exist in just one of the two cases; the bar's text is checked alongside, as
    // the notice could stand there without having sent its message.
    auto* notice = root->findChild<LockUnavailableNotice*>();
    EXPECT_EQ(notice != nullptr, unavailable);
    EXPECT_EQ(bars->currentMessage().isEmpty(), !unavailable);
    if (!unavailable) continue;
    EXPECT_EQ(bars->currentMessage(),
              u"This library is on a drive that can't be locked, so keep only one Quorvella open on it."_s);
    // The notice wraps the home instead of lying beside it.
    EXPECT_TRUE(notice->isAncestorOf(home));
    // The bar is made on the window, outside the root, so its theme is checked apart from the
    // notice's.
    EXPECT_EQ(findThemeOf(bars)->choice, AppThemeChoice::soundcheck);
    EXPECT_EQ(findThemeOf(notice)->choice, AppThemeChoice::soundcheck);
  }
}

TEST_F(QuorvellaAppTest, TheSystemTextScaleIsLimitedTo135WithNoLowerLimit) {
  // Pairs of system scale and shown scale: 2.0 is cut to 1.35, 1.35 itself passes, and 0.8 stays
  // 0.8 because nothing raises small values.
  const std::pair<double, double> cases[] = {{2.0, 1.35}, {1.35, 1.35}, {1.0, 1.0}, {0.8, 0.8}};
  for (const auto& [system, shown] : cases) {
    SCOPED_TRACE(system);
    QuorvellaAppInputs given = inputs();
    // Copied into the closure: the root lives until the next show() or TearDown, which can be
    // later than the end of this test's own variables.
    given.systemTextScale = [system = system] { return system; };
    show(std::move(given));
    EXPECT_DOUBLE_EQ(textScaleOf(home).factor, shown);
  }
  // The inputs carry an empty function here, and the scale is then 1.0.
  show(inputs());
  EXPECT_DOUBLE_EQ(textScaleOf(home).factor, 1.0);
}

TEST_F(QuorvellaAppTest, AThemeChangeAnimatesOver200MsAndKeepsRoutesFocusAndTab) {
  show(inputs());
  // The second tab, a pushed page and the focus in it are state that a rebuilt tree would lose;
  // the end of the test looks for all three.
  home->tabs->setCurrentIndex(1);
  auto* page = new QLineEdit;
  page->setObjectName(u"pushed-field"_s);
  root->navigator()->push(page);
  page->setFocus();
  drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), page);
  const AppTheme before = buildAppTheme(AppThemeChoice::backstage);
  const AppTheme after = buildAppTheme(AppThemeChoice::acoustic);
  // Kept over the whole change: the later checks read through this pointer, so the theme must
  // change inside the same scope and not through a new one.
  const ThemeScope* scope = scopeOf<ThemeScope>(home);
  EXPECT_EQ(keyCapSchemeOf(*home->caps).surface, before.scheme.surface);

  changeTheme(AppThemeChoice::acoustic);
  QVariantAnimation* animation = themeAnimation();
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration(), 200);
  // Half of 200 ms, so the progress is 0.5 and each colour must lie midway between the two themes.
  animation->setCurrentTime(100);
  EXPECT_EQ(scope->theme().pageBackground, lerpColor(before.pageBackground, after.pageBackground, 0.5));
  EXPECT_EQ(scope->theme().scheme.surface, lerpColor(before.scheme.surface, after.scheme.surface, 0.5));
  // The rest of the animation runs on the event loop until it stops by itself.
  pumpUntil([&] { return animation->state() == QAbstractAnimation::Stopped; });
  EXPECT_EQ(scope->theme().pageBackground, after.pageBackground);
  EXPECT_EQ(scope->theme().choice, AppThemeChoice::acoustic);

  // Two routes: the home and the pushed field.
  EXPECT_EQ(root->navigator()->depth(), 2);
  EXPECT_EQ(root->navigator()->currentRoute(), page);
  EXPECT_EQ(QApplication::focusWidget(), page);
  EXPECT_EQ(home->tabs->currentIndex(), 1);
  // The key cap and the palette are read from the home, which lies covered under the pushed page:
  // hidden widgets must follow the change too.
  EXPECT_EQ(keyCapSchemeOf(*home->caps).surface, after.scheme.surface);
  EXPECT_EQ(home->palette().color(QPalette::Window), paletteOf(after).color(QPalette::Window));
}

TEST_F(QuorvellaAppTest, AChangeDuringAChangeStartsFromTheThemeShown) {
  show(inputs());
  changeTheme(AppThemeChoice::acoustic);
  themeAnimation()->setCurrentTime(100);
  // A copy, since the scope's own theme moves on with the next change.
  const AppTheme midway = scopeOf<ThemeScope>(home)->theme();
  changeTheme(AppThemeChoice::reverb);
  themeAnimation()->setCurrentTime(100);
  const AppTheme reverb = buildAppTheme(AppThemeChoice::reverb);
  // Halfway from the mixed colours to reverb. A change that started from plain acoustic or
  // backstage would give another colour here and show as a jump on the screen.
  EXPECT_EQ(scopeOf<ThemeScope>(home)->theme().pageBackground,
            lerpColor(midway.pageBackground, reverb.pageBackground, 0.5));
}

TEST_F(QuorvellaAppTest, TheSpotifyDesktopMessagesShowAtTheBottomOfTheWindow) {
  show(inputs());
  const std::pair<SpotifyDesktopUnavailable, QString> cases[] = {
      {SpotifyDesktopUnavailable::notInstalled, u"Install the Spotify app to play full tracks in Quorvella"_s},
      {SpotifyDesktopUnavailable::notPermitted,
       u"To play here, allow Quorvella to control Spotify in System Settings > Privacy & Security > Automation"_s},
      {SpotifyDesktopUnavailable::noAnswer, u"Spotify didn't respond. Try Play on Spotify again."_s},
  };
  // The root sets these callbacks on the player it is given; the checks stop the test before an
  // unset one would be called.
  ASSERT_TRUE(spotify->desktopUnavailable);
  for (const auto& [reason, text] : cases) {
    // The messages follow each other without a pause, so each one must replace the one before at
    // once and not queue behind it.
    spotify->desktopUnavailable(reason);
    EXPECT_EQ(bars->currentMessage(), text);
  }
  ASSERT_TRUE(spotify->playbackFailure);
  spotify->playbackFailure(SpotifyPlaybackFailure::neverStarted);
  EXPECT_EQ(bars->currentMessage(), u"Spotify didn't start playback - Premium sign-in unlocks full tracks"_s);
  // Gives the hint its first frame, so that the withdrawal on the next line takes it down at once
  // instead of waiting for it.
  drainEvents();
  spotify->forgetSignIn();
  EXPECT_EQ(bars->currentMessage(), QString());
}

TEST_F(QuorvellaAppTest, TheSignInHintTakesEachNewThemesColours) {
  show(inputs());
  spotify->playbackFailure(SpotifyPlaybackFailure::previewCeiling);
  drainEvents();
  // The button and the label are fetched once, before the theme changes, so the checks show that
  // widgets already on screen are recoloured.
  QPushButton* action = bars->actionButton();
  ASSERT_NE(action, nullptr);
  auto* label = bars->findChild<QLabel*>();
  // The root starts in backstage, so soundcheck comes first; backstage first would change nothing.
  for (const AppThemeChoice choice : {AppThemeChoice::soundcheck, AppThemeChoice::backstage}) {
    SCOPED_TRACE(int(choice));
    changeTheme(choice);
    // During the animation the colours are mixtures; the exact ones can be compared after it has
    // stopped.
    pumpUntil([&] { return themeAnimation()->state() == QAbstractAnimation::Stopped; });
    drainEvents();
    const AppTheme theme = buildAppTheme(choice);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), theme.looks.messageBar.text.color);
    EXPECT_EQ(action->palette().color(QPalette::ButtonText), theme.looks.messageBar.action);
    if (choice == AppThemeChoice::soundcheck) {
      writeTestImage(window->grab().toImage(), u"main", u"sign_in_hint_after_a_light_theme");
    }
  }
  // Guards the test itself: if both themes had the same action colour, the button checks above
  // would pass without any recolouring.
  EXPECT_NE(buildAppTheme(AppThemeChoice::soundcheck).looks.messageBar.action,
            buildAppTheme(AppThemeChoice::backstage).looks.messageBar.action);
}

TEST_F(QuorvellaAppTest, TheVideoHooksOpenLinksOutsideAndTheEmbedNoticeShows) {
  show(inputs());
  ASSERT_TRUE(youtube->embedRestricted && youtube->openLink && spotify->openLink);
  // This one call both shows the notice and opens the link, which is why three links are expected
  // below after two openLink calls.
  youtube->embedRestricted(u"https://youtu.be/dQw4w9WgXcQ"_s);
  EXPECT_EQ(bars->currentMessage(), u"This video's owner doesn't allow embedding - opening in YouTube"_s);
  youtube->openLink(u"https://youtu.be/abc"_s);
  spotify->openLink(u"https://open.spotify.com/album/xyz"_s);
  // The links open on later turns of the event loop; they must arrive in the order of the calls.
  pumpUntil([&] { return launcher.opened.size() == 3; });
  EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(u"https://youtu.be/dQw4w9WgXcQ"_s), QUrl(u"https://youtu.be/abc"_s),
                                          QUrl(u"https://open.spotify.com/album/xyz"_s)}));
}

TEST_F(QuorvellaAppTest, TheDockedVideoTestAsksYoutubeFirstThenSpotifysDockSurface) {
  show(inputs());
  // A process-wide object that the root connects to its players; the test asks it as the menu
  // would.
  VideoPositionMenuState& video = VideoPositionMenuState::instance();
  struct Case {
    bool youtubeVideo;
    bool spotifyDock;
    bool docked;
  };
  // Docked is true when either player has a video to dock: of the four cases, just the one with
  // neither gives false.
  for (const Case c :
       {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}, Case{true, true, true}}) {
    if (c.youtubeVideo) {
      youtube->load(u"song"_s);
    } else {
      // Undoes the load of an earlier pass, since the same player serves all the cases.
      runTask(youtube->stop());
    }
    spotify->dockSurface = c.spotifyDock;
    // Nothing is drained before the question, so the answer has to come from the players' state at
    // this moment.
    EXPECT_EQ(video.isAvailable(), c.docked) << c.youtubeVideo << c.spotifyDock;
  }
  video.reset();
  // The position starts at (0.2, 0.3), so reaching 1.0 shows that the reset was carried out; y has
  // moved with x by then.
  pumpUntil([&] { return display.videoPosition->value().x == 1.0; });
  EXPECT_EQ(display.videoPosition->value().y, 1.0);
}

TEST_F(QuorvellaAppTest, F11AtTheRootSwitchesFullScreenOnAndOff) {
  FakeWindow fakeWindow;
  setAppWindowController(&fakeWindow);
  show(inputs());
  // With the focus in a text field, F11 must still get past the field to the root.
  home->field->setFocus();
  drainEvents();
  for (const bool fullScreen : {true, false}) {
    // Sent to the window handle, so the key takes Qt's ordinary way to the focus widget.
    QTest::keyPress(window->windowHandle(), Qt::Key_F11);
    pumpUntil([&] { return fakeWindow.fullScreen == fullScreen; });
  }
  // The fake is a local object, so the process-wide controller must not keep pointing to it.
  setAppWindowController(nullptr);
}

TEST_F(QuorvellaAppTest, TheMetronomeIsPreparedWhileTheRootLives) {
  show(inputs());
  drainEvents();
  // One root prepares the engine once, however many turns of the event loop follow.
  EXPECT_EQ(metronome.calls, QStringList{u"prepare"_s});
  window.reset();
  // Checked without draining events: the engine is disposed of while the root is being destroyed,
  // not on a later turn.
  EXPECT_EQ(metronome.calls, (QStringList{u"prepare"_s, u"dispose"_s}));
}

TEST_F(QuorvellaAppTest, ThePictureOverTheProbeHomeInADarkAndALightTheme) {
  for (const AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    runTask(display.theme->setTheme(choice));
    show(inputs());
    const AppTheme theme = buildAppTheme(choice);
    const QImage image = window->grab().toImage();
    writeTestImage(image, u"main", choice == AppThemeChoice::backstage ? u"root_dark" : u"root_light");
    // The point lies 20 pixels from the right and bottom edges of the 720 by 480 window. That is
    // inside the home's 24-pixel margin, so no child widget covers the background there.
    EXPECT_EQ(image.pixelColor(700, 460), theme.pageBackground);
  }
}

}  // namespace

TEST_F(QuorvellaAppTest, ThePlayerKeysReachTheLoadedPlayerBeforeAnyScreen) {
  installEarlyKeyDispatcher();
  FakeKeyboardState keyboard;
  const ScopedKeyboardState held(keyboard);
  // The faked keyboard holds the same modifiers as the key event below, so both ways of asking for
  // them agree.
  keyboard.held = Qt::ControlModifier | Qt::ShiftModifier;
  show(inputs());
  root->setFocus();
  const auto stopKey = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    // Sent to the focus widget as a real key would be, or to the root when nothing has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root;
    QApplication::sendEvent(target, &press);
    drainEvents();
  };
  // First with no track loaded: the key must not reach the player, which shows that the later stop
  // depends on the load.
  stopKey();
  EXPECT_FALSE(log->calls.contains(u"spotify: stop"_s));
  spotify->load(u"s1"_s);
  stopKey();
  EXPECT_TRUE(log->calls.contains(u"spotify: stop"_s));
  EXPECT_FALSE(spotify->hasTrackLoaded());
}
