/*
 * Turns player calls into page scripts, and the page's messages back into playing, buffering and
 * progress state. A load readies the host, serves the page and loads its address; playback starts
 * later, when the page posts ready. Page errors, the load time-out and a failed load all meet in
 * failEmbed, which runs the same teardown as stop. A coroutine can be overtaken while it awaits,
 * so load and failEmbed compare the generation they began with to generation_ before going on.
 */
#include "reference/web/docked_youtube_player.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "reference/web/player_messages.h"
#include "reference/web/player_pages.h"
#include "reference/web/webview_urls.h"

#include <cmath>

namespace qv {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Seconds as the page reports them, to whole milliseconds.
microseconds youtubeSecondsToTime(double seconds) {
  // Rounds to the nearest millisecond: 12.3456 s gives 12346 ms, returned as 12346000 us.
  return std::chrono::duration_cast<microseconds>(milliseconds(std::llround(seconds * 1000.0)));
}

constexpr int kYoutubeEnded = 0;
constexpr int kYoutubePlaying = 1;
constexpr int kYoutubePaused = 2;
constexpr int kYoutubeBuffering = 3;

}  // namespace

DockedYoutubePlayer::DockedYoutubePlayer(DockedWebviewHostFactory hostFactory, PlaybackFailureReporter reportFailure,
                                         OneShotTimers& timers, QByteArray page)
    : reportFailure_(std::move(reportFailure)),
      timers_(timers),
      page_(page.isEmpty() ? youtubePlayerPage() : std::move(page)),
      host_(this, QStringLiteral("YouTube"), std::move(hostFactory),
            {.message = [this](const QString& text) { onMessage(text); },
             .urlChanged = [this](const QString& url) { onUrlChanged(url); }}) {}

void DockedYoutubePlayer::setEmbedRestrictedHook(std::function<void(const QString& link)> hook) {
  onEmbedRestricted_ = std::move(hook);
}

void DockedYoutubePlayer::setOpenLinkHooks(std::function<void(const QString& link)> hook) {
  onOpenExternally_ = std::move(hook);
}

QCoro::Task<> DockedYoutubePlayer::load(QString link, QString songId, QString title, QString videoId) {
  const quint64 generation = ++generation_;
  songId_ = songId;
  title_ = title;
  link_ = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
  videoId_ = videoId;
  playing_ = false;
  buffering_ = true;
  progress_.publish({});
  Q_EMIT changed();
  loadTimeout_.reset();
  // Queued: the handling replaces the timer, which must not die while firing.
  loadTimeout_ = timers_.start(kYoutubeLoadTimeout, [this, generation] {
    // With the player as context object, Qt drops the queued call if the player is destroyed
    // first; the captured generation covers a newer load or a stop.
    QMetaObject::invokeMethod(
        this, [this, generation] { onLoadTimeout(generation); }, Qt::QueuedConnection);
  });

  StillThere guard(this);
  // C++ forbids co_await inside a catch handler, so the handler only stores the exception and the
  // awaiting clean-up follows the block.
  std::exception_ptr failure;
  try {
    QCoro::Task<> readying = host_.ensureReady();
    co_await std::move(readying);
    // The guard is tested first: generation_ and host_ are members and may be read only while the
    // player lives.
    if (!guard || generation != generation_ || !host_.host()) co_return;
    QCoro::Task<QString> serving = host_.host()->servePlayerPage(QString::fromUtf8(page_));
    const QString served = co_await std::move(serving);
    if (!guard || generation != generation_ || !host_.host()) co_return;
    // Set before loadUrl, so that onUrlChanged can tell the page's own address from a navigation
    // away.
    pageAddress_ = playerPageAddress(served, QStringLiteral("v"), videoId);
    QCoro::Task<> loading = host_.host()->loadUrl(*pageAddress_);
    co_await std::move(loading);
    if (!guard) co_return;
    // Announced again because the first signal came before the host was ready, when
    // buildVideoSurface had no view to give.
    Q_EMIT changed();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !guard) co_return;
  debugLog(QStringLiteral("Failed to load YouTube video \"") + videoId + QStringLiteral("\": ") +
           describeException(failure));
  // An overtaken load only logs its failure; tearing down here would stop the newer load.
  if (generation != generation_) co_return;
  QCoro::Task<> failing = failEmbed(std::nullopt);
  co_await std::move(failing);
}

QWidget* DockedYoutubePlayer::buildVideoSurface() { return songId_ ? host_.surface() : nullptr; }

void DockedYoutubePlayer::onMessage(const QString& text) {
  const std::optional<QJsonObject> message = parsePlayerMessage(text);
  if (!message || !songId_) return;
  const QString type = message->value(u"type").toString();
  if (type == u"ready") {
    // The page asks for no autoplay, so playback is started here. A ready or state message ends
    // the time-out; a tick does not.
    loadTimeout_.reset();
    host_.runScriptDetached(QStringLiteral("qvPlay()"));
  } else if (type == u"tick") {
    onTick(*message);
  } else if (type == u"state") {
    const std::optional<double> state = numberField(*message, u"state");
    loadTimeout_.reset();
    // A missing state becomes -1, which matches no case in onState: the flags stay and only
    // changed is emitted.
    onState(state ? static_cast<int>(*state) : -1);
  } else if (type == u"error") {
    const QJsonValue code = message->value(u"code");
    // The code may be a number or text: 150 is reported as "yt_150", "api-load" as "yt_api-load".
    onError(code.isDouble() ? QString::number(code.toInteger()) : code.toString());
  }
}

