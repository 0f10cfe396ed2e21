#pragma once

// The two docks the mini player bar floats over the screens: the docked
// video (the YouTube view under a pointer shield, with a close button) and
// the Spotify dock (a drag strip with a close button above the embed). Each
// shows a surface its player owns; the bar sizes and places them.
//
// Thread: the UI thread.

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qv {

// What a dock tells the bar.
struct DockActions {
  std::function<void()> tap;
  std::function<void(QPoint global)> menu;
  std::function<void()> close;
  std::function<void()> dragStart;
  std::function<void(QPointF delta)> dragUpdate;
  std::function<void()> dragEnd;
};

namespace detail {

// How long a touch or stylus holds still on the video to open its menu.
inline constexpr int kDockLongPressMs = 500;

// Turns presses and moves on its widget into the dock's drag and taps: a
// drag starts at the press, a release that hardly moved is a tap. With
// taps, a secondary click or a touch or stylus held still for 500 ms opens
// the menu at the pointer instead.
class DockGrab : public QObject {
  Q_OBJECT
 public:
  DockGrab(QWidget* target, const DockActions& actions, bool taps);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onLongPress();

  const DockActions& actions_;
  bool taps_;
  QTimer* longPress_;
  bool pressed_ = false;
  bool moved_ = false;
  QPointF pressAt_;
  QPointF last_;
};

// "docked-video-material": the video at its size (corners rounded by 6),
// the shield over it and the close button in its top-right corner.
class DockedVideoView : public QWidget {
  Q_OBJECT
 public:
  DockedVideoView(DockActions actions, QWidget* parent = nullptr);
  // Shows `surface` (may be null) at `size`; while hidden the dock ignores
  // the pointer and takes no focus.
  void present(QWidget* surface, QSize size, bool hidden);
  QWidget* surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DockActions actions_;
  QWidget* box_;
  QWidget* shield_;
  QWidget* close_;
  QPointer<QWidget> surface_;
  bool hidden_ = false;
};

// "docked-spotify-material": a strip with the drag handle and the close
// button above the embed.
class SpotifyDockView : public QWidget {
  Q_OBJECT
 public:
  SpotifyDockView(DockActions actions, QWidget* parent = nullptr);
  void present(QWidget* surface, QSize size);
  QWidget* surface() const { return surface_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DockActions actions_;
  QWidget* handle_;
  QWidget* close_;
  QWidget* box_;
  QPointer<QWidget> surface_;
};

// Puts `surface` into `box`, filling it; a surface that another box showed
// moves here.
void placeSurface(QWidget* box, QPointer<QWidget>& held, QWidget* surface);

}  // namespace detail
}  // namespace qv
