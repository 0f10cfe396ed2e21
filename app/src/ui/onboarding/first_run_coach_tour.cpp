/*
 * Runs a four-stop guided tour as a small state machine and keeps the widgets around it in step
 * through one signal, changed(). A stop change clears the target list, emits changed() and starts
 * a timeout; wrappers around the matching control answer after their next frame or loop turn by
 * registering, which stops the timeout and emits changed() again. The host replaces its overlay on
 * every changed(), measures the registered wrappers a frame later and rebuilds once more if their
 * rectangle differs. Two positions are kept: the live stop, which owns the targets, and an
 * optional earlier one shown in review. Ending the tour clears everything first and then writes
 * the done flag in the background.
 */
#include "ui/onboarding/first_run_coach_tour.h"

#include "core/background_task.h"
#include "core/process_state.h"
#include "db/exit_guard.h"
#include "keyboard/action.h"
#include "keyboard/early_key_handlers.h"
#include "repositories/settings_repository.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/coach_mark_overlay.h"
#include "ui/settings_dialog/settings_dialog.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {
namespace {

const ProcessStateReset resetTour([] { FirstRunCoachTour::instance().resetForTesting(); });

// The repository pointer sits in this coroutine's frame, so it stays alive for the write although
// finish() has already let go of the tour's own pointer.
QCoro::Task<> writeDoneFlag(std::shared_ptr<const SettingsRepository> settings) {
  QCoro::Task<> writing = abandonOnExit(QStringLiteral("tour done write"), [settings]() -> QCoro::Task<> {
    QCoro::Task<> set = settings->set(kCoachTourDoneKey, QStringLiteral("true"));
    co_await std::move(set);
  });
  co_await std::move(writing);
}

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Runs `run` after `widget`'s next frame, when it is laid out; on the next
// turn of the loop when it draws no frame (hidden or covered), so that it
// still runs. Never once `widget` is gone.
void afterFrameOrNextTurn(QWidget* widget, std::function<void()> run) {
  if (widget->isVisible()) {
    afterFirstFrame(widget, std::move(run));
    // Asks for a paint, because a visible widget with nothing to redraw might not draw the frame
    // the callback waits for.
    widget->update();
  } else {
    QMetaObject::invokeMethod(widget, std::move(run), Qt::QueuedConnection);
  }
}

// Fades `widget` from opacity `from` to `to` over a stop change, then runs
// `onFinished`.
void fadeOpacity(QWidget* widget, qreal from, qreal to, std::function<void()> onFinished) {
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(from);
  // The widget takes ownership and deletes an effect it already had, so an overlay sent away while
  // still fading in gets this new effect in place of its first one.
  widget->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setDuration(static_cast<int>(kCoachStopFadeDuration.count()));
  fade->setStartValue(from);
  fade->setEndValue(to);
  // With the widget as context, the callback is dropped once the widget is deleted. The callers
  // rely on this, as their lambdas hold raw overlay pointers.
  QObject::connect(fade, &QPropertyAnimation::finished, widget, std::move(onFinished));
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The settings dialog on its Appearance tab, from the last stop's target.
void openSettingsDialog(QWidget* context, std::shared_ptr<const SettingsRepository> settings) {
  runDetached(context, QStringLiteral("Opening the settings"), showSettingsDialog(context, std::move(settings)));
}

}  // namespace

// The position in this array is what index_ and reviewIndex_ count: position 0 is shown as stop 1,
// position 3 as the last. Moving an entry moves the stop in the tour.
const std::array<CoachMarkStop, kCoachMarkStopCount>& coachMarkStops() {
  static const std::array<CoachMarkStop, kCoachMarkStopCount> stops{{
      {CoachMarkStopId::songTile,
       QStringLiteral("Each song in Quorvella is a ChordPro chart. Tap this chart to open it.")},
      {CoachMarkStopId::chartEditControl,
       QStringLiteral("A chart holds lyrics, chords and notes. Tap the **pencil** when you want to edit a song.")},
      {CoachMarkStopId::bandHubPill, QStringLiteral("**Band Hub** is where you switch or join bands. **My Band** is "
                                                    "empty and waiting for you to add songs.")},
      {CoachMarkStopId::appMenu, QStringLiteral("**Make it yours.** Nine themes and seven Chord help instruments "
                                                "live in **Settings**, in this menu.")},
  }};
  return stops;
}

QString narrowBarEditCaption() {
  return QStringLiteral(
      "A chart holds lyrics, chords and notes. Tap **Edit song** in the **menu** when you want to change something.");
}

FirstRunCoachTour::FirstRunCoachTour() : timers_(&systemTimers()), openSettings_(&openSettingsDialog) {}

// Defined here, where the key registration is a complete type; the header only declares it, and
// its unique_ptr members need the full type to be destroyed.
FirstRunCoachTour::~FirstRunCoachTour() = default;

FirstRunCoachTour& FirstRunCoachTour::instance() {
  // Lives as long as the process.
  static auto* tour = new FirstRunCoachTour;
  return *tour;
}

void FirstRunCoachTour::resetForTesting() {
  disarmKeyHandlers();
  cancelResolveTimer();
  state_ = State::idle;
  index_ = 0;
  reviewIndex_.reset();
  targets_.clear();
  settings_.reset();
  // A deferred notification still in the queue finds this false and returns without emitting.
  notifyScheduled_ = false;
  // A start whose read is still in flight is dropped.
  ++generation_;
  timers_ = &systemTimers();
  openSettings_ = &openSettingsDialog;
  // Tells the wrappers to drop their registered flag and the host to remove its overlay; the list
  // was cleared above without informing either.
  Q_EMIT changed();
}

QCoro::Task<> FirstRunCoachTour::maybeStart(std::shared_ptr<const SettingsRepository> settings) {
  if (state_ != State::idle) co_return;
  const int generation = generation_;
  QCoro::Task<std::optional<bool>> reading = settings->getBool(kCoachTourDoneKey);
  const std::optional<bool> done = co_await std::move(reading);
  // Checked again because the tour can change during the read. If two calls overlap, the first to
  // resume starts the tour and the second sees it running. If a yield raises the generation from 0
  // to 1, the saved 0 no longer matches. A flag that was never written reads as none, not true, so
  // the tour starts.
  if (done == true || state_ != State::idle || generation_ != generation) co_return;
  start(std::move(settings));
}

void FirstRunCoachTour::start(std::shared_ptr<const SettingsRepository> settings) {
  settings_ = std::move(settings);
  state_ = State::running;
  index_ = 0;
  reviewIndex_.reset();
  targets_.clear();
  armKeyHandlers();
  Q_EMIT changed();
  armResolveTimer();
}

// Compares with the live stop, not the displayed one. With index_ 2 and reviewIndex_ 0, a report
// for bandHubPill ends the review and moves to index 3, while one for songTile does nothing.
void FirstRunCoachTour::notifyAdvance(CoachMarkStopId stop) {
  if (!isRunning() || stop != coachMarkStops()[static_cast<size_t>(index_)].id) return;
  advance();
}

void FirstRunCoachTour::advance() {
  reviewIndex_.reset();
  state_ = State::running;
  if (index_ + 1 < kCoachMarkStopCount) {
    ++index_;
    // The old stop's wrappers still think they are registered. Their next sync calls
    // unregisterTarget, which finds no entry and returns, so the new stop's timer is left alone.
    targets_.clear();
    Q_EMIT changed();
    armResolveTimer();
  } else {
    finish();
  }
}

void FirstRunCoachTour::performNext() {
  if (!isRunning()) return;
  if (reviewIndex_) {
    // Walks forward to the live stop. With index_ 3 and a review at 1, the first Next shows 2; at
    // the second, 2 + 1 is not below 3, so the review ends and the live stop returns.
    if (*reviewIndex_ + 1 < index_) {
      reviewIndex_ = *reviewIndex_ + 1;
    } else {
      reviewIndex_.reset();
      state_ = State::running;
    }
    Q_EMIT changed();
    return;
  }
  const CoachMarkStopId live = coachMarkStops()[static_cast<size_t>(index_)].id;
  // This stop moves on by itself. The first two run a target's onNext instead and stay live until
  // notifyAdvance reports that the control was used; without an onNext, Next changes nothing
  // there.
  if (live == CoachMarkStopId::bandHubPill) {
    advance();
    return;
  }
  if (isLastStop()) {
    // The repository, the first target's box and the action are copied out here because finish()
    // empties both settings_ and targets_. The box is a guarded pointer, since handlers of
    // changed() may delete the widget; the settings are then not opened.
    std::shared_ptr<const SettingsRepository> settings = settings_;
    QPointer<const QWidget> first = targets_.empty() ? nullptr : targets_.front().box;
    std::function<void()> finishAction;
    for (const Target& target : targets_) {
      if (target.onFinish) {
        finishAction = target.onFinish;
        break;
      }
    }
    // Ends the tour before the action, so the overlay is gone when a dialog opens and an action
    // that throws leaves the tour finished.
    finish();
    if (finishAction) {
      finishAction();
    } else if (first && openSettings_ && settings) {
      openSettings_(const_cast<QWidget*>(first.data()), settings);
    }
    return;
  }
  for (const Target& target : targets_) {
    if (target.onNext) {
      // A copy: the action may change the targets.
      const std::function<void()> next = target.onNext;
      next();
      return;
    }
  }
}

void FirstRunCoachTour::goBack() {
  if (!isRunning() || displayIndex() == 0) return;
  // Only the displayed position moves back. index_ and the registered targets stay, so the live
  // stop is intact when the review ends.
  reviewIndex_ = displayIndex() - 1;
  state_ = State::reviewing;
  Q_EMIT changed();
}

void FirstRunCoachTour::finish() {
  cancelResolveTimer();
  // A second call stops here, so the done flag is written once for each start.
  if (!isRunning()) return;
  disarmKeyHandlers();
  state_ = State::finished;
  reviewIndex_.reset();
  targets_.clear();
  Q_EMIT changed();
  if (settings_) {
    std::shared_ptr<const SettingsRepository> settings = std::move(settings_);
    settings_.reset();
    // Not awaited: the tour is over whether or not the write lands.
    runDetached(QStringLiteral("tour done write"), writeDoneFlag(std::move(settings)));
  }
}

void FirstRunCoachTour::yieldToPushedRoute() {
  // finish() does nothing while the tour is idle, so only the new generation can stop a maybeStart
  // that is still reading the flag.
  ++generation_;
  finish();
}

void FirstRunCoachTour::registerTarget(CoachMarkStopId stop, CoachMarkTargetKey key, std::optional<QString> caption,
                                       std::function<void()> onNext, std::function<void()> onFinish) {
  if (!isRunning() || stop != coachMarkStops()[static_cast<size_t>(index_)].id) return;
  for (const Target& target : targets_) {
    if (target.key == key) return;
  }
  // The widget is stored twice: as a guarded pointer that turns null when it dies, and as a raw
  // key for comparing.
  targets_.push_back(Target{key, key, std::move(caption), std::move(onNext), std::move(onFinish)});
  cancelResolveTimer();
  Q_EMIT changed();
}

void FirstRunCoachTour::unregisterTarget(CoachMarkTargetKey key) {
  const auto it = std::find_if(targets_.begin(), targets_.end(), [key](const Target& t) { return t.key == key; });
  if (it == targets_.end()) return;
  targets_.erase(it);
  // Deferred because the call can come from a wrapper's destructor or hideEvent; emitting at once
  // would run that wrapper's rebuild() in the middle of it.
  notifyDeferred();
  // With the last target gone, the stop gets a fresh 4000 ms for another one to register before
  // the tour ends.
  if (isRunning() && targets_.empty()) armResolveTimer();
}

void FirstRunCoachTour::notifyDeferred() {
  // Several targets leaving in the same turn of the loop share one changed().
  if (notifyScheduled_) return;
  notifyScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!notifyScheduled_) return;
        notifyScheduled_ = false;
        Q_EMIT changed();
      },
      Qt::QueuedConnection);
}

