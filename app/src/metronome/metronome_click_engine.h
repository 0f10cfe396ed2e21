#pragma once

// The one click engine of the process: six short sounds prepared once and
// played on request, on the beat grid of a click timeline, with a shared
// rule for keeping the audio output open while anyone needs it.
//
// States and their transitions:
//
//   created --prepare--> preparing --all six sounds loaded--> ready
//                          |    ^
//                  failure |    | prepare (again, from the start)
//                          v    |
//                          failed
//   any state --dispose--> disposed (final)
//
// A failure in preparing reports once, closes the output and forgets every
// sound; the metronome is silent until the next prepare. While disposed,
// every operation does nothing.

#include "core/playback_failure.h"
#include "metronome/click_mixer.h"
#include "settings/metronome_click_options.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class PcmSink;

// How far ahead of the next rendered frame a timeline starts: room for a
// beat that a frame ticker reports up to a frame late, so its click still
// lands on the grid. 50 ms, 2205 frames.
inline constexpr qint64 kClickLead = 2205;

// The anchor of a run of clicks: the frame of the audio clock at offset 0.
struct ClickTimeline {
  qint64 anchorFrame = 0;
};

// A click placed on a timeline, `offsetSeconds` after its anchor; the host
// computes each offset from its beat number (beatTimeOf), never by adding
// beat lengths.
struct ClickAt {
  ClickTimeline timeline;
  double offsetSeconds = 0;
};

// The engine tells its reporter of every failure to prepare or to play.

// UI thread for every operation.
class MetronomeClickEngine {
 public:
  enum class State { created, preparing, ready, failed, disposed };

  virtual ~MetronomeClickEngine() = default;

  virtual State state() const = 0;
  // Starts the preparation unless one is running or done, and completes
  // with it; every later call gets the same one until one fails. Never
  // throws: failures are reported.
  virtual QCoro::Task<> prepare() = 0;
  // Sounds (sound, accent) at the next frame. Nothing unless ready.
  virtual void play(MetronomeClickSound sound, bool accent) = 0;
  // Sounds (sound, accent) at its place on a timeline; a place already
  // played starts at the next frame and counts as late. Nothing unless
  // ready, or for an offset that is not finite.
  virtual void play(MetronomeClickSound sound, bool accent, ClickAt at) = 0;
  // A timeline anchored kClickLead after the next frame to render.
  virtual ClickTimeline startClickTimeline() const = 0;
  // Adds (`hold` true) or removes `holder`. When the set changes: a hold
  // prepares, and an open output keeps running while anyone holds it, or
  // may stop once idle when no one does. Nothing after dispose.
  virtual void holdOutput(const void* holder, bool hold) = 0;
  // Ends the engine: empties the holders at once, then, without the caller
  // waiting, waits for a running preparation, closes the output and
  // forgets every sound. A second call does nothing.
  virtual void dispose() = 0;
  // Timed clicks that started after their place: they reached the audio
  // thread too late.
  virtual qint64 lateClicks() const = 0;
};

// The engine over our mixer and a PcmSink.
class AudioSinkMetronomeClickEngine final : public QObject, public MetronomeClickEngine {
 public:
  // The bytes of a bundled sound file by name ("metronome_accent.wav");
  // throws when it cannot be read.
  using AssetReader = std::function<QByteArray(const QString& fileName)>;

  // Reads the assets from the Qt resources ":/assets/audio/" unless a
  // reader is given.
  AudioSinkMetronomeClickEngine(std::unique_ptr<PcmSink> sink, PlaybackFailureReporter reporter,
                                AssetReader assets = {});
  ~AudioSinkMetronomeClickEngine() override;

  State state() const override { return state_; }
  QCoro::Task<> prepare() override;
  void play(MetronomeClickSound sound, bool accent) override;
  void play(MetronomeClickSound sound, bool accent, ClickAt at) override;
  ClickTimeline startClickTimeline() const override;
  void holdOutput(const void* holder, bool hold) override;
  void dispose() override;
  qint64 lateClicks() const override { return mixer_.lateClicks(); }

  // The names of the loaded sounds in the order they were loaded
  // ("metronome_wood_false"); empty while none is.
  QStringList loadedSoundNames() const;
  // The mixer the sink pulls from: its clock and counters.
  const ClickMixer& mixer() const { return mixer_; }

 private:
  QCoro::Task<> runPreparation(std::shared_ptr<QPromise<void>> done);
  QCoro::Task<> shutDown(std::optional<QFuture<void>> preparation);
  void loadSounds();
  void applyOutputRule();
  void forgetSounds();
  void report(const PlaybackFailure& failure) const;
  void startOn(MetronomeClickSound sound, bool accent, std::optional<qint64> frame);

  std::unique_ptr<PcmSink> sink_;
  PlaybackFailureReporter reporter_;
  AssetReader assets_;
  ClickMixer mixer_;
  State state_ = State::created;
  bool initialised_ = false;
  bool disposed_ = false;
  QSet<const void*> holders_;
  // Indexed by sound, then accent before plain.
  std::array<std::unique_ptr<ClickSound>, 6> sounds_;
  QStringList loadOrder_;
  std::optional<QFuture<void>> preparation_;
};

// The process-wide engine over the default audio device, made on first
// use and never replaced. Its failures go to the debug log as
// "metronome: playback failure: " and the error, then to the reporter of
// setMetronomeFailureReporter. UI thread.
MetronomeClickEngine& metronomeClickEngine();

// Where the process engine's failures go after the debug log (start-up
// hands it the diagnostics); empty: nowhere. Replaces an earlier one.
void setMetronomeFailureReporter(PlaybackFailureReporter reporter);

// Tests only: `engine` (not owned) answers metronomeClickEngine() until
// the process state is reset; nullptr puts the process's own back.
void setMetronomeClickEngineForTesting(MetronomeClickEngine* engine);

// Prepares `engine` when made and disposes it when destroyed; the root
// view owns one around everything beneath it, so the sounds are ready by
// the first click. UI thread.
class MetronomeAudioLifetime {
 public:
  explicit MetronomeAudioLifetime(MetronomeClickEngine& engine);
  ~MetronomeAudioLifetime();
  MetronomeAudioLifetime(const MetronomeAudioLifetime&) = delete;
  MetronomeAudioLifetime& operator=(const MetronomeAudioLifetime&) = delete;

 private:
  MetronomeClickEngine& engine_;
};

}  // namespace qv
