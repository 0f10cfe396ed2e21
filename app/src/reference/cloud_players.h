#pragma once

// The YouTube and Spotify players as start-up and the root view wire them.
// They belong to the reference players; until they exist, there are no
// player callbacks and exit stops no players.

#include "reference/reference_player.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qv {

// Why Spotify playback failed.
enum class SpotifyPlaybackFailure { neverStarted, previewCeiling };
// Why the Spotify desktop app cannot be driven.
enum class SpotifyDesktopUnavailable { notInstalled, notPermitted, noAnswer };

// UI thread; one per process.
class YoutubePlayerController : public ReferencePlayerController {
 public:
  using ReferencePlayerController::ReferencePlayerController;
  // Loads and starts the video; `link` is only handed outside. Afterwards
  // no song is held when the load failed.
  virtual QCoro::Task<> load(QString link, QString songId, QString title, QString videoId) = 0;
  // A video refused to play embedded (given its link).
  virtual void setEmbedRestrictedHook(std::function<void(const QString& link)> hook) = 0;
  // Both open-the-link hooks (given the link).
  virtual void setOpenLinkHooks(std::function<void(const QString& link)> hook) = 0;
  // Whether a video is loaded.
  virtual bool hasVideo() const = 0;
  // The loaded video's id.
  virtual std::optional<QString> videoId() const = 0;
  // The view showing the video while one is loaded and its web view is
  // ready, else null (and always for a player without a view). The player
  // owns it; the dock only shows it.
  virtual QWidget* buildVideoSurface() { return nullptr; }
};

// UI thread; one per process.
class SpotifyPlayerController : public ReferencePlayerController {
 public:
  using ReferencePlayerController::ReferencePlayerController;
  // Loads and starts the track (its bare id); `link` is only handed
  // outside. Afterwards no song is held when the load failed.
  virtual QCoro::Task<> load(QString link, QString songId, QString title, QString trackId) = 0;
  virtual void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)> hook) = 0;
  virtual void setForgetSignInHook(std::function<void()> hook) = 0;
  // Both open-the-link hooks (given the link).
  virtual void setOpenLinkHooks(std::function<void(const QString& link)> hook) = 0;
  virtual void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)> hook) = 0;
  // Whether Spotify has a docked surface.
  virtual bool hasDockSurface() const = 0;
  // Loads the Spotify sign-in page in the player's web view, when the web
  // player is in use.
  virtual void openLogin() = 0;
  // The embedded web player's view while it plays a track, else null; owned
  // by the player as the YouTube surface.
  virtual QWidget* buildEmbedSurface() { return nullptr; }
  // Whether the embed shows the Spotify sign-in page.
  virtual bool isSigningIn() const { return false; }
};

// Each built with its defaults.
using YoutubePlayerFactory = std::function<std::shared_ptr<YoutubePlayerController>()>;
using SpotifyPlayerFactory = std::function<std::shared_ptr<SpotifyPlayerController>()>;

}  // namespace qv