void FirstRunCoachTour::armResolveTimer() {
  cancelResolveTimer();
  resolveTimer_ = timers_->start(debugCoachMarkResolveTimeout, [this] {
    // The handle goes with the firing; forget it before finishing.
    std::unique_ptr<OneShotTimer> fired = std::move(resolveTimer_);
    if (isRunning() && targets_.empty()) finish();
  });
}

std::optional<CoachMarkStop> FirstRunCoachTour::currentStop() const {
  if (!isRunning()) return std::nullopt;
  return coachMarkStops()[static_cast<size_t>(displayIndex())];
}

QString FirstRunCoachTour::currentCaption() const {
  if (!isRunning()) return QString();
  // The targets belong to the live stop, so their captions would be wrong for an earlier stop
  // under review.
  if (!reviewIndex_) {
    for (const Target& target : targets_) {
      if (target.caption) return *target.caption;
    }
  }
  return coachMarkStops()[static_cast<size_t>(displayIndex())].caption;
}

std::optional<CoachMarkStopId> FirstRunCoachTour::liveStopId() const {
  if (!isRunning()) return std::nullopt;
  return coachMarkStops()[static_cast<size_t>(index_)].id;
}

int FirstRunCoachTour::stopNumber() const { return isRunning() ? displayIndex() + 1 : 0; }

