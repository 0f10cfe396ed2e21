// The real output: the default audio device through QAudioSink. Machines
// without one (CI) skip it; their engines take the failure path.
#include "audio_output/qt_pcm_sink.h"
#include "metronome/click_sounds.h"
#include "metronome/metronome_click_engine.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QAudioDevice>
#include <QMediaDevices>

using namespace qv;
using namespace qv::test;

TEST(QtPcmSink, TheDefaultDevicePlaysATimedClickWithoutError) {
  if (QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "no audio output device";
  // Declared before the engine, whose callback refers to it, so it is destroyed after the engine.
  QStringList failures;
  AudioSinkMetronomeClickEngine engine(
      makeQtPcmSink(), [&](const PlaybackFailure& failure) { failures << describePlaybackFailure(failure); });
  runTask(engine.prepare());
  ASSERT_EQ(engine.state(), MetronomeClickEngine::State::ready) << failures.join(QStringLiteral("; ")).toStdString();
  int holder = 0;
  engine.holdOutput(&holder, true);
  const ClickTimeline timeline = engine.startClickTimeline();
  engine.play(MetronomeClickSound::beep, true, ClickAt{timeline, 0.1});
  // The click is due 0.1 s after the anchor, which is kClickSampleRate / 10 frames; 2205 frames
  // more carry the wait past its start, so that a late click or an output error has had time to
  // show.
  const qint64 past = timeline.anchorFrame + kClickSampleRate / 10 + 2205;
  pumpUntil([&] { return engine.mixer().renderedFrames() > past; }, std::chrono::seconds(5));
  EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(engine.lateClicks(), 0);
  engine.holdOutput(&holder, false);
  engine.dispose();
  pumpFor(std::chrono::milliseconds(200));
}

TEST(QtPcmSink, WithoutADeviceTheOpenFailsOnceAndTheEngineStaysSilent) {
  // The reverse of the skip above: a machine runs either the playing test or this one.
  if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "an audio output device is present";
  QStringList failures;
  AudioSinkMetronomeClickEngine engine(
      makeQtPcmSink(), [&](const PlaybackFailure& failure) { failures << describePlaybackFailure(failure); });
  runTask(engine.prepare());
  EXPECT_EQ(engine.state(), MetronomeClickEngine::State::failed);
  EXPECT_EQ(failures, QStringList({"no audio output device"}));
  // The failure was already given during prepare, so a click on the failed engine must leave the
  // count at 1.
  engine.play(MetronomeClickSound::beep, true);
  EXPECT_EQ(failures.size(), 1);
}

// The process engine plays through the loading sink: its first click opens
// the audio module's output, whose failure the next click gives.
TEST(QtPcmSink, TheProcessEngineIsOneAndLogsItsFailures) {
  if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "an audio output device is present";
  MetronomeClickEngine& engine = metronomeClickEngine();
  // Both calls must give the same object, not merely an equal one.
  EXPECT_EQ(&engine, &metronomeClickEngine());
  // Capturing starts before prepare, so a failure logged at that stage would be caught as well.
  testing::internal::CaptureStderr();
  runTask(engine.prepare());
  engine.play(MetronomeClickSound::beep, true);
  // Gives the open started by the first click time to fail; without this wait the second click
  // could come before there is a failure to give.
  pumpFor(std::chrono::milliseconds(500));
  engine.play(MetronomeClickSound::beep, true);
  const std::string logged = testing::internal::GetCapturedStderr();
  // Looks for a substring because other output may share stderr.
  EXPECT_NE(logged.find("metronome: playback failure: no audio output device"), std::string::npos) << logged;
}
