/*
 * Plays local audio through Qt Multimedia behind the LocalAudioPlayer interface. A play sets the
 * source and then waits until a status or error signal settles the load, while later signals are
 * passed on as the player's own. The settled flag, the load error and the pointer to the waiting
 * timer link the signal handlers to that wait. Releasing drops the Qt objects, and the next play
 * makes them anew.
 */
#include "audio_output/qt_local_audio_facility.h"

#include <qcoro/qcorotimer.h>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace qv {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

void requireOutputDevice() {
  if (!hasAudioOutputDevice()) throw AudioPlaybackError(QStringLiteral("No audio output device"));
}

// One QMediaPlayer and its output, made at the first play and again after
// each release.
class QtLocalAudioPlayer final : public LocalAudioPlayer {
 public:
  // A play still waiting is left waiting, never resumed into a gone player.
  ~QtLocalAudioPlayer() override {
    if (waker_) waker_->stop();
  }

  QCoro::Task<> release() override {
    // A play still loading is settled with an error, so its caller gets an exception. That play
    // touches neither Qt object after waking, so both can go at once.
    if (!settled_) {
      loadError_ = QStringLiteral("released while loading");
      settle();
    }
    output_.reset();
    player_.reset();
    co_return;
  }

  // QMediaPlayer keeps its source after the end of media; play() then
  // starts it again from the beginning.
  QCoro::Task<> keepSourceAfterEnd() override { co_return; }

  QCoro::Task<> play(AudioSource source, double volume) override {
    requireOutputDevice();
    QMediaPlayer& player = ensurePlayer();
    output_->setVolume(static_cast<float>(volume));
    // Reset before setSource, since a signal may settle the load from within setSource or play;
    // the wait below is then skipped.
    settled_ = false;
    loadError_.clear();
    player.setSource(source.kind == AudioSource::Kind::deviceFile ? QUrl::fromLocalFile(source.location)
                                                                  : QUrl(source.location, QUrl::StrictMode));
    player.play();
    // Settles at the first loaded, buffered or end state, or at an error.
    if (!settled_) {
      // The timer stands for the awaited event: settle() restarts it at zero, and the 24 hours
      // only bound the wait.
      QTimer waiting;
      waiting.setSingleShot(true);
      waker_ = &waiting;
      waiting.start(std::chrono::hours(24));
      co_await waiting;
      // The timer is local to this block, so the pointer is cleared before it goes.
      waker_ = nullptr;
    }
    if (!loadError_.isEmpty()) throw AudioPlaybackError(loadError_);
  }

  QCoro::Task<> pause() override {
    if (player_) player_->pause();
    co_return;
  }
  QCoro::Task<> resume() override {
    requireOutputDevice();
    if (player_) player_->play();
    co_return;
  }
  QCoro::Task<> stop() override {
    if (player_) player_->stop();
    co_return;
  }
  QCoro::Task<> seek(microseconds position) override {
    // Qt counts in whole milliseconds, so the rest is cut off: 1,500,900 microseconds become 1500.
    if (player_) player_->setPosition(std::chrono::duration_cast<milliseconds>(position).count());
    co_return;
  }
  QCoro::Task<> setVolume(double volume) override {
    // Without an output nothing is kept; the next play brings its own volume.
    if (output_) output_->setVolume(static_cast<float>(volume));
    co_return;
  }

 private:
  QMediaPlayer& ensurePlayer() {
    if (player_) return *player_;
    player_ = std::make_unique<QMediaPlayer>();
    output_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(output_.get());
    QMediaPlayer* player = player_.get();
    connect(player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { Q_EMIT playingChanged(state == QMediaPlayer::PlayingState); });
    connect(player, &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { Q_EMIT positionChanged(milliseconds(ms)); });
    connect(player, &QMediaPlayer::durationChanged, this,
            [this](qint64 ms) { Q_EMIT durationChanged(milliseconds(ms)); });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia: settle(); break;
        // Also settles, as a very short source may end before another state is seen; settling
        // comes before the completion signal.
        case QMediaPlayer::EndOfMedia:
          settle();
          Q_EMIT completed();
          break;
        case QMediaPlayer::InvalidMedia:
          // After settling, invalid media is ignored here; errors from then on are reported by the
          // errorOccurred handler.
          if (!settled_) {
            loadError_ = player_->errorString().isEmpty() ? QStringLiteral("invalid media") : player_->errorString();
            settle();
          }
          break;
        default: break;
      }
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
      const QString error = message.isEmpty() ? QStringLiteral("playback error") : message;
      // An error is told once: through failed() after loading, or as the exception of the waiting
      // play before it.
      if (settled_) {
        Q_EMIT failed(error);
        return;
      }
      loadError_ = error;
      settle();
    });
    return *player_;
  }

  void settle() {
    // Several states can follow one load; only the first one wakes the play.
    if (settled_) return;
    settled_ = true;
    // Zero wakes the play from the event loop and not from inside the Qt signal handler.
    if (waker_) waker_->start(0);
  }

  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  // True whenever no load is under way, so a release before the first play sets no error.
  bool settled_ = true;
  // Empty after a wait means that the source loaded.
  QString loadError_;
  QTimer* waker_ = nullptr;
};

}  // namespace

// Done before a player is created, because Qt Multimedia reads the variable when it loads its
// backend.
QtLocalAudioFacility::QtLocalAudioFacility() { preferFfmpegMediaBackend(); }

std::unique_ptr<LocalAudioPlayer> QtLocalAudioFacility::createPlayer() {
  requireOutputDevice();
  return std::make_unique<QtLocalAudioPlayer>();
}

void preferFfmpegMediaBackend() {
  // A value already set in the environment wins.
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

bool hasAudioOutputDevice() { return !QMediaDevices::audioOutputs().isEmpty(); }

}  // namespace qv