bool FirstRunCoachTour::canGoBack() const { return isRunning() && displayIndex() > 0; }

// Not true in a review: the reviewed position is below index_, which is at most 3.
bool FirstRunCoachTour::isLastStop() const { return isRunning() && displayIndex() == kCoachMarkStopCount - 1; }

std::vector<CoachMarkTargetKey> FirstRunCoachTour::targetKeys() const {
  std::vector<CoachMarkTargetKey> keys;
  keys.reserve(targets_.size());
  for (const Target& target : targets_) keys.push_back(target.key);
  return keys;
}

void FirstRunCoachTour::armKeyHandlers() {
  // Reset first, so the old registration is gone before the new one is made; plain assignment
  // would have both in place for a moment.
  escapeHandler_.reset();
  escapeHandler_ = addEarlyKeyHandler([this](QKeyEvent& event) { return handleEscape(event); });
  enterHandler_.reset();
  enterHandler_ = addEarlyKeyHandler([this](QKeyEvent& event) { return handleEnter(event); });
}

void FirstRunCoachTour::disarmKeyHandlers() {
  escapeHandler_.reset();
  enterHandler_.reset();
}

bool FirstRunCoachTour::handleEscape(const QKeyEvent& event) {
  if (!isRunning() || event.type() != QEvent::KeyPress || event.isAutoRepeat() || event.key() != Qt::Key_Escape) {
    return false;
  }
  finish();
  return true;
}

