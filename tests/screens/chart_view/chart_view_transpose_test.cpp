// Transposition and capo, their saves to the song and to the setlist, the
// key and tempo dialogs, the capo help, and the chord help and display
// commands, over a real library.

#include "chordpro/chord.h"
#include "core/background_task.h"
#include "fixtures/charts/chart_fixtures.h"
#include "records/entity_limits.h"
#include "records/setlist.h"
#include "screens/chart_view/chart_view_fixture.h"
#include "ui/metadata_pill.h"
#include "ui/stepper_control.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Sends transposition, capo, key, tempo and chord help commands to an open chart's state and
// checks both what it shows and what it writes. A chart opened as a plain song saves to its row,
// read back with stored(); one opened in a setlist saves an entry, recorded in savedEntries.
// keyAnswer and tempoAnswer are set beforehand as the dialogs' replies, while keyDialogs and
// tempoDialogs record what was asked. setlistCanEdit and failSetlistWrite steer the refused and
// the failing path.
class ChartViewTranspose : public ChartViewFixture {
 protected:
  // Blocks until a command's task is finished by pumping events around it. A task that throws
  // never sets done, so the failing-write test runs its own coroutine instead. The last drain lets
  // updates queued by the command take effect.
  void run(QCoro::Task<> task) {
    bool done = false;
    runDetached(QStringLiteral("test command"), [](QCoro::Task<> inner, bool& finished) -> QCoro::Task<> {
      co_await std::move(inner);
      finished = true;
    }(std::move(task), done));
    pumpUntil([&] { return done; });
    drainEvents();
  }
  // A setlist of this one song at position 0; a default entry means no overrides.
  ChartViewScreen* openInSetlist(const Song& song, SetlistEntry entry = {}) {
    ChartViewInputs inputs;
    inputs.song = song;
    inputs.playContext = givenContext({song}, 0, {entry});
    return openChart(std::move(inputs));
  }
};

// The fret is held between 0 and 11, so twelve steps up from 0 end at 11 and eleven down bring it
// back to 0. The transposition is counted on past the octave.
TEST_F(ChartViewTranspose, TheCapoStaysInItsFretsAndTheTranspositionHasNoLimit) {
  openSong(givenSong(QStringLiteral("Steps"), QStringLiteral("[C]One [G]two"), QStringLiteral("C")));
  state().changeCapo(-1);
  EXPECT_EQ(state().capoFret(), 0);
  for (int i = 0; i < 12; ++i) state().changeCapo(1);
  EXPECT_EQ(state().capoFret(), 11);
  for (int i = 0; i < 11; ++i) state().changeCapo(-1);
  for (int i = 0; i < 13; ++i) state().transpose(1);
  EXPECT_EQ(state().transposeSemitones(), 13);
  drainEvents();
  // +13 names the same key as +1, but the pill still shows the full count. transposeKey supplies
  // the spelling.
  EXPECT_EQ(header().pill(QStringLiteral("chart-key"))->shownText(),
            QStringLiteral("Key C → ") + transposeKey(QStringLiteral("C"), 1) + QStringLiteral(" (+13)"));
}

// While chord help is open, a capo step goes to the instrument shown there. Piano and bass ignore
// it, and the ukulele has a capo of its own that leaves the guitar's at 0, so there is nothing to
// save.
TEST_F(ChartViewTranspose, ACapoStepFollowsTheInstrumentChordHelpShows) {
  const Song song = givenSong(QStringLiteral("Uke"), QStringLiteral("[C]One [G]two"), QStringLiteral("C"));
  const Song next = givenSong(QStringLiteral("Next"), QStringLiteral("[D]One"), QStringLiteral("D"));
  ChartViewInputs inputs;
  inputs.song = song;
  inputs.librarySequence = LibrarySongSequence({song.id, next.id}, 0);
  openChart(std::move(inputs));
  state().toggleChordHelp();
  state().setChordHelpInstrument(ChordDiagramInstrument::piano);
  state().changeCapo(1);
  EXPECT_EQ(state().capoFret(), 0);
  EXPECT_EQ(state().displayCapo(), 0);
  state().setChordHelpInstrument(ChordDiagramInstrument::bass4);
  state().changeCapo(1);
  EXPECT_EQ(state().displayCapo(), 0);
  state().setChordHelpInstrument(ChordDiagramInstrument::ukulele);
  state().changeCapo(1);
  state().changeCapo(1);
  drainEvents();
  EXPECT_EQ(state().displayCapo(), 2);
  EXPECT_EQ(state().capoFret(), 0);
  EXPECT_FALSE(state().transposeCapoDirty());
  EXPECT_EQ(header().pill(QStringLiteral("chart-instrument-capo"))->shownText(),
            QStringLiteral("Uke capo 2 · not saved"));
  state().playthrough().goNext();
  pumpUntil([&] { return state().song().id == next.id; });
  EXPECT_EQ(state().displayCapo(), 0) << "the ukulele capo goes with the song";
}

