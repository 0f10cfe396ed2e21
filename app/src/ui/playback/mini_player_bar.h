#pragma once

// Wraps every screen: while a reference player holds a track it shows the
// transport bar along the bottom; while YouTube holds a video, or Spotify
// plays through its embed, it floats that surface (the dock) over the
// screens where the user dragged it, and publishes the dock's size through
// DockFootprintScope. The active player is YouTube when it holds a track,
// else Spotify when it does, else the local audio player. The players come
// from the scopes above the bar.
//
// Thread: the UI thread; the players and controllers outlive the bar.

#include "settings/video_dock_values.h"
#include "ui/playback/docked_player_views.h"
#include "ui/players/dock_footprint_scope.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace qv {

class DockedVideoSwitch;
class LocalAudioPlayerController;
class ReferencePlayerController;
class SpotifyPlayerController;
class VideoPositionController;
class VideoSizeController;
class YoutubePlayerController;

namespace detail {
class TransportBar;
}

struct MiniPlayerBarInputs {
  // The screens; taken.
  QWidget* content = nullptr;
  // Null: the large preset, nothing to cycle.
  VideoSizeController* videoSize = nullptr;
  // Null: the video is never hidden.
  DockedVideoSwitch* videoHidden = nullptr;
  // Null: bottom-right, nothing stored.
  VideoPositionController* videoPosition = nullptr;
};

class MiniPlayerBar : public QWidget {  // objectName "mini-player-bar"
  Q_OBJECT
 public:
  // Build under the player scopes (`parent` given) so that it finds them.
  explicit MiniPlayerBar(MiniPlayerBarInputs inputs, QWidget* parent);
  ~MiniPlayerBar() override;

  QWidget* content() const { return content_; }
  // The area above the transport bar.
  QWidget* area() const { return area_; }
  detail::TransportBar* transportBar() const { return transport_; }
  ReferencePlayerController* activePlayer() const;
  // The dock shown (the docked video or the Spotify dock), else null.
  QWidget* dock() const;
  std::optional<QSize> dockSize() const { return dockSize_; }
  DockFootprint& footprint() { return footprint_; }
  // The watch menu while it is open.
  QWidget* watchMenu() const { return watchMenu_; }
  void openWatchMenu(QPoint global);

  // The drag of the dock, as its grab drives it.
  void startDrag();
  void updateDrag(QPointF delta);
  void endDrag();
  std::optional<QPointF> dragCorner() const { return drag_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void readPlayers();
  void rebuild();
  void layoutArea();
  void placeDock();
  void afterFrame();
  void seekActive(std::chrono::microseconds position);
  bool videoHidden() const;
  VideoSizePreset preset() const;
  VideoDockPosition storedPosition() const;
  QWidget* videoSurface() const;
  QWidget* embedSurface() const;

  MiniPlayerBarInputs inputs_;
  QWidget* content_;
  QWidget* area_;
  detail::TransportBar* transport_;
  detail::DockedVideoView* video_;
  detail::SpotifyDockView* spotifyDock_;
  LocalAudioPlayerController* local_ = nullptr;
  YoutubePlayerController* youtube_ = nullptr;
  SpotifyPlayerController* spotify_ = nullptr;
  std::vector<QMetaObject::Connection> playerConnections_;
  DockFootprint footprint_;
  std::optional<double> scrub_;
  std::optional<QPointF> drag_;
  std::optional<QSize> areaSize_;
  std::optional<QSize> dockSize_;
  std::optional<QSize> videoSize_;
  bool videoDock_ = false;
  QPointer<QWidget> watchMenu_;
  bool afterFramePending_ = false;
};

}  // namespace qv