bool FirstRunCoachTour::handleEnter(const QKeyEvent& event) {
  // Skipping auto-repeat means a held Enter moves one step rather than running through several
  // stops.
  if (!isRunning() || event.type() != QEvent::KeyPress || event.isAutoRepeat() || !isEnterKey(event.key())) {
    return false;
  }
  runGuarded(QStringLiteral("coach tour next"), [this] { performNext(); });
  return true;
}

// ---- CoachMarkTarget ----

CoachMarkTarget::CoachMarkTarget(FirstRunCoachTour& tour, CoachMarkStopId stopId, QWidget* child,
                                 CoachMarkTargetOptions options, QWidget* parent)
    : QWidget(parent), tour_(tour), stopId_(stopId), child_(child), options_(std::move(options)) {
  auto* fill = new QVBoxLayout(this);
  // No margins, so the wrapper's rectangle, which the host measures for the spotlight, lies tight
  // around the control.
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  if (child_) fill->addWidget(child_);
  connect(&tour_, &FirstRunCoachTour::changed, this, [this] {
    // The tour empties its list on ending, and rebuild() returns early when nothing runs, so the
    // flag has to fall here. Left true, it would equal `should` in a run after a reset, and the
    // wrapper would not register.
    if (!tour_.isRunning()) registered_ = false;
    rebuild();
  });
  rebuild();
}

CoachMarkTarget::~CoachMarkTarget() {
  // The host dereferences the keys it gets from the tour, so an entry must be removed before its
  // widget is gone.
  if (registered_) {
    registered_ = false;
    tour_.unregisterTarget(this);
  }
}

void CoachMarkTarget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuild();
}

void CoachMarkTarget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden target must let go at once, or the tour waits on nothing: a
  // sync already scheduled waits for a frame a hidden widget never draws.
  rebuild();
  if (tour_.isRunning()) sync();
}

void CoachMarkTarget::rebuild() {
  if (!tour_.isRunning()) return;
  watchNavigator();
  // Kept for the later sync, which does not ask again; a route change comes back through rebuild()
  // by the navigator connection.
  routeIsCurrent_ = isRouteCurrent(this);
  scheduleSync();
}

