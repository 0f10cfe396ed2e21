#pragma once

// The application's root view: the window's content once start-up has built
// every service. Outer to inner it holds the metronome's audio lifetime,
// the display-settings scopes (keyboard hints, chord shading, section
// colour, theme mode, chart font, chord notation, chord position), the
// application frame (title "Quorvella", English (United States), the
// user's theme in a ThemeScope, animated on each change of the theme mode,
// and the navigator on the app's key), the lock notice when the lock was
// unavailable, the clamped text scale, the band scope with its resolver,
// the artwork, metadata and local audio scopes, the app-wide shortcut
// layer, the global menu host, and the stack of the mini player bar around
// the navigator, under the coach tour host. The home is built under the stack once every scope and
// layer above it stands, so it finds them from its constructor on. The
// navigator's observers are the route observer's link, then the review
// prompt's watch (ReviewNavigationObserver::instance()). The players'
// callbacks and the docked-video menu binding are installed once, when the
// frame is built.
//
// Thread: the UI thread.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace qv {

class ActiveBandController;
class LibraryArtSizeHolder;
class LocalAudioPlayerController;
class MessageBarHost;
class MetronomeAudioLifetime;
class MetronomeClickEngine;
class Navigator;
class NavigatorKey;
class Repositories;
class SongArtService;
class SpotifyPlayerController;
class YoutubePlayerController;
struct DisplaySettings;
class DockedVideoSwitch;
class GlobalPlayerKeys;
class ScreenAwake;

// The largest system text scale the views lay out with; there is no lower
// limit.
inline constexpr double kMaxTextScale = 1.35;

// The system's text scale limited to kMaxTextScale.
double clampedTextScale(double systemScale);

// What the root is built with; none of it is owned, and each must outlive
// the root.
struct QuorvellaAppInputs {
  // Required.
  std::shared_ptr<const Repositories> repositories;
  // Each controller that is set is published in its scope; the theme
  // follows display->theme (backstage without one), the docked video's
  // reset moves display->videoPosition.
  DisplaySettings* display = nullptr;
  // Required: the band scope follows it.
  std::shared_ptr<ActiveBandController> activeBand;
  // Each may be null: then its scope, callbacks and docked-video test are
  // left out.
  std::shared_ptr<LocalAudioPlayerController> localAudio;
  std::shared_ptr<YoutubePlayerController> youtube;
  std::shared_ptr<SpotifyPlayerController> spotify;
  // The video-hidden switch that Shift+V flips; null: the key does nothing.
  std::shared_ptr<DockedVideoSwitch> dockedVideoHidden;
  // The library's art size, published in its scope; null: no such scope.
  LibraryArtSizeHolder* artSize = nullptr;
  // Where the update indicators of the screens lead.
  QString updateDownloadPage{};
  // The artwork service of the SongArtScope; null: no such scope.
  SongArtService* songArt = nullptr;
  // Kept on by the stage view through its ScreenAwakeScope; null: no scope.
  ScreenAwake* screenAwake = nullptr;
  // Prepared while the root lives; null: no metronome lifetime.
  MetronomeClickEngine* metronome = nullptr;
  // The navigator is attached to it; null: to none.
  NavigatorKey* navigatorKey = nullptr;
  // With the lock unavailable, the notice shows in `messages` (the
  // window's message host).
  bool lockUnavailable = false;
  MessageBarHost* messages = nullptr;
  // Required: builds the navigator's first page under `parent`, which
  // stands under every scope of the root, so that the page reads them from
  // its constructor on. Called once; the page returned is then moved into
  // the navigator, under the same scopes.
  std::function<QWidget*(QWidget* parent)> buildHome;
  // The system text scale; empty: 1.0, since Qt reports no separate text
  // scale on Linux (the desktop's text size reaches it through the fonts).
  std::function<double()> systemTextScale;
};

class QuorvellaApp : public QWidget {  // objectName "QuorvellaApp", windowTitle "Quorvella"
  Q_OBJECT
 public:
  explicit QuorvellaApp(QuorvellaAppInputs inputs, QWidget* parent = nullptr);
  ~QuorvellaApp() override;

  Navigator* navigator() const { return navigator_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Fills `scopes`, the lock notice's child already under the root: the
  // scopes from the text scale inward, the layers and the navigator.
  void buildInnerScopes(QWidget* scopes);
  void installPlayerCallbacks();
  void installPlayerKeys();

  QuorvellaAppInputs inputs_;
  std::unique_ptr<MetronomeAudioLifetime> metronome_;
  std::unique_ptr<GlobalPlayerKeys> playerKeys_;
  Navigator* navigator_ = nullptr;
};

}  // namespace qv
