// The chart view's lifecycle over a real library: entering a song from the
// song list and from a setlist, changed and purged rows, the display and
// chord-help settings, the practice-day timer.

#include "core/background_task.h"
#include "metronome/chart_autoscroller.h"
#include "records/setlist.h"
#include "screens/chart_view/chart_view_fixture.h"
#include "ui/foundation/navigator.h"
#include "ui/metadata_pill.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Opens a real chart screen over a song library and checks how its state follows events around it:
// how it was opened, rows rewritten or purged, stored settings, pushed routes and passing time. A
// test writes through the repositories, opens the screen, changes something and pumps the event
// loop, because rows and settings arrive asynchronously. Tests that open several screens delete
// the current one before the next.
class ChartViewState : public ChartViewFixture {
 protected:
  QStringList shownChords() const {
    QStringList names;
    for (const Chord& chord : state().chordHelpChords()) names << chord.text();
    return names;
  }
  QString keyPill() const { return header().pill(QStringLiteral("chart-key"))->shownText(); }
};

// One way of entering a song: the fields down to setlist are inputs, the rest the expected state.
// With setlist false, the overrides and live values are not applied.
struct EntryCase {
  const char* name;
  std::optional<QString> songKey;
  std::optional<QString> keyOverride;
  std::optional<qint64> capoOverride;
  std::optional<SetlistLiveValues> live;
  bool setlist;
  int transpose;
  int capo;
  bool capoChosen;
  QString firstChord;
  QString keyPill;
};

TEST_F(ChartViewState, EnteringASongTakesItsTranspositionAndCapoFromWhereItWasOpened) {
  // Worked values: an override of D on a song in C is two semitones up, so C shows as D. Live
  // values of +5 and capo 3 sound F, played as the D shape three semitones lower. Capo 2 alone
  // turns C into Bb. Without a song key an override has nothing to be measured from, so the
  // transposition stays 0.
  const EntryCase cases[] = {
      {"library song",
       QStringLiteral("C"),
       {},
       {},
       {},
       false,
       0,
       0,
       false,
       QStringLiteral("C"),
       QStringLiteral("Key C")},
      {"keyless song with a key override",
       {},
       QStringLiteral("D"),
       {},
       {},
       true,
       0,
       0,
       false,
       QStringLiteral("C"),
       QStringLiteral("Key")},
      {"key override D on C",
       QStringLiteral("C"),
       QStringLiteral("D"),
       {},
       {},
       true,
       2,
       0,
       false,
       QStringLiteral("D"),
       QStringLiteral("Key C → D (+2)")},
      {"live values win", QStringLiteral("C"), QStringLiteral("D"), 1, SetlistLiveValues{5, 3}, true, 5, 3, true,
       QStringLiteral("D"), QStringLiteral("Key C F (+5)")},
      {"capo override 2",
       QStringLiteral("C"),
       {},
       2,
       {},
       true,
       0,
       2,
       true,
       QStringLiteral("Bb"),
       QStringLiteral("Key C")},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Song song = givenSong(QStringLiteral("Song"), QStringLiteral("[C]One [G]two [F]three"), c.songKey);
    ChartViewInputs inputs;
    inputs.song = song;
    if (c.setlist) {
      SetlistEntry entry;
      entry.keyOverride = c.keyOverride;
      entry.capoOverride = c.capoOverride;
      SetlistPlayContext context = givenContext({song}, 0, {entry});
      if (c.live) context.setLiveValues(0, *c.live);
      inputs.playContext = context;
    }
    openChart(std::move(inputs));
    EXPECT_EQ(state().transposeSemitones(), c.transpose);
    EXPECT_EQ(state().capoFret(), c.capo);
    EXPECT_EQ(state().capoChosen(), c.capoChosen);
    ASSERT_FALSE(shownChords().isEmpty());
    EXPECT_EQ(shownChords().front(), c.firstChord);
    // Just the row "key override D on C" meets this: the others lack a setlist, a song key or a
    // key override, or carry live values, so their pill text is compared.
    if (c.setlist && c.keyOverride && c.songKey && !c.live) {
      // In a setlist the key pill shows the mark in place of its label.
      EXPECT_TRUE(header().pill(QStringLiteral("chart-key"))->options().valueMark.has_value());
    } else {
      // The mark's runs: the prefix, the song's key struck, the setlist's.
      EXPECT_EQ(keyPill(), c.keyPill);
    }
    delete screen.data();
    drainEvents();
  }
}

