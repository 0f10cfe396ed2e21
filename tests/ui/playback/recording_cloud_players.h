/*
 * A base class that stands in for either cloud player, with two small final classes for tests that
 * need no dock surface. One optional song id is all the playback state: load() sets it, stop()
 * clears it, and the queries are answered from it. Several players can write to one log, which
 * puts their calls in a single order that a test can compare. None of these methods emits
 * changed(), so a test with listeners has to emit it itself.
 */
#pragma once

#include "reference/cloud_players.h"

#include <QStringList>

namespace qv::test {

using namespace Qt::StringLiterals;

// A cloud player that records its loads and stops into a shared log; a
// load fails (holds nothing after) when told.
template <class Base>
class PlayActionsPlayer : public Base {
 public:
  PlayActionsPlayer(QStringList& log, QString name) : log_(log), name_(std::move(name)) {}
  // Logs the fourth argument, the id of the track or video, but keeps the second, the song's. A
  // failing load still logs and leaves the held song as it was, so an idle player stays idle.
  QCoro::Task<> load(QString, QString songId, QString, QString id) override {
    log_ << name_ + QStringLiteral(": load ") + id;
    if (!failLoads) songId_ = songId;
    co_return;
  }
  std::optional<QString> songId() const override { return songId_; }
  std::optional<QString> title() const override { return songId_; }
  // True for as long as a song is held; togglePlayPause() logs but doesn't change it.
  bool isPlaying() const override { return songId_.has_value(); }
  bool isBuffering() const override { return false; }
  bool supportsVolume() const override { return false; }
  QCoro::Task<> togglePlayPause() override {
    log_ << name_ + QStringLiteral(": toggle");
    co_return;
  }
  QCoro::Task<> toggleMute() override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
  // Logs even when nothing is held, so expected logs also list stops of idle players.
  QCoro::Task<> stop() override {
    log_ << name_ + QStringLiteral(": stop");
    songId_.reset();
    co_return;
  }
  bool failLoads = false;

 protected:
  // A reference to the test's own list, which must outlive the player.
  QStringList& log_;
  QString name_;
  std::optional<QString> songId_;
};

class ActionsYoutube final : public PlayActionsPlayer<YoutubePlayerController> {
 public:
  using PlayActionsPlayer::PlayActionsPlayer;
  void setEmbedRestrictedHook(std::function<void(const QString&)>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  bool hasVideo() const override { return songId_.has_value(); }
  std::optional<QString> videoId() const override { return songId_ ? std::optional<QString>(u"vid"_s) : std::nullopt; }
};

class ActionsSpotify final : public PlayActionsPlayer<SpotifyPlayerController> {
 public:
  using PlayActionsPlayer::PlayActionsPlayer;
  void setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)>) override {}
  void setForgetSignInHook(std::function<void()>) override {}
  void setOpenLinkHooks(std::function<void(const QString&)>) override {}
  void setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)>) override {}
  bool hasDockSurface() const override { return songId_.has_value(); }
  void openLogin() override {}
};

}  // namespace qv::test
