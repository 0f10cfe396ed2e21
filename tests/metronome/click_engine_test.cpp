// The click engine over a recording output: preparation, the output rule,
// failures, disposal and the lifetime object.
#include "engine_test_support.h"
#include "metronome/click_sounds.h"
#include "metronome/metronome_click_engine.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

using State = MetronomeClickEngine::State;

namespace {

// An empty recording also counts as silent, so a check with this proves something only after the
// sink has been pulled.
bool silent(const std::vector<qint16>& frames) {
  return std::all_of(frames.begin(), frames.end(), [](qint16 f) { return f == 0; });
}

}  // namespace

TEST(ClickEngine, PrepareLoadsTheSixSoundsOnceInOrder) {
  EngineFixture f;
  EXPECT_EQ(f.engine->state(), State::created);
  f.prepareReady();
  EXPECT_EQ(f.engine->loadedSoundNames(),
            QStringList({"metronome_click_true", "metronome_click_false", "metronome_wood_true", "metronome_wood_false",
                         "metronome_beep_true", "metronome_beep_false"}));
  // A second prepare on a ready engine must be a no-op: the sink still counts one open, and the
  // list stays at six names instead of growing to twelve.
  runTask(f.engine->prepare());
  EXPECT_EQ(f.sink.opens(), 1);
  EXPECT_EQ(f.engine->loadedSoundNames().size(), 6);
  EXPECT_TRUE(f.failures.isEmpty());
}

TEST(ClickEngine, PlaySoundsThePreparedSampleAtTheNextFrame) {
  EngineFixture f;
  f.prepareReady();
  // Moves the render position to frame 100 first, so a click without a ClickAt has to start there.
  // A click wrongly placed at frame 0 would fail the comparison below.
  f.sink.pull(100);
  f.engine->play(MetronomeClickSound::wood, false);
  f.sink.pull(3000);
  const std::vector<qint16> wood = samplesOf(MetronomeClickSound::wood, false);
  const std::vector<qint16>& frames = f.sink.recorded();
  EXPECT_TRUE(std::equal(wood.begin(), wood.end(), frames.begin() + 100));
  // Everything after the sample's last frame has to be zero, which shows that the click sounds
  // once and is not repeated or looped.
  EXPECT_TRUE(std::all_of(frames.begin() + 100 + wood.size(), frames.end(), [](qint16 s) { return s == 0; }));
  EXPECT_GE(f.sink.wakes(), 1);
}

TEST(ClickEngine, AHolderCountsOnceAndTheRuleReachesTheSinkOnlyOnChange) {
  EngineFixture f;
  f.prepareReady();
  EXPECT_EQ(f.sink.keepRunningCalls(), QList<bool>({false}));  // the rule applied by preparing
  // Holders are told apart by address alone, so the values of these two ints play no part.
  int holder = 0;
  int other = 0;
  f.engine->holdOutput(&holder, true);
  f.engine->holdOutput(&holder, true);
  f.engine->holdOutput(&other, true);
  f.engine->holdOutput(&holder, false);
  // The rule is passed on when the set of holders changes, even if its value stays the same.
  // Adding holder, adding other and removing holder give the three true entries; the repeated hold
  // adds none. Only removing other, the last holder, turns the rule to false.
  EXPECT_EQ(f.sink.keepRunningCalls(), QList<bool>({false, true, true, true}));
  f.engine->holdOutput(&other, false);
  f.engine->holdOutput(&other, false);
  EXPECT_EQ(f.sink.keepRunningCalls(), QList<bool>({false, true, true, true, false}));
}

TEST(ClickEngine, HoldingPreparesAndTheRuleSeesTheHolder) {
  EngineFixture f;
  int holder = 0;
  // No prepare call comes before this one: holding an engine that is still in the created state
  // has to start the preparation itself. The holder is registered before the rule is first
  // applied, so the first value the sink gets is true, not the false seen when preparing without a
  // holder.
  f.engine->holdOutput(&holder, true);
  drainEvents();
  EXPECT_EQ(f.engine->state(), State::ready);
  EXPECT_EQ(f.sink.keepRunningCalls().first(), true);
}

