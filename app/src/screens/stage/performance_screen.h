#pragma once

// The stage view: the full-window reading mode for playing a song live. A
// dark (or paper-white) page with the chart as large as it fits, a one-row
// top strip that folds instead of wrapping, the metronome, autoscroll and,
// when a setlist is played, a sidebar of the set and a line announcing what
// comes next. Opened from the chart view (F5) and the setlist detail
// screen, left with Esc, F5 or the close button.
//
// Thread: the UI thread.

#include "core/frame_ticker.h"
#include "keyboard/one_shot_timers.h"
#include "metronome/metronome_click_engine.h"
#include "reading/play_context.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class Repositories;

namespace detail {
class PerformanceScreenState;
class PerformanceStageArea;
}  // namespace detail

// What the stage view is opened with.
struct PerformanceScreenInputs {
  std::shared_ptr<const Repositories> repositories{};
  Song song{};
  // The setlist to play through; the chart view hands over a copy whose
  // onIndexChanged is its own goToIndex.
  std::optional<SetlistPlayContext> playContext{};
  // The chart view's transposition and capo; none from the setlist screen.
  std::optional<int> transpose{};
  std::optional<int> capo{};
};

// What the screen runs on; tests give fakes.
struct PerformanceScreenServices {
  OneShotTimers* timers = &systemTimers();
  // Drives the page-turn animation, autoscroll and the metronome's clock.
  std::function<std::unique_ptr<FrameTicker>()> makeTicker = makeQtFrameTicker;
  // None: the process's engine.
  MetronomeClickEngine* clicks = nullptr;
};

class PerformanceScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit PerformanceScreen(PerformanceScreenInputs inputs, PerformanceScreenServices services = {},
                             QWidget* parent = nullptr);
  ~PerformanceScreen() override;

  detail::PerformanceScreenState& state() const { return *state_; }
  detail::PerformanceStageArea& stage() const { return *stage_; }

  // Lays everything out again from the state.
  void rebuild();
  // The same once, in the next turn of the loop, however often asked.
  void scheduleRebuild();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<detail::PerformanceScreenState> state_;
  detail::PerformanceStageArea* stage_;
  bool rebuildPending_ = false;
};

// Pushes the stage view on the navigator nearest `context` (through
// pushLibraryScreen); completes once it has left.
QCoro::Task<> pushPerformanceScreen(QWidget* context, PerformanceScreenInputs inputs);

// The function the reading screens open the stage view with; their inputs
// default to pushPerformanceScreen so that tests can record the call.
using PerformanceScreenOpener = std::function<QCoro::Task<>(QWidget* context, PerformanceScreenInputs inputs)>;

}  // namespace qv
