// Clicks on the grid of a click timeline, checked on the rendered samples:
// long runs against a late, jittery ticker and uneven pulls, late requests,
// overlapping clicks, and a render thread racing the UI thread.
#include "engine_test_support.h"
#include "metronome/beat_clock.h"
#include "metronome/click_mixer.h"
#include "metronome/click_sounds.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kBeats = 2400;

bool accented(int beat) { return (beat - 1) % 4 == 0; }

// Plays beats 1..kBeats at `bpm` as the indicator's ticker reports them: each
// beat up to 25 ms after its time, while the output pulls uneven blocks of
// 64 to 1024 frames, staying that far ahead of the time. Then pulls one more
// beat of frames. Gives the timeline's anchor.
qint64 runTicker(EngineFixture& f, double bpm, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<qint64> lateness(0, kClickSampleRate * 25 / 1000);
  std::uniform_int_distribution<qint64> block(64, 1024);
  const ClickTimeline timeline = f.engine->startClickTimeline();
  const auto rendered = [&] { return static_cast<qint64>(f.sink.recorded().size()); };
  for (int beat = 1; beat <= kBeats; ++beat) {
    const double offset = *beatTimeOf(beat, bpm);
    const auto arrival = static_cast<qint64>(offset * kClickSampleRate) + lateness(random);
    while (rendered() <= arrival) f.sink.pull(block(random));
    f.engine->play(MetronomeClickSound::click, accented(beat), ClickAt{timeline, offset});
  }
  const qint64 end = timeline.anchorFrame + static_cast<qint64>(*beatTimeOf(kBeats + 1, bpm) * kClickSampleRate);
  while (rendered() < end) f.sink.pull(block(random));
  return timeline.anchorFrame;
}

}  // namespace

TEST(ClickTimeline, TenMinutesAt240BpmLandEveryClickExactlyOnTheGrid) {
  EngineFixture f;
  f.prepareReady();
  const qint64 anchor = runTicker(f, 240, 42);
  EXPECT_EQ(anchor, kClickLead);

  const std::vector<qint16>& frames = f.sink.recorded();
  std::vector<qint16> expected(frames.size(), 0);
  for (int beat = 1; beat <= kBeats; ++beat) {
    const std::vector<qint16> sound = samplesOf(MetronomeClickSound::click, accented(beat));
    std::copy(sound.begin(), sound.end(), expected.begin() + anchor + 11025 * beat);
  }
  EXPECT_EQ(f.engine->lateClicks(), 0);
  EXPECT_EQ(f.engine->mixer().droppedClicks(), 0);
  ASSERT_EQ(onsetsOf(frames).size(), std::size_t(kBeats));
  EXPECT_TRUE(frames == expected);
}

TEST(ClickTimeline, At133BpmTheLastOnsetIsStillWithinHalfAFrame) {
  EngineFixture f;
  f.prepareReady();
  const qint64 anchor = runTicker(f, 133, 7);
  const std::vector<qint16>& frames = f.sink.recorded();
  const std::vector<qint64> onsets = onsetsOf(frames);
  ASSERT_EQ(onsets.size(), std::size_t(kBeats));
  for (int beat = 1; beat <= kBeats; ++beat) {
    const double ideal = anchor + beat * 60.0 * kClickSampleRate / 133;
    ASSERT_LE(std::abs(onsets[beat - 1] - ideal), 0.5) << "beat " << beat;
    const std::vector<qint16> sound = samplesOf(MetronomeClickSound::click, accented(beat));
    ASSERT_TRUE(std::equal(sound.begin(), sound.end(), frames.begin() + onsets[beat - 1])) << "beat " << beat;
  }
  EXPECT_EQ(f.engine->lateClicks(), 0);
}

TEST(ClickTimeline, ALateRequestStartsAtTheNextFrameAndTheNextClickIsOnTheGridAgain) {
  EngineFixture f;
  f.prepareReady();
  const ClickTimeline timeline = f.engine->startClickTimeline();
  const qint64 beat = 11025;  // 240 bpm
  f.engine->play(MetronomeClickSound::click, true, ClickAt{timeline, *beatTimeOf(1, 240)});
  // Beat 2 is asked for 80 ms after its frame was played.
  const qint64 lateBy = kClickSampleRate * 80 / 1000;
  f.sink.pull(timeline.anchorFrame + 2 * beat + lateBy);
  f.engine->play(MetronomeClickSound::click, false, ClickAt{timeline, *beatTimeOf(2, 240)});
  f.engine->play(MetronomeClickSound::click, false, ClickAt{timeline, *beatTimeOf(3, 240)});
  f.sink.pull(4 * beat);
  EXPECT_EQ(onsetsOf(f.sink.recorded()),
            std::vector<qint64>({timeline.anchorFrame + beat, timeline.anchorFrame + 2 * beat + lateBy,
                                 timeline.anchorFrame + 3 * beat}));
  EXPECT_EQ(f.engine->lateClicks(), 1);
}

