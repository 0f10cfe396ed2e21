// The global player keys see every key of the application: with no track
// loaded a key must cost at most 2 µs.
#include "reference/audio/local_audio_player_controller.h"
#include "ui/playback/global_player_keys.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A player that never holds a track.
class IdleBenchPlayer final : public qv::ReferencePlayerController {
 public:
  // An empty id and title together are how this player reports that nothing is loaded.
  std::optional<QString> songId() const override { return std::nullopt; }
  std::optional<QString> title() const override { return std::nullopt; }
  bool isPlaying() const override { return false; }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  // The commands are coroutines that finish at once and change no state, so the player stays idle
  // whatever is called.
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
  QCoro::Task<> stop() override { co_return; }
};

void BM_GlobalPlayerKeyWithoutATrack(benchmark::State& state) {
  IdleBenchPlayer youtube, spotify, local;
  QLineEdit field;
  field.show();
  field.setFocus();
  QApplication::processEvents();
  // The keys object is given raw pointers to the three players. Declared after them, it is
  // destroyed first and never outlives what it points to.
  qv::GlobalPlayerKeys keys(qv::GlobalPlayerKeysInputs{.players = {&youtube, &spotify, &local},
                                                       .youtube = nullptr,
                                                       .videoSize = nullptr,
                                                       .flipVideoHidden = {},
                                                       .menuOpen = [] { return false; },
                                                       .context = nullptr});
  // One event serves every iteration and goes straight to handle, so building the event and Qt's
  // delivery are left out of the figure.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
  for (auto _ : state) benchmark::DoNotOptimize(keys.handle(space));
}
// Reported in nanoseconds, so the 2 µs limit reads as 2,000.
BENCHMARK(BM_GlobalPlayerKeyWithoutATrack)->Unit(benchmark::kNanosecond);

}  // namespace
