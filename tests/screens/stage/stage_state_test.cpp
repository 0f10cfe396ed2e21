// The stage view's state: the derived chart and facts, live values, the
// display toggles and their settings, row updates and the start-up steps.

#include "review/review_navigation_observer.h"
#include "review/review_prompt.h"
#include "screens/stage/stage_fixture.h"
#include "screens/stage/stage_text_line.h"
#include "screens/stage/stage_top_strip.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Opens a stage screen through the fixture and checks the state behind it: the key and capo it
// settles on, the display toggles and their stored settings, its answer to song row changes, and
// what opening and leaving set off. A test makes a song, opens the stage on it, then reads
// state(), the strip or the repositories. Results that arrive through the event loop are awaited
// with pumpUntil or drainEvents before they are read. The shared chart starts on a C chord, so its
// first chord alone tells whether it was transposed.
const QString kInC = QStringLiteral("{title: In C}\n[C]One [G]two [Am]three [F]four\n");

// Lines other than lyric lines and segments without a chord are passed over. A chart with no chord
// at all gives an empty string, so a comparison with a chord name fails instead of crashing.
QString firstChordOf(const ChordProSong& chart) {
  for (const SectionPtr& section : chart.sections()) {
    for (const LinePtr& line : section->lines()) {
      const auto* lyric = dynamic_cast<const LyricLine*>(line.get());
      if (!lyric) continue;
      for (const ChordSegment& segment : lyric->segments()) {
        if (segment.chord) return segment.chord->text();
      }
    }
  }
  return {};
}

class StageState : public StageFixture {};

TEST_F(StageState, AnEntryKeyOverrideTransposesTheChartAndMarksTheKey) {
  const Song song = givenSong(u"Song"_qs, kInC, u"C"_qs);
  SetlistEntry entry;
  entry.keyOverride = u"D"_qs;
  entry.capoOverride = 2;
  openStage({.song = song, .playContext = givenContext({song}, 0, {entry})});

  // D lies two semitones above the song's C, so the chart's opening [C] has to come out as D.
  EXPECT_EQ(firstChordOf(*state().parsed()), u"D"_qs);
  EXPECT_EQ(state().displayedKey(), u"D"_qs);
  EXPECT_TRUE(state().keyMarked());
  EXPECT_EQ(state().capo(), 2);
  EXPECT_TRUE(factsLine().contains(u"Capo 2"_qs)) << factsLine().toStdString();
  const auto runs = area().strip()->findChild<qv::detail::StageTextLine*>(u"performance-second-line"_qs)->runs();
  // Stops the test here when there are no runs, since front() on an empty list is undefined.
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().text, u"D"_qs);
  EXPECT_EQ(runs.front().color, area().palette().accent);
}

TEST_F(StageState, AKeyGivenOnlyByTheChartsDirectiveStillMovesToTheOverride) {
  // No key is handed to givenSong, so the {key: C} directive is the only place the distance to D
  // can be taken from.
  const Song song = givenSong(u"Directive"_qs, u"{key: C}\n[C]One [G]two\n"_qs);
  SetlistEntry entry;
  entry.keyOverride = u"D"_qs;
  openStage({.song = song, .playContext = givenContext({song}, 0, {entry})});
  EXPECT_EQ(firstChordOf(*state().parsed()), u"D"_qs);
  EXPECT_EQ(state().displayedKey(), u"D"_qs);
}

TEST_F(StageState, HandedOverValuesWithoutASetlist) {
  struct Case {
    std::optional<int> transpose;
    std::optional<int> capo;
    QString key;
    bool marked;
    int shownCapo;
  };
  // Twelve semitones lead back to C and leave the key unmarked; three down from C give A, marked;
  // a capo of 14 is held to 11.
  const Case cases[] = {
      {12, std::nullopt, u"C"_qs, false, 0},
      {-3, std::nullopt, u"A"_qs, true, 0},
      {0, 14, u"C"_qs, false, 11},
  };
  const Song song = givenSong(u"Song"_qs, kInC, u"C"_qs);
  for (const Case& c : cases) {
    openStage({.song = song, .transpose = c.transpose, .capo = c.capo});
    EXPECT_EQ(state().displayedKey(), c.key);
    EXPECT_EQ(state().keyMarked(), c.marked);
    EXPECT_EQ(state().capo(), c.shownCapo);
    if (c.transpose == 12) {
      EXPECT_EQ(firstChordOf(*state().parsed()), u"C"_qs);
    }
    // Each case needs a stage of its own, so the old one is deleted and its pending events run out
    // before the next opens.
    delete stage.data();
    drainEvents();
  }
}

