/*
 * Holds the callbacks and small facts behind three application-wide menu actions, each in a
 * singleton created on first use. Other code binds callbacks or sets values, and the menu later
 * reads and runs them. Running an action that was never bound does nothing.
 */
#include "menu/menu_states.h"

#include "core/process_state.h"
#include "ui/onboarding/first_run_coach_tour.h"

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// Resets the three states together; a state added to this file needs its own line here.
const ProcessStateReset resetStates([] {
  BandMenuState::instance().resetForTesting();
  TrashMenuState::instance().resetForTesting();
  VideoPositionMenuState::instance().resetForTesting();
});

}  // namespace

BandMenuState& BandMenuState::instance() {
  static BandMenuState state;
  return state;
}

void BandMenuState::resetForTesting() {
  openBandHub_ = {};
  bandName_.reset();
}

QString BandMenuState::menuLabel() const { return bandName_ ? u"Band Hub - "_s + *bandName_ : u"Band Hub"_s; }

void BandMenuState::open(QWidget* context) {
  // Must come before the tour is touched, or the tour would move on although no band hub opens.
  if (!openBandHub_) return;
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  if (tour.isRunning() && tour.liveStopId() == CoachMarkStopId::bandHubPill) {
    tour.notifyAdvance(CoachMarkStopId::bandHubPill);
  } else {
    tour.yieldToPushedRoute();
  }
  // A copy: the opener may bind a new one while it runs.
  const Opener opener = openBandHub_;
  opener(context);
}

void BandMenuState::openFromShortcut(QWidget* context) {
  if (FirstRunCoachTour::instance().isRunning()) return;
  open(context);
}

TrashMenuState& TrashMenuState::instance() {
  static TrashMenuState state;
  return state;
}

void TrashMenuState::resetForTesting() {
  hasItems_ = false;
  openTrash_ = {};
}

std::optional<QCoro::Task<>> TrashMenuState::open(QWidget* context) {
  // None lets the caller tell "nothing was opened" from a task it has to run.
  if (!openTrash_) return std::nullopt;
  return openTrash_(context);
}

VideoPositionMenuState& VideoPositionMenuState::instance() {
  static VideoPositionMenuState state;
  return state;
}

void VideoPositionMenuState::resetForTesting() {
  hasDockedVideo_ = {};
  resetPosition_ = {};
}

void VideoPositionMenuState::bind(std::function<bool()> hasDockedVideo, std::function<void()> resetPosition) {
  hasDockedVideo_ = std::move(hasDockedVideo);
  resetPosition_ = std::move(resetPosition);
}

// The first test matters: calling an empty std::function throws.
bool VideoPositionMenuState::isAvailable() const { return hasDockedVideo_ && hasDockedVideo_(); }

void VideoPositionMenuState::reset() {
  if (!resetPosition_) return;
  // A copy, so the callback may bind new callbacks while it runs.
  const std::function<void()> run = resetPosition_;
  run();
}

}  // namespace qv
