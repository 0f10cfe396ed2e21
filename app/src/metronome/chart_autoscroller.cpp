/*
 * Turns frame ticks into scroll steps sized so that the full scroll range takes the chosen number
 * of seconds. An unrounded offset carries the true progress from tick to tick, while the chart
 * itself is moved to offsets on whole device pixels until it reaches the end. Speed changes are
 * written after a short delay under the current song's key, and loading another song first flushes
 * a write still waiting. Loads suspend, so a generation count and the song id decide after each
 * wait whether the result still applies.
 */
#include "metronome/chart_autoscroller.h"

#include "core/background_task.h"
#include "keyboard/one_shot_timers.h"
#include "records/song.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

constexpr std::chrono::milliseconds kSpeedWriteDelay{400};
constexpr qint64 kDefaultSeconds = 60;

double clampSeconds(double seconds) {
  return std::clamp(seconds, ChartAutoscroller::kFewestSeconds, ChartAutoscroller::kMostSeconds);
}

double clampSeconds(qint64 seconds) {
  return static_cast<double>(std::clamp<qint64>(seconds, static_cast<qint64>(ChartAutoscroller::kFewestSeconds),
                                                static_cast<qint64>(ChartAutoscroller::kMostSeconds)));
}

// A write of a gone autoscroller: nobody is left to tell of its failure.
QCoro::Task<> ignoringFailure(QCoro::Task<> write) {
  try {
    co_await std::move(write);
  } catch (...) {
  }
}

}  // namespace

QString autoscrollSpeedSettingKey(const QString& songId) { return QStringLiteral("autoscroll_speed_") + songId; }

// At ratio 2 an offset of 10.3 becomes 20.6 pixels, rounds to 21 and comes back as 10.5.
double snapScrollOffsetToDevicePixels(double offset, double ratio) {
  if (!std::isfinite(offset) || !std::isfinite(ratio) || ratio <= 0) return offset;
  return std::round(offset * ratio) / ratio;
}

ChartAutoscroller::ChartAutoscroller(AutoscrollScrollPosition& position, const SettingsRepository& settings,
                                     std::unique_ptr<FrameTicker> ticker, OneShotTimers& timers,
                                     std::function<void()> onChange, std::optional<double> primaryScreenRatio,
                                     QObject* parent)
    : QObject(parent),
      position_(position),
      settings_(settings),
      ticker_(std::move(ticker)),
      timers_(timers),
      onChange_(std::move(onChange)),
      primaryScreenRatio_(primaryScreenRatio) {
  ticker_->setCallback([this](std::chrono::microseconds elapsed) { onTick(elapsed); });
}

ChartAutoscroller::~ChartAutoscroller() { dispose(); }

qint64 ChartAutoscroller::savedSecondsFor(const Song& song) {
  return song.autoscrollSeconds.value_or(song.durationSeconds.value_or(kDefaultSeconds));
}

void ChartAutoscroller::changed() const {
  if (onChange_) onChange_();
}

void ChartAutoscroller::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  emit transportChanged();
}

void ChartAutoscroller::setSeconds(double seconds) {
  if (seconds_ == seconds) return;
  seconds_ = seconds;
  emit transportChanged();
}

double ChartAutoscroller::pixelRatio() const {
  const std::optional<double> own = position_.devicePixelRatio();
  if (own && std::isfinite(*own) && *own > 0) return *own;
  if (primaryScreenRatio_ && std::isfinite(*primaryScreenRatio_) && *primaryScreenRatio_ > 0) {
    return *primaryScreenRatio_;
  }
  return 1;
}

void ChartAutoscroller::play() {
  if (disposed_ || !position_.attached()) return;
  const double max = position_.maxScrollExtent();
  const double offset = position_.offset();
  if (!std::isfinite(max) || !std::isfinite(offset) || max <= 0 || offset >= max) return;
  // Zeroed along with the ticker restart below, since onTick takes its time step as the difference
  // from this value.
  lastElapsed_ = std::chrono::microseconds(0);
  exactOffset_ = appliedOffset_ = offset;
  ratio_ = pixelRatio();
  ticker_->stop();
  ticker_->start();
  setPlaying(true);
  changed();
}

void ChartAutoscroller::halt(bool tell) {
  ticker_->stop();
  setPlaying(false);
  if (tell) changed();
}

void ChartAutoscroller::pause() { halt(true); }

void ChartAutoscroller::stop() { halt(false); }

void ChartAutoscroller::toggle() {
  if (playing_) {
    pause();
  } else {
    play();
  }
}