void CoachMarkTarget::watchNavigator() {
  Navigator* navigator = Navigator::of(this);
  // Looked up on each rebuild, since a wrapper built without a parent may get its navigator later
  // or move under another one.
  if (!navigator || watchedNavigator_ == navigator) return;
  if (watchedNavigator_) disconnect(watchedNavigator_, nullptr, this, nullptr);
  watchedNavigator_ = navigator;
  connect(navigator, &Navigator::currentRouteChanged, this, [this] { rebuild(); });
}

void CoachMarkTarget::scheduleSync() {
  if (syncScheduled_) return;
  syncScheduled_ = true;
  // A covered target draws no frame; it still has to let go of the tour.
  afterFrameOrNextTurn(this, [this] { sync(); });
}

void CoachMarkTarget::sync() {
  // Cleared first, so that the changed() emitted by registerTarget can schedule the next sync.
  syncScheduled_ = false;
  // Only a target the user can see holds the stop; any other would stop the
  // resolve timer while the tour shows nothing.
  const bool should = isVisible() && routeIsCurrent_ && tour_.liveStopId() == stopId_;
  // Only a transition reaches the tour. This ends the round of register, changed() and sync: the
  // second pass finds both values equal.
  if (should == registered_) return;
  registered_ = should;
  if (should) {
    tour_.registerTarget(stopId_, this, options_.caption, options_.onNext, options_.onFinish);
    ensureVisibleIfOffscreen();
  } else {
    tour_.unregisterTarget(this);
  }
}

void CoachMarkTarget::ensureVisibleIfOffscreen() {
  if (!isVisible() || size().isEmpty()) return;
  QAbstractScrollArea* area = nullptr;
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if ((area = qobject_cast<QAbstractScrollArea*>(p))) break;
  }
  if (!area || !area->isVisible() || area->viewport()->size().isEmpty()) return;
  QWidget* top = window();
  // Both rectangles are put in window coordinates, so they can be compared however deeply the
  // wrapper is nested in the scrolled content.
  const QRect mine(mapTo(top, QPoint(0, 0)), size());
  const QRect viewport(area->viewport()->mapTo(top, QPoint(0, 0)), area->viewport()->size());
  if (mine.top() >= viewport.top() && mine.left() >= viewport.left() && mine.bottom() <= viewport.bottom() &&
      mine.right() <= viewport.right()) {
    return;
  }
  QScrollBar* bar = area->verticalScrollBar();
  // With the bar at 100, the viewport's top at 50 and the target's at 450, the new value is 500,
  // which brings the target to the top edge. A target above the viewport gives a negative
  // difference and scrolls up; the bar clamps to its range.
  bar->setValue(bar->value() + (mine.top() - viewport.top()));
}

// ---- FirstRunCoachTourHost ----

FirstRunCoachTourHost::FirstRunCoachTourHost(FirstRunCoachTour& tour, QWidget* parent)
    : QWidget(parent), tour_(tour), none_(new QWidget(this)) {
  none_->setObjectName(QStringLiteral("first-run-coach-tour-none"));
  none_->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  connect(&tour_, &FirstRunCoachTour::changed, this, &FirstRunCoachTourHost::rebuild);
  // Registered for the host's whole life, unlike the tour's own handlers, which come and go with a
  // run; handleKey lets every key pass while no tour runs.
  keyHandler_ = addEarlyKeyHandler([this](QKeyEvent& event) { return handleKey(event); });
  rebuild();
}

FirstRunCoachTourHost::~FirstRunCoachTourHost() = default;

bool FirstRunCoachTourHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    // Keeps the host above its siblings; the event itself still goes on to the parent.
    raise();
  }
  return QWidget::eventFilter(watched, event);
}

void FirstRunCoachTourHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  none_->setGeometry(rect());
  // A new size moves the targets: rebuild now and find them again.
  rebuild();
}

void FirstRunCoachTourHost::mousePressEvent(QMouseEvent* event) {
  // Inside the overlay's pointer region but on none of its catchers (the
  // ring's band): caught, like the dim around it.
  event->accept();
}

bool FirstRunCoachTourHost::handleKey(const QKeyEvent& event) const {
  if (!tour_.isRunning()) return false;
  const int key = event.key();
  // Neither the event type nor auto-repeat is looked at, so releases and repeats are swallowed
  // along with presses.
  return key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter;
}

