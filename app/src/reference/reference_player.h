#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <chrono>
#include <concepts>
#include <functional>
#include <optional>

namespace qv {

// Where a recording is: position from its start and its length, zero while
// unknown. Both zero: nothing has played yet (after a load starts and after
// a stop). Equal to the microsecond.
struct PlaybackProgress {
  std::chrono::microseconds position{0};
  std::chrono::microseconds duration{0};
  friend bool operator==(const PlaybackProgress&, const PlaybackProgress&) = default;
};

// A player's volume: level 0.0 to 1.0 and the muted flag. Deliberately
// without equality: every publish tells the listeners.
struct PlaybackVolume {
  double level = 1.0;
  bool muted = false;
};

// The change signal of a value notifier, apart from its value type so that
// views and scopes can connect to any of them.
class PlaybackNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 Q_SIGNALS:
  void changed();
};

// Holds one value and tells its listeners synchronously when a new one is
// published: for a type with equality only when the value differs, else
// on every publish. UI thread.
template <class T>
class PlaybackValueNotifier final : public PlaybackNotifier {
 public:
  const T& value() const { return value_; }
  void publish(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value == value_) return;
    }
    value_ = std::move(value);
    Q_EMIT changed();
  }

 private:
  T value_{};
};

using ProgressNotifier = PlaybackValueNotifier<PlaybackProgress>;
using VolumeNotifier = PlaybackValueNotifier<PlaybackVolume>;

// What the Spotify, YouTube and local audio players offer in common, so that
// the transport, the reference controls, the screens and the keys drive
// whichever holds the recording. changed() tells of the loaded track, the
// playing state and the buffering state; progress and volume have their own
// notifiers. Each player exists once for the process. UI thread; the
// operations are asynchronous on its event loop.
class ReferencePlayerController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  bool hasTrackLoaded() const { return songId().has_value(); }
  // The song whose recording is loaded, and its title as given at the load.
  virtual std::optional<QString> songId() const = 0;
  virtual std::optional<QString> title() const = 0;
  std::chrono::microseconds position() const { return progress_.value().position; }
  // Zero while unknown.
  std::chrono::microseconds duration() const { return progress_.value().duration; }
  virtual bool isPlaying() const = 0;
  // Loading or waiting for data.
  virtual bool isBuffering() const = 0;
  const ProgressNotifier& progressNotifier() const { return progress_; }
  const VolumeNotifier& volumeNotifier() const { return volume_; }
  // Whether position and duration are those of the whole recording.
  virtual bool reportsTrackLength() const { return true; }
  // Whether setVolume and toggleMute have an effect.
  virtual bool supportsVolume() const = 0;

  // Pause when playing, else play or resume.
  virtual QCoro::Task<> togglePlayPause() = 0;
  virtual QCoro::Task<> toggleMute() = 0;
  virtual QCoro::Task<> setVolume(double level) = 0;
  // Moves the playhead to `position` from the start.
  virtual QCoro::Task<> seek(std::chrono::microseconds position) = 0;
  // Unloads the recording and releases what the player holds.
  virtual QCoro::Task<> stop() = 0;

  // The three operations as callbacks for buttons and shortcuts: each runs
  // detached, owned by this player, and logs a failure.
  std::function<void()> togglePlayPauseAction();
  std::function<void()> toggleMuteAction();
  std::function<void()> stopAction();

 Q_SIGNALS:
  void changed();

 protected:
  ProgressNotifier progress_;
  VolumeNotifier volume_;
};

// Relative seek for the keys: nothing without a track, for a zero offset or
// when the player does not report the track length; otherwise to position +
// offset, clamped to 0..duration, in whole milliseconds. Passes on what the
// player's seek raises.
QCoro::Task<> seekBy(ReferencePlayerController& player, std::chrono::microseconds offset);

}  // namespace qv