// Dirty means that a save would write something different: the chart's own capo 2 is clean, and
// one semitone makes it dirty.
TEST_F(ChartViewTranspose, TheDirtyRuleAndTheSaveTooltips) {
  openSong(givenSong(QStringLiteral("Clean"), QStringLiteral("{capo: 2}\n[C]One"), QStringLiteral("C")));
  EXPECT_FALSE(state().transposeCapoDirty());
  EXPECT_EQ(state().saveTransposeCapoTooltip(), QStringLiteral("Transpose/capo saved"));
  auto* save = layout().findChild<QAbstractButton*>(QStringLiteral("chartSaveDestination"));
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->isEnabled());
  state().transpose(1);
  EXPECT_EQ(state().saveTransposeCapoTooltip(), QStringLiteral("Save transpose/capo"));
  delete screen.data();

  const Song song = givenSong(QStringLiteral("Set"), QStringLiteral("[C]One"), QStringLiteral("C"));
  openInSetlist(song);
  // A setlist stores a key name, not a number of semitones. Twelve up is C again and equal to the
  // key already in force, so it takes the thirteenth step to leave something to save.
  for (int i = 0; i < 12; ++i) state().transpose(1);
  EXPECT_FALSE(state().transposeCapoDirty()) << "+12 is the setlist's key";
  EXPECT_EQ(state().saveTransposeCapoTooltip(), QStringLiteral("Transpose/capo saved to this setlist"));
  state().transpose(1);
  EXPECT_EQ(state().saveTransposeCapoTooltip(), QStringLiteral("Save transpose/capo to this setlist"));
  setlistCanEdit = false;
  EXPECT_EQ(state().saveTransposeCapoTooltip(),
            QStringLiteral("Only a Manager or Contributor can save to this setlist"));
}

// Worked example: C raised by 2 sounds in D, and D played with capo 3 is the shape three semitones
// lower, B. The chart then holds the move itself, so the transposition returns to 0; left at 2 it
// would be applied twice.
TEST_F(ChartViewTranspose, SavingToTheSongRewritesTheChart) {
  const Song song = givenSong(QStringLiteral("Song"), QStringLiteral("{key: C}\n[C]One [G]two"), QStringLiteral("C"));
  openSong(song);
  state().transpose(2);
  for (int i = 0; i < 3; ++i) state().changeCapo(1);
  run(state().saveTransposeCapo());
  const Song written = stored(song.id);
  EXPECT_TRUE(written.chordproBody.contains(QRegularExpression(QStringLiteral("\\{capo:\\s*3\\}"))))
      << written.chordproBody.toStdString();
  EXPECT_TRUE(written.chordproBody.contains(QStringLiteral("[B]One"))) << "the chords are the shapes for capo 3";
  EXPECT_EQ(written.songKey, QStringLiteral("D"));
  EXPECT_FALSE(written.durationSeconds.has_value());
  EXPECT_EQ(message(), QStringLiteral("Saved to the song. Every setlist starts from Capo 3."));
  EXPECT_EQ(state().transposeSemitones(), 0);
  EXPECT_FALSE(state().transposeCapoDirty());
}

TEST_F(ChartViewTranspose, AChartThatOutgrowsItsLimitIsNotSavedAndStaysDirty) {
  // Padded to the limit with a comment, so that spelling C as C# grows it.
  QString body = QStringLiteral("[C]One [C]two [C]three\n");
  // The 12 are the ten characters of "{comment: " plus the closing brace and the line break, so
  // the body ends exactly at the limit. Respelling its three C chords as C# then adds three
  // characters too many.
  body += QStringLiteral("{comment: ") + QString(kSongChartLimit - body.size() - 12, u'x') + QStringLiteral("}\n");
  ASSERT_LE(body.size(), kSongChartLimit);
  const Song song = givenSong(QStringLiteral("Full"), body, QStringLiteral("C"));
  openSong(song);
  state().transpose(1);
  run(state().saveTransposeCapo());
  EXPECT_FALSE(message().isEmpty()) << "the limit's message is shown";
  // After a refused save the stored chart is unchanged and the view keeps its +1, so the user's
  // change is not lost.
  EXPECT_EQ(stored(song.id).chordproBody, body);
  EXPECT_EQ(state().transposeSemitones(), 1);
  EXPECT_TRUE(state().transposeCapoDirty());
}

