/*
 * Prepares six click sounds once, hands them to a mixer that the audio sink pulls from, and plays
 * them on request. Callers share one preparation future; its run opens the sink, applies the hold
 * rule and fills the sound slots before play has any effect. The background runs recheck after
 * each wait that the engine still exists. The mixer is given plain pointers to the engine's
 * sounds, so teardown closes the sink, clears the mixer and frees the sounds in that order.
 */
#include "metronome/metronome_click_engine.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/runtime_module.h"
#include "metronome/click_sounds.h"
#include "metronome/loading_pcm_sink.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <cmath>

namespace qv {
namespace {

constexpr std::array kSounds{MetronomeClickSound::click, MetronomeClickSound::wood, MetronomeClickSound::beep};
// Past this an offset is no place on any run of clicks (about 30 years).
constexpr double kLongestOffsetSeconds = 1e9;

// Gives each sound two neighbouring slots, accent first: enum value 1 takes slot 2 accented and
// slot 3 plain. The six-slot array therefore needs the enum values to stay within 0 to 2.
std::size_t slotOf(MetronomeClickSound sound, bool accent) {
  return static_cast<std::size_t>(sound) * 2 + (accent ? 0 : 1);
}

QString soundNameOf(MetronomeClickSound sound, bool accent) {
  return QStringLiteral("metronome_%1_%2")
      .arg(valueName(sound), accent ? QStringLiteral("true") : QStringLiteral("false"));
}

QByteArray readBundledAsset(const QString& fileName) {
  QFile file(QStringLiteral(":/assets/audio/") + fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("%1: cannot be read: %2").arg(file.fileName(), file.errorString()));
  }
  return file.readAll();
}

}  // namespace

AudioSinkMetronomeClickEngine::AudioSinkMetronomeClickEngine(std::unique_ptr<PcmSink> sink,
                                                             PlaybackFailureReporter reporter, AssetReader assets)
    : sink_(std::move(sink)),
      reporter_(std::move(reporter)),
      assets_(assets ? std::move(assets) : AssetReader(readBundledAsset)) {}

AudioSinkMetronomeClickEngine::~AudioSinkMetronomeClickEngine() = default;

QCoro::Task<> AudioSinkMetronomeClickEngine::prepare() {
  if (disposed_) co_return;
  // Copied before the run starts: a run that fails at once forgets it.
  QFuture<void> preparation;
  // A preparation that is running or has succeeded is joined, not repeated; awaiting a finished
  // one goes on at once. A failed run empties preparation_.
  if (preparation_) {
    preparation = *preparation_;
  } else {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    preparation = done->future();
    preparation_ = preparation;
    runDetached(this, QStringLiteral("metronome preparation"), runPreparation(std::move(done)));
  }
  co_await preparation;
}

