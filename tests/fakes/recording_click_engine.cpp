/*
 * Stands in for the click engine by moving through its states and logging calls without making
 * sound. Plays are logged only while ready, so a test has to let a preparation complete first.
 */
#include "fakes/recording_click_engine.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {

QCoro::Task<> RecordingClickEngine::prepare() {
  calls << QStringLiteral("prepare");
  if (state_ == State::disposed || state_ == State::ready) co_return;
  if (stalled_) {
    // Stalled callers share one promise, so a single release wakes them all.
    if (!pending_) {
      pending_.emplace();
      pending_->start();
      state_ = State::preparing;
    }
    QFuture<void> done = pending_->future();
    co_await done;
    co_return;
  }
  state_ = State::ready;
}

void RecordingClickEngine::releasePreparation() {
  stalled_ = false;
  if (!pending_) return;
  // Set before finish(), so that a resumed prepare() already finds the engine ready.
  state_ = State::ready;
  pending_->finish();
  pending_.reset();
}

void RecordingClickEngine::play(MetronomeClickSound sound, bool accent) {
  if (state_ != State::ready) return;
  calls << QStringLiteral("play ") + valueName(sound) + (accent ? QStringLiteral(" accent") : QString());
}

void RecordingClickEngine::play(MetronomeClickSound sound, bool accent, ClickAt at) {
  // Checked as in the plain play(), so each offset has its entry in `calls`.
  if (state_ == State::ready) timedOffsets << at.offsetSeconds;
  play(sound, accent);
}

void RecordingClickEngine::holdOutput(const void* holder, bool hold) {
  if (state_ == State::disposed) return;
  calls << (hold ? QStringLiteral("hold") : QStringLiteral("release"));
  if (hold) {
    // A set, so a holder that holds twice is freed by one release.
    holders_.insert(holder);
  } else {
    holders_.remove(holder);
  }
}

void RecordingClickEngine::dispose() {
  if (state_ == State::disposed) return;
  calls << QStringLiteral("dispose");
  holders_.clear();
  state_ = State::disposed;
}

}  // namespace qv::test
