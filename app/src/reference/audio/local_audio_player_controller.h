#pragma once

#include "keyboard/one_shot_timers.h"
#include "reference/audio/local_audio_facility.h"
#include "reference/reference_player.h"
#include "repositories/settings_repository.h"

#include "core/playback_failure.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The reporter is told of each playback failure with the player's error
// (an AudioPlaybackError for the media backend's text), or with the code
// "load_timeout" for a load that never showed a sign of life.

// The settings key of the stored volume level (decimal text, "0.5").
inline constexpr QStringView kReferencePlaybackVolumeKey = u"referencePlaybackVolume";

// Plays a song's reference recording from a local file or a direct audio
// URL: the one player of the three that applies volume and mute. A load
// never fails to its caller: after a failure `songId` is null, the failure
// is reported and the next load first releases the player. Each load and
// each clearing bump a generation; a step that finds it changed after a
// wait gives up silently, so the latest request wins. One per process, never
// disposed. UI thread; the settings repository and the timers outlive it.
class LocalAudioPlayerController final : public ReferencePlayerController {
  Q_OBJECT
 public:
  LocalAudioPlayerController(std::shared_ptr<const SettingsRepository> settings,
                             std::unique_ptr<LocalAudioFacility> facility, PlaybackFailureReporter reportFailure,
                             OneShotTimers& timers = systemTimers());
  ~LocalAudioPlayerController() override;

  // Loads and plays the file at `filePath`.
  QCoro::Task<> play(QString filePath, QString songId, QString title);
  // Loads and streams `url`; only http and https are streamed. A stream
  // that shows no position or duration within 15 s is ended.
  QCoro::Task<> playUrl(QString songId, QString title, QString url);

  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return title_; }
  bool isPlaying() const override { return playing_; }
  bool isBuffering() const override { return buffering_; }
  bool supportsVolume() const override { return true; }

  QCoro::Task<> togglePlayPause() override;
  QCoro::Task<> toggleMute() override;
  // Clamps `level` to 0.0..1.0, publishes and applies it (silent while
  // muted) and stores it.
  QCoro::Task<> setVolume(double level) override;
  // At most 5 s; a failure is logged and otherwise ignored.
  QCoro::Task<> seek(std::chrono::microseconds position) override;
  QCoro::Task<> stop() override;

 private:
  QCoro::Task<> load(AudioSource source, QString songId, QString title, QString failureLine);
  QCoro::Task<> restoreVolume();
  LocalAudioPlayer& obtainPlayer();
  void clearLoaded();
  void playerError(const PlaybackFailure& failure);
  void bufferedLoadFailure();
  void fail(const PlaybackFailure& failure);
  void cancelUrlTimer();
  void publishProgress(PlaybackProgress progress);

  std::shared_ptr<const SettingsRepository> settings_;
  std::unique_ptr<LocalAudioFacility> facility_;
  PlaybackFailureReporter reportFailure_;
  OneShotTimers& timers_;
  std::unique_ptr<LocalAudioPlayer> player_;
  quint64 generation_ = 0;
  std::optional<QString> songId_;
  std::optional<QString> title_;
  bool ready_ = false;
  bool playing_ = false;
  bool buffering_ = false;
  bool releasePending_ = false;
  bool volumeRestored_ = false;
  std::unique_ptr<OneShotTimer> urlLoadTimer_;
};

// Whether a playback engine's log line reads as an error ("error:",
// "exception", "failed", "404" or "500", in any case).
bool isErrorLookingLogLine(const QString& line);

}  // namespace qv