// The live values for position 0 are a transpose of 2 and a capo of 3, so C shows as D. Position 1
// has no live values and falls back to its entry's override, E. Moving back must bring D and capo
// 3 again, not the song's plain C.
TEST_F(StageState, LiveValuesWinAtTheirPositionAndComeBackAfterAMove) {
  const Song a = givenSong(u"A"_qs, kInC, u"C"_qs);
  const Song b = givenSong(u"B"_qs, kInC, u"C"_qs);
  SetlistEntry withOverride;
  withOverride.keyOverride = u"E"_qs;
  SetlistPlayContext context = givenContext({a, b}, 0, {{}, withOverride});
  context.setLiveValues(0, {2, 3});
  openStage({.song = a, .playContext = context});
  EXPECT_EQ(state().displayedKey(), u"D"_qs);
  EXPECT_EQ(state().capo(), 3);

  key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(state().song().id, b.id);
  EXPECT_EQ(state().displayedKey(), u"E"_qs);
  EXPECT_EQ(firstChordOf(*state().parsed()), u"E"_qs);
  key(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(state().displayedKey(), u"D"_qs);
  EXPECT_EQ(state().capo(), 3);
}

TEST_F(StageState, PaperStageFollowsTheThemeUntilStoredOrChosen) {
  const Song song = givenSong(u"Song"_qs, kInC);
  auto* theme = scopeOf<ThemeScope>(root.window.get());
  for (AppThemeChoice choice : kAppThemeChoices) {
    // The theme is set before the stage opens, and with nothing stored yet the paper stage has to
    // match that theme's brightness.
    theme->setTheme(buildAppTheme(choice));
    openStage({.song = song});
    drainEvents();
    EXPECT_EQ(state().paperStage(), brightnessOf(choice) == ThemeBrightness::light) << valueName(choice).toStdString();
    delete stage.data();
    drainEvents();
  }
  theme->setTheme(buildAppTheme(AppThemeChoice::backstage));
  runTask(repositories->settings().setBool(u"performance_paper_stage"_qs, true));
  openStage({.song = song});
  // The stored value is read asynchronously, so the stage may first show the theme's default;
  // paperStageChosen() turning true marks the end of that wait.
  pumpUntil([&] { return state().paperStageChosen(); });
  EXPECT_TRUE(state().paperStage());
  EXPECT_EQ(area().palette().background, QColor::fromRgba(0xFFFAF9F6));
}

TEST_F(StageState, PPressedBeforeTheStoredValueArrivesWins) {
  const Song song = givenSong(u"Song"_qs, kInC);
  runTask(repositories->settings().setBool(u"performance_paper_stage"_qs, false));
  // Built directly so that the toggle follows the constructor with no turn of the event loop in
  // between.
  stage = new PerformanceScreen({.repositories = repositories, .song = song},
                                {.timers = &root.timers,
                                 .makeTicker = [] { return std::make_unique<ManualFrameTicker>(); },
                                 .clicks = &clicks.engine});
  // Before the loop runs the read's answer.
  state().togglePaperStage();
  EXPECT_TRUE(state().paperStage());
  drainEvents();
  // By now the stored false has had its chance to arrive. The setting must have become true, and
  // the check after it catches a late read that overwrites the key press.
  pumpUntil([&] { return storedSetting(u"performance_paper_stage"_qs) == u"true"_qs; });
  EXPECT_TRUE(state().paperStage());
}

// One press of each key flips its default: chords go from shown to hidden, comments from hidden to
// shown, the paper stage from off to on.
TEST_F(StageState, TheThreeTogglesAreStoredAsTrueOrFalse) {
  const Song song = givenSong(u"Song"_qs, kInC);
  openStage({.song = song});
  key(Qt::Key_H);
  key(Qt::Key_C);
  key(Qt::Key_P);
  pumpUntil([&] { return storedSetting(u"performance_paper_stage"_qs).has_value(); });
  EXPECT_EQ(storedSetting(u"performance_show_chords"_qs), u"false"_qs);
  EXPECT_EQ(storedSetting(u"performance_show_comments"_qs), u"true"_qs);
  EXPECT_EQ(storedSetting(u"performance_paper_stage"_qs), u"true"_qs);
}

// Both stored values are the opposite of the defaults, so a stage that ignored the settings would
// fail here.
TEST_F(StageState, StoredTogglesAreReadOnCreation) {
  runTask(repositories->settings().setBool(u"performance_show_chords"_qs, false));
  runTask(repositories->settings().setBool(u"performance_show_comments"_qs, true));
  const Song song = givenSong(u"Song"_qs, kInC);
  openStage({.song = song});
  pumpUntil([&] { return !state().showChords(); });
  EXPECT_FALSE(state().showChords());
  EXPECT_TRUE(state().showComments());
}

TEST_F(StageState, RowUpdatesRederiveOnlyForTheChartOrKeyAndAPurgedSongStays) {
  Song song = givenSong(u"Song"_qs, kInC, u"C"_qs);
  openStage({.song = song});
  const int derived = state().deriveCount();

  song.title = u"Renamed"_qs;
  // The returned row replaces the local copy, so the next update builds on what the repository
  // handed back.
  song = runTask(repositories->songs().update(song));
  pumpUntil([&] { return state().song().title == u"Renamed"_qs; });
  EXPECT_EQ(state().deriveCount(), derived);

  song.songKey = u"D"_qs;
  song = runTask(repositories->songs().update(song));
  pumpUntil([&] { return state().deriveCount() > derived; });
  // The wait ends at the first new derivation; the exact count then shows that a key change did
  // not derive the chart twice.
  EXPECT_EQ(state().deriveCount(), derived + 1);

  runTask(repositories->songs().purge(song.id));
  drainEvents();
  // With its row purged, the stage keeps showing the last song it received.
  EXPECT_EQ(state().song().title, u"Renamed"_qs);
  EXPECT_TRUE(stage->isVisible());
}

TEST_F(StageState, ATempoOfZeroShowsButNeverStartsTheMetronome) {
  const Song song = givenSong(u"Still"_qs, kInC, u"C"_qs, 0);
  openStage({.song = song});
  EXPECT_EQ(factsLine(), u"C · 0 bpm"_qs);
  QWidget* toggle = area().strip()->control(u"metronome"_qs);
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isEnabled());
  // The key does not go through the disabled button, so it is checked separately: it must leave
  // the metronome stopped and show a message instead.
  key(Qt::Key_M);
  EXPECT_FALSE(state().metronome().metronomeRunning());
  EXPECT_EQ(root.bars->currentMessage(), u"No tempo set for this song"_qs);
}

