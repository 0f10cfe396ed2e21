/*
 * Both players build on the recording base, so their calls land in the list a test hands them. A
 * test drives one by calling hold(), which sets the song id, publishes a position and duration,
 * and then emits changed() so that listeners look again. While the id is set, the surface builders
 * return a widget, made on the first request and returned again as long as it lives; before hold()
 * and after stop() they return null.
 */
#pragma once

// Cloud players for the views' tests: they hold a track when told, publish
// progress, and give a plain coloured widget as their dock surface.

#include "recording_cloud_players.h"

#include <QPointer>
#include <QWidget>

namespace qv::test {

// Without autoFillBackground a child widget lets its parent's background show through, and the
// colour would be missing from the test images. The widget has no parent yet, so it belongs to the
// caller until it is placed in one.
inline QWidget* colouredSurface(const QColor& colour) {
  auto* surface = new QWidget;
  surface->setAutoFillBackground(true);
  QPalette palette = surface->palette();
  palette.setColor(QPalette::Window, colour);
  surface->setPalette(palette);
  return surface;
}

class DockYoutube final : public PlayActionsPlayer<YoutubePlayerController> {
 public:
  using PlayActionsPlayer::PlayActionsPlayer;
  // A window that took the surface in may already have deleted it. The QPointer then reads null,
  // and deleting null does nothing, so the surface is freed exactly once either way.
  ~DockYoutube() override { delete surface_.data(); }
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return songId_.has_value(); }
  std::optional<QString> videoId() const override { return songId_ ? std::optional<QString>(u"vid"_s) : std::nullopt; }
  QWidget* buildVideoSurface() override {
    if (!songId_) return nullptr;
    if (!surface_) surface_ = colouredSurface(QColor(0xC0, 0x30, 0x30));
    return surface_;
  }
  QCoro::Task<> seek(std::chrono::microseconds position) override {
    log_ << QStringLiteral("youtube: seek %1").arg(position.count() / 1000);
    // Thrown after the log line, so a test sees both that the seek was asked for and that it
    // failed.
    if (failSeeks) throw std::runtime_error("seek refused");
    co_return;
  }
  void hold(std::chrono::microseconds duration = std::chrono::minutes(3)) {
    songId_ = u"song-1"_s;
    progress_.publish({.position = std::chrono::seconds(20), .duration = duration});
    Q_EMIT changed();
  }
  QCoro::Task<> stop() override {
    log_ << name_ + QStringLiteral(": stop");
    // The id and progress are cleared before changed() goes out, so a listener that asks again at
    // once finds no video.
    songId_.reset();
    progress_.publish({});
    Q_EMIT changed();
    co_return;
  }
  bool failSeeks = false;

 private:
  QPointer<QWidget> surface_;
};

class DockSpotify final : public PlayActionsPlayer<SpotifyPlayerController> {
 public:
  using PlayActionsPlayer::PlayActionsPlayer;
  ~DockSpotify() override { delete surface_.data(); }
  void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)>) override {}
  void setForgetSignInHook(std::function<void()>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)>) override {}
  bool hasDockSurface() const override { return songId_.has_value(); }
  void openLogin() override {}
  QWidget* buildEmbedSurface() override {
    if (!songId_) return nullptr;
    if (!surface_) surface_ = colouredSurface(QColor(0x1E, 0x90, 0x50));
    return surface_;
  }
  bool isSigningIn() const override { return signingIn; }
  QCoro::Task<> stop() override {
    log_ << name_ + QStringLiteral(": stop");
    songId_.reset();
    progress_.publish({});
    Q_EMIT changed();
    co_return;
  }
  void hold() {
    songId_ = u"song-2"_s;
    progress_.publish({.position = std::chrono::seconds(5), .duration = std::chrono::minutes(4)});
    Q_EMIT changed();
  }
  // Changing this flag emits nothing. Set it before hold(), whose changed() makes listeners read
  // it.
  bool signingIn = false;

 private:
  QPointer<QWidget> surface_;
};

}  // namespace qv::test
