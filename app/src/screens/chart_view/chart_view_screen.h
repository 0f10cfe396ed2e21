#pragma once

// The chart view: the reading screen of one song. Its ChordPro chart (or
// its PDF chart, or the empty card), transposed and with a capo, under a
// top bar and a header row of the song's key, tempo, capo, duration and
// tags with the sequence position, the transposition and capo steppers,
// the save control and the metronome toggle; chord help beside or below
// the chart; the metronome overlay and the autoscroll pill over it. The
// song list, the setlist screen and the song information open it through
// ChartViewOpener (ui/library_screens.h).
//
// Thread: the UI thread.

#include "core/frame_ticker.h"
#include "keyboard/one_shot_timers.h"
#include "metronome/metronome_click_engine.h"
#include "print/chart_sheet.h"
#include "screens/editor/key_dialog.h"
#include "screens/editor/tempo_dialog.h"
#include "screens/print/print_preview_screen.h"
#include "screens/stage/performance_screen.h"
#include "ui/library_screens.h"

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class FirstRunCoachTour;
class GlobalMenuController;
class ReviewNavigationObserver;
class ReviewPrompt;

namespace detail {
class ChartViewScreenState;
class ChartViewLayout;
}  // namespace detail

// What the screen runs on: the process objects it must not look up itself
// and the dialogs it opens; tests give fakes.
struct ChartViewServices {
  OneShotTimers* timers = &systemTimers();
  // Drives autoscroll and the metronome's clock.
  std::function<std::unique_ptr<FrameTicker>()> makeTicker = makeQtFrameTicker;
  // None: the process's engine.
  MetronomeClickEngine* clicks = nullptr;
  // None: the process's.
  ReviewPrompt* reviewPrompt = nullptr;
  ReviewNavigationObserver* reviewNavigation = nullptr;
  FirstRunCoachTour* coachTour = nullptr;
  GlobalMenuController* menu = nullptr;
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, std::optional<QString> startKey,
                                                    KeyDialogOptions options)>
      keyDialog = showKeyDialog;
  std::function<QCoro::Task<std::optional<TempoDialogResult>>(QWidget* context, std::optional<int> startBpm,
                                                              QString timeSignature, TempoDialogOptions options)>
      tempoDialog = showTempoDialog;
  // Opens a user-guide page.
  std::function<void(QWidget* context, QString path)> openDocs{};
  // The stage view that Perform opens.
  PerformanceScreenOpener openPerformance = pushPerformanceScreen;
  // The song editor that Edit pushes; empty: Edit does nothing.
  SongEditScreenBuilder songEditScreen{};
  // The setlist picker of "Add to setlist..."; empty: no such row.
  AddSongsToSetlist addSongsToSetlist{};
  // The print preview and the chart sheet it lays out.
  std::function<QCoro::Task<>(QWidget* context, PrintPreviewRequest request)> printPreview =
      [](QWidget* context, PrintPreviewRequest request) { return showPrintPreview(context, std::move(request)); };
  std::function<QCoro::Task<PrintDocument>(ChartSheetChart chart, PrintChartOptions options)> chartSheet =
      buildChartSheet;
};

class ChartViewScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit ChartViewScreen(ChartViewInputs inputs, ChartViewServices services = {}, QWidget* parent = nullptr);
  ~ChartViewScreen() override;

  detail::ChartViewScreenState& state() const { return *state_; }
  detail::ChartViewLayout& layout() const { return *layout_; }

  // Lays everything out again from the state.
  void rebuild();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<detail::ChartViewScreenState> state_;
  detail::ChartViewLayout* layout_ = nullptr;
  QWidget* shortcuts_ = nullptr;
  bool firstFrameSeen_ = false;
};

// Pushes a ChartViewScreen on the navigator nearest `context` (through
// pushLibraryScreen) with `services`; completes once it has left.
QCoro::Task<> pushChartViewScreen(QWidget* context, ChartViewInputs inputs, ChartViewServices services = {});

// The opener app/main hands the library screens.
ChartViewOpener chartViewOpener(ChartViewServices services = {});

}  // namespace qv
