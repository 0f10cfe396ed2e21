/*
 * Plays one track at a time, from a file or a URL, through a player made on first need, and
 * publishes track state, progress and volume. Both play calls end in load, which takes a new
 * generation number and after each wait checks that it is still the current one. Player signals
 * change the track's state only while a track is loaded. Errors from loading, from the player and
 * from the URL timer meet in fail, which clears the track and leaves the player to be released by
 * the next load.
 */
#include "reference/audio/local_audio_player_controller.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "sync/remote/time_limit.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>

namespace qv {
namespace {

using std::chrono::microseconds;

constexpr std::chrono::seconds kUrlLoadTimeout{15};
constexpr std::chrono::seconds kSeekTimeout{5};

double clampedLevel(double level) {
  // NaN would pass through std::clamp unchanged, as its comparisons are false, so it is turned
  // into silence first.
  if (std::isnan(level)) return 0.0;
  return std::clamp(level, 0.0, 1.0);
}

// The decimal text of a level as stored: "1.0", "0.5", "0.3".
QString levelText(double level) {
  QString text = QString::number(level, 'g', 15);
  // A level of 1 prints as "1" and gets ".0"; 0.00001 prints as "1e-05" and stays as it is.
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

}  // namespace

// A plain substring test, so "1500 ms" matches too. bufferedLoadFailure keeps such a match from
// ending a stream that already has a position or duration.
bool isErrorLookingLogLine(const QString& line) {
  const QString lower = line.toLower();
  for (const char16_t* marker : {u"error:", u"exception", u"failed", u"404", u"500"})
    if (lower.contains(QStringView(marker))) return true;
  return false;
}

LocalAudioPlayerController::LocalAudioPlayerController(std::shared_ptr<const SettingsRepository> settings,
                                                       std::unique_ptr<LocalAudioFacility> facility,
                                                       PlaybackFailureReporter reportFailure, OneShotTimers& timers)
    : settings_(std::move(settings)),
      facility_(std::move(facility)),
      reportFailure_(std::move(reportFailure)),
      timers_(timers) {}

LocalAudioPlayerController::~LocalAudioPlayerController() = default;

QCoro::Task<> LocalAudioPlayerController::play(QString filePath, QString songId, QString title) {
  const QString failureLine = QStringLiteral("Failed to play local audio file \"%1\"").arg(filePath);
  QCoro::Task<> loading =
      load(AudioSource{AudioSource::Kind::deviceFile, filePath}, std::move(songId), std::move(title), failureLine);
  co_await std::move(loading);
}

QCoro::Task<> LocalAudioPlayerController::playUrl(QString songId, QString title, QString url) {
  const QString failureLine = QStringLiteral("Failed to stream audio URL \"%1\"").arg(url);
  QCoro::Task<> loading =
      load(AudioSource{AudioSource::Kind::url, url}, std::move(songId), std::move(title), failureLine);
  co_await std::move(loading);
}

QCoro::Task<> LocalAudioPlayerController::load(AudioSource source, QString songId, QString title, QString failureLine) {
  // Makes an earlier load stop at its next check: if load 4 still waits when load 5 starts, it
  // finds 4 != 5 and returns without touching the new track.
  const quint64 generation = ++generation_;
  ready_ = false;
  songId_ = std::move(songId);
  title_ = std::move(title);
  buffering_ = true;
  publishProgress({});
  Q_EMIT changed();
  // Done for files as well, or the timer of the previous URL could end the new track.
  cancelUrlTimer();
  // Runs on after play has completed, since a source can load and still deliver nothing. A
  // position or duration above zero cancels it, as do the end of the track, a failure, stop and
  // the next load.
  if (source.kind == AudioSource::Kind::url)
    urlLoadTimer_ = timers_.start(kUrlLoadTimeout, [this] { bufferedLoadFailure(); });

  const StillThere guard(this);
  // The guard is asked first because generation_ is a member and must not be read once the
  // controller is gone.
  const auto overtaken = [&] { return !guard || generation != generation_; };
  std::exception_ptr error;
  try {
    if (source.kind == AudioSource::Kind::url) {
      // Links sync from other band members: a URL field never reaches files
      // or shares of this device.
      const QString scheme = QUrl(source.location, QUrl::StrictMode).scheme().toLower();
      if (scheme != u"http" && scheme != u"https")
        throw AudioPlaybackError(QStringLiteral("only http and https audio URLs are streamed"));
    }
    // Comes before the player starts, so that the first sound already has the stored level.
    QCoro::Task<> restoring = restoreVolume();
    co_await std::move(restoring);
    if (overtaken()) co_return;
    LocalAudioPlayer& player = obtainPlayer();
    if (releasePending_) {
      QCoro::Task<> releasing = player.release();
      co_await std::move(releasing);
      if (overtaken()) co_return;
      // Cleared only after a release that wasn't overtaken; otherwise the next load releases
      // again.
      releasePending_ = false;
    }
    QCoro::Task<> keeping = player.keepSourceAfterEnd();
    co_await std::move(keeping);
    if (overtaken()) co_return;
    // Read after the waits, so a level or mute change made during them counts.
    const PlaybackVolume volume = volume_.value();
    QCoro::Task<> starting = player.play(source, volume.muted ? 0.0 : volume.level);
    co_await std::move(starting);
    if (overtaken()) co_return;
    ready_ = true;
  } catch (...) {
    error = std::current_exception();
  }
  // An error of an overtaken load is dropped, as reporting it would clear the newer track.
  if (!error || overtaken()) co_return;
  debugLog(failureLine + QStringLiteral(": ") + describeException(error));
  playerError({.error = error, .code = std::nullopt});
}

QCoro::Task<> LocalAudioPlayerController::restoreVolume() {
  if (volumeRestored_) co_return;
  QCoro::Task<std::optional<QString>> reading = settings_->get(kReferencePlaybackVolumeKey.toString());
  const std::optional<QString> stored = co_await std::move(reading);
  // A setVolume during the read keeps its own level.
  if (volumeRestored_) co_return;
  bool parsed = false;
  const double value = stored ? stored->trimmed().toDouble(&parsed) : 1.0;
  // Stored "0.5" gives 0.5 and "7" is clamped to 1.0; missing text, "abc" and "nan" give full
  // volume.
  const double level = parsed && std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0;
  // Takes the current mute flag, so a toggleMute during the read is kept.
  volume_.publish({level, volume_.value().muted});
  volumeRestored_ = true;
}

LocalAudioPlayer& LocalAudioPlayerController::obtainPlayer() {
  if (player_) return *player_;
  // The signals are connected once, together with the one player that later loads reuse. If
  // creation throws, player_ stays empty and the next load tries again.
  player_ = facility_->createPlayer();
  LocalAudioPlayer* player = player_.get();
  connect(player, &LocalAudioPlayer::playingChanged, this, [this](bool playing) {
    if (!hasTrackLoaded()) return;
    playing_ = playing;
    Q_EMIT changed();
  });
  connect(player, &LocalAudioPlayer::positionChanged, this, [this](microseconds position) {
    if (!hasTrackLoaded()) return;
    if (position > microseconds::zero()) cancelUrlTimer();
    publishProgress({position, duration()});
    // Any position ends buffering, zero included, whereas the URL timer needs one above zero.
    if (buffering_) {
      buffering_ = false;
      Q_EMIT changed();
    }
  });
  connect(player, &LocalAudioPlayer::durationChanged, this, [this](microseconds length) {
    if (!hasTrackLoaded()) return;
    if (length > microseconds::zero()) cancelUrlTimer();
    // A zero length reported after a known one is ignored, so the shown duration doesn't drop back
    // to 0.
    if (length == microseconds::zero() && duration() > microseconds::zero()) return;
    publishProgress({position(), length});
  });
  connect(player, &LocalAudioPlayer::completed, this, [this] {
    if (!hasTrackLoaded()) return;
    cancelUrlTimer();
    playing_ = false;
    // The track stays loaded and ready, so togglePlayPause can resume it from the start;
    // keepSourceAfterEnd in load makes that possible.
    publishProgress({microseconds::zero(), duration()});
    Q_EMIT changed();
  });
  connect(player, &LocalAudioPlayer::logLine, this, [this](const QString& line) {
    if (hasTrackLoaded() && isErrorLookingLogLine(line)) bufferedLoadFailure();
  });
  connect(player, &LocalAudioPlayer::failed, this,
          [this](const QString& error) { playerError(playbackFailureOf(AudioPlaybackError(error))); });
  return *player;
}

void LocalAudioPlayerController::clearLoaded() {
  // A load still waiting now counts as overtaken and can't set ready_ for a track that is gone.
  // Callers emit changed themselves.
  ++generation_;
  ready_ = false;
  songId_.reset();
  title_.reset();
  playing_ = false;
  buffering_ = false;
  publishProgress({});
}

void LocalAudioPlayerController::playerError(const PlaybackFailure& failure) {
  // fail clears the track, so a second report of the same breakdown stops here.
  if (!hasTrackLoaded()) return;
  fail(failure);
}

void LocalAudioPlayerController::bufferedLoadFailure() {
  if (!hasTrackLoaded()) return;
  // Any position or duration is a sign of life: the stream plays.
  if (position() > microseconds::zero() || duration() > microseconds::zero()) return;
  fail({.error = nullptr, .code = QStringLiteral("load_timeout")});
}

void LocalAudioPlayerController::fail(const PlaybackFailure& failure) {
  // Reported before clearLoaded, while the track's id and title are still set; an empty reporter
  // is skipped.
  if (reportFailure_) reportFailure_(failure);
  // This function can't wait for a release, so it leaves the task to the next load.
  releasePending_ = true;
  cancelUrlTimer();
  clearLoaded();
  Q_EMIT changed();
}

void LocalAudioPlayerController::cancelUrlTimer() { urlLoadTimer_.reset(); }

void LocalAudioPlayerController::publishProgress(PlaybackProgress progress) { progress_.publish(progress); }

QCoro::Task<> LocalAudioPlayerController::togglePlayPause() {
  if (!hasTrackLoaded() || !ready_ || !player_) co_return;
  // playing_ isn't flipped here; it follows the player's playingChanged signal.
  QCoro::Task<> toggling = playing_ ? player_->pause() : player_->resume();
  co_await std::move(toggling);
}

QCoro::Task<> LocalAudioPlayerController::toggleMute() {
  const PlaybackVolume before = volume_.value();
  // Only the flag changes, so unmuting at level 0.3 returns to 0.3. The mute state isn't stored in
  // the settings.
  volume_.publish({before.level, !before.muted});
  if (!player_) co_return;
  QCoro::Task<> applying = player_->setVolume(before.muted ? before.level : 0.0);
  co_await std::move(applying);
}

QCoro::Task<> LocalAudioPlayerController::setVolume(double level) {
  const double clamped = clampedLevel(level);
  // Set before the first wait, so a restoreVolume still reading gives up its stored value.
  volumeRestored_ = true;
  const bool muted = volume_.value().muted;
  volume_.publish({clamped, muted});
  const StillThere guard(this);
  if (player_) {
    // While muted, the new level is published and stored but the player stays silent.
    QCoro::Task<> applying = player_->setVolume(muted ? 0.0 : clamped);
    co_await std::move(applying);
    // settings_ is a member, so the controller must still exist before it is used.
    if (!guard) co_return;
  }
  QCoro::Task<> storing = settings_->set(kReferencePlaybackVolumeKey.toString(), levelText(clamped));
  co_await std::move(storing);
}

QCoro::Task<> LocalAudioPlayerController::seek(microseconds position) {
  if (!player_ || !ready_) co_return;
  // A seek that throws is only logged; it doesn't go through fail, so the track stays loaded.
  try {
    QCoro::Task<> seeking = withTimeLimit(player_->seek(position), kSeekTimeout, timers_);
    co_await std::move(seeking);
  } catch (...) {
    debugLog(QStringLiteral("Failed to seek audio: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> LocalAudioPlayerController::stop() {
  // Stopping before the load has finished can leave the player halfway, so the next load releases
  // it first.
  if (!ready_) releasePending_ = true;
  const StillThere guard(this);
  if (player_) {
    QCoro::Task<> stopping = player_->stop();
    co_await std::move(stopping);
    if (!guard) co_return;
  }
  cancelUrlTimer();
  clearLoaded();
  Q_EMIT changed();
}

}  // namespace qv
