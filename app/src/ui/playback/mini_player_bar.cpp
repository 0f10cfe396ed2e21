/*
 * Keeps the transport bar and the floating dock in step with whichever reference player holds a
 * track. A change in a player, the size preset or the hidden switch runs rebuild(), which hands
 * the transport bar fresh inputs and then lays out the area. layoutArea() picks at most one dock
 * and sizes it, placeDock() moves it, and afterFrame() publishes the footprint on a later turn of
 * the event loop. A drag keeps its corner in pixels in drag_, which wins over the stored position
 * until endDrag() stores a relative one.
 */
#include "ui/playback/mini_player_bar.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "settings/video_dock_controllers.h"
#include "ui/library/library_popup_menu.h"
#include "ui/playback/dock_geometry.h"
#include "ui/playback/format_duration.h"
#include "ui/playback/play_actions.h"
#include "ui/playback/transport_bar.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/docked_video_switch.h"
#include "ui/players/player_scopes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

// Hidden, the video stands this far right of the area and from its top.
constexpr QPoint kHiddenVideoOffset{8, 4};

// Only names the next size for the transport bar: small gives medium, medium gives large, large
// wraps to small. The change itself is made by VideoSizeController::cycle(), so the label is true
// only while both follow the same order.
VideoSizePreset nextPreset(VideoSizePreset preset) {
  switch (preset) {
    case VideoSizePreset::small: return VideoSizePreset::medium;
    case VideoSizePreset::medium: return VideoSizePreset::large;
    case VideoSizePreset::large: return VideoSizePreset::small;
  }
  return VideoSizePreset::large;
}