// G raised by 2 is stored as key A, and two steps from the chart's capo 1 as capo 3. The message
// names the song's own values, which this save does not touch.
TEST_F(ChartViewTranspose, SavingToTheSetlistWritesTheOverrideAndNamesWhatTheSongKeeps) {
  const Song song =
      givenSong(QStringLiteral("G song"), QStringLiteral("{capo: 1}\n[G]One [D]two"), QStringLiteral("G"));
  openInSetlist(song);
  state().transpose(2);
  state().changeCapo(1);
  state().changeCapo(1);
  run(state().saveTransposeCapo());
  ASSERT_EQ(savedEntries.size(), 1);
  EXPECT_EQ(savedEntries.front().keyOverride, QStringLiteral("A"));
  EXPECT_EQ(savedEntries.front().capoOverride, 3);
  EXPECT_EQ(message(), QStringLiteral("Saved to this setlist only. The song keeps Key G, Capo 1."));
  EXPECT_FALSE(state().transposeCapoDirty());
  run(state().saveTransposeCapo());
  EXPECT_EQ(savedEntries.size(), 1) << "nothing left to save";
}

// An override is a key name, and without a song key +3 leads to no name, so the capo of 1 is
// stored alone.
TEST_F(ChartViewTranspose, AKeylessSongSavesOnlyItsCapoToTheSetlist) {
  const Song song = givenSong(QStringLiteral("Keyless"), QStringLiteral("[C]One"));
  openInSetlist(song);
  state().transpose(3);
  state().changeCapo(1);
  run(state().saveTransposeCapo());
  ASSERT_EQ(savedEntries.size(), 1);
  EXPECT_FALSE(savedEntries.front().keyOverride.has_value());
  EXPECT_EQ(savedEntries.front().capoOverride, 1);
}

// Uses its own coroutine with a catch, because the exception has to reach whoever awaited the
// save.
TEST_F(ChartViewTranspose, AFailedSetlistWriteClearsSavingAndReachesTheCaller) {
  const Song song = givenSong(QStringLiteral("Fail"), QStringLiteral("[C]One"), QStringLiteral("C"));
  openInSetlist(song);
  state().transpose(1);
  failSetlistWrite = true;
  bool failed = false;
  runDetached(QStringLiteral("failing save"), [](ChartViewTranspose* test, bool& threw) -> QCoro::Task<> {
    try {
      QCoro::Task<> saving = test->state().saveTransposeCapo();
      co_await std::move(saving);
    } catch (const std::exception&) {
      threw = true;
    }
  }(this, failed));
  pumpUntil([&] { return failed; });
  // The flag has to be reset when the write throws, or the state would still report a save in
  // progress.
  EXPECT_FALSE(state().saving());
  EXPECT_TRUE(message().isEmpty());
}

// The override D on C starts the view at +2. Picking C, the song's own key, removes the override
// instead of storing "C", so the entry follows the song again.
TEST_F(ChartViewTranspose, ChoosingTheSongsOwnKeyInASetlistClearsTheOverride) {
  const Song song = givenSong(QStringLiteral("Own key"), QStringLiteral("[C]One"), QStringLiteral("C"));
  SetlistEntry entry;
  entry.keyOverride = QStringLiteral("D");
  openInSetlist(song, entry);
  ASSERT_EQ(state().transposeSemitones(), 2);
  keyAnswer = QStringLiteral("C");
  run(state().openKeyDialog());
  ASSERT_EQ(keyDialogs.size(), 1);
  // The dialog starts from the key in force now, D, not from the song's C.
  EXPECT_EQ(keyDialogs.front().first, QStringLiteral("D"));
  EXPECT_TRUE(keyDialogs.front().second.saveToSetlist);
  EXPECT_EQ(state().transposeSemitones(), 0);
  ASSERT_EQ(savedEntries.size(), 1);
  EXPECT_FALSE(savedEntries.front().keyOverride.has_value());
  EXPECT_EQ(message(), QStringLiteral("Saved to this setlist only. The song is unchanged."));
}

// A tempo equal to the song's 120 clears the override of 90 instead of storing 120.
TEST_F(ChartViewTranspose, ChoosingTheSongsOwnTempoInASetlistClearsTheTempoOverride) {
  const Song song = givenSong(QStringLiteral("Tempo"), QStringLiteral("[C]One"), QStringLiteral("C"), 120);
  SetlistEntry entry;
  entry.tempoOverride = 90;
  openInSetlist(song, entry);
  tempoAnswer = TempoDialogResult{120, QStringLiteral("4/4"), false};
  run(state().openTempoDialog());
  ASSERT_EQ(savedEntries.size(), 1);
  EXPECT_FALSE(savedEntries.front().tempoOverride.has_value());
  EXPECT_EQ(message(), QStringLiteral("This setlist uses the song's tempo, 120 bpm."));
}