// The capo follows the chart's directive, here from 1 to 4, until the user steps it. The step
// makes it 5 and chosen, and a later directive of 7 no longer moves it. The transposition of +2
// belongs to the view and outlives the new row.
TEST_F(ChartViewState, AChangedRowKeepsTheTranspositionAndAChosenCapo) {
  const Song song = givenSong(QStringLiteral("Row"), QStringLiteral("{capo: 1}\n[C]One [G]two"), QStringLiteral("C"));
  openSong(song);
  EXPECT_EQ(state().capoFret(), 1);
  state().transpose(2);
  Song changed = song;
  changed.chordproBody = QStringLiteral("{capo: 4}\n[C]One [G]two [F]three");
  runTask(repositories->songs().update(changed));
  pumpUntil([&] { return state().song().chordproBody == changed.chordproBody; });
  EXPECT_EQ(state().transposeSemitones(), 2);
  EXPECT_EQ(state().capoFret(), 4) << "a capo the user did not step follows the chart";

  state().changeCapo(1);
  EXPECT_TRUE(state().capoChosen());
  changed.chordproBody = QStringLiteral("{capo: 7}\n[C]One");
  runTask(repositories->songs().update(changed));
  pumpUntil([&] { return state().song().chordproBody == changed.chordproBody; });
  EXPECT_EQ(state().capoFret(), 5);
}

// An override from the setlist counts like a capo chosen by the user: the directive goes from 1 to
// 5 and the fret stays at 3.
TEST_F(ChartViewState, ASetlistCapoSurvivesANewCapoDirective) {
  const Song song = givenSong(QStringLiteral("Set"), QStringLiteral("{capo: 1}\n[C]One"), QStringLiteral("C"));
  SetlistEntry entry;
  entry.capoOverride = 3;
  ChartViewInputs inputs;
  inputs.song = song;
  inputs.playContext = givenContext({song}, 0, {entry});
  openChart(std::move(inputs));
  Song changed = song;
  changed.chordproBody = QStringLiteral("{capo: 5}\n[C]One");
  runTask(repositories->songs().update(changed));
  pumpUntil([&] { return state().song().chordproBody == changed.chordproBody; });
  EXPECT_EQ(state().capoFret(), 3);
}

TEST_F(ChartViewState, RowsArrivingDuringAGuardedEditAreAppliedOnceAfterIt) {
  const Song song = givenSong(QStringLiteral("Held"), QStringLiteral("[C]One"), QStringLiteral("C"));
  openSong(song);
  // An unfinished promise keeps the guarded edit open until release.finish() below.
  QPromise<void> release;
  release.start();
  bool done = false;
  std::function<QCoro::Task<>()> action = [future = release.future()]() -> QCoro::Task<> { co_await future; };
  // This coroutine lambda captures nothing: its closure is a temporary, while parameters taken by
  // value live in the coroutine's frame and keep the action alive during the suspension. done is
  // passed by reference and must outlive the coroutine, hence the wait for it below.
  runDetached(QStringLiteral("guarded"),
              [](ChartViewState* test, std::function<QCoro::Task<>()> run, bool& finished) -> QCoro::Task<> {
                QCoro::Task<> guarded = test->state().guardLocalEdit(run);
                co_await std::move(guarded);
                finished = true;
              }(this, action, done));
  drainEvents();
  QStringList shownBodies;
  // Records the body shown at each change signal, so a held row that was shown even briefly would
  // be found in the list.
  QObject::connect(&state(), &qv::detail::ChartViewScreenState::changed, &state(),
                   [&] { shownBodies << state().song().chordproBody; });
  Song changed = song;
  changed.chordproBody = QStringLiteral("[D]Two");
  runTask(repositories->songs().update(changed));
  changed.chordproBody = QStringLiteral("[E]Three");
  runTask(repositories->songs().update(changed));
  // Nothing should change here, so there is no condition to poll for; the rows get a fixed time to
  // arrive while the edit holds them back.
  pumpFor(100ms);
  EXPECT_EQ(state().song().chordproBody, QStringLiteral("[C]One"));
  release.finish();
  pumpUntil([&] { return done; });
  pumpUntil([&] { return state().song().chordproBody == changed.chordproBody; });
  EXPECT_FALSE(shownBodies.contains(QStringLiteral("[D]Two"))) << "only the latest held row is applied";
}

// The title holds markup to show that the message quotes it literally. A navigator with nothing
// left to pop is how the test sees the screen close.
TEST_F(ChartViewState, ASongPurgedElsewhereClosesTheScreenOnceWithItsTitleQuoted) {
  const Song song = givenSong(QStringLiteral("<b>x</b>"), QStringLiteral("[C]One"));
  openSong(song);
  ASSERT_TRUE(root.navigator->canPop());
  runTask(repositories->songs().purgeMany({song.id}));
  pumpUntil([&] { return !root.navigator->canPop(); });
  drainEvents();
  EXPECT_EQ(message(), QStringLiteral("\"<b>x</b>\" was removed while you were viewing it."));
  // Later emissions reach a state that has handled it.
  if (screen) {
    state().handleSongRowPurged();
    EXPECT_TRUE(state().purgeHandled());
  }
  EXPECT_FALSE(root.navigator->canPop());
}

