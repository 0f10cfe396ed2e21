#pragma once

#include "core/playback_failure.h"
#include "keyboard/one_shot_timers.h"
#include "reference/cloud_players.h"
#include "reference/web/docked_host_slot.h"

#include <QByteArray>
#include <QJsonObject>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

// How long a load may show no sign of life before the player stops.
inline constexpr std::chrono::seconds kYoutubeLoadTimeout{20};

// Plays a song's YouTube video in a docked web view: serves the YouTube
// page with the video id, drives it by its script functions and turns its
// messages into the player state. A refused embed goes to the restricted
// hook, a page navigating away is put back and its link opened outside.
// Every load and stop bump a generation; a step that finds it moved on
// gives up. A stopped player holds no host: the next load makes a new one.
// UI thread; the timers outlive it.
class DockedYoutubePlayer final : public YoutubePlayerController {
  Q_OBJECT
 public:
  // `reportFailure` is told of page errors ("yt_" + the code).
  DockedYoutubePlayer(DockedWebviewHostFactory hostFactory, PlaybackFailureReporter reportFailure,
                      OneShotTimers& timers = systemTimers(), QByteArray page = {});

  // Loads and starts the video; `link` is only handed outside. A failure
  // stops this load only and is logged.
  QCoro::Task<> load(QString link, QString songId, QString title, QString videoId) override;
  // The host's view while it is ready and a video is loaded, else null.
  QWidget* buildVideoSurface() override;

  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return title_; }
  bool isPlaying() const override { return playing_; }
  bool isBuffering() const override { return buffering_; }
  bool supportsVolume() const override { return false; }
  bool hasVideo() const override { return songId_.has_value(); }
  std::optional<QString> videoId() const override { return videoId_; }
  void setEmbedRestrictedHook(std::function<void(const QString& link)> hook) override;
  void setOpenLinkHooks(std::function<void(const QString& link)> hook) override;

  QCoro::Task<> togglePlayPause() override;
  QCoro::Task<> toggleMute() override;
  QCoro::Task<> setVolume(double level) override;
  QCoro::Task<> seek(std::chrono::microseconds position) override;
  QCoro::Task<> stop() override;

 private:
  QCoro::Task<> failEmbed(std::optional<QString> restrictedLink);
  QCoro::Task<> teardown();
  void onMessage(const QString& text);
  void onTick(const QJsonObject& message);
  void onState(int state);
  void onError(const QString& code);
  void onUrlChanged(const QString& url);
  void onLoadTimeout(quint64 generation);

  PlaybackFailureReporter reportFailure_;
  OneShotTimers& timers_;
  QByteArray page_;
  std::function<void(const QString&)> onEmbedRestricted_;
  std::function<void(const QString&)> onOpenExternally_;
  DockedHostSlot host_;
  std::unique_ptr<OneShotTimer> loadTimeout_;
  quint64 generation_ = 0;
  std::optional<QString> songId_;
  std::optional<QString> title_;
  std::optional<QString> link_;
  std::optional<QString> pageAddress_;
  std::optional<QString> videoId_;
  bool playing_ = false;
  bool buffering_ = false;
};

}  // namespace qv
