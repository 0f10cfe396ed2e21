#pragma once

// The first-run coach tour: after the welcome dialog it walks a new user
// through four controls (a song of the list, the chart's edit control, the
// band chip, the global menu button). FirstRunCoachTour holds the state,
// CoachMarkTarget is what a screen puts around the control of a stop, and
// FirstRunCoachTourHost, laid over the navigator, finds the targets on
// screen, swallows keys while the tour runs and shows the CoachMarkOverlay.
// A tour that was started and ended, however, marks the library with
// "first_run_coach_tour_done" = "true" and never starts again.
//
// States of FirstRunCoachTour:
//
//   idle ──maybeStart (flag not "true", no yield during the read)──▶ running(k = 1)
//
//   running(k) ──notifyAdvance(stop k) / Next at stop 3──▶ running(k + 1)
//   running(k) ──Back (k > 1)──▶ reviewing(j = k − 1)
//   reviewing(j) ──Back (j > 1)──▶ reviewing(j − 1)
//   reviewing(j) ──Next──▶ reviewing(j + 1) while j + 1 < k, else running(k)
//   reviewing(j) ──notifyAdvance(stop k)──▶ running(k + 1)
//   running(4) ──notifyAdvance(appMenu) / Next──▶ finished
//   running, reviewing ──Skip, Done, Escape, yieldToPushedRoute,
//                        resolve timeout──▶ finished
//   finished: nothing leaves it (the flag is written once on entering).
//
// Thread: the UI thread, like every view and handler here.

#include "keyboard/one_shot_timers.h"
#include "ui/onboarding/coach_mark_overlay.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class EarlyKeyHandlerRegistration;
class FirstRunCoachTour;
class SettingsRepository;

// The controls of the tour, in this order; only the first four are stops.
// chartEditorBack and bandHubStartJoin are never live, so targets and
// advance reports naming them have no effect.
enum class CoachMarkStopId { songTile, chartEditControl, bandHubPill, appMenu, chartEditorBack, bandHubStartJoin };

struct CoachMarkStop {
  CoachMarkStopId id;
  // Runs between "**" pairs are shown semi-bold.
  QString caption;

  friend bool operator==(const CoachMarkStop&, const CoachMarkStop&) = default;
};

inline constexpr int kCoachMarkStopCount = 4;

// The four stops of the tour, in order.
const std::array<CoachMarkStop, kCoachMarkStopCount>& coachMarkStops();

// The caption a chart view's narrow top bar gives the global menu button
// when it stands in for the edit control at stop 2.
QString narrowBarEditCaption();

// How long a live stop waits for a target before the tour ends.
inline constexpr std::chrono::milliseconds debugCoachMarkResolveTimeout{4000};

// The settings key of the done flag.
inline const QString kCoachTourDoneKey = QStringLiteral("first_run_coach_tour_done");

// A target's key: the CoachMarkTarget's box, whose identity the tour keeps.
using CoachMarkTargetKey = const QWidget*;

// Opens the settings dialog from a context with the repository the tour was
// started with; the finish of the last stop's Next runs it.
using CoachTourSettingsOpener = std::function<void(QWidget* context, std::shared_ptr<const SettingsRepository>)>;

class FirstRunCoachTour : public QObject {
  Q_OBJECT
 public:
  enum class State { idle, running, reviewing, finished };

  ~FirstRunCoachTour() override;

  // The one tour of the process.
  static FirstRunCoachTour& instance();
  // Puts the tour back as a fresh process has it (tests; the process
  // state reset runs it).
  void resetForTesting();

  // The timers of the resolve timeout (tests give their FakeTimers); the
  // system's by default. Not owned.
  void useTimers(OneShotTimers& timers) { timers_ = &timers; }
  // What opens the settings dialog at the end: showSettingsDialog on its
  // Appearance tab unless replaced (tests observe it so).
  void setSettingsOpener(CoachTourSettingsOpener opener) { openSettings_ = std::move(opener); }

  // Reads the done flag and starts at stop 1 unless it is "true", the tour
  // already runs or ran, or a yield came during the read. A failing read
  // leaves the tour idle and reaches the caller.
  QCoro::Task<> maybeStart(std::shared_ptr<const SettingsRepository> settings);
  // The user used the control of `stop`: the live stop advances (ending a
  // review); any other stop changes nothing.
  void notifyAdvance(CoachMarkStopId stop);
  // The card's Next / Open Settings and the Enter key. May throw what a
  // target's action throws, after the tour's own change.
  void performNext();
  // The card's Back.
  void goBack();
  // Skip and Done: ends the tour.
  void skip() { finish(); }
  // Code that pushes a route over the application: ends a running tour and
  // drops a start whose read is in flight.
  void yieldToPushedRoute();

  // For CoachMarkTarget only. Ignored unless the tour runs, `stop` is the
  // live stop and `key` is new.
  void registerTarget(CoachMarkStopId stop, CoachMarkTargetKey key, std::optional<QString> caption,
                      std::function<void()> onNext, std::function<void()> onFinish);
  void unregisterTarget(CoachMarkTargetKey key);