// Switches are stored as text. "yes" is neither of the two accepted words, so show_chords keeps
// its default of true.
TEST_F(ChartViewState, TheDisplaySwitchesTakeTrueAndFalseOnly) {
  runTask(repositories->settings().set(QStringLiteral("show_notes"), QStringLiteral("false")));
  runTask(repositories->settings().set(QStringLiteral("chord_help_visible"), QStringLiteral("true")));
  runTask(repositories->settings().set(QStringLiteral("show_chords"), QStringLiteral("yes")));
  runTask(repositories->settings().set(QStringLiteral("show_comments"), QStringLiteral("false")));
  openSong(givenSong(QStringLiteral("Switches"), QStringLiteral("[C]One")));
  pumpUntil([&] { return state().chordHelpVisible(); });
  EXPECT_FALSE(state().showNotes());
  EXPECT_TRUE(state().showChords()) << "anything else keeps the default";
  EXPECT_FALSE(state().showComments());
}

TEST_F(ChartViewState, TheStoredChordHelpInstrumentIsReadBackAndFallsBackToAnEnabledOne) {
  struct Case {
    QString stored;
    std::optional<QString> enabled;
    ChordDiagramInstrument expected;
  };
  // A stored instrument is kept if it is enabled: ukulele survives in "piano,ukulele" but becomes
  // guitar under "guitar,piano". An unknown name such as harp falls back in the same way, here to
  // piano.
  const Case cases[] = {
      {QStringLiteral("bass"), {}, ChordDiagramInstrument::bass4},
      {QStringLiteral("ukulele"), QStringLiteral("guitar,piano"), ChordDiagramInstrument::guitar},
      {QStringLiteral("ukulele"), QStringLiteral("piano,ukulele"), ChordDiagramInstrument::ukulele},
      {QStringLiteral("harp"), QStringLiteral("piano"), ChordDiagramInstrument::piano},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    runTask(repositories->settings().set(QStringLiteral("chord_help_instrument"), c.stored));
    // A row without a list stores "x", which names no instrument, and bass is still read back as
    // bass4.
    runTask(repositories->settings().set(QStringLiteral("chord_help_instruments_enabled"),
                                         c.enabled.value_or(QStringLiteral("x"))));
    openSong(givenSong(QStringLiteral("Instrument"), QStringLiteral("[C]One")));
    // The state may hold the expected instrument before the settings are read, so polling for it
    // could pass too soon.
    pumpFor(50ms);
    EXPECT_EQ(state().chordHelpInstrument(), c.expected);
    delete screen.data();
    drainEvents();
  }
}

// Builds the screen by hand, because the choice has to fall between constructing it and pushing
// it. The stored bass must then not replace the piano.
TEST_F(ChartViewState, AnInstrumentChosenBeforeTheStoredOneArrivesStays) {
  runTask(repositories->settings().set(QStringLiteral("chord_help_instrument"), QStringLiteral("bass")));
  ChartViewInputs inputs;
  inputs.song = givenSong(QStringLiteral("Early"), QStringLiteral("[C]One"));
  inputs.repositories = repositories;
  ChartViewServices services;
  services.timers = &root.timers;
  services.clicks = &clicks.engine;
  services.makeTicker = [] { return std::unique_ptr<FrameTicker>(std::make_unique<ManualFrameTicker>()); };
  screen = new ChartViewScreen(std::move(inputs), services);
  state().setChordHelpInstrument(ChordDiagramInstrument::piano);
  root.navigator->push(screen);
  pumpFor(50ms);
  EXPECT_EQ(state().chordHelpInstrument(), ChordDiagramInstrument::piano);
}

TEST_F(ChartViewState, APushedRouteStopsTheMetronomeAndComingBackFocusesTheChart) {
  openSong(givenSong(QStringLiteral("Route"), QStringLiteral("[C]One\n[G]Two"), std::nullopt, 100));
  state().metronome().toggleMetronome();
  ASSERT_TRUE(state().metronome().metronomeRunning());
  auto* page = new QWidget;
  root.navigator->push(page);
  drainEvents();
  EXPECT_FALSE(state().metronome().metronomeRunning());
  root.navigator->pop();
  drainEvents();
  // Focus returns through queued events and the chart view may not exist yet, so each poll checks
  // the pointer before using it.
  pumpUntil([&] { return layout().chordProView() && layout().chordProView()->scrollArea()->hasFocus(); });
}

// Time moves here by advancing the fixture's timers, so the limit is met exactly: still running at
// 119 s, stopped at 120 s.
TEST_F(ChartViewState, ThePracticeDayTimerRunsForTwoMinutesOfTheScreen) {
  openSong(givenSong(QStringLiteral("Practice"), QStringLiteral("[C]One")));
  EXPECT_TRUE(state().practiceDayTimer().running());
  root.timers.advance(119s);
  EXPECT_TRUE(state().practiceDayTimer().running());
  root.timers.advance(1s);
  EXPECT_FALSE(state().practiceDayTimer().running()) << "the day is recorded at 120 s";
  delete screen.data();
  drainEvents();
  const Song other = givenSong(QStringLiteral("Short"), QStringLiteral("[C]One"));
  openSong(other);
  root.timers.advance(119s);
  // No events are drained before the count, so destroying the screen must itself cancel the timer.
  delete screen.data();
  EXPECT_EQ(root.timers.pending(), 0) << "a screen gone at 119 s leaves no timer behind";
}

}  // namespace
}  // namespace qv::test