// Catches whatever the seek throws and writes it to the debug log, so a failed seek ends here and
// does not reach runDetached().
QCoro::Task<> seekLogged(ReferencePlayerController* player, std::chrono::microseconds position) {
  try {
    QCoro::Task<> seeking = player->seek(position);
    co_await std::move(seeking);
  } catch (...) {
    debugLog(QStringLiteral("Failed to seek reference position: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> cycleSize(VideoSizeController* size) {
  QCoro::Task<bool> cycling = size->cycle();
  co_await std::move(cycling);
}

QCoro::Task<> storePosition(VideoPositionController* position, VideoDockPosition value) {
  QCoro::Task<bool> storing = position->setPosition(value);
  co_await std::move(storing);
}

}  // namespace

// readPlayers() comes last because it runs rebuild(), which uses the transport bar and both dock
// views without null checks.
MiniPlayerBar::MiniPlayerBar(MiniPlayerBarInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(inputs), content_(inputs.content) {
  setObjectName(QStringLiteral("mini-player-bar"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  area_ = new QWidget(this);
  area_->setObjectName(QStringLiteral("mini-player-area"));
  area_->installEventFilter(this);
  new DockFootprintScope(area_, footprint_);
  if (content_) content_->setParent(area_);
  transport_ = new detail::TransportBar({}, this);
  transport_->hide();
  layout->addWidget(area_, 1);
  layout->addWidget(transport_);

  DockActions video{.tap =
                        [this] {
                          if (youtube_ && !videoHidden()) youtube_->togglePlayPauseAction()();
                        },
                    .menu = [this](QPoint global) { openWatchMenu(global); },
                    .close =
                        [this] {
                          if (youtube_ && !videoHidden()) youtube_->stopAction()();
                        },
                    .dragStart = [this] { startDrag(); },
                    .dragUpdate = [this](QPointF delta) { updateDrag(delta); },
                    .dragEnd = [this] { endDrag(); }};
  // Copied before `video` is moved from below. The drag callbacks stay shared, so both docks use
  // one drag state; tap and menu are emptied because they act on YouTube.
  DockActions spotify = video;
  spotify.tap = {};
  spotify.menu = {};
  spotify.close = [this] {
    if (spotify_) spotify_->stopAction()();
  };
  video_ = new detail::DockedVideoView(std::move(video), area_);
  video_->hide();
  spotifyDock_ = new detail::SpotifyDockView(std::move(spotify), area_);
  spotifyDock_->hide();

  if (inputs_.videoSize) connect(inputs_.videoSize, &SettingNotifier::changed, this, &MiniPlayerBar::rebuild);
  if (inputs_.videoHidden)
    connect(inputs_.videoHidden, &DockedVideoSwitch::hiddenChanged, this, &MiniPlayerBar::rebuild);
  // A new position changes neither the dock's size nor the transport inputs, so moving the dock is
  // enough.
  if (inputs_.videoPosition) connect(inputs_.videoPosition, &SettingNotifier::changed, this, &MiniPlayerBar::placeDock);
  readPlayers();
}

MiniPlayerBar::~MiniPlayerBar() {
  for (const QMetaObject::Connection& connection : playerConnections_) disconnect(connection);
  if (watchMenu_) watchMenu_->deleteLater();
}

// Finds the players again through the scopes above the bar. The early return needs at least one
// live connection, so with no players at all each call goes on to rebuild(). Old connections are
// dropped before new ones are made; otherwise a player that stayed would call rebuild() twice per
// change.
void MiniPlayerBar::readPlayers() {
  LocalAudioPlayerController* local = AudioPlayerScope::maybeOf(this);
  YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(this);
  SpotifyPlayerController* spotify = SpotifyPlayerScope::maybeOf(this);
  if (local == local_ && youtube == youtube_ && spotify == spotify_ && !playerConnections_.empty()) return;
  for (const QMetaObject::Connection& connection : playerConnections_) disconnect(connection);
  playerConnections_.clear();
  local_ = local;
  youtube_ = youtube;
  spotify_ = spotify;
  for (ReferencePlayerController* player :
       {static_cast<ReferencePlayerController*>(youtube_), static_cast<ReferencePlayerController*>(spotify_),
        static_cast<ReferencePlayerController*>(local_)}) {
    if (player)
      playerConnections_.push_back(connect(player, &ReferencePlayerController::changed, this, &MiniPlayerBar::rebuild));
  }
  rebuild();
}

// The local player is the fallback even without a track, and it may be null, so callers that need
// a track must also test hasTrackLoaded().
ReferencePlayerController* MiniPlayerBar::activePlayer() const {
  if (youtube_ && youtube_->hasTrackLoaded()) return youtube_;
  if (spotify_ && spotify_->hasTrackLoaded()) return spotify_;
  return local_;
}

// isVisible() also depends on the ancestors, so this is null while the bar itself is not on
// screen.
QWidget* MiniPlayerBar::dock() const {
  if (video_->isVisible()) return video_;
  if (spotifyDock_->isVisible()) return spotifyDock_;
  return nullptr;
}

bool MiniPlayerBar::videoHidden() const { return inputs_.videoHidden && inputs_.videoHidden->isHidden(); }

VideoSizePreset MiniPlayerBar::preset() const {
  return inputs_.videoSize ? inputs_.videoSize->value() : VideoSizePreset::large;
}

VideoDockPosition MiniPlayerBar::storedPosition() const {
  return inputs_.videoPosition ? inputs_.videoPosition->value() : VideoDockPosition{};
}

// Asked for anew by rebuild(), layoutArea() and afterFrame(), so buildVideoSurface() runs more
// than once for a single change.
QWidget* MiniPlayerBar::videoSurface() const {
  return youtube_ && youtube_->hasVideo() ? youtube_->buildVideoSurface() : nullptr;
}

QWidget* MiniPlayerBar::embedSurface() const {
  return spotify_ && spotify_->hasTrackLoaded() ? spotify_->buildEmbedSurface() : nullptr;
}

void MiniPlayerBar::rebuild() {
  ReferencePlayerController* active = activePlayer();
  const bool holds = active && active->hasTrackLoaded();
  const VideoSizePreset current = preset();
  // The callbacks below stay with the transport bar after this call returns, so they hold a
  // guarded pointer and test it first.
  const QPointer<MiniPlayerBar> self(this);
  transport_->setInputs(detail::TransportBarInputs{
      .player = holds ? active : nullptr,
      .videoDocked = videoSurface() != nullptr,
      .videoHidden = videoHidden(),
      .sizeLabel = labelOf(current),
      .nextSizeLabel = labelOf(nextPreset(current)),
      .scrub = scrub_,
      .setScrub =
          [self](std::optional<double> scrub) {
            if (!self) return;
            // The bar owns the scrub value and passes it back as an input, so a new value reaches
            // the transport bar through the rebuild that follows.
            self->scrub_ = scrub;
            self->rebuild();
          },
      .seek =
          [self](std::chrono::microseconds position) {
            if (self) self->seekActive(position);
          },
      .cycleSize =
          [self] {
            if (self && self->inputs_.videoSize)
              runDetached(self, QStringLiteral("Cycle video size"), cycleSize(self->inputs_.videoSize));
          },
      .flipHidden =
          [self] {
            if (self && self->inputs_.videoHidden) self->inputs_.videoHidden->setHidden(!self->videoHidden());
          },
      .formatTime = [](std::chrono::microseconds time) { return formatDuration(time); }});
  transport_->setVisible(holds);
  layoutArea();
}

void MiniPlayerBar::seekActive(std::chrono::microseconds position) {
  ReferencePlayerController* active = activePlayer();
  if (active) runDetached(active, QStringLiteral("Seek reference position"), seekLogged(active, position));
}

// Derives all dock state from the players, the switch and the area's current size, so it can be
// run again at any time.
void MiniPlayerBar::layoutArea() {
  const QSize area = area_->size();
  areaSize_ = area;
  if (content_) content_->setGeometry(area_->rect());
  QWidget* video = videoSurface();
  QWidget* embed = embedSurface();
  const bool hidden = videoHidden();
  if (!video) {
    // Forgetting the size here makes the next video compute its own, even if it starts hidden.
    videoSize_.reset();
  } else if (!hidden || !videoSize_) {
    // While hidden, the last size is kept: a video hidden and then followed by a window resize
    // keeps its old size until it is shown again. A video that is hidden from the start still gets
    // a size once.
    videoSize_ = effectiveVideoSize(preset(), area);
  }
  std::optional<QSize> videoDock = videoSize_;
  // A size computed for an empty area can have no width or height; a hidden surface then gets the
  // minimum instead.
  if (videoDock && hidden && (videoDock->width() <= 0 || videoDock->height() <= 0)) videoDock = kHiddenVideoMinimum;
  std::optional<QSize> spotifyDock;
  // The Spotify dock gives way to any video, even a hidden one.
  if (!videoDock && embed) spotifyDock = spotifyDockSize(area, spotify_->isSigningIn());
  videoDock_ = videoDock.has_value();
  // Only the video hides; a Spotify dock always shows its footprint.
  dockSize_ = videoDock ? (hidden ? std::nullopt : videoDock) : spotifyDock;
  if (videoDock) {
    video_->present(video, *videoDock, hidden);
    spotifyDock_->hide();
  } else if (spotifyDock) {
    spotifyDock_->present(embed, *spotifyDock);
    video_->hide();
  } else {
    video_->hide();
    spotifyDock_->hide();
  }
  placeDock();
  // Several layouts in one turn of the event loop share one afterFrame() call; the flag stops a
  // second timer from being queued.
  if (!afterFramePending_) {
    afterFramePending_ = true;
    QTimer::singleShot(0, this, &MiniPlayerBar::afterFrame);
  }
}

void MiniPlayerBar::placeDock() {
  QWidget* shown = dock();
  if (!shown) return;
  QPointF at;
  if (videoDock_ && videoHidden()) {
    // In an area 800 pixels wide the hidden video stands at (808, 4). Qt clips a child to its
    // parent, so nothing of it is seen although the widget still counts as visible.
    at = QPointF(area_->width() + kHiddenVideoOffset.x(), kHiddenVideoOffset.y());
  } else if (drag_) {
    at = *drag_;
  } else {
    at = dockPixelPosition(storedPosition(), dockDragArea(area_->size()), shown->size());
  }
  shown->move(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
  shown->raise();
}

void MiniPlayerBar::afterFrame() {
  // Cleared before the footprint is published, so that a layout set off by that change can queue
  // another pass.
  afterFramePending_ = false;
  footprint_.setValue(dockSize_ ? std::optional<QSizeF>(QSizeF(*dockSize_)) : std::nullopt);
  const bool videoShown = videoSurface() && !videoHidden();
  if (!videoShown && watchMenu_) {
    // Closes the menu by sending it the Escape key directly, since a watch menu makes no sense
    // once the video is gone or hidden.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(watchMenu_, &escape);
    watchMenu_ = nullptr;
  }
  // With neither surface left there is nothing to drag, and a leftover corner would override the
  // stored position of the next dock.
  if (!videoShown && !embedSurface() && drag_) drag_.reset();
}

void MiniPlayerBar::openWatchMenu(QPoint global) {
  if (!youtube_ || videoHidden() || !youtube_->hasVideo()) return;
  const QPointer<MiniPlayerBar> self(this);
  // The entry acts on the player that was current when the menu opened, even if the scopes supply
  // another one before it is chosen.
  YoutubePlayerController* youtube = youtube_;
  watchMenu_ = showLibraryPopupMenu(this, global,
                                    {LibraryMenuEntry{.label = QStringLiteral("Watch on YouTube"),
                                                      .keysLabel = QStringLiteral("W"),
                                                      .onChosen =
                                                          [self, youtube] {
                                                            if (self)
                                                              runDetached(self, QStringLiteral("Watch on YouTube"),
                                                                          watchYoutubeOnYoutube(self, *youtube));
                                                          }}},
                                    [self] {
                                      if (self) self->watchMenu_ = nullptr;
                                    });
}

// Starts from the stored position turned into pixels. A hidden video has no dockSize_, so it
// cannot be dragged.
void MiniPlayerBar::startDrag() {
  if (!areaSize_ || !dockSize_) return;
  drag_ = dockPixelPosition(storedPosition(), dockDragArea(*areaSize_), *dockSize_);
}

// Each delta is added to the last corner, so it must be the movement since the previous update,
// not since the start: from (100, 50), two deltas of (5, 0) lead to (110, 50) if no limit is met.
void MiniPlayerBar::updateDrag(QPointF delta) {
  if (!drag_ || !areaSize_ || !dockSize_) return;
  drag_ = clampDockCorner(*drag_ + delta, dockDragArea(*areaSize_), *dockSize_);
  placeDock();
}

// Stores the corner relative to the area, so it can be turned back into pixels for another window
// size. drag_ is cleared before placeDock(), which then reads the stored position; without a
// position controller the dock goes back to the default place.
void MiniPlayerBar::endDrag() {
  if (drag_ && areaSize_ && dockSize_) {
    const QRectF area = dockDragArea(*areaSize_);
    const QPointF corner = magnetDockCorner(*drag_, area, *dockSize_);
    if (inputs_.videoPosition)
      runDetached(this, QStringLiteral("Store video position"),
                  storePosition(inputs_.videoPosition, dockRelativePosition(corner, area, *dockSize_)));
  }
  drag_.reset();
  placeDock();
}

bool MiniPlayerBar::eventFilter(QObject* watched, QEvent* event) {
  // Watches the area rather than the bar, because showing or hiding the transport bar changes the
  // area's height while the bar keeps its size.
  if (watched == area_ && event->type() == QEvent::Resize) layoutArea();
  return QWidget::eventFilter(watched, event);
}

bool MiniPlayerBar::event(QEvent* event) {
  // Both events can change which scopes lie above the bar, and with them the players.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) readPlayers();
  return QWidget::event(event);
}

}  // namespace qv