// With neither key nor chords there is nothing to transpose, so the chosen key is written as it
// is, to both the song's field and the chart's key directive.
TEST_F(ChartViewTranspose, TheKeyPillOfAKeylessChordlessSongWritesTheKey) {
  const Song song = givenSong(QStringLiteral("Plain"), QStringLiteral("Just words"));
  openSong(song);
  keyAnswer = QStringLiteral("E");
  run(state().openKeyDialog());
  ASSERT_EQ(keyDialogs.size(), 1);
  EXPECT_FALSE(keyDialogs.front().second.transposeFromKey.has_value());
  const Song written = stored(song.id);
  EXPECT_EQ(written.songKey, QStringLiteral("E"));
  EXPECT_TRUE(written.chordproBody.contains(QRegularExpression(QStringLiteral("\\{key:\\s*E\\}"))));
}

// Rights are checked before the dialog opens, so the user is not asked for a value that can't be
// saved.
TEST_F(ChartViewTranspose, WithoutRightsASetlistSaveIsRefused) {
  const Song song = givenSong(QStringLiteral("Rights"), QStringLiteral("[C]One"), QStringLiteral("C"));
  openInSetlist(song);
  setlistCanEdit = false;
  run(state().openTempoDialog());
  EXPECT_TRUE(tempoDialogs.isEmpty());
  EXPECT_EQ(message(), QStringLiteral("Only a Manager or Contributor can save to this setlist"));
}

// Each position in the play context keeps its own live transposition and capo. Leaving the first
// song at +2 and capo 1 and coming back finds them again, and the second keeps its -1.
TEST_F(ChartViewTranspose, LiveValuesFollowThePositionAndAreNeverStored) {
  const Song first = givenSong(QStringLiteral("One"), QStringLiteral("[G]One"), QStringLiteral("G"));
  const Song second = givenSong(QStringLiteral("Two"), QStringLiteral("[C]Two"), QStringLiteral("C"));
  ChartViewInputs inputs;
  inputs.song = first;
  inputs.playContext = givenContext({first, second}, 0);
  openChart(std::move(inputs));
  state().transpose(2);
  state().changeCapo(1);
  state().playthrough().goNext();
  pumpUntil([&] { return state().song().id == second.id; });
  EXPECT_EQ(state().transposeSemitones(), 0);
  EXPECT_EQ(state().capoFret(), 0);
  state().transpose(-1);
  state().playthrough().goPrevious();
  pumpUntil([&] { return state().song().id == first.id; });
  EXPECT_EQ(state().transposeSemitones(), 2);
  EXPECT_EQ(state().capoFret(), 1);
  state().playthrough().goNext();
  pumpUntil([&] { return state().song().id == second.id; });
  EXPECT_EQ(state().transposeSemitones(), -1);
  drainEvents();
  EXPECT_TRUE(savedEntries.isEmpty()) << "live values are never written to the setlist";
  EXPECT_EQ(stored(first.id).chordproBody, first.chordproBody);
  EXPECT_EQ(stored(second.id).chordproBody, second.chordproBody);
}

// A song in G with capo 2 is played with shapes two semitones lower, in F.
TEST_F(ChartViewTranspose, TheCapoHelpExplainsTheShapesAndOpensTheGuide) {
  openSong(givenSong(QStringLiteral("Help"), QStringLiteral("{key: G}\n[G]One [D]two"), QStringLiteral("G")));
  state().changeCapo(1);
  state().changeCapo(1);
  drainEvents();
  EXPECT_EQ(layout().findChild<StepperControl*>(QStringLiteral("chartCapoStepper"))->options().valueText,
            QStringLiteral("2"));
  const ChartCapoHelpTexts texts = state().capoHelpTexts();
  EXPECT_EQ(texts.noteTitle, QStringLiteral("Saving here changes the song."));
  EXPECT_EQ(texts.capo,
            QStringLiteral("changes the guitar chord shapes, not the key. With Capo 2 you play F shapes; it "
                           "still sounds in G."));
  // Not awaited, because the link must be found and followed while the help is still open.
  runDetached(QStringLiteral("capo help"), state().openCapoHelp());
  QLabel* link = nullptr;
  pumpUntil([&] { return (link = root.window->findChild<QLabel*>(QStringLiteral("capoHelpGuideLink"))) != nullptr; });
  writeImage(QStringLiteral("capo_help"));
  Q_EMIT link->linkActivated(QStringLiteral("guide"));
  EXPECT_EQ(openedDocs, QStringList{QStringLiteral("/user-guide/keys-capos-and-chord-shapes/")});
}

