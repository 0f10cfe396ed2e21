#pragma once

// The metronome's clock and face. While the metronome runs, the host shows
// one near the bottom-right corner of the reading area. It waits 450 ms,
// then counts beats from the tempo on a frame ticker, calls back into the
// host on every beat (the host decides whether it clicks), shows the
// count-in as a large beat number with a bar strip, and draws a small
// metronome whose pendulum swings with the beat.
//
// States of one sequence:
//
//   stopped --running--> arming (450 ms) --delay fired--> counting
//   counting --count-in beats passed--> counting (count-in done)
//   arming/counting --not running--> stopped (re-armed from beat 1 on resume)
//
// Thread: the UI thread.

#include "core/frame_ticker.h"
#include "keyboard/one_shot_timers.h"
#include "screens/reading/metronome_tick.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

namespace qv {

enum class MetronomeMode { countIn, free };

struct MetronomeIndicatorInputs {
  double bpm = 120;
  // False while the host's pause flag is set.
  bool running = true;
  MetronomeMode mode = MetronomeMode::free;
  // Bars × beats per bar.
  int countInBeats = 0;
  int beatsPerBar = 4;
  std::function<void()> onCountInComplete;
  // None: no call.
  std::function<void(qint64 beat)> onCountInBeat;
  std::function<void(qint64 beat)> onBeat;
  // Told when the beat clock starts counting, so that the host anchors its
  // click timeline at the same moment.
  std::function<void()> onClockStart;
  bool flash = true;
  std::function<void()> onTap;
  std::function<void()> onDoubleTap;
  // Where the beat state goes; none: the indicator keeps its own.
  MetronomeTick* tick = nullptr;
};

namespace detail {

// The sequence of one indicator, apart from its drawing.
class MetronomeIndicatorState final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kStartDelay{450};
  // The weight flashes for this first part of each beat.
  static constexpr double kFlashPhase = 0.08;

  MetronomeIndicatorState(MetronomeIndicatorInputs inputs, std::unique_ptr<FrameTicker> ticker, OneShotTimers& timers,
                          QObject* parent = nullptr);
  ~MetronomeIndicatorState() override;

  // New inputs; only a change of `running` starts or stops the sequence.
  void setInputs(MetronomeIndicatorInputs inputs);
  const MetronomeIndicatorInputs& inputs() const { return inputs_; }

  MetronomeTick& tick() const { return *tick_; }
  double position() const { return position_; }
  int shownBeat() const { return shownBeat_; }
  bool arming() const { return arming_; }
  bool countInDone() const { return countInDone_; }
  qint64 lastFiredBeat() const { return lastFiredBeat_; }
  FrameTicker& ticker() const { return *ticker_; }

  // max(beats per bar, 1).
  int beatsPerBarOrOne() const;
  // The count-in number shows (count-in mode, running, armed, not done, a
  // beat shown).
  bool countInShown() const;
  // The beat within the bar, 1 … n, while the count-in shows.
  int countInNumber() const;
  // Whole bars of the count-in.
  int countInBars() const;
  // The bar of the shown beat, from 0.
  int currentCountInBar() const;

  // One ticker frame at `elapsed` since the clock started.
  void onTick(std::chrono::microseconds elapsed);

 Q_SIGNALS:
  // What the face shows besides the tick changed.
  void rebuildNeeded();

 private:
  void startSequence();
  void stopSequence();

  MetronomeIndicatorInputs inputs_;
  std::unique_ptr<FrameTicker> ticker_;
  OneShotTimers& timers_;
  std::unique_ptr<MetronomeTick> ownTick_;
  MetronomeTick* tick_;
  std::unique_ptr<OneShotTimer> startDelay_;
  double position_ = 0;
  int shownBeat_ = 0;
  bool arming_ = false;
  bool countInDone_ = false;
  qint64 lastFiredBeat_ = 0;
};

// The face's drawing: body, scale, rod, pivot and weight.
struct MetronomeFacePainter {
  QColor primary;
  QColor outline;
  void paint(QPainter& painter, const QSizeF& size, const MetronomeTick& tick) const;
};

}  // namespace detail

// The indicator view, 64 wide: count-in number and bar strip above the
// 64 × 64 face. The host keys it by its run number: each start makes a new
// one.
class MetronomeIndicator final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 64;

  MetronomeIndicator(MetronomeIndicatorInputs inputs, std::unique_ptr<FrameTicker> ticker, OneShotTimers& timers,
                     QWidget* parent = nullptr);

  void setInputs(MetronomeIndicatorInputs inputs);
  detail::MetronomeIndicatorState& state() const { return *state_; }
  // The face (the only part that repaints on a beat frame).
  QWidget* face() const { return face_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void rebuild();

  detail::MetronomeIndicatorState* state_;
  QWidget* number_;
  QWidget* strip_;
  QWidget* face_;
};

}  // namespace qv
