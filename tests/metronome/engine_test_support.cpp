/*
 * Builds the click engine over a recording output and feeds it known samples, so a test can find
 * clicks among the recorded frames. Assets go in as WAV bytes through readTestSample, and
 * samplesOf gives the matching frames to compare with. A test that needs a ready engine calls
 * prepareReady once the fixture is built.
 */
#include "engine_test_support.h"

#include "metronome/click_sounds.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QtEndian>

namespace qv::test {
namespace {

QByteArray wavOf(const std::vector<qint16>& samples) {
  std::vector<double> asReal;
  // Full scale becomes 1.0, so 20000 goes in as about 0.61.
  for (qint16 sample : samples) asReal.push_back(sample / 32767.0);
  return encodeWav(asReal);
}

QByteArray readTestSample(const QString& fileName) {
  return wavOf(fileName == QStringLiteral("metronome_accent.wav") ? accentSamples() : plainSamples());
}

}  // namespace

std::vector<qint16> accentSamples() { return std::vector<qint16>(200, 20000); }

std::vector<qint16> plainSamples() {
  std::vector<qint16> samples(300);
  for (int i = 0; i < 300; ++i) samples[i] = static_cast<qint16>(1000 + i);
  return samples;
}

std::vector<qint16> samplesOf(MetronomeClickSound sound, bool accent) {
  if (sound == MetronomeClickSound::click) return accent ? accentSamples() : plainSamples();
  return decodeWav(encodeWav(synthesiseClick(sound, accent)), QStringLiteral("synthesised"));
}

// The failure callback captures this, so the fixture must stay at the address where it was built.
EngineFixture::EngineFixture(AudioSinkMetronomeClickEngine::AssetReader assets) : sink(*new RecordingPcmSink) {
  // The engine owns the sink; the fixture keeps a reference to drive it.
  engine = std::make_unique<AudioSinkMetronomeClickEngine>(
      std::unique_ptr<PcmSink>(&sink),
      [this](const PlaybackFailure& failure) { failures << describePlaybackFailure(failure); },
      assets ? std::move(assets) : AudioSinkMetronomeClickEngine::AssetReader(readTestSample));
}

void EngineFixture::prepareReady() {
  runTask(engine->prepare());
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_EQ(engine->state(), MetronomeClickEngine::State::ready) << failures.join(QStringLiteral("; ")).toStdString();
}

std::vector<qint64> onsetsOf(const std::vector<qint16>& frames) {
  std::vector<qint64> onsets;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frames 0, 5, 7, 0, 3 give onsets 1 and 4; clicks that touch with no zero between them count
    // as one.
    if (frames[i] != 0 && (i == 0 || frames[i - 1] == 0)) onsets.push_back(static_cast<qint64>(i));
  }
  return onsets;
}

}  // namespace qv::test
