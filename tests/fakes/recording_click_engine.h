#pragma once

#include "metronome/metronome_click_engine.h"

#include <QPromise>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace qv::test {

// A click engine that plays nothing and writes down what it was asked, in
// order: "prepare", "play wood", "play wood accent", "hold", "release",
// "dispose". Its preparation completes at once unless the test stalls it;
// it is ready after the first completed one. UI thread.
class RecordingClickEngine final : public MetronomeClickEngine {
 public:
  State state() const override { return state_; }
  QCoro::Task<> prepare() override;
  void play(MetronomeClickSound sound, bool accent) override;
  void play(MetronomeClickSound sound, bool accent, ClickAt at) override;
  ClickTimeline startClickTimeline() const override { return {}; }
  void holdOutput(const void* holder, bool hold) override;
  void dispose() override;
  qint64 lateClicks() const override { return 0; }

  // The next preparations wait until releasePreparation().
  void stallPreparation() { stalled_ = true; }
  void releasePreparation();

  // Whether `holder` holds the output now.
  bool holds(const void* holder) const { return holders_.contains(holder); }
  bool heldByAnyone() const { return !holders_.isEmpty(); }

  QStringList calls;
  // The offsets of the timed plays, in order.
  QList<double> timedOffsets;

 private:
  State state_ = State::created;
  bool stalled_ = false;
  std::optional<QPromise<void>> pending_;
  QSet<const void*> holders_;
};

// Puts a recording engine in place of the process-wide one for its life.
class RecordingClickEngineInPlace {
 public:
  RecordingClickEngineInPlace() { setMetronomeClickEngineForTesting(&engine); }
  ~RecordingClickEngineInPlace() { setMetronomeClickEngineForTesting(nullptr); }
  RecordingClickEngine engine;
};

}  // namespace qv::test