TEST(ClickEngine, PlayBeforeReadyIsSilentAndQueuesNothing) {
  EngineFixture f;
  f.engine->play(MetronomeClickSound::beep, true);
  // A click with a place on the timeline is dropped like an immediate one. Its offset of 0.01 s is
  // 441 frames after the anchor, so a click that had been queued would be expected to show up in
  // the long pull below.
  f.engine->play(MetronomeClickSound::beep, true, ClickAt{f.engine->startClickTimeline(), 0.01});
  f.prepareReady();
  f.sink.pull(10000);
  EXPECT_TRUE(silent(f.sink.recorded()));
  EXPECT_TRUE(f.failures.isEmpty());
}

TEST(ClickEngine, AfterDisposeNothingPlaysHoldsOrClosesAgain) {
  EngineFixture f;
  f.prepareReady();
  f.engine->dispose();
  // Pending work has to run before the state and the close are checked, because dispose may leave
  // them to the event loop.
  drainEvents();
  EXPECT_EQ(f.engine->state(), State::disposed);
  EXPECT_EQ(f.sink.closes(), 1);
  EXPECT_TRUE(f.engine->loadedSoundNames().isEmpty());
  // Counted after the disposal has finished, so that a rule applied by dispose itself is not
  // mistaken for one caused by the later hold.
  const qsizetype rules = f.sink.keepRunningCalls().size();
  int holder = 0;
  f.engine->holdOutput(&holder, true);
  f.engine->play(MetronomeClickSound::click, true);
  runTask(f.engine->prepare());
  f.engine->dispose();
  drainEvents();
  EXPECT_EQ(f.sink.keepRunningCalls().size(), rules);
  EXPECT_EQ(f.sink.opens(), 1);
  EXPECT_EQ(f.sink.closes(), 1);
  // The sink is never woken in this test: the only play comes after dispose and has to return
  // without touching the output.
  EXPECT_EQ(f.sink.wakes(), 0);
}

TEST(ClickEngine, AFailedAssetLoadsNothingReportsOnceAndTheNextPrepareStartsOver) {
  // The first asset unreadable; the second a WAV of the wrong format, after
  // the first was loaded.
  const struct {
    const char* what;
    const char* failing;
    const char* fault;
  } cases[] = {{"unreadable", "metronome_accent.wav", "cannot be read"},
               {"refused", "metronome_beat.wav", "metronome_beat.wav: not 16-bit mono PCM at 44100 Hz"}};
  for (const auto& c : cases) {
    bool fail = true;
    const QString failing = QString::fromUtf8(c.failing);
    // The loader captures fail and failing by reference, so one fixture can first fail and later
    // succeed. Both are declared before the fixture and therefore outlive it.
    EngineFixture f([&](const QString& fileName) {
      if (fail && fileName == failing) {
        if (failing.endsWith(QStringLiteral("accent.wav")))
          throw FileSystemError(fileName + QStringLiteral(": cannot be read"));
        QByteArray stereo = encodeWav(std::vector<double>(10, 0.1));
        // Byte 22 is the low byte of the little-endian channel count, so this turns one channel
        // into two. The file can still be read and is refused only when it is decoded, which
        // exercises a different failure path from the exception above.
        stereo[22] = 2;
        return stereo;
      }
      return encodeWav(std::vector<double>(10, 0.1));
    });
    runTask(f.engine->prepare());
    EXPECT_EQ(f.engine->state(), State::failed) << c.what;
    EXPECT_TRUE(f.engine->loadedSoundNames().isEmpty()) << c.what;
    // Has to be an ASSERT, since the next line indexes the first failure and must not run on an
    // empty list.
    ASSERT_EQ(f.failures.size(), 1) << c.what;
    EXPECT_TRUE(f.failures[0].contains(QString::fromUtf8(c.fault))) << c.what << f.failures[0].toStdString();
    // The output is opened before the assets are loaded, so a failed load has to close it again,
    // or the retry would open it a second time without a close in between.
    EXPECT_EQ(f.sink.closes(), 1) << c.what;
    f.engine->play(MetronomeClickSound::wood, true);
    f.sink.pull(100);
    EXPECT_TRUE(silent(f.sink.recorded())) << c.what;

    // The loader sees this change through its reference. The retry then has to open the sink anew
    // and load all six sounds from the start, including any loaded before the fault, while the
    // failure count stays at one.
    fail = false;
    f.prepareReady();
    EXPECT_EQ(f.sink.opens(), 2) << c.what;
    EXPECT_EQ(f.engine->loadedSoundNames().size(), 6) << c.what;
    EXPECT_EQ(f.failures.size(), 1) << c.what;
  }
}

