#include "metronome/beat_clock.h"
#include "metronome/chart_autoscroller.h"
#include "metronome/click_mixer.h"
#include "metronome/click_sounds.h"
#include "metronome/metronome_click_engine.h"

#include "keyboard/one_shot_timers.h"
#include "settings/in_memory_settings_repository.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace qv;

constexpr int kBeats = 2400;
constexpr qint64 kTenMinutes = 26460000;
// Ten minutes and what it takes for the click of the last beat to sound.
constexpr qint64 kRendered = kTenMinutes + kClickLead + 11025;
constexpr qint64 kBlock = 512;

// The accented beep with a non-zero first frame, so that its onset shows.
ClickSound benchSound() {
  ClickSound sound{QStringLiteral("bench"),
                   decodeWav(encodeWav(synthesiseClick(MetronomeClickSound::beep, true)), QStringLiteral("bench.wav"))};
  sound.samples[0] = 1;
  return sound;
}

// Ten minutes at 240 bpm in blocks of 512, each beat asked for once the
// clock has passed its time, as a frame ticker reports it, and rendered on
// until the last click has sounded. `block` receives every block.
template <class Block>
void renderTenMinutes(ClickMixer& mixer, const ClickSound& sound, Block&& block) {
  const qint64 anchor = mixer.renderedFrames() + kClickLead;
  qint16 out[kBlock];
  int beat = 1;
  for (qint64 done = 0; done < kRendered; done += kBlock) {
    while (beat <= kBeats && static_cast<qint64>(*beatTimeOf(beat, 240) * kClickSampleRate) <= done) {
      mixer.play(&sound, anchor + std::llround(*beatTimeOf(beat, 240) * kClickSampleRate));
      ++beat;
    }
    mixer.render(out, kBlock);
    block(out, done);
  }
}

// Ten minutes of clicks rendered; aim: under 40 ms, onsets exact, none late.
void BM_RenderTenMinutesAt240Bpm(benchmark::State& state) {
  const ClickSound sound = benchSound();
  for (auto _ : state) {
    ClickMixer mixer;
    renderTenMinutes(mixer, sound, [](const qint16* out, qint64) { benchmark::DoNotOptimize(out); });
  }
  ClickMixer mixer;
  qint64 largestError = 0;
  int onsets = 0;
  qint16 previous = 0;
  renderTenMinutes(mixer, sound, [&](const qint16* out, qint64 from) {
    for (qint64 i = 0; i < kBlock; ++i) {
      if (out[i] != 0 && previous == 0) {
        ++onsets;
        largestError = std::max(largestError, std::abs(from + i - (kClickLead + 11025 * onsets)));
      }
      previous = out[i];
    }
  });
  state.counters["largest_onset_error_frames"] = static_cast<double>(largestError);
  state.counters["late_clicks"] = static_cast<double>(mixer.lateClicks());
  state.counters["onsets"] = onsets;
}
BENCHMARK(BM_RenderTenMinutesAt240Bpm)->Unit(benchmark::kMillisecond);

// An output that renders on a thread of its own as fast as it can.
class RacingSink final : public PcmSink {
 public:
  ~RacingSink() override { stopRendering(); }
  QCoro::Task<> open(PcmSource& source) override {
    source_ = &source;
    thread_ = std::thread([this] {
      qint16 out[kBlock];
      while (!stop_) source_->render(out, kBlock);
    });
    co_return;
  }
  QCoro::Task<> close() override {
    stopRendering();
    co_return;
  }
  void setKeepRunning(bool) override {}
  std::optional<QString> takeFailure() override { return std::nullopt; }
  void wake() override {}

 private:
  void stopRendering() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PcmSource* source_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A timed click asked for on the UI thread while another renders; aim:
// under 200 ns a call.
void BM_PlayOnATimelineWhileRendering(benchmark::State& state) {
  AudioSinkMetronomeClickEngine engine(std::make_unique<RacingSink>(), {});
  bench::run(engine.prepare());
  const ClickTimeline timeline = engine.startClickTimeline();
  qint64 beat = 0;
  for (auto _ : state) {
    // Each click placed a lead after the clock, as a ticker on time would.
    const qint64 frame = engine.mixer().renderedFrames() + kClickLead - timeline.anchorFrame;
    engine.play(MetronomeClickSound::wood, ++beat % 4 == 0,
                ClickAt{timeline, static_cast<double>(frame) / kClickSampleRate});
  }
  state.counters["dropped_clicks"] = static_cast<double>(engine.mixer().droppedClicks());
  engine.dispose();
}
QV_BENCHMARK(BM_PlayOnATimelineWhileRendering);

// The four synthesised sounds made and encoded; aim: under 0.3 ms.
void BM_SynthesiseAndEncodeFourSounds(benchmark::State& state) {
  for (auto _ : state) {
    for (MetronomeClickSound sound : {MetronomeClickSound::wood, MetronomeClickSound::beep}) {
      for (bool accent : {true, false}) benchmark::DoNotOptimize(encodeWav(synthesiseClick(sound, accent)));
    }
  }
}
BENCHMARK(BM_SynthesiseAndEncodeFourSounds)->Unit(benchmark::kMicrosecond);

class BenchTicker final : public FrameTicker {
 public:
  void setCallback(Callback callback) override { callback_ = std::move(callback); }
  void start() override { active_ = true; }
  void stop() override { active_ = false; }
  bool active() const override { return active_; }
  void frame(std::chrono::microseconds at) { callback_(at); }

 private:
  Callback callback_;
  bool active_ = false;
};

class BenchPosition final : public AutoscrollScrollPosition {
 public:
  bool attached() const override { return true; }
  double maxScrollExtent() const override { return 1e12; }
  double offset() const override { return offset_; }
  void jumpTo(double offset) override { offset_ = offset; }
  std::optional<double> devicePixelRatio() const override { return 2.0; }

 private:
  double offset_ = 0;
};

// One autoscroll frame; aim: under 100 ns.
void BM_AutoscrollFrame(benchmark::State& state) {
  BenchPosition position;
  InMemorySettingsRepository settings;
  auto owned = std::make_unique<BenchTicker>();
  BenchTicker* ticker = owned.get();
  ChartAutoscroller scroller(position, settings, std::move(owned), systemTimers());
  scroller.play();
  qint64 micros = 0;
  for (auto _ : state) ticker->frame(std::chrono::microseconds(micros += 16667));
}
BENCHMARK(BM_AutoscrollFrame);

}  // namespace