TEST(ClickTimeline, OverlappingClicksSumClampedToSixteenBits) {
  EngineFixture f;
  f.prepareReady();
  const ClickTimeline timeline = f.engine->startClickTimeline();
  const auto at = [&](qint64 frame) { return ClickAt{timeline, double(frame) / kClickSampleRate}; };
  f.engine->play(MetronomeClickSound::click, false, at(0));
  f.engine->play(MetronomeClickSound::click, true, at(100));
  f.engine->play(MetronomeClickSound::click, true, at(150));
  f.sink.pull(timeline.anchorFrame + 400);
  const std::vector<qint16>& frames = f.sink.recorded();
  const qint64 a = timeline.anchorFrame;
  EXPECT_EQ(frames[a + 50], 1050);           // plain alone
  EXPECT_EQ(frames[a + 120], 1120 + 20000);  // plain and one accent
  EXPECT_EQ(frames[a + 200], 32767);         // plain and two accents, clamped
  EXPECT_EQ(frames[a + 320], 20000);         // the later accent alone
  EXPECT_EQ(frames[a + 350], 0);
}

TEST(ClickTimeline, ARenderThreadRacingTheUiThreadRendersEveryClickOnce) {
  EngineFixture f;
  f.prepareReady();
  constexpr int kClicks = 10000;
  constexpr qint64 kSpacing = 400;  // longer than either sound: no overlap
  const ClickTimeline timeline = f.engine->startClickTimeline();
  std::atomic<int> played{0};
  std::thread render([&] {
    // Never renders past the place of the last click asked for, so no click
    // is late, however the threads are scheduled.
    const qint64 end = timeline.anchorFrame + (kClicks + 1) * kSpacing;
    for (qint64 done = 0; done < end;) {
      const qint64 allowed = timeline.anchorFrame + played.load() * kSpacing;
      if (done + 64 > allowed && played.load() < kClicks) {
        std::this_thread::yield();
        continue;
      }
      f.sink.pull(64);
      done += 64;
    }
  });
  for (int k = 1; k <= kClicks; ++k) {
    // Stays within the mixer's 64 pending clicks.
    while (timeline.anchorFrame + (k - 48) * kSpacing > f.engine->mixer().renderedFrames()) std::this_thread::yield();
    f.engine->play(MetronomeClickSound::click, k % 2 == 0, ClickAt{timeline, double(k * kSpacing) / kClickSampleRate});
    played = k;
  }
  render.join();

  const std::vector<qint64> onsets = onsetsOf(f.sink.recorded());
  ASSERT_EQ(onsets.size(), std::size_t(kClicks));
  for (int k = 1; k <= kClicks; ++k) ASSERT_EQ(onsets[k - 1], timeline.anchorFrame + k * kSpacing) << k;
  qint64 sum = 0;
  for (qint16 frame : f.sink.recorded()) sum += frame;
  qint64 expected = 0;
  for (qint16 s : accentSamples()) expected += s * (kClicks / 2);
  for (qint16 s : plainSamples()) expected += s * (kClicks / 2);
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(f.engine->lateClicks(), 0);
  EXPECT_EQ(f.engine->mixer().droppedClicks(), 0);
}

TEST(ClickMixer, ASeventeenthVoiceCutsTheOldest) {
  const ClickSound hum{QStringLiteral("hum"), std::vector<qint16>(1000, 100)};
  ClickMixer mixer;
  for (qint64 frame = 0; frame < 17; ++frame) mixer.play(&hum, frame);
  std::vector<qint16> out(1000);
  mixer.render(out.data(), 1000);
  EXPECT_EQ(out[15], 1600);
  EXPECT_EQ(out[16], 1600);   // the first voice gave way
  EXPECT_EQ(out[999], 1600);  // and does not come back
}

TEST(ClickMixer, ClicksPastThePendingListOrTheQueueAreDroppedAndCounted) {
  const ClickSound tick{QStringLiteral("tick"), std::vector<qint16>(10, 1)};
  ClickMixer mixer;
  for (int k = 0; k < ClickMixer::kMaxPendingClicks + 1; ++k) mixer.play(&tick, 1000 + 20 * k);
  std::vector<qint16> out(4000);
  mixer.render(out.data(), 4000);
  EXPECT_EQ(mixer.droppedClicks(), 1);
  EXPECT_EQ(onsetsOf(out).size(), std::size_t(ClickMixer::kMaxPendingClicks));

  ClickMixer flooded;
  for (int k = 0; k < ClickMixer::kQueueCapacity + 5; ++k) flooded.play(&tick, 100000);
  EXPECT_EQ(flooded.droppedClicks(), 5);
  EXPECT_FALSE(flooded.idle());
}

TEST(ClickMixer, IdleOnceNothingPlaysOrWaits) {
  const ClickSound tick{QStringLiteral("tick"), std::vector<qint16>(10, 1)};
  ClickMixer mixer;
  EXPECT_TRUE(mixer.idle());
  mixer.play(&tick, std::nullopt);
  EXPECT_FALSE(mixer.idle());
  std::vector<qint16> out(5);
  mixer.render(out.data(), 5);
  EXPECT_FALSE(mixer.idle());
  mixer.render(out.data(), 5);
  EXPECT_TRUE(mixer.idle());
  EXPECT_EQ(mixer.renderedFrames(), 10);
}