TEST_F(StageState, TheScreenStaysAwakeWhileShownAndLetsGoOnLeaving) {
  const Song song = givenSong(u"Song"_qs, kInC);
  openStage({.song = song});
  EXPECT_EQ(awake.calls, QStringList{u"acquire"_qs});
  key(Qt::Key_Escape);
  // The stage pointer turns null once the screen is destroyed, and only then is the release
  // expected.
  pumpUntil([&] { return !stage; });
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(awake.calls, (QStringList{u"acquire"_qs, u"release"_qs}));
}

TEST_F(StageState, CreationRecordsOneActiveDayAndMarksItsRouteForTheReviewPrompt) {
  const Song song = givenSong(u"Song"_qs, kInC);
  // ReviewPrompt is one shared instance that other tests may already have counted on, so only the
  // difference is compared.
  const int before = ReviewPrompt::instance().activeDayRequests();
  openStage({.song = song});
  EXPECT_EQ(ReviewPrompt::instance().activeDayRequests(), before + 1);
  EXPECT_TRUE(ReviewNavigationObserver::instance().isPerformance(stage.data()));
  // Rebuilds (a toggle, a new layout) are not a new performance day.
  key(Qt::Key_P);
  root.window->resize(900, 800);
  drainEvents();
  EXPECT_EQ(ReviewPrompt::instance().activeDayRequests(), before + 1);
}

}  // namespace
}  // namespace qv::test
