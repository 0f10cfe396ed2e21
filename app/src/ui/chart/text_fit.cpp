/*
 * Chooses the text size of a song's chart: the size set by hand and stored per song, or else the
 * largest size at which the chart needs no scrolling. The controller holds both sizes and finds
 * the automatic one by a binary search over a fixed ladder; the host decides when a search is due
 * and runs one at a time. Each trial rebuilds the chart, waits a turn of the event loop and reads
 * the scroll extent. Since much can change during such waits, generation counters and liveness
 * checks discard results that have come too late.
 */
#include "ui/chart/text_fit.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "ui/foundation/settings_scopes.h"

#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <exception>

namespace qv {

namespace {

// What "after the frame" is on this loop: the work already queued runs
// first.
QCoro::Task<> afterFrame() {
  auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await turning;
}

// Everything is taken by value: the write is not awaited and may finish after the controller is
// gone.
QCoro::Task<> storeSize(std::shared_ptr<const SettingsRepository> settings, QString key, qint64 value) {
  co_await settings->setInt(std::move(key), value);
}

}  // namespace

QString chartManualSizeSettingKey(const QString& songId) { return QStringLiteral("performance_manual_size_") + songId; }

// ---------------------------------------------------------------- ChartTextFitController

const std::array<qreal, 15>& ChartTextFitController::ladder() {
  static const std::array<qreal, 15> sizes = [] {
    std::array<qreal, 15> s{};
    // Ascending in steps of 2 from the smallest size, which the binary search in `resolveAuto`
    // depends on.
    for (size_t i = 0; i < s.size(); ++i) s[i] = kMinSize + 2.0 * static_cast<qreal>(i);
    return s;
  }();
  return sizes;
}

ChartTextFitController::ChartTextFitController(std::shared_ptr<const SettingsRepository> settings,
                                               OneShotTimers& timers, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), timers_(timers) {}

ChartTextFitController::~ChartTextFitController() { dispose(); }

QCoro::Task<> ChartTextFitController::loadFor(QString songId) {
  // Must come before the song changes, because the write uses the current song's key; later it
  // would store the old song's size under the new one.
  flushPendingWrite();
  songId_ = songId;
  // Also clears the loading flag and moves the generation on, so both are taken up only after it.
  supersedeInFlight();
  const int generation = loadGeneration_;
  loading_ = true;
  manualSize_.reset();
  autoSize_ = kDefaultAutoSize;
  Q_EMIT changed();
  const StillThere alive(this);
  std::optional<qint64> stored;
  std::exception_ptr failure;
  try {
    auto reading = settings_->getInt(chartManualSizeSettingKey(songId));
    stored = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  // Liveness is tested first, as no member may be read once the controller is gone. A later load,
  // a size set by hand or a reset has moved the generation on, and then this result is dropped.
  if (!alive || disposed_ || generation != loadGeneration_) co_return;
  loading_ = false;
  if (failure) {
    debugLog(QStringLiteral("chart text size: reading the hand-set size failed: ") + describeException(failure));
    co_return;
  }
  // Zero stands for the automatic size; `resetToAuto` stores it.
  if (stored && *stored != 0) {
    manualSize_ = std::clamp(static_cast<qreal>(*stored), kMinSize, kMaxSize);
    Q_EMIT changed();
  }
}

void ChartTextFitController::setManual(qreal manual) {
  if (disposed_) return;
  const qreal clamped = std::clamp(manual, kMinSize, kMaxSize);
  if (manualSize_ == clamped) return;
  // A stored size still being read, or a search still running, must not replace the size just
  // chosen.
  supersedeInFlight();
  manualSize_ = clamped;
  Q_EMIT changed();
  // The write reads the size when it happens, so several quick steps store just the last one.
  pendingWrite_ = timers_.start(kManualSizeWriteDelay, [this] { flushPendingWrite(); });
}

// Starts from the automatic size when none is set by hand: one step up from 20 sets 22.
void ChartTextFitController::step(int n) { setManual(manualSize_.value_or(autoSize_) + 2.0 * n); }

void ChartTextFitController::resetToAuto() {
  // While loading there may be a stored size not yet known, so a reset is then carried out even
  // without a size set by hand.
  if (disposed_ || (!manualSize_ && !loading_)) return;
  supersedeInFlight();
  manualSize_.reset();
  Q_EMIT changed();
  // Dropped before the zero is stored, or the delayed write would remain pending behind it.
  pendingWrite_.reset();
  if (songId_) store(0);
}

void ChartTextFitController::flushPendingWrite() {
  if (!pendingWrite_) return;
  pendingWrite_.reset();
  if (songId_ && manualSize_) store(std::llround(*manualSize_));
}

void ChartTextFitController::invalidateAuto() {
  autoCache_.clear();
  // Without this a search already running would put a size measured on the old content into the
  // emptied cache.
  supersedeAuto();
}

void ChartTextFitController::supersedeAuto() { ++autoGeneration_; }

void ChartTextFitController::supersedeInFlight() {
  ++loadGeneration_;
  ++autoGeneration_;
  loading_ = false;
}

void ChartTextFitController::applyAuto(qreal size) {
  if (size == autoSize_) return;
  autoSize_ = size;
  Q_EMIT changed();
}

void ChartTextFitController::store(qint64 value) const {
  // Not awaited: a failed write is logged as one line and nothing retries.
  runDetached(QStringLiteral("chart text size write"),
              storeSize(settings_, chartManualSizeSettingKey(*songId_), value));
}

QCoro::Task<> ChartTextFitController::resolveAuto(ChordPosition position, QString fingerprint, Probe probe,
                                                  QSizeF viewport) {
  if (disposed_ || manualSize_ || !songId_) co_return;
  const int generation = autoGeneration_;
  // The viewport counts in whole pixels, so 800.2 and 800.4 share one entry.
  const QString key = QStringList{*songId_, QString::number(std::lround(viewport.width())),
                                  QString::number(std::lround(viewport.height())), fingerprint, valueName(position)}
                          .join(u'|');
  if (const auto cached = autoCache_.constFind(key); cached != autoCache_.cend()) {
    applyAuto(cached.value());
    co_return;
  }
  const StillThere alive(this);
  int low = 0;
  int high = static_cast<int>(ladder().size()) - 1;
  // Sizes below `low` have fitted and those above `high` have not, taking it that a larger text
  // never fits where a smaller one fails. Fifteen sizes take four probes: if index 9 is the last
  // to fit, 7 fits, 11 does not, 9 fits, 10 does not, and `low` ends at 10.
  while (high >= low) {
    const int mid = (low + high) / 2;
    const bool fits = co_await probe(ladder()[static_cast<size_t>(mid)]);
    // A superseded search ends without caching or applying anything, whatever the probe answered.
    if (!alive || disposed_ || autoGeneration_ != generation) co_return;
    if (fits) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  // `low` is one past the largest size that fits; at 0 none did, and the smallest is used although
  // the chart still scrolls.
  const qreal result = low == 0 ? kMinSize : ladder()[static_cast<size_t>(low - 1)];
  autoCache_.insert(key, result);
  applyAuto(result);
}

void ChartTextFitController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // The flush does not look at the disposed flag, so a size waiting for its delay is still
  // written.
  flushPendingWrite();
}

// ---------------------------------------------------------------- AutoFitProbe

AutoFitProbe::AutoFitProbe(AutoFitProbeChart& chart, QObject* parent) : QObject(parent), chart_(chart) {}

QCoro::Task<bool> AutoFitProbe::probe(qreal size) {
  // A ticket: when a newer probe has started during the wait, the chart no longer shows this size
  // and the answer is false.
  const int mine = ++pending_;
  size_ = size;
  chart_.rebuildAt(size);
  const StillThere alive(this);
  co_await afterFrame();
  if (!alive || mine != pending_) co_return false;
  const std::optional<qreal> extent = chart_.maxScrollExtent();
  // A chart without a scroll extent counts as fitting.
  const bool fits = !extent || *extent <= 0;
  co_return fits;
}

// ---------------------------------------------------------------- ChartAutoFitHost

ChartAutoFitHost::ChartAutoFitHost(QWidget* screen, ChartAutoFitHooks& hooks,
                                   std::shared_ptr<const SettingsRepository> settings, OneShotTimers& timers)
    : screen_(screen),
      hooks_(hooks),
      timers_(timers),
      textFit_(std::make_unique<ChartTextFitController>(std::move(settings), timers)) {
  connect(textFit_.get(), &ChartTextFitController::changed, this, &ChartAutoFitHost::onTextFitChanged);
}

ChartAutoFitHost::~ChartAutoFitHost() { disposeChartAutoFit(); }

QString ChartAutoFitHost::layoutFingerprint() const {
  const ChordNotation notation = screen_ ? ChordNotationScope::read(screen_) : ChordNotation::standard;
  return hooks_.autoFitLayoutFingerprint() + u'|' + storedText(notation);
}

ChordPosition ChartAutoFitHost::autoFitChordPosition() const {
  return screen_ ? ChordPositionScope::of(screen_).value() : ChordPosition::above;
}

void ChartAutoFitHost::scheduleAutoFit(QSizeF viewport) {
  if (!textFit_) return;
  const QString layoutKey = layoutFingerprint() + u'|' + valueName(autoFitChordPosition());
  if (layoutKey != lastLayoutKey_) {
    lastLayoutKey_ = layoutKey;
    due_ = true;
    // The running search measures the old layout; it stops, and the due flag brings a new run when
    // it has ended.
    textFit_->supersedeAuto();
  }
  const std::optional<QSizeF> previous = lastSize_;
  lastSize_ = viewport;
  // The first size is used at once. A changed one becomes due only after the delay, so the call at
  // the end starts a run now only if something else had made one due.
  if (previous && *previous != viewport) {
    debounce_ = timers_.start(kResizeDebounce, [this, viewport] {
      if (!screen_) return;
      due_ = true;
      maybeRunAutoFit(viewport);
    });
  }
  maybeRunAutoFit(viewport);
}

void ChartAutoFitHost::enterSongAutoFit(const QString& songId) {
  if (!textFit_) return;
  runDetached(this, QStringLiteral("chart text size load"), textFit_->loadFor(songId));
  markDue();
}

void ChartAutoFitHost::chartBodyChangedAutoFit() {
  if (!textFit_) return;
  textFit_->invalidateAuto();
  markDue();
}

void ChartAutoFitHost::resetChartTextToAuto() {
  if (!textFit_) return;
  textFit_->resetToAuto();
  markDue();
}

void ChartAutoFitHost::disposeChartAutoFit() {
  debounce_.reset();
  if (!textFit_) return;
  // Cut first, so that nothing the controller does while closing reaches the screen. From here on
  // the null pointer marks the host as disposed for the other methods.
  disconnect(textFit_.get(), nullptr, this, nullptr);
  textFit_->dispose();
  textFit_.reset();
  probe_.reset();
}

void ChartAutoFitHost::markDue() {
  due_ = true;
  // Before the first viewport size the run is only remembered; `scheduleAutoFit` starts it.
  if (lastSize_) maybeRunAutoFit(*lastSize_);
}

void ChartAutoFitHost::maybeRunAutoFit(QSizeF size) {
  if (!textFit_ || hooks_.autoFitSuspended() || !due_ || state_ != RunState::idle) return;
  // Cleared before the run, so that a request arriving during it sets the flag again and is seen
  // at the end.
  due_ = false;
  state_ = RunState::scheduled;
  QTimer::singleShot(0, this, [this, size] {
    if (state_ != RunState::scheduled) return;
    // Takes the latest size, which may have changed since the run was scheduled.
    runDetached(this, QStringLiteral("auto-fit"), runAutoFit(lastSize_.value_or(size)));
  });
}

QCoro::Task<> ChartAutoFitHost::runAutoFit(QSizeF size) {
  if (!screen_ || !textFit_ || hooks_.autoFitSuspended() || textFit_->manualSize()) {
    state_ = RunState::idle;
    co_return;
  }
  state_ = RunState::running;
  probeMissing_ = false;
  probe_ = hooks_.buildAutoFitProbe();
  hooks_.rebuildForAutoFit();
  const StillThere alive(this);
  // The rebuild has to take effect before the first probe is made.
  co_await afterFrame();
  if (!alive) co_return;
  std::exception_ptr failure;
  if (screen_ && textFit_) {
    try {
      auto resolving = textFit_->resolveAuto(
          autoFitChordPosition(), layoutFingerprint(), [this](qreal s) { return probeAt(s); },
          lastSize_.value_or(size));
      co_await resolving;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!alive) co_return;
  // The clean-up comes first; a failure is then logged by the caller.
  state_ = RunState::idle;
  probe_.reset();
  if (screen_) hooks_.rebuildForAutoFit();
  // A run without a probe leaves itself due; starting again here would repeat it endlessly.
  if (screen_ && due_ && !probeMissing_) maybeRunAutoFit(lastSize_.value_or(size));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> ChartAutoFitHost::probeAt(qreal size) {
  if (!probe_) {
    // The screen built no probe: the search stops, a run stays due.
    probeMissing_ = true;
    // Ends the search, which would otherwise take the false below for a size that does not fit.
    if (textFit_) textFit_->supersedeAuto();
    due_ = true;
    co_return false;
  }
  auto probing = probe_->probe(size);
  const bool fits = co_await probing;
  co_return fits;
}

void ChartAutoFitHost::onTextFitChanged() {
  if (!screen_) return;
  hooks_.rebuildForAutoFit();
  // A size applied at the end of a run makes one more run due. With an unchanged layout and
  // viewport that one finds the size in the cache, changes nothing and so settles.
  markDue();
}

}  // namespace qv
