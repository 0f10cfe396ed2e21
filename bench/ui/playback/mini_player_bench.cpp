// The mini player's costs on the UI thread: a progress report (4 a second)
// repaints only the slider and the time label, each at most 0.5 ms; laying
// out the dock and the bar on a window resize takes at most 1 ms.
#include "ui/playback/mini_player_bar.h"
#include "ui/playback/transport_bar.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QStringList>
#include <QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// A YouTube player holding a video whose surface is a plain widget.
class BenchVideoPlayer final : public qv::YoutubePlayerController {
 public:
  // Starts a tenth of the way in, 20 s of 200 s, so there is progress to show before the first
  // report.
  BenchVideoPlayer() { progress_.publish({.position = 20s, .duration = 200s}); }
  // The surface may have been adopted and deleted by a parent widget. The QPointer is then null
  // and the delete does nothing.
  ~BenchVideoPlayer() override { delete surface_; }
  std::optional<QString> songId() const override { return QStringLiteral("song"); }
  std::optional<QString> title() const override { return QStringLiteral("A song of some length"); }
  bool isPlaying() const override { return true; }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> load(QString, QString, QString, QString) override { co_return; }
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return true; }
  std::optional<QString> videoId() const override { return QStringLiteral("vid"); }
  QWidget* buildVideoSurface() override {
    // Built on the first request and handed out again afterwards. If its parent has deleted it,
    // the QPointer reads null and a new one is made.
    if (!surface_) surface_ = new QWidget;
    return surface_;
  }
  QCoro::Task<> togglePlayPause() override { co_return; }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  // Moves on by 250 ms, the distance between reports at four a second: the first goes from 20 s to
  // 20.25 s.
  void advance() { progress_.publish({.position = position() + 250ms, .duration = duration()}); }

 private:
  QPointer<QWidget> surface_;
};

// Counts the widgets that paint.
class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Gathers object names in a set, so a widget that paints many times counts once, and widgets
    // without a name share a single entry.
    if (event->type() == QEvent::Paint) painted.insert(watched->objectName());
    // False lets the event go on to the widget, which must still paint for the cost to be real.
    return false;
  }
  QSet<QString> painted;
};

struct BenchWindow {
  BenchWindow() {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    new qv::YoutubePlayerScope(&window, player);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    bar = new qv::MiniPlayerBar({.content = new QWidget}, &window);
    layout->addWidget(bar);
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
  }
  // Declared before the window so that it is destroyed after it: the scope and the bar in the
  // window's tree are given this player.
  BenchVideoPlayer player;
  QWidget window;
  qv::MiniPlayerBar* bar = nullptr;
};

void BM_TransportProgressReport(benchmark::State& state) {
  BenchWindow bench;
  PaintCounter counter;
  // Watches the widgets that exist now. The window itself is not among its children, so its own
  // paint isn't recorded.
  for (QWidget* child : bench.window.findChildren<QWidget*>()) child->installEventFilter(&counter);
  QApplication::processEvents();
  // Drops the paints left over from opening, which the event pass above has just delivered, so
  // that only those caused by reports remain.
  counter.painted.clear();
  for (auto _ : state) {
    bench.player.advance();
    // Delivers the repaint the report asked for, so an iteration covers the report and its
    // painting.
    QApplication::processEvents();
  }
  // What a report repaints: the slider and the time label only.
  state.counters["painted_widgets"] = counter.painted.size();
  state.counters["slider_painted"] = counter.painted.contains(QStringLiteral("transport-slider"));
  state.counters["time_painted"] = counter.painted.contains(QStringLiteral("transport-time"));
  QStringList names(counter.painted.begin(), counter.painted.end());
  // A set has no fixed order. Sorting keeps the label the same from run to run.
  names.sort();
  state.SetLabel(names.join(u',').toStdString());
}
BENCHMARK(BM_TransportProgressReport)->Unit(benchmark::kMicrosecond);

void BM_DockAndBarLayoutOnResize(benchmark::State& state) {
  BenchWindow bench;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    // Alternates between 1200 x 760 and 900 x 640, both different from the opening 1100 x 700,
    // because resizing to the current size would cause no layout work.
    bench.window.resize(wide ? 1200 : 900, wide ? 760 : 640);
    // Sends only the posted layout requests, so the layout runs within the iteration without a
    // full pass of the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}
BENCHMARK(BM_DockAndBarLayoutOnResize)->Unit(benchmark::kMicrosecond);

}  // namespace
