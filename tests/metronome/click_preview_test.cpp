// The settings dialog's sample clicks over a recording engine.
#include "metronome/metronome_click_preview.h"

#include "fakes/recording_click_engine.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::RecordingClickEngine;
using Calls = QStringList;

TEST(ClickPreview, VisibleHoldsTheOutputAndHiddenReleasesIt) {
  RecordingClickEngine engine;
  MetronomeClickPreview preview(engine);
  preview.setVisible(true);
  // The preview passes its own address as the holder, which keeps its hold separate from those of
  // other users of the engine.
  EXPECT_TRUE(engine.holds(&preview));
  preview.setVisible(false);
  EXPECT_FALSE(engine.heldByAnyone());
  EXPECT_EQ(engine.calls, (Calls{"hold", "release"}));
}

TEST(ClickPreview, PlayPreparesFirstThenPlaysOneClick) {
  RecordingClickEngine engine;
  MetronomeClickPreview preview(engine);
  // The click is not played within this call: it follows once the engine's preparation has
  // completed, so events have to be drained before the calls are compared.
  preview.play(MetronomeClickSound::wood);
  test::drainEvents();
  EXPECT_EQ(engine.calls, (Calls{"prepare", "play wood"}));

  // Prepared already: the engine's prepare completes at once and the click follows.
  preview.play(MetronomeClickSound::beep);
  test::drainEvents();
  EXPECT_EQ(engine.calls, (Calls{"prepare", "play wood", "prepare", "play beep"}));
}

TEST(ClickPreview, PlayWaitsForAPreparationStillRunning) {
  RecordingClickEngine engine;
  engine.stallPreparation();
  MetronomeClickPreview preview(engine);
  preview.play(MetronomeClickSound::click);
  test::drainEvents();
  // With the preparation stalled, draining events must not let the click through; it may follow
  // only after the release below.
  EXPECT_EQ(engine.calls, (Calls{"prepare"}));
  engine.releasePreparation();
  test::drainEvents();
  EXPECT_EQ(engine.calls, (Calls{"prepare", "play click"}));
}

TEST(ClickPreview, DisposedWhilePreparing_NoClickFollows) {
  RecordingClickEngine engine;
  engine.stallPreparation();
  MetronomeClickPreview preview(engine);
  preview.setVisible(true);
  preview.play(MetronomeClickSound::wood);
  // Disposal has to give up the hold at once, without waiting for the stalled preparation. The
  // play that is still waiting resumes later and must find the preview disposed, so no "play wood"
  // entry is added.
  preview.dispose();
  EXPECT_FALSE(engine.heldByAnyone());
  engine.releasePreparation();
  test::drainEvents();
  EXPECT_EQ(engine.calls, (Calls{"hold", "prepare", "release"}));
}

TEST(ClickPreview, AfterDisposeEveryCallDoesNothing) {
  RecordingClickEngine engine;
  MetronomeClickPreview preview(engine);
  preview.dispose();
  // Drops whatever the first dispose recorded, so the list shows only what the calls after it
  // cause.
  engine.calls.clear();
  preview.setVisible(true);
  preview.play(MetronomeClickSound::beep);
  preview.dispose();
  test::drainEvents();
  EXPECT_TRUE(engine.calls.isEmpty()) << engine.calls.join(u", ").toStdString();
  EXPECT_FALSE(engine.heldByAnyone());
}

TEST(ClickPreview, DestroyedWhileHoldingReleasesTheOutput) {
  RecordingClickEngine engine;
  {
    // The scope destroys the preview without a call to dispose, so the destructor has to release
    // the hold. Otherwise the engine would keep the address of an object that is gone.
    MetronomeClickPreview preview(engine);
    preview.setVisible(true);
  }
  EXPECT_FALSE(engine.heldByAnyone());
}

TEST(ClickPreview, TheDefaultEngineIsTheProcessWideOne) {
  test::RecordingClickEngineInPlace standIn;
  MetronomeClickPreview preview;
  preview.setVisible(true);
  EXPECT_TRUE(standIn.engine.holds(&preview));
}

}  // namespace
}  // namespace qv