void DockedYoutubePlayer::onTick(const QJsonObject& message) {
  const microseconds position = youtubeSecondsToTime(numberField(message, u"time").value_or(0.0));
  const std::optional<double> reported = numberField(message, u"duration");
  // The page posts 0 while it knows no duration, so a zero or missing one keeps the last known
  // value.
  const microseconds duration =
      reported && *reported > 0 ? youtubeSecondsToTime(*reported) : progress_.value().duration;
  progress_.publish({.position = position, .duration = duration});
}

void DockedYoutubePlayer::onState(int state) {
  switch (state) {
    case kYoutubePlaying:
      playing_ = true;
      buffering_ = false;
      break;
    case kYoutubePaused:
      playing_ = false;
      buffering_ = false;
      break;
    // playing_ is left alone, so a toggle during a stall in playback still sends qvPause().
    case kYoutubeBuffering: buffering_ = true; break;
    case kYoutubeEnded:
      playing_ = false;
      buffering_ = false;
      progress_.publish({.position = microseconds(0), .duration = progress_.value().duration});
      break;
    default: break;
  }
  Q_EMIT changed();
}

void DockedYoutubePlayer::onError(const QString& code) {
  debugLog(QStringLiteral("YouTube player error: ") + code);
  // Reported before failEmbed, whose teardown clears the song id and title.
  if (reportFailure_) reportFailure_({.error = nullptr, .code = QStringLiteral("yt_") + code});
  // The IFrame API sends 101 and 150 when the video's owner does not allow embedding. The link is
  // passed as a copy, since teardown resets link_.
  const bool refused = code == u"101" || code == u"150";
  runDetached(this, QStringLiteral("YouTube embed failure"),
              failEmbed(refused && link_ ? link_ : std::optional<QString>()));
}

QCoro::Task<> DockedYoutubePlayer::failEmbed(std::optional<QString> restrictedLink) {
  const quint64 before = generation_;
  StillThere guard(this);
  QCoro::Task<> stopping = teardown();
  co_await std::move(stopping);
  // Teardown adds exactly one to the generation. Begun at 4, it leaves 5 and the hook runs; a load
  // started during the disposal makes it 6, and the hook must not act on the old link.
  if (!guard || !restrictedLink || generation_ != before + 1) co_return;
  if (onEmbedRestricted_) onEmbedRestricted_(*restrictedLink);
}

void DockedYoutubePlayer::onLoadTimeout(quint64 generation) {
  // Progress that differs from the default means a tick has brought a position or duration, so the
  // page is alive even if loadTimeout_ is still set.
  if (generation != generation_ || !loadTimeout_ || !songId_ || progress_.value() != PlaybackProgress{}) return;
  runDetached(this, QStringLiteral("YouTube load time-out"), failEmbed(std::nullopt));
}

void DockedYoutubePlayer::onUrlChanged(const QString& url) {
  if (!songId_ || !pageAddress_ || url == *pageAddress_ || isNonNavigationUrl(url)) return;
  // The page is put back first; the song's link is then preferred to the address navigated to.
  host_.loadDetached(*pageAddress_);
  if (onOpenExternally_) onOpenExternally_(link_.value_or(url));
}

QCoro::Task<> DockedYoutubePlayer::togglePlayPause() {
  if (!songId_ || !host_.ready()) co_return;
  // playing_ is not changed here; it follows the state message the page posts in answer.
  QCoro::Task<> running = host_.host()->runScript(playing_ ? QStringLiteral("qvPause()") : QStringLiteral("qvPlay()"));
  co_await std::move(running);
}

QCoro::Task<> DockedYoutubePlayer::toggleMute() { co_return; }

QCoro::Task<> DockedYoutubePlayer::setVolume(double) { co_return; }

QCoro::Task<> DockedYoutubePlayer::seek(microseconds position) {
  if (!songId_ || !host_.ready()) co_return;
  StillThere guard(this);
  QCoro::Task<> running = host_.host()->runScript(seekScript(position));
  co_await std::move(running);
  if (!guard) co_return;
  // Shows the new position at once instead of waiting for the next tick.
  progress_.publish({.position = position, .duration = progress_.value().duration});
}

QCoro::Task<> DockedYoutubePlayer::stop() {
  QCoro::Task<> stopping = teardown();
  co_await std::move(stopping);
}

QCoro::Task<> DockedYoutubePlayer::teardown() {
  ++generation_;
  loadTimeout_.reset();
  // The host leaves the slot before anything is awaited, so a load that starts during the disposal
  // does not pick up the dying one.
  std::unique_ptr<DockedWebviewHost> host = host_.take();
  songId_.reset();
  title_.reset();
  link_.reset();
  pageAddress_.reset();
  videoId_.reset();
  playing_ = false;
  buffering_ = false;
  progress_.publish({});
  Q_EMIT changed();
  QCoro::Task<> disposing = host_.dispose(std::move(host));
  co_await std::move(disposing);
}

}  // namespace qv