void FirstRunCoachTourHost::rebuild() {
  const std::optional<CoachMarkStop> stop = tour_.currentStop();
  if (!stop) {
    // The end removes the overlay at once, fading nothing.
    delete overlay_;
    // Overlays still fading out are no longer overlay_, so they are found and deleted as children.
    for (CoachMarkOverlay* old : findChildren<CoachMarkOverlay*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    shownStop_.reset();
    targetRect_.reset();
    none_->show();
    updateMask();
    return;
  }
  scheduleResolve();
  none_->hide();
  CoachMarkOverlaySpec spec;
  const bool reviewing = tour_.isReviewing();
  // A review shows an earlier stop while the measured rectangle belongs to the live one, so it is
  // left out.
  if (targetRect_ && !reviewing) {
    // From window to host coordinates: with the host at (0, 40) in the window, a target at (100,
    // 140) becomes (100, 100).
    spec.targetRect = QRectF(targetRect_->translated(-mapTo(window(), QPoint(0, 0))));
  }
  spec.screenSize = QSizeF(size());
  spec.caption = coachMarkCaption(tour_.currentCaption());
  // The callbacks capture the tour, which lives as long as the process, and not the host.
  FirstRunCoachTour* tour = &tour_;
  spec.onSkip = [tour] { tour->skip(); };
  spec.onNext = [tour] { tour->performNext(); };
  if (tour_.canGoBack()) spec.onBack = [tour] { tour->goBack(); };
  spec.stopNumber = tour_.stopNumber();
  spec.stopCount = kCoachMarkStopCount;
  spec.isLastStop = tour_.isLastStop();
  spec.reviewing = reviewing;
  // A new rectangle, size or caption for the same stop swaps the overlay at once; only another
  // stop or a switch into or out of review fades. Without an outgoing overlay there is no fade
  // either.
  const bool sameStop = shownStop_ == stop->id && shownReviewing_ == reviewing;
  CoachMarkOverlay* outgoing = overlay_;
  auto* incoming = new CoachMarkOverlay(std::move(spec), this);
  incoming->setProperty("coachStopId", static_cast<int>(stop->id));
  incoming->setGeometry(rect());
  overlay_ = incoming;
  if (outgoing && sameStop) {
    delete outgoing;
  } else if (outgoing) {
    // The old stop takes no input while it fades.
    outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
    fadeOpacity(outgoing, 1.0, 0.0, [outgoing] { outgoing->deleteLater(); });
    fadeOpacity(incoming, 0.0, 1.0, [incoming] { incoming->setGraphicsEffect(nullptr); });
  }
  shownStop_ = stop->id;
  shownReviewing_ = reviewing;
  incoming->show();
  incoming->raise();
  updateMask();
}

void FirstRunCoachTourHost::updateMask() {
  // Empty without an overlay, or while the overlay still waits for its target; the whole host then
  // lets the mouse through.
  const QRegion region = overlay_ ? overlay_->pointerRegion() : QRegion();
  // Where the overlay takes no pointer, the views below get it.
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  if (region.isEmpty()) {
    clearMask();
  } else {
    setMask(region);
  }
}

void FirstRunCoachTourHost::scheduleResolve() {
  if (resolveScheduled_) return;
  resolveScheduled_ = true;
  afterFrameOrNextTurn(this, [this] { resolve(); });
}

void FirstRunCoachTourHost::resolve() {
  resolveScheduled_ = false;
  const std::optional<QRect> rect = tour_.isRunning() ? resolveTargetRect() : std::nullopt;
  // Stops the loop between rebuild() and resolve(): each rebuild schedules a new measurement, and
  // one that gives the same rectangle ends it.
  if (rect == targetRect_) return;
  targetRect_ = rect;
  rebuild();
}

std::optional<QRect> FirstRunCoachTourHost::resolveTargetRect() const {
  std::optional<QRect> united;
  for (CoachMarkTargetKey key : tour_.targetKeys()) {
    // Hidden or zero-sized targets are skipped, so the result is none when nothing is laid out.
    // Two 20 by 20 boxes at (10, 10) and (50, 10) unite to 60 by 20 at (10, 10).
    if (!key->isVisible() || key->size().isEmpty()) continue;
    const QRect box(key->mapTo(key->window(), QPoint(0, 0)), key->size());
    united = united ? united->united(box) : box;
  }
  return united;
}

}  // namespace qv