// The message appears when the switch drops a capo that was in use. From piano to bass the display
// capo is 0 before and after, so nothing is said.
TEST_F(ChartViewTranspose, SwitchingChordHelpToPianoExplainsTheGuitarCapo) {
  openSong(givenSong(QStringLiteral("Piano"), QStringLiteral("[C]One [G]two"), QStringLiteral("C")));
  state().changeCapo(1);
  state().changeCapo(1);
  state().toggleChordHelp();
  root.bars->removeCurrentMessage();
  state().setChordHelpInstrument(ChordDiagramInstrument::piano);
  EXPECT_EQ(message(), QStringLiteral("Piano shows the sounding chords. Guitar capo 2 is not applied."));
  root.bars->removeCurrentMessage();
  state().setChordHelpInstrument(ChordDiagramInstrument::bass4);
  EXPECT_TRUE(message().isEmpty()) << "the display capo stays 0";
  state().setChordHelpInstrument(ChordDiagramInstrument::guitar);
  EXPECT_TRUE(message().isEmpty());
  pumpUntil([&] {
    return runTask(repositories->settings().get(QStringLiteral("chord_help_instrument"))) == QStringLiteral("guitar");
  });
  state().setChordHelpInstrument(ChordDiagramInstrument::bass4);
  // The setting is written in the background; the screen is deleted only once bass is stored,
  // since the next screen has to read it.
  pumpUntil([&] {
    return runTask(repositories->settings().get(QStringLiteral("chord_help_instrument"))) == QStringLiteral("bass");
  });
  delete screen.data();
  openSong(givenSong(QStringLiteral("Again"), QStringLiteral("[C]One")));
  pumpUntil([&] { return state().chordHelpInstrument() == ChordDiagramInstrument::bass4; });
}

// Guitar is the one instrument to cycle through, so the step must not count as a choice either.
TEST_F(ChartViewTranspose, CyclingWithOnlyGuitarEnabledChangesNothing) {
  runTask(repositories->settings().set(QStringLiteral("chord_help_instruments_enabled"), QStringLiteral("guitar")));
  openSong(givenSong(QStringLiteral("Cycle"), QStringLiteral("[C]One")));
  pumpFor(50ms);
  state().toggleChordHelp();
  state().cycleChordHelpInstrument();
  EXPECT_EQ(state().chordHelpInstrument(), ChordDiagramInstrument::guitar);
  EXPECT_FALSE(state().chordHelpInstrumentChosen());
}

// Each toggle still flips the switch, from true to false and back; the message comes on top
// because the chart has no comments to show or hide. The hint about adding one needs edit rights.
TEST_F(ChartViewTranspose, TheCommentsSwitchExplainsAChartWithoutComments) {
  openSong(givenSong(QStringLiteral("Comments"), QStringLiteral("[C]One")));
  state().toggleComments();
  EXPECT_EQ(message(), QStringLiteral("No comments in this chart. A comment is a line written into the chart that "
                                      "everyone sees. Right-click a line to add one."));
  EXPECT_FALSE(state().showComments());
  band->setRights(BandRights{.canEdit = false});
  drainEvents();
  state().toggleComments();
  EXPECT_EQ(message(), QStringLiteral("No comments in this chart. A comment is a line written into the chart that "
                                      "everyone sees."));
  EXPECT_TRUE(state().showComments());
}

// 40 and 12 are the ends of the range, so a further step in the same direction is ignored. The
// short content fits its views, so scrolling and jumping leave the offsets at 0.
TEST_F(ChartViewTranspose, TheTextSizeStaysInItsRangeAndJumpsStayOnAFittingChart) {
  openSong(givenSong(QStringLiteral("Size"), QStringLiteral("[C]One")));
  ChartTextFitController& fit = state().autoFit().textFit();
  fit.setManual(40);
  state().enlargeChart(1);
  EXPECT_EQ(fit.size(), 40);
  fit.setManual(12);
  state().enlargeChart(-1);
  EXPECT_EQ(fit.size(), 12);
  state().scrollChordHelp(1);
  EXPECT_EQ(state().chordHelpScroll().offset(), 0);
  state().jumpToChartBottom();
  EXPECT_EQ(state().chartScroll().offset(), 0);
}

}  // namespace
}  // namespace qv::test
