/*
 * Drives a Spotify embed page through scripts and turns its messages into playback state. A load
 * readies the host, serves the page and opens it; the page's ready message then triggers play, and
 * update messages feed progress, the playing state and failure detection. Timers bound the load,
 * the start of playback, seeks and the sign-in. Sign-in mode sends URL changes to its own handler
 * and remembers the track to reload. Stops and failed loads end in one teardown, which resets the
 * state and disposes the host.
 */
#include "reference/web/docked_spotify_player.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "reference/web/player_messages.h"
#include "reference/web/webview_urls.h"

#include <cmath>

namespace qv {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr milliseconds kSpotifyClipShortest{10'000};
constexpr milliseconds kSpotifyClipLongest{32'000};
// Lengths above 32 s and below 35 s count neither as a clip nor as a full track, so a 33 s track
// is never reported as a preview.
constexpr milliseconds kSpotifyFullTrackShortest{35'000};
constexpr milliseconds kSpotifyPreviewLength{30'000};
constexpr milliseconds kSpotifyPreviewTolerance{1'500};
constexpr milliseconds kSpotifyStartedAfter{1'000};

bool isSpotifyPreviewClip(milliseconds duration) {
  return duration >= kSpotifyClipShortest && duration <= kSpotifyClipLongest;
}

// A missing number counts as 0; fractions round to the nearest millisecond, so 1234.6 becomes
// 1235.
milliseconds spotifyMillis(const QJsonObject& message, QStringView key) {
  return milliseconds(std::llround(numberField(message, key).value_or(0.0)));
}

milliseconds wholeMillis(microseconds value) { return std::chrono::duration_cast<milliseconds>(value); }

}  // namespace

DockedSpotifyPlayer::DockedSpotifyPlayer(DockedWebviewHostFactory hostFactory, PlaybackFailureReporter reportFailure,
                                         OneShotTimers& timers, QByteArray page)
    : reportLoadFailure_(std::move(reportFailure)),
      host_(this, QStringLiteral("Spotify"),
            [hostFactory = std::move(hostFactory), page = std::move(page)] {
              // The page is copied for each host, since the factory runs again after every stop.
              return std::make_unique<SpotifyEmbedHost>(hostFactory(), page);
            },
            {.message = [this](const QString& text) { onMessage(text); },
             .urlChanged = [this](const QString& url) { onUrlChanged(url); }}),
      loadTimeout_(timers),
      watchdog_(timers),
      signInSettle_(timers),
      suppression_(timers),
      seekGuard_(timers) {}

void DockedSpotifyPlayer::setPlaybackFailureHook(std::function<void(SpotifyPlaybackFailure)> hook) {
  onPlaybackUnavailable_ = std::move(hook);
}

void DockedSpotifyPlayer::setForgetSignInHook(std::function<void()> hook) {
  onPlaybackFailureCleared_ = std::move(hook);
}

void DockedSpotifyPlayer::setOpenLinkHooks(std::function<void(const QString& link)> hook) {
  onOpenExternally_ = std::move(hook);
}

void DockedSpotifyPlayer::setDesktopUnavailableHook(std::function<void(SpotifyDesktopUnavailable)>) {}

// An unknown duration of zero is no clip and gives true. A 30 s clip gives false, which makes
// seekBy do nothing.
bool DockedSpotifyPlayer::reportsTrackLength() const { return !isSpotifyPreviewClip(wholeMillis(duration())); }

QCoro::Task<> DockedSpotifyPlayer::load(QString link, QString songId, QString title, QString trackId) {
  // Compared after the waits below: a differing generation_ means that a later load or a stop owns
  // the state now.
  const quint64 generation = ++generation_;
  songId_ = songId;
  title_ = title;
  trackId_ = trackId;
  link_ = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
  playing_ = false;
  buffering_ = true;
  clearReportedFailure();
  signInMode_ = false;
  pendingReload_.reset();
  resetSignInTracking();
  watchdog_.cancel();
  seekGuard_.cancel();
  seekTarget_.reset();
  pauseAfterRestart_ = false;
  playbackStarted_ = false;
  lastPosition_.reset();
  pausedByApp_ = false;
  progress_.publish({});
  Q_EMIT changed();
  // Zero progress after the timeout means that no update brought a position or length, so the load
  // is given up.
  loadTimeout_.start(kSpotifyLoadTimeout, [this] {
    if (songId_ && progress_.value() == PlaybackProgress{}) stopDetached();
  });

  StillThere guard(this);
  std::exception_ptr failure;
  try {
    QCoro::Task<> readying = host_.ensureReady();
    co_await std::move(readying);
    // During the wait the player may have been destroyed, or a stop may have taken the host, so
    // all three are checked before host() is used.
    if (!guard || generation != generation_ || !host_.host()) co_return;
    QCoro::Task<QString> serving = host_.host()->servePlayerPage();
    const QString served = co_await std::move(serving);
    if (!guard || generation != generation_ || !host_.host()) co_return;
    pageAddress_ = playerPageAddress(served, QStringLiteral("uri"), QStringLiteral("spotify:track:") + trackId);
    QCoro::Task<> loading = host_.host()->loadUrl(*pageAddress_);
    co_await std::move(loading);
    if (!guard) co_return;
    Q_EMIT changed();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !guard) co_return;
  debugLog(QStringLiteral("Failed to load Spotify track \"") + trackId + QStringLiteral("\": ") +
           describeException(failure));
  // A failure is reported even when a newer load has taken over, but only the current load may
  // tear down; otherwise it would stop its successor.
  if (reportLoadFailure_) reportLoadFailure_({.error = failure, .code = std::nullopt});
  if (generation != generation_) co_return;
  QCoro::Task<> stopping = teardown();
  co_await std::move(stopping);
}

QWidget* DockedSpotifyPlayer::buildEmbedSurface() { return songId_ ? host_.surface() : nullptr; }

void DockedSpotifyPlayer::stopDetached() { runDetached(this, QStringLiteral("Spotify stop"), teardown()); }

void DockedSpotifyPlayer::onMessage(const QString& text) {
  const std::optional<QJsonObject> message = parsePlayerMessage(text);
  if (!message || !songId_) return;
  const QString type = message->value(u"type").toString();
  if (type == u"ready") {
    loadTimeout_.cancel();
    if (!host_.ready()) return;
    host_.runScriptDetached(QStringLiteral("qvPlay()"));
    armWatchdog();
  } else if (type == u"error") {
    const QJsonValue code = message->value(u"code");
    // The code may arrive as a number or as text; both become text for the comparison.
    const QString codeText = code.isDouble() ? QString::number(code.toInteger()) : code.toString();
    debugLog(QStringLiteral("Spotify embed error: ") + codeText);
    // Here the track stays loaded and only the watchdog ends, so no start failure is reported
    // while playback waits to be resumed. Other codes stop the player.
    if (codeText == u"autoplay") {
      watchdog_.cancel();
    } else {
      stopDetached();
    }
  } else if (type == u"update") {
    onUpdate(*message);
  }
}

void DockedSpotifyPlayer::onUpdate(const QJsonObject& message) {
  loadTimeout_.cancel();
  milliseconds position = spotifyMillis(message, u"position");
  if (seekTarget_) {
    // Updates sent before the seek took effect would make the playhead jump back. With a target of
    // 60000 ms, an update at 12000 keeps the published position, while one at 59500 is accepted
    // and ends the guard.
    if (std::chrono::abs(position - *seekTarget_) > kSpotifySeekGuard) {
      position = wholeMillis(progress_.value().position);
    } else {
      seekGuard_.cancel();
      seekTarget_.reset();
    }
  }
  milliseconds duration = spotifyMillis(message, u"duration");
  // An update without a usable length keeps the one already known.
  if (duration < milliseconds(1)) duration = wholeMillis(progress_.value().duration);
  progress_.publish({.position = position, .duration = duration});

  // A clip near its end counts as stopped even if the page does not say paused: for 30000 ms, from
  // position 28500 on.
  const bool clipEnd = isSpotifyPreviewClip(duration) && position >= duration - kSpotifyPreviewTolerance;
  const bool paused = message.value(u"paused").toBool();
  bool stopped = false;
  // Completes a restart of a paused track: the first update that shows it playing sends the pause
  // and is treated as stopped, so listeners do not see it play.
  if (pauseAfterRestart_ && !paused) {
    pauseAfterRestart_ = false;
    pausedByApp_ = true;
    watchdog_.cancel();
    host_.runScriptDetached(QStringLiteral("qvPause()"));
    stopped = true;
  }
  if (paused || clipEnd) stopped = true;
  const bool buffering = message.value(u"buffering").toBool();
  if (playing_ != !stopped || buffering_ != buffering) {
    playing_ = !stopped;
    buffering_ = buffering;
    Q_EMIT changed();
  }
  if (!stopped) pausedByApp_ = false;
  trackPlaybackStart(position, buffering);
  // Reached on each update of a clip; reportFailure lets only the first through.
  if (isSpotifyPreviewClip(duration)) reportFailure(SpotifyPlaybackFailure::previewCeiling);
  // A track of full length that halts between 28.5 s and 31.5 s without a pause from the app was
  // cut off at the preview limit.
  if (stopped && !pausedByApp_ && duration >= kSpotifyFullTrackShortest &&
      std::chrono::abs(position - kSpotifyPreviewLength) <= kSpotifyPreviewTolerance)
    reportFailure(SpotifyPlaybackFailure::previewCeiling);
}

void DockedSpotifyPlayer::trackPlaybackStart(milliseconds position, bool buffering) {
  if (playbackStarted_) return;
  // Any positive first position counts as started, as does an advance: updates at 0 and then 200
  // ms start it at the second.
  const bool started = position > kSpotifyStartedAfter ||
                       (position > milliseconds(0) && lastPosition_ && position > *lastPosition_) ||
                       (position > milliseconds(0) && !lastPosition_);
  lastPosition_ = position;
  if (started) {
    playbackStarted_ = true;
    watchdog_.cancel();
  } else if (buffering && watchdog_.running()) {
    watchdog_.start(kSpotifyWatchdog, [this] { onWatchdog(); });
  }
}

void DockedSpotifyPlayer::armWatchdog() {
  if (playbackStarted_ || signInMode_ || !songId_) return;
  watchdog_.start(kSpotifyWatchdog, [this] { onWatchdog(); });
}

void DockedSpotifyPlayer::onWatchdog() {
  if (songId_ && !signInMode_ && !playbackStarted_) reportFailure(SpotifyPlaybackFailure::neverStarted);
}

void DockedSpotifyPlayer::reportFailure(SpotifyPlaybackFailure failure) {
  if (failureReported_) return;
  // Set before the hook runs, so a report made from within the hook is dropped.
  failureReported_ = true;
  if (onPlaybackUnavailable_) onPlaybackUnavailable_(failure);
}

void DockedSpotifyPlayer::clearReportedFailure() {
  // The hook hears of a clearing only if a failure had been reported before it.
  if (!failureReported_) return;
  failureReported_ = false;
  if (onPlaybackFailureCleared_) onPlaybackFailureCleared_();
}

void DockedSpotifyPlayer::resetSignInTracking() {
  signInSettle_.cancel();
  landingSeen_ = false;
  sessionDurable_ = false;
}

void DockedSpotifyPlayer::onUrlChanged(const QString& url) {
  if (signInMode_) {
    onSignInNavigation(url);
    return;
  }
  // The player's own page address must pass, or putting it back would trigger another reload
  // without end.
  if (!songId_ || !pageAddress_ || url == *pageAddress_ || isNonNavigationUrl(url)) return;
  host_.loadDetached(*pageAddress_);
  // While suppressed, the page is still put back but nothing opens outside. The song's own link is
  // preferred over the address the page tried to reach.
  if (!openSuppressed_ && onOpenExternally_) onOpenExternally_(link_.value_or(url));
}

void DockedSpotifyPlayer::onSignInNavigation(const QString& url) {
  if (sessionDurable_ || !isSpotifyWebPlayerLanding(url)) return;
  landingSeen_ = true;
  // Each further landing restarts the wait, so the session is handled only once redirects have
  // been quiet for 2 s.
  signInSettle_.start(kSpotifySignInSettle, [this] { onSignInSettled(); });
}

void DockedSpotifyPlayer::onSignInSettled() {
  sessionDurable_ = true;
  makeSessionDurable();
  if (signInMode_ && pendingReload_) reloadAfterSignIn();
}

void DockedSpotifyPlayer::makeSessionDurable() {
  SpotifyEmbedHost* host = host_.host();
  if (!host) return;
  // The host is a parameter, not a capture: parameters are copied into the coroutine's frame,
  // while captures would die with the lambda object at the end of this function.
  auto promoting = [](SpotifyEmbedHost* host) -> QCoro::Task<> {
    try {
      QCoro::Task<int> making = host->makeSessionCookiesDurable({QStringLiteral("sp_dc"), QStringLiteral("sp_key")});
      const int promoted = co_await std::move(making);
      if (promoted == 0)
        debugLog(QStringLiteral(
            "Spotify sign-in: no session cookies to make durable - the next app start will probably need another "
            "sign-in (issue #2411)."));
    } catch (...) {
      debugLog(QStringLiteral("Spotify sign-in: could not persist the session: ") +
               describeException(std::current_exception()));
    }
  };
  // Owned by the host rather than the player, so the work ends with the view whose cookies it
  // handles.
  runDetached(host, QStringLiteral("Spotify session"), promoting(host));
}

void DockedSpotifyPlayer::reloadAfterSignIn() {
  // A copy, because load() clears pendingReload_.
  const PendingReload reload = *pendingReload_;
  openSuppressed_ = true;
  suppression_.start(kSpotifyOpenSuppression, [this] { openSuppressed_ = false; });
  runDetached(this, QStringLiteral("Spotify reload"), load(reload.link, reload.songId, reload.title, reload.trackId));
}

void DockedSpotifyPlayer::openLogin() { runDetached(this, QStringLiteral("Spotify sign-in"), openLoginTask()); }

QCoro::Task<> DockedSpotifyPlayer::openLoginTask() {
  if (!host_.ready()) co_return;
  // Remembers the track so that it can be loaded again after the sign-in; songId_ itself stays set
  // meanwhile.
  if (songId_ && title_ && trackId_)
    pendingReload_ = PendingReload{link_.value_or(QString()), *songId_, *title_, *trackId_};
  loadTimeout_.cancel();
  watchdog_.cancel();
  pauseAfterRestart_ = false;
  resetSignInTracking();
  // Set before the host navigates, so that the sign-in page's URL changes are not put back as
  // stray navigation.
  signInMode_ = true;
  playing_ = false;
  buffering_ = false;
  progress_.publish({});
  Q_EMIT changed();
  QCoro::Task<> opening = host_.host()->openLogin();
  co_await std::move(opening);
}

QCoro::Task<> DockedSpotifyPlayer::togglePlayPause() {
  if (signInMode_) {
    // Play leaves the sign-in by reloading the track. Between a landing and the end of the settle
    // time it does nothing, as onSignInSettled does the reload then.
    if (pendingReload_ && (!landingSeen_ || sessionDurable_)) reloadAfterSignIn();
    co_return;
  }
  if (!songId_ || !host_.ready()) co_return;
  if (playing_) {
    // Set before the script runs, so that a pause near 30 s is not mistaken for the preview limit.
    pausedByApp_ = true;
    watchdog_.cancel();
    QCoro::Task<> pausing = host_.host()->runScript(QStringLiteral("qvPause()"));
    co_await std::move(pausing);
  } else {
    pausedByApp_ = false;
    pauseAfterRestart_ = false;
    QCoro::Task<> resuming = host_.host()->runScript(QStringLiteral("qvResume()"));
    armWatchdog();
    co_await std::move(resuming);
  }
}

QCoro::Task<> DockedSpotifyPlayer::toggleMute() { co_return; }

QCoro::Task<> DockedSpotifyPlayer::setVolume(double) { co_return; }

QCoro::Task<> DockedSpotifyPlayer::seek(microseconds position) {
  if (!songId_ || !host_.ready() || signInMode_) co_return;
  // Published at once so that the views follow without waiting for the page; the duration is kept.
  progress_.publish({.position = position, .duration = progress_.value().duration});
  seekTarget_ = wholeMillis(position);
  // If no update near the target arrives within 1 s, the page's positions are accepted again.
  seekGuard_.start(kSpotifySeekGuard, [this] { seekTarget_.reset(); });
  if (position != microseconds(0)) {
    QCoro::Task<> seeking = host_.host()->runScript(seekScript(position));
    co_await std::move(seeking);
    co_return;
  }
  const bool wasPlaying = playing_;
  // A seek to exactly zero goes through play, which would leave a paused track running. The flag
  // lets onUpdate pause it again should the immediate pause below come too early.
  if (!wasPlaying) pauseAfterRestart_ = true;
  host_.runScriptDetached(QStringLiteral("qvPlay()"));
  if (!wasPlaying) {
    pausedByApp_ = true;
    watchdog_.cancel();
    host_.runScriptDetached(QStringLiteral("qvPause()"));
  }
}

QCoro::Task<> DockedSpotifyPlayer::stop() {
  QCoro::Task<> stopping = teardown();
  co_await std::move(stopping);
}

QCoro::Task<> DockedSpotifyPlayer::teardown() {
  // Makes a load that is still waiting give up when it resumes.
  ++generation_;
  loadTimeout_.cancel();
  watchdog_.cancel();
  seekGuard_.cancel();
  seekTarget_.reset();
  pauseAfterRestart_ = false;
  // Taken before the first wait, so a new load can make its own host while this one is still being
  // disposed.
  std::unique_ptr<DockedWebviewHost> host = host_.take();
  songId_.reset();
  title_.reset();
  trackId_.reset();
  link_.reset();
  pageAddress_.reset();
  playing_ = false;
  buffering_ = false;
  clearReportedFailure();
  playbackStarted_ = false;
  lastPosition_.reset();
  pausedByApp_ = false;
  signInMode_ = false;
  pendingReload_.reset();
  resetSignInTracking();
  suppression_.cancel();
  openSuppressed_ = false;
  progress_.publish({});
  // Sent after all fields are reset and before the disposal, so listeners see a stopped player
  // without waiting for the web view to close.
  Q_EMIT changed();
  QCoro::Task<> disposing = host_.dispose(std::move(host));
  co_await std::move(disposing);
}

}  // namespace qv
