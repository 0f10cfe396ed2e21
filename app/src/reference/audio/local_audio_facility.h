#pragma once

#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace qv {

// A playback step that the facility could not take; its message is the
// player's own error.
class AudioPlaybackError : public QvError {
 public:
  using QvError::QvError;
};

// What a local audio player plays: a file on this device or a URL streamed.
struct AudioSource {
  enum class Kind { deviceFile, url };
  Kind kind = Kind::deviceFile;
  // The file path or the URL.
  QString location;
};

// One audio player of the platform's playback facility. Its steps are
// tasks that fail with AudioPlaybackError; its events are signals. UI
// thread.
class LocalAudioPlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Releases what the player holds (the source, decoders, the output); the
  // next play takes them again.
  virtual QCoro::Task<> release() = 0;
  // Keeps the source loaded after playback ends, so that resume plays it
  // again from the start.
  virtual QCoro::Task<> keepSourceAfterEnd() = 0;
  // Loads `source` and starts it at `volume` (0.0 to 1.0); completes once
  // the source has loaded, fails for a source it cannot read.
  virtual QCoro::Task<> play(AudioSource source, double volume) = 0;
  virtual QCoro::Task<> pause() = 0;
  virtual QCoro::Task<> resume() = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual QCoro::Task<> seek(std::chrono::microseconds position) = 0;
  virtual QCoro::Task<> setVolume(double volume) = 0;

 Q_SIGNALS:
  void playingChanged(bool playing);
  void positionChanged(std::chrono::microseconds position);
  void durationChanged(std::chrono::microseconds duration);
  // Playback reached the end of the source.
  void completed();
  // A diagnostic line of the playback engine.
  void logLine(const QString& line);
  // An error on one of the event streams above.
  void failed(const QString& error);
};

// The platform's local audio playback. UI thread.
class LocalAudioFacility {
 public:
  virtual ~LocalAudioFacility() = default;
  // A new player; fails with AudioPlaybackError when none can be made.
  virtual std::unique_ptr<LocalAudioPlayer> createPlayer() = 0;
};

}  // namespace qv
