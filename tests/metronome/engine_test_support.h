#pragma once

// The click engine over a recording output, with test samples for the
// click sound whose every frame is loud enough to find its onset.

#include "fakes/recording_pcm_sink.h"
#include "metronome/metronome_click_engine.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qv::test {

// The accented test click: 200 frames of 20000.
std::vector<qint16> accentSamples();
// The plain test click: 300 frames rising from 1000.
std::vector<qint16> plainSamples();
// The samples of (sound, accent) as the engine loads them.
std::vector<qint16> samplesOf(MetronomeClickSound sound, bool accent);

class EngineFixture {
 public:
  // `assets` replaces the test samples' reader when given.
  explicit EngineFixture(AudioSinkMetronomeClickEngine::AssetReader assets = {});

  // Prepares and checks that the engine is ready.
  void prepareReady();

  RecordingPcmSink& sink;
  QStringList failures;
  std::unique_ptr<AudioSinkMetronomeClickEngine> engine;
};

// The frames where a click starts: non-zero after a zero frame (or at 0).
std::vector<qint64> onsetsOf(const std::vector<qint16>& frames);

}  // namespace qv::test