TEST(ClickEngine, AnOutputThatCannotOpenLeavesTheEngineSilentUntilTheNextPrepare) {
  EngineFixture f;
  f.sink.refuseNextOpen(QStringLiteral("no audio output device"));
  runTask(f.engine->prepare());
  EXPECT_EQ(f.failures, QStringList({"no audio output device"}));
  EXPECT_EQ(f.engine->state(), State::failed);
  // An open that was refused leaves nothing to close, unlike a failed asset, where the output was
  // already open.
  EXPECT_EQ(f.sink.closes(), 0);
  f.engine->play(MetronomeClickSound::beep, false);
  EXPECT_EQ(f.sink.wakes(), 0);

  f.prepareReady();
  // The refused attempt counts as an open too, hence two.
  EXPECT_EQ(f.sink.opens(), 2);
  f.engine->play(MetronomeClickSound::beep, false);
  f.sink.pull(3000);
  EXPECT_FALSE(silent(f.sink.recorded()));
}

TEST(ClickEngine, AnOutputThatFailsWhileRunningReportsEachClickUntilItStartsAgain) {
  EngineFixture f;
  f.prepareReady();
  f.sink.failWhileRunning(QStringLiteral("the audio output is no longer available"), 1);
  f.engine->play(MetronomeClickSound::click, true);
  f.engine->play(MetronomeClickSound::click, true);
  // One report for each of the two clicks, with no merging of equal messages.
  EXPECT_EQ(f.failures.size(), 2);
  f.sink.pull(1000);
  EXPECT_TRUE(silent(f.sink.recorded()));
  f.engine->play(MetronomeClickSound::click, true);
  f.sink.pull(1000);
  EXPECT_EQ(f.failures.size(), 2);
  // The first pull covered frames 0 to 999, so the third click starts at frame 1000. A single
  // onset also shows that the two failed clicks were discarded and not played late.
  EXPECT_EQ(onsetsOf(f.sink.recorded()), std::vector<qint64>({1000}));
}

TEST(ClickEngine, DisposeWhileTheOutputOpensLoadsNothingAndClosesOnceAfterTheOpen) {
  EngineFixture f;
  f.sink.stallNextOpen();
  // The task is kept so that the test can dispose the engine while the open is suspended and still
  // run the preparation to its end afterwards.
  auto preparing = f.engine->prepare();
  drainEvents();
  EXPECT_EQ(f.engine->state(), State::preparing);
  f.engine->dispose();
  drainEvents();
  EXPECT_EQ(f.sink.closes(), 0);  // the open has not ended yet
  f.sink.releaseOpen();
  // The resumed preparation has to notice the disposal once the open returns: it loads no sounds,
  // reports no failure and leaves the one close to be made now that there is an open output.
  runTask(std::move(preparing));
  drainEvents();
  EXPECT_TRUE(f.engine->loadedSoundNames().isEmpty());
  EXPECT_EQ(f.engine->state(), State::disposed);
  EXPECT_EQ(f.sink.closes(), 1);
  EXPECT_FALSE(f.sink.isOpen());
  EXPECT_TRUE(f.failures.isEmpty());
}

TEST(ClickEngine, TheAudioLifetimePreparesWhenMadeAndDisposesWhenGone) {
  EngineFixture f;
  {
    // The inner scope ends the lifetime object while the fixture, and with it the engine it refers
    // to, still exists. Construction only starts the preparation, so events are drained before the
    // state is checked.
    MetronomeAudioLifetime lifetime(*f.engine);
    drainEvents();
    EXPECT_EQ(f.engine->state(), State::ready);
  }
  drainEvents();
  EXPECT_EQ(f.engine->state(), State::disposed);
  EXPECT_EQ(f.sink.closes(), 1);
}