void ChartAutoscroller::onTick(std::chrono::microseconds elapsed) {
  if (!position_.attached()) return;
  const double dt = std::chrono::duration<double>(elapsed - lastElapsed_).count();
  lastElapsed_ = elapsed;
  // Read again on every attached tick, as the window may move to another screen; an unusable ratio
  // keeps the last good one.
  if (const std::optional<double> own = position_.devicePixelRatio(); own && std::isfinite(*own) && *own > 0) {
    ratio_ = *own;
  }
  const double max = position_.maxScrollExtent();
  const double current = position_.offset();
  if (!std::isfinite(max) || !std::isfinite(current) || max <= 0) {
    halt(true);
    return;
  }
  // A current offset other than the one last applied means something else moved the chart, so
  // scrolling goes on from there. Otherwise the unrounded offset is kept: with 3000 to scroll in
  // 1800 s, a tick of 1/60 s adds about 0.028, and starting from the rounded offset each time
  // would never get away from it at ratio 1.
  if (current != appliedOffset_) exactOffset_ = current;
  exactOffset_ = std::clamp(exactOffset_ + max / seconds_ * dt, 0.0, max);
  const bool atEnd = exactOffset_ >= max;
  // Rounding can overshoot, as 100.6 becomes 101 at ratio 1 when the end is 100.7, hence the
  // second clamp; the end itself is taken unrounded so that it is truly reached.
  const double target = atEnd ? max : std::clamp(snapScrollOffsetToDevicePixels(exactOffset_, ratio_), 0.0, max);
  if (target != current) position_.jumpTo(target);
  appliedOffset_ = target;
  if (atEnd) halt(true);
}

void ChartAutoscroller::nudge(double factor) {
  if (disposed_) return;
  // Counted up before the early return, so even a nudge that changes nothing at a limit, such as
  // 1800 × 1.25, supersedes a load in flight.
  ++loadGeneration_;
  const double next = clampSeconds(seconds_ * factor);
  if (next == seconds_ || !std::isfinite(next)) return;
  setSeconds(next);
  scheduleWrite();
  changed();
  if (playing_) play();
}

bool ChartAutoscroller::handleUserScroll(const AutoscrollScrollStart& start) {
  if (start.dragged && playing_) pause();
  return false;
}

void ChartAutoscroller::scheduleWrite() {
  if (!songId_) return;
  writeTimer_ = timers_.start(kSpeedWriteDelay, [this] {
    writePending_ = false;
    runDetached(this, QStringLiteral("autoscroll speed write"), writeCurrentSpeed());
  });
  writePending_ = true;
}

// Must run before songId_ changes, because the write takes its key from there; hands the write
// back for the caller to await or detach.
std::optional<QCoro::Task<>> ChartAutoscroller::flushPendingWrite() {
  writeTimer_.reset();
  if (!writePending_) return std::nullopt;
  writePending_ = false;
  return writeCurrentSpeed();
}

QCoro::Task<> ChartAutoscroller::writeCurrentSpeed() {
  // Key and value are taken now, before any wait: the song may change.
  return settings_.setInt(autoscrollSpeedSettingKey(songId_.value_or(QString())), std::llround(seconds_));
}

bool ChartAutoscroller::isCurrent(int generation, const QString& songId) const {
  return !disposed_ && generation == loadGeneration_ && songId_ == songId;
}

QCoro::Task<> ChartAutoscroller::loadFor(Song song, const SongRepository& songs) {
  if (disposed_) co_return;
  std::optional<QCoro::Task<>> flushed = flushPendingWrite();
  const QString songId = song.id;
  songId_ = songId;
  const int generation = ++loadGeneration_;
  setSeconds(clampSeconds(savedSecondsFor(song)));
  // Members may be read after a wait only once this says the object still exists, so it is tested
  // before isCurrent.
  const StillThere alive(this);
  if (flushed) {
    // Waiting for the write first lets a reload of the same song read back its own last nudge.
    co_await std::move(*flushed);
    if (!alive) co_return;
  }
  if (!isCurrent(generation, songId)) co_return;
  auto reading = settings_.getInt(autoscrollSpeedSettingKey(songId));
  const std::optional<qint64> stored = co_await reading;
  if (!alive || !isCurrent(generation, songId)) co_return;
  qint64 chosen = 0;
  if (stored) {
    chosen = *stored;
  } else {
    auto fetching = songs.getById(songId);
    const std::optional<Song> fresh = co_await fetching;
    if (!alive || !isCurrent(generation, songId)) co_return;
    chosen = savedSecondsFor(fresh.value_or(song));
  }
  setSeconds(clampSeconds(chosen));
  changed();
}

void ChartAutoscroller::dispose() {
  if (disposed_) return;
  // Set first, so that play, nudge and loadFor refuse from here on and a suspended load drops its
  // result.
  disposed_ = true;
  if (std::optional<QCoro::Task<>> flushed = flushPendingWrite()) {
    runDetached(QStringLiteral("autoscroll speed write"), ignoringFailure(std::move(*flushed)));
  }
  ticker_->stop();
  ticker_->setCallback({});
  setPlaying(false);
}

}  // namespace qv
