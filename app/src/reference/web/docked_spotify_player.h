#pragma once

#include "core/playback_failure.h"
#include "keyboard/one_shot_timers.h"
#include "reference/cloud_players.h"
#include "reference/web/docked_host_slot.h"
#include "reference/web/player_timer.h"
#include "reference/web/spotify_embed_host.h"

#include <QByteArray>
#include <QJsonObject>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

inline constexpr std::chrono::seconds kSpotifyLoadTimeout{20};
inline constexpr std::chrono::seconds kSpotifyWatchdog{8};
inline constexpr std::chrono::seconds kSpotifySeekGuard{1};
inline constexpr std::chrono::seconds kSpotifySignInSettle{2};
inline constexpr std::chrono::seconds kSpotifyOpenSuppression{3};

// Plays a song's Spotify track in a docked web view over the Spotify page.
// Watches for the embed's two shortfalls without a sign-in (playback that
// never starts, the 30 s preview) and reports each once per track; shows
// the Spotify sign-in in the same view, keeps the session and reloads the
// track. A page navigating away is put back and its link opened outside.
// Every load and stop bump a generation; a step that finds it moved on
// gives up. UI thread; the timers outlive it.
class DockedSpotifyPlayer final : public SpotifyPlayerController {
  Q_OBJECT
 public:
  // Each host the factory makes is wrapped as the Spotify embed host;
  // `reportFailure` is told of load failures.
  DockedSpotifyPlayer(DockedWebviewHostFactory hostFactory, PlaybackFailureReporter reportFailure,
                      OneShotTimers& timers = systemTimers(), QByteArray page = {});

  QCoro::Task<> load(QString link, QString songId, QString title, QString trackId) override;
  QWidget* buildEmbedSurface() override;
  bool isSigningIn() const override { return signInMode_; }

  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return title_; }
  bool isPlaying() const override { return playing_; }
  bool isBuffering() const override { return buffering_; }
  bool supportsVolume() const override { return false; }
  bool reportsTrackLength() const override;
  bool hasDockSurface() const override { return host_.ready() && songId_.has_value(); }

  void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)> hook) override;
  void setForgetSignInHook(std::function<void()> hook) override;
  void setOpenLinkHooks(std::function<void(const QString& link)> hook) override;
  // The web player has no desktop app to miss: never called.
  void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)> hook) override;
  void openLogin() override;
  QCoro::Task<> openLoginTask();

  QCoro::Task<> togglePlayPause() override;
  QCoro::Task<> toggleMute() override;
  QCoro::Task<> setVolume(double level) override;
  QCoro::Task<> seek(std::chrono::microseconds position) override;
  QCoro::Task<> stop() override;

 private:
  struct PendingReload {
    QString link;
    QString songId;
    QString title;
    QString trackId;
  };

  QCoro::Task<> teardown();
  void onMessage(const QString& text);
  void onUpdate(const QJsonObject& message);
  void trackPlaybackStart(std::chrono::milliseconds position, bool buffering);
  void armWatchdog();
  void onWatchdog();
  void reportFailure(SpotifyPlaybackFailure failure);
  void clearReportedFailure();
  void resetSignInTracking();
  void onUrlChanged(const QString& url);
  void onSignInNavigation(const QString& url);
  void onSignInSettled();
  void makeSessionDurable();
  void reloadAfterSignIn();
  void stopDetached();

  PlaybackFailureReporter reportLoadFailure_;
  std::function<void(SpotifyPlaybackFailure)> onPlaybackUnavailable_;
  std::function<void()> onPlaybackFailureCleared_;
  std::function<void(const QString&)> onOpenExternally_;
  DockedHostSlotOf<SpotifyEmbedHost> host_;
  PlayerTimer loadTimeout_;
  quint64 generation_ = 0;
  bool failureReported_ = false;
  bool signInMode_ = false;
  PlayerTimer watchdog_;
  bool playbackStarted_ = false;
  std::optional<std::chrono::milliseconds> lastPosition_;
  bool pausedByApp_ = false;
  std::optional<QString> songId_;
  std::optional<QString> title_;
  std::optional<QString> trackId_;
  std::optional<QString> link_;
  std::optional<QString> pageAddress_;
  std::optional<PendingReload> pendingReload_;
  bool landingSeen_ = false;
  bool sessionDurable_ = false;
  PlayerTimer signInSettle_;
  bool openSuppressed_ = false;
  PlayerTimer suppression_;
  bool playing_ = false;
  bool buffering_ = false;
  PlayerTimer seekGuard_;
  std::optional<std::chrono::milliseconds> seekTarget_;
  bool pauseAfterRestart_ = false;
};

}  // namespace qv
