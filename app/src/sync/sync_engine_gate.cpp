// The flow control of the sync engine: connectivity judged from the remote
// listen (with a grace for cached snapshots that only show our own
// unconfirmed writes), and the pull gate that pauses the listen while local
// changes drain or a wave of remote changes settles.

#include "core/errors.h"
#include "core/log.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

namespace qv {

void SyncEngine::listenConnectivity() {
  connectivitySub_.cancel();
  // An empty offline_ means unknown, so the first report of the new listen passes setOffline's
  // equality check whether it says online or offline.
  offline_.reset();
  cancelCacheOnlyGrace();
  const quint64 listen = ++connectivityListen_;
  connectivitySub_ = stores_.remote->watchConnectivity(config_.bandId)
                         .listen([this, listen](const SnapshotConnectivity& event) { onConnectivity(event, listen); },
                                 [this, listen](std::exception_ptr error) { onConnectivityError(error, listen); });
}

// The number drops events of an earlier listen. A live snapshot means online, a cached one without
// pending writes means offline at once, and a cached one with pending writes only starts the grace
// timer.
void SyncEngine::onConnectivity(const SnapshotConnectivity& event, quint64 listen) {
  if (!started_ || listen != connectivityListen_) return;
  if (event.isFromCache) {
    if (event.hasPendingWrites) {
      armCacheOnlyGrace();
    } else {
      cancelCacheOnlyGrace();
      setOffline(true, QStringLiteral("OFFLINE - serving cache"));
    }
    return;
  }
  cancelCacheOnlyGrace();
  setOffline(false, QStringLiteral("online"));
  // setOffline calls out to the status controller and may schedule a sweep, so started_ is read
  // again. pausePull refuses while awaitingOnline_ is set, which is why the flag falls before the
  // gate is judged.
  if (!awaitingOnline_ || !started_) return;
  awaitingOnline_ = false;
  if (inboundCount_ < inboundPauseAt()) {
    gatePull(pendingCount_);
  } else {
    // Batches counted before this first online report already make a burst.
    pausePull(true);
  }
}

void SyncEngine::armCacheOnlyGrace() {
  // A running timer is left alone, so further cached events do not extend the grace.
  if (offline_ == true || cacheOnlyGraceTimer_) return;
  cacheOnlyGraceTimer_ = timers_.start(kCacheOnlyGrace, [this] {
    retireFired(cacheOnlyGraceTimer_);
    if (!started_) return;
    setOffline(true, QStringLiteral("OFFLINE - serving cache for the whole grace window with our own write still "
                                    "unacknowledged (issue #895)"));
  });
}

void SyncEngine::cancelCacheOnlyGrace() { cacheOnlyGraceTimer_.reset(); }

void SyncEngine::setOffline(bool offline, const QString& text) {
  if (offline_ == offline) return;
  const bool wasOffline = offline_ == true;
  offline_ = offline;
  debugLog(QStringLiteral("Sync connectivity (%1/%2): %3").arg(config_.bandId, storeName(), text));
  stores_.status->reportOffline(offline, this);
  if (offline) return;
  qsizetype released = 0;
  for (auto it = heldWrites_.begin(); it != heldWrites_.end();) {
    // After a known offline spell all held writes go free except rejected ones. When the state was
    // unknown before, as after listenConnectivity's reset, ids with a recorded push failure stay
    // held.
    const bool release = wasOffline ? !rejectedIds_.contains(it.key()) : !pushFailures_.contains(it.key());
    if (release) {
      it = heldWrites_.erase(it);
      ++released;
    } else {
      ++it;
    }
  }
  if (released > 0) scheduleSweep();
}

void SyncEngine::onConnectivityError(std::exception_ptr error, quint64 listen) {
  if (!started_ || listen != connectivityListen_ || !connectivitySub_.isActive()) return;
  debugLog(QStringLiteral("Sync connectivity error (%1): %2").arg(config_.bandId, describeException(error)));
  connectivitySub_.cancel();
  cancelCacheOnlyGrace();
  scheduleResubscribe();
}

// Two thresholds keep the gate from flapping: between them nothing changes. A pause caused by
// inbound changes is not ended by a low pending count.
void SyncEngine::gatePull(qint64 pending) {
  if (pullPaused_) {
    if (!inboundPause_ && pending <= kPullResumeThreshold) resumePull();
  } else if (pending >= kPullPauseThreshold) {
    pausePull(false);
  }
}

void SyncEngine::pausePull(bool inbound) {
  if (!started_ || pullPaused_ || awaitingSnapshot_ || awaitingOnline_ || !pushFailures_.isEmpty()) return;
  pullPaused_ = true;
  inboundPause_ = inbound;
  remoteSub_.cancel();
  connectivitySub_.cancel();
  // Late events of the closed listens are dropped by their numbers.
  ++remoteListen_;
  ++connectivityListen_;
  // A resubscribe still waiting would reopen the listens in the middle of the pause.
  resubscribeTimer_.reset();
  cancelCacheOnlyGrace();
  pauseClock_.stop();
  pauseClock_.reset();
  pauseClock_.start();
  pullPauseTimer_ = timers_.start(kPullPauseLength, [this] {
    retireFired(pullPauseTimer_);
    if (started_) resumePull();
  });
  if (inbound) {
    // front() needs an entry, so an empty window gives a span of zero. With the clock at 42000 ms
    // and the oldest entry at 12500 ms, the log shows 29 s.
    const auto span =
        inboundWindow_.empty() ? std::chrono::milliseconds(0) : inboundClock_.elapsed() - inboundWindow_.front().at;
    debugLog(QStringLiteral("sync: bulk drain, pull paused, %1 remote changes in %2 s")
                 .arg(inboundCount_)
                 .arg(span.count() / 1000));
  } else {
    debugLog(QStringLiteral("sync: bulk drain, pull paused at %1 pending").arg(pendingCount_));
  }
  // Comes after the log line, which still reads the count and the window.
  resetInbound();
  stores_.status->reportSyncing(this);
}

// Tells whether a pause was open and leaves the listen closed; resumePull reopens it only on true,
// so a second call does nothing.
bool SyncEngine::endPause() {
  if (!pullPaused_) return false;
  pullPaused_ = false;
  inboundPause_ = false;
  pullPauseTimer_.reset();
  pauseClock_.stop();
  debugLog(QStringLiteral("sync: pull resumed, %1 pending, paused %2 s")
               .arg(pendingCount_)
               .arg(pauseClock_.elapsed().count() / 1000));
  return true;
}

void SyncEngine::resumePull() {
  if (endPause()) listenRemote();
}

// Large collections pause after fewer changes. With a budget of 10000, a threshold of 100 and a
// floor of 5, for example, 400 known ids give 25, 5000 give 2 and are raised to 5, and 50 give
// 200, which is no scaling. Zero ids return before the division.
std::optional<qint64> SyncEngine::scaledInboundPauseAt() const {
  const qint64 known = knownRemoteIds_.size();
  if (known == 0) return std::nullopt;
  const qint64 scaled = kInboundBudget / known;
  if (scaled >= kInboundPauseThreshold) return std::nullopt;
  return std::max(scaled, kInboundThresholdFloor);
}

qint64 SyncEngine::inboundPauseAt() const { return scaledInboundPauseAt().value_or(kInboundPauseThreshold); }

// With the plain threshold, entries older than the window drop out; with a scaled one the count
// keeps growing until resetInbound. A batch of zero records still trims the window. If pausePull
// refuses, the count stays and onConnectivity judges it later.
void SyncEngine::countInbound(qint64 records) {
  const std::chrono::milliseconds now = inboundClock_.elapsed();
  if (!scaledInboundPauseAt()) {
    while (!inboundWindow_.empty() && now - inboundWindow_.front().at > kInboundWindow) {
      inboundCount_ -= inboundWindow_.front().count;
      inboundWindow_.pop_front();
    }
  }
  if (records == 0) return;
  inboundWindow_.push_back({.at = now, .count = records});
  inboundCount_ += records;
  if (inboundCount_ >= inboundPauseAt()) pausePull(true);
}

// Window entries hold times of this clock, so both are cleared together.
void SyncEngine::resetInbound() {
  inboundWindow_.clear();
  inboundCount_ = 0;
  inboundClock_.stop();
  inboundClock_.reset();
}

}  // namespace qv
