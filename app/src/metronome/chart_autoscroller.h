#pragma once

// Autoscroll: moves a chart down by itself so that the whole chart takes a
// set number of seconds, kept per song. One per reading screen.
//
// States and their transitions:
//
//   stopped --play/toggle (something to scroll)--> playing
//   playing --pause/stop/toggle/user drag/end reached--> stopped
//   playing --nudge--> playing (timing restarts from the current offset)
//   any --dispose--> disposed (final; a pending speed write still runs)

#include "core/frame_ticker.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class OneShotTimer;
class OneShotTimers;
class SettingsRepository;
class SongRepository;
struct Song;

// The chart's scroll area as autoscroll sees it. UI thread.
class AutoscrollScrollPosition {
 public:
  virtual ~AutoscrollScrollPosition() = default;
  // Whether a laid-out scroll area stands behind it; nothing else is read
  // while not.
  virtual bool attached() const = 0;
  // The largest offset; not above 0 when the whole chart fits.
  virtual double maxScrollExtent() const = 0;
  virtual double offset() const = 0;
  // Moves the chart to `offset` at once.
  virtual void jumpTo(double offset) = 0;
  // The device pixel ratio of the window showing it; none when unknown.
  virtual std::optional<double> devicePixelRatio() const = 0;
};

// A scroll that began, as the chart's gesture layer reports it.
struct AutoscrollScrollStart {
  // The user's drag started it (rather than a wheel, a key or the layout).
  bool dragged = false;
};

// The speed setting of a song: "autoscroll_speed_" + the song id.
QString autoscrollSpeedSettingKey(const QString& songId);

// round(offset × ratio) / ratio when both are finite and the ratio is above
// 0; the offset unchanged otherwise.
double snapScrollOffsetToDevicePixels(double offset, double ratio);

// UI thread. `position`, `settings` and `timers` must outlive it.
class ChartAutoscroller final : public QObject {
  Q_OBJECT

 public:
  static constexpr double kFewestSeconds = 10;
  static constexpr double kMostSeconds = 1800;

  // `ticker` drives the frames; `onChange` is told after play state or
  // speed changes the autoscroller makes itself; `primaryScreenRatio` is
  // the pixel ratio used when the position knows none (else 1).
  ChartAutoscroller(AutoscrollScrollPosition& position, const SettingsRepository& settings,
                    std::unique_ptr<FrameTicker> ticker, OneShotTimers& timers, std::function<void()> onChange = {},
                    std::optional<double> primaryScreenRatio = std::nullopt, QObject* parent = nullptr);
  ~ChartAutoscroller() override;

  bool playing() const { return playing_; }
  // Seconds for the whole chart, 10 to 1800 (60 at first).
  double seconds() const { return seconds_; }

  // Starts scrolling from the current offset; nothing without an attached
  // position, with nothing to scroll or at the end.
  void play();
  void pause();
  // As pause, without telling onChange; before another song is shown.
  void stop();
  void toggle();
  // Multiplies the seconds by `factor` (1.25 slower, 0.8 faster), clamped
  // to 10..1800; a change is written 400 ms after the last nudge, and
  // playing goes on at the new speed. Supersedes a load in flight.
  void nudge(double factor);
  // Pauses when a drag starts while playing. Always false, so the scroll
  // notification travels on.
  bool handleUserScroll(const AutoscrollScrollStart& start);
  // Shows the song's saved seconds at once, then this device's stored
  // speed, else the song as stored now (the given one when gone), else 60.
  // A newer load or nudge, or dispose, drops the result. Writes a pending
  // nudge of the previous song under its own key first. `songs` must
  // outlive the task.
  QCoro::Task<> loadFor(Song song, const SongRepository& songs);
  // The song's autoscroll seconds, else its duration, else 60.
  static qint64 savedSecondsFor(const Song& song);
  // Ends everything; a pending write still runs, unawaited, its failure
  // ignored.
  void dispose();

 signals:
  // `playing` or `seconds` changed.
  void transportChanged();

 private:
  void onTick(std::chrono::microseconds elapsed);
  void setPlaying(bool playing);
  void setSeconds(double seconds);
  void halt(bool tell);
  double pixelRatio() const;
  void scheduleWrite();
  std::optional<QCoro::Task<>> flushPendingWrite();
  QCoro::Task<> writeCurrentSpeed();
  bool isCurrent(int generation, const QString& songId) const;
  void changed() const;

  AutoscrollScrollPosition& position_;
  const SettingsRepository& settings_;
  std::unique_ptr<FrameTicker> ticker_;
  OneShotTimers& timers_;
  std::function<void()> onChange_;
  std::optional<double> primaryScreenRatio_;

  bool playing_ = false;
  double seconds_ = 60;
  std::chrono::microseconds lastElapsed_{0};
  double exactOffset_ = 0;
  double appliedOffset_ = 0;
  double ratio_ = 1;
  bool disposed_ = false;
  std::optional<QString> songId_;
  std::unique_ptr<OneShotTimer> writeTimer_;
  bool writePending_ = false;
  int loadGeneration_ = 0;
};

}  // namespace qv