  State state() const { return state_; }
  bool isRunning() const { return state_ == State::running || state_ == State::reviewing; }
  bool isReviewing() const { return state_ == State::reviewing; }
  // The displayed stop, or none when not running.
  std::optional<CoachMarkStop> currentStop() const;
  // The live stop's id (a review does not change it), or none when not
  // running.
  std::optional<CoachMarkStopId> liveStopId() const;
  // The first caption override of the live stop's targets, else the
  // displayed stop's caption (always while reviewing); "" when not running.
  QString currentCaption() const;
  // 1 .. 4 while running, else 0.
  int stopNumber() const;
  bool canGoBack() const;
  bool isLastStop() const;
  // The registered keys, in registration order.
  std::vector<CoachMarkTargetKey> targetKeys() const;
  // The armed resolve timer exists.
  bool isResolveTimerArmed() const { return resolveTimer_ != nullptr; }

 Q_SIGNALS:
  // Any of the read-only values above may have changed.
  void changed();

 private:
  FirstRunCoachTour();

  struct Target {
    QPointer<const QWidget> box;
    CoachMarkTargetKey key;
    std::optional<QString> caption;
    std::function<void()> onNext;
    std::function<void()> onFinish;
  };

  int displayIndex() const { return reviewIndex_.value_or(index_); }
  void start(std::shared_ptr<const SettingsRepository> settings);
  void advance();
  void finish();
  void armResolveTimer();
  void cancelResolveTimer() { resolveTimer_.reset(); }
  void notifyDeferred();
  void armKeyHandlers();
  void disarmKeyHandlers();
  bool handleEscape(const QKeyEvent& event);
  bool handleEnter(const QKeyEvent& event);

  State state_ = State::idle;
  int index_ = 0;
  std::optional<int> reviewIndex_;
  // The targets of the live stop, in registration order.
  std::vector<Target> targets_;
  std::shared_ptr<const SettingsRepository> settings_;
  std::unique_ptr<OneShotTimer> resolveTimer_;
  bool notifyScheduled_ = false;
  int generation_ = 0;
  OneShotTimers* timers_;
  CoachTourSettingsOpener openSettings_;
  std::unique_ptr<EarlyKeyHandlerRegistration> escapeHandler_;
  std::unique_ptr<EarlyKeyHandlerRegistration> enterHandler_;
};

// What a target does at its stop; all optional.
struct CoachMarkTargetOptions {
  // What Next does at this stop.
  std::function<void()> onNext{};
  // Run instead of the settings dialog when Next ends the tour here.
  std::function<void()> onFinish{};
  // Replaces the stop's caption while this target is registered.
  std::optional<QString> caption{};
};

// The box a screen puts around the control of a stop. While the tour runs,
// it is shown, its route is current and its stop is live, it registers
// itself with the tour after it was drawn, and scrolls its nearest scroll
// area so that its top is at the viewport's top when it is not wholly
// inside it. Hidden, it lets go of the tour.
class CoachMarkTarget : public QWidget {
  Q_OBJECT
 public:
  // Takes `child`.
  CoachMarkTarget(FirstRunCoachTour& tour, CoachMarkStopId stopId, QWidget* child, CoachMarkTargetOptions options = {},
                  QWidget* parent = nullptr);
  ~CoachMarkTarget() override;

  CoachMarkStopId stopId() const { return stopId_; }
  QWidget* child() const { return child_; }
  const CoachMarkTargetOptions& options() const { return options_; }
  bool isRegistered() const { return registered_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void scheduleSync();
  void sync();
  void ensureVisibleIfOffscreen();
  void watchNavigator();

  FirstRunCoachTour& tour_;
  CoachMarkStopId stopId_;
  QWidget* child_;
  CoachMarkTargetOptions options_;
  bool registered_ = false;
  bool syncScheduled_ = false;
  bool routeIsCurrent_ = true;
  QPointer<QObject> watchedNavigator_;
};

// Laid over the navigator (and so over every route and dialog on it),
// below the window's overlay layer: shows the overlay of the displayed stop,
// cross-fading between stops over 150 ms, and while the tour runs takes
// every key but Escape, Enter and Numpad Enter, which go on to the tour's
// own handlers. It follows its parent's size. Where it shows no card or
// dim, the pointer reaches the views below.
class FirstRunCoachTourHost : public QWidget {
  Q_OBJECT
 public:
  explicit FirstRunCoachTourHost(FirstRunCoachTour& tour, QWidget* parent = nullptr);
  ~FirstRunCoachTourHost() override;

  // The union of the registered targets in window coordinates, as last
  // resolved; none while none is laid out.
  const std::optional<QRect>& targetRect() const { return targetRect_; }
  // The overlay shown now (the incoming one during a fade), or null.
  CoachMarkOverlay* overlay() const { return overlay_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void scheduleResolve();
  void resolve();
  std::optional<QRect> resolveTargetRect() const;
  bool handleKey(const QKeyEvent& event) const;
  void updateMask();

  FirstRunCoachTour& tour_;
  std::optional<QRect> targetRect_;
  bool resolveScheduled_ = false;
  QPointer<CoachMarkOverlay> overlay_;
  std::optional<CoachMarkStopId> shownStop_;
  bool shownReviewing_ = false;
  QWidget* none_;
  std::unique_ptr<EarlyKeyHandlerRegistration> keyHandler_;
};

// The time a stop change cross-fades.
inline constexpr std::chrono::milliseconds kCoachStopFadeDuration{150};

}  // namespace qv