QCoro::Task<> AudioSinkMetronomeClickEngine::runPreparation(std::shared_ptr<QPromise<void>> done) {
  const StillThere alive(this);
  if (!disposed_) state_ = State::preparing;
  std::exception_ptr failure;
  bool disposedWhileOpening = false;
  try {
    auto opening = sink_->open(mixer_);
    co_await opening;
    if (!alive) co_return;
    initialised_ = true;
    disposedWhileOpening = disposed_;
    if (!disposedWhileOpening) {
      // Holds taken while the sink was opening were only recorded, because holdOutput skips a sink
      // that is not open; this applies them.
      applyOutputRule();
      loadSounds();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) report({.error = failure, .code = std::nullopt});
  // A dispose during opening leaves the closing to this run. It clears initialised_, so shutDown,
  // which waits for this run to finish, does not close the sink a second time.
  if (initialised_ && (failure || disposedWhileOpening)) {
    auto closing = sink_->close();
    co_await closing;
    if (!alive) co_return;
    initialised_ = false;
  }
  if (failure) {
    // Cleared before the sounds are freed, since the mixer was handed plain pointers to them.
    // Emptying preparation_ makes the next prepare start again from opening the sink.
    mixer_.clear();
    forgetSounds();
    preparation_.reset();
    if (!disposed_) state_ = State::failed;
  }
  // Finished without an exception even after a failure, so those waiting learn that the run ended,
  // not how; state_ tells them.
  done->finish();
}

void AudioSinkMetronomeClickEngine::loadSounds() {
  for (MetronomeClickSound sound : kSounds) {
    for (bool accent : {true, false}) {
      if (disposed_) return;
      std::vector<qint16> samples;
      const QString name = soundNameOf(sound, accent);
      if (sound == MetronomeClickSound::click) {
        const QString fileName = accent ? QStringLiteral("metronome_accent.wav") : QStringLiteral("metronome_beat.wav");
        samples = decodeWav(assets_(fileName), fileName);
      } else {
        const std::vector<double> synthesised = synthesiseClick(sound, accent);
        samples = decodeWav(encodeWav(synthesised), name + QStringLiteral(".wav"));
      }
      if (disposed_) return;
      sounds_[slotOf(sound, accent)] = std::make_unique<ClickSound>(ClickSound{name, std::move(samples)});
      loadOrder_ << name;
    }
  }
  if (!disposed_) state_ = State::ready;
}

// Takes the future by value because a failing run empties preparation_ while this waits for it.
QCoro::Task<> AudioSinkMetronomeClickEngine::shutDown(std::optional<QFuture<void>> preparation) {
  const StillThere alive(this);
  if (preparation) {
    QFuture<void> running = *preparation;
    co_await running;
    if (!alive) co_return;
  }
  if (initialised_) {
    auto closing = sink_->close();
    co_await closing;
    if (!alive) co_return;
    initialised_ = false;
  }
  mixer_.clear();
  forgetSounds();
}

void AudioSinkMetronomeClickEngine::dispose() {
  if (disposed_) return;
  disposed_ = true;
  state_ = State::disposed;
  holders_.clear();
  runDetached(this, QStringLiteral("metronome disposal"), shutDown(preparation_));
}

void AudioSinkMetronomeClickEngine::holdOutput(const void* holder, bool hold) {
  if (disposed_) return;
  if (hold) {
    // A repeated hold changes nothing and so starts no preparation, whereas a new holder retries
    // one that failed.
    if (holders_.contains(holder)) return;
    holders_.insert(holder);
    runDetached(this, QStringLiteral("metronome preparation"), prepare());
  } else if (!holders_.remove(holder)) {
    return;
  }
  if (initialised_) applyOutputRule();
}

void AudioSinkMetronomeClickEngine::applyOutputRule() { sink_->setKeepRunning(!holders_.isEmpty()); }

void AudioSinkMetronomeClickEngine::forgetSounds() {
  for (auto& sound : sounds_) sound.reset();
  loadOrder_.clear();
}

void AudioSinkMetronomeClickEngine::report(const PlaybackFailure& failure) const {
  if (reporter_) reporter_(failure);
}

ClickTimeline AudioSinkMetronomeClickEngine::startClickTimeline() const {
  return {mixer_.renderedFrames() + kClickLead};
}

void AudioSinkMetronomeClickEngine::play(MetronomeClickSound sound, bool accent) {
  if (state_ != State::ready) return;
  startOn(sound, accent, std::nullopt);
}

void AudioSinkMetronomeClickEngine::play(MetronomeClickSound sound, bool accent, ClickAt at) {
  if (state_ != State::ready) return;
  // Bounded before the rounding: 1e9 s is about 4.4e13 frames, well inside qint64, while an
  // unbounded double might not fit. Negative offsets within the bound pass.
  if (!std::isfinite(at.offsetSeconds) || std::abs(at.offsetSeconds) > kLongestOffsetSeconds) return;
  // Rounds once from the anchor, so errors do not add up over a run. With 44100 frames rendered
  // the anchor is 46305; an offset of 0.5 s is 22050 frames and lands on frame 68355.
  startOn(sound, accent, at.timeline.anchorFrame + std::llround(at.offsetSeconds * kClickSampleRate));
}

void AudioSinkMetronomeClickEngine::startOn(MetronomeClickSound sound, bool accent, std::optional<qint64> frame) {
  const ClickSound* prepared = sounds_[slotOf(sound, accent)].get();
  if (!prepared) {
    report(playbackFailureOf(StateError(QStringLiteral("no prepared sound %1").arg(soundNameOf(sound, accent)))));
    return;
  }
  // Asked before queueing: a click that meets a failed output is reported and dropped, not left
  // waiting in the mixer. The wake comes after queueing, when the source has something to play.
  if (const std::optional<QString> failure = sink_->takeFailure()) {
    report(playbackFailureOf(AudioOutputError(*failure)));
    return;
  }
  mixer_.play(prepared, frame);
  sink_->wake();
}

QStringList AudioSinkMetronomeClickEngine::loadedSoundNames() const { return loadOrder_; }

namespace {

std::unique_ptr<AudioSinkMetronomeClickEngine>& processEngine() {
  static std::unique_ptr<AudioSinkMetronomeClickEngine> engine;
  return engine;
}

MetronomeClickEngine*& engineForTesting() {
  static MetronomeClickEngine* engine = nullptr;
  return engine;
}

PlaybackFailureReporter& processEngineFailureReporter() {
  static PlaybackFailureReporter reporter;
  return reporter;
}

const ProcessStateReset resetProcessEngine([] {
  processEngine().reset();
  engineForTesting() = nullptr;
  processEngineFailureReporter() = {};
});

}  // namespace

MetronomeClickEngine& metronomeClickEngine() {
  if (MetronomeClickEngine* standIn = engineForTesting()) return *standIn;
  auto& engine = processEngine();
  if (!engine) {
    engine = std::make_unique<AudioSinkMetronomeClickEngine>(
        makeLoadingPcmSink(audioModuleFile()), [](const PlaybackFailure& failure) {
          debugLog(QStringLiteral("metronome: playback failure: ") + describePlaybackFailure(failure));
          // Looked up at each failure, so a reporter set after the engine was made still gets its
          // failures.
          if (const PlaybackFailureReporter& reporter = processEngineFailureReporter()) reporter(failure);
        });
  }
  return *engine;
}

void setMetronomeFailureReporter(PlaybackFailureReporter reporter) {
  processEngineFailureReporter() = std::move(reporter);
}

void setMetronomeClickEngineForTesting(MetronomeClickEngine* engine) { engineForTesting() = engine; }

MetronomeAudioLifetime::MetronomeAudioLifetime(MetronomeClickEngine& engine) : engine_(engine) {
  runDetached(QStringLiteral("metronome preparation"), engine_.prepare());
}

// Disposal is final, and a disposed process engine stays in place, so preparing it again does
// nothing until the process state is reset.
MetronomeAudioLifetime::~MetronomeAudioLifetime() { engine_.dispose(); }

}  // namespace qv
