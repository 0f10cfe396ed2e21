#include "ui/window/desktop_window_placement_controller.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/log.h"
#include "settings/shared_preferences.h"
#include "ui/window/screen_info.h"

#include <qcoro/qcorotimer.h>
#include <algorithm>
#include <chrono>

namespace qv {
namespace {

QString key(const char16_t* name) { return QStringView(name).toString(); }

// A stored value as the log shows it.
QString rawText(const Value* value) {
  if (!value) return QStringLiteral("null");
  if (value->isString()) return value->toString();
  return value->debugText();
}

std::optional<double> readBound(const SharedPreferences& preferences, const QString& name) {
  const Value* value = preferences.get(name);
  if (!value) return std::nullopt;
  if (!value->isNumber()) throw FormatError(name + QStringLiteral(" is not a number: ") + rawText(value));
  return value->toDouble();
}

bool readMaximized(const SharedPreferences& preferences) {
  const QString name = key(kWindowWasMaximizedKey);
  const Value* value = preferences.get(name);
  if (!value) return false;
  if (!value->isBool()) throw FormatError(name + QStringLiteral(" is not a bool: ") + rawText(value));
  return value->toBool();
}

WindowPlacementDisplay toPlacementDisplay(const ScreenDisplay& display) {
  return {display.id, display.visibleArea.value_or(display.area)};
}

}  // namespace

std::optional<SavedWindowPlacement> loadSavedWindowPlacement(const SharedPreferences& preferences, bool withPosition) {
  try {
    auto x = readBound(preferences, key(kWindowBoundsXKey));
    auto y = readBound(preferences, key(kWindowBoundsYKey));
    if (!withPosition) {
      x = x.value_or(0);
      y = y.value_or(0);
    }
    const auto width = readBound(preferences, key(kWindowBoundsWidthKey));
    const auto height = readBound(preferences, key(kWindowBoundsHeightKey));
    const bool maximized = readMaximized(preferences);
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return SavedWindowPlacement{QRectF(*x, *y, *width, *height), maximized};
  } catch (const FormatError& error) {
    const auto raw = [&](const char16_t* name) { return rawText(preferences.get(key(name))); };
    debugLog(QStringLiteral("WindowPlacement: failed to parse saved window bounds (x=%1, y=%2, width=%3, height=%4) - "
                            "falling back to computed placement. %5")
                 .arg(raw(kWindowBoundsXKey), raw(kWindowBoundsYKey), raw(kWindowBoundsWidthKey),
                      raw(kWindowBoundsHeightKey), error.message()));
    return std::nullopt;
  }
}

DesktopWindowPlacementController::DesktopWindowPlacementController(WindowController& window, ScreenInfo& screens,
                                                                   PreferencesSource source)
    : window_(window), screens_(screens), source_(std::move(source)) {
  // Started now so that the load is usually done by the time restore asks.
  runDetached(QStringLiteral("Window placement preferences"),
              [](QCoro::Task<SharedPreferences*> load) -> QCoro::Task<> {
                try {
                  co_await std::move(load);
                } catch (...) {
                  // restoreBeforeShow meets the same failure and goes on without placement.
                }
              }(preferences()));
}

QCoro::Task<SharedPreferences*> DesktopWindowPlacementController::preferences() { return preferences_.get(source_); }

std::vector<WindowPlacementDisplay> DesktopWindowPlacementController::allDisplays() {
  std::vector<WindowPlacementDisplay> result;
  for (const ScreenDisplay& display : screens_.displays()) result.push_back(toPlacementDisplay(display));
  return result;
}

// Some window managers report neither full screen nor maximised in passing,
// on the way into or out of those states, while the window already (or
// still) fills a display: such bounds are not the ones it goes back to.
bool DesktopWindowPlacementController::fillsADisplay(QRectF bounds) {
  try {
    for (const ScreenDisplay& display : screens_.displays()) {
      if (bounds == display.area || bounds == display.visibleArea) return true;
    }
  } catch (...) {
    // Without the displays the bounds count as they are.
  }
  return false;
}

QString DesktopWindowPlacementController::primaryDisplayId() {
  if (auto id = screens_.primaryDisplayId()) return *id;
  const auto displays = allDisplays();
  return displays.empty() ? QString() : displays.front().id;
}

QCoro::Task<> DesktopWindowPlacementController::restoreBeforeShow() {
  try {
    SharedPreferences* preferences = co_await this->preferences();
    const bool positions = window_.positionsWindows();
    const auto saved = loadSavedWindowPlacement(*preferences, positions);
    const auto displays = allDisplays();
    if (displays.empty()) co_return;
    const QString primary = primaryDisplayId();
    auto resolved = resolveWindowPlacement(screens_.cursorPoint(), displays, primary, saved);
    if (!positions) {
      // The saved size whatever position it was saved with, never below the
      // minimum, where the window already is.
      if (saved) {
        resolved = {QRectF(QPointF(), QSizeF(std::max(saved->bounds.width(), kMinWindowWidth),
                                             std::max(saved->bounds.height(), kMinWindowHeight))),
                    saved->maximized};
      }
      const QRectF now = co_await window_.bounds();
      resolved.bounds.moveTopLeft(now.topLeft());
    }
    lastNormalBounds_ = resolved.bounds;
    co_await window_.setBounds(resolved.bounds);
    if (resolved.maximized) co_await window_.maximize();
  } catch (...) {
    // The window opens with whatever was applied so far.
    debugLog(QStringLiteral("WindowPlacement: restore failed: ") + describeException(std::current_exception()));
  }
}

void DesktopWindowPlacementController::queueSave() {
  saveRequested_ = true;
  if (saveInFlight_) return;
  saveInFlight_ = true;
  runDetached(QStringLiteral("Window placement save"), drainSaveQueue(shared_from_this()));
}

QCoro::Task<> DesktopWindowPlacementController::drainSaveQueue(std::shared_ptr<DesktopWindowPlacementController> self) {
  while (self->saveRequested_) {
    self->saveRequested_ = false;
    // One turn of the event loop, so that a burst of events costs one save.
    auto turning = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await turning;
    co_await self->saveCurrentPlacement();
  }
  self->saveInFlight_ = false;
}

QCoro::Task<> DesktopWindowPlacementController::saveCurrentPlacement() {
  try {
    const bool fullScreen = co_await window_.isFullScreen();
    if (fullScreen) co_return;
    const bool maximized = co_await window_.isMaximized();
    // A maximised window saves the size it goes back to.
    if (!maximized) {
      const QRectF now = co_await window_.bounds();
      if (!fillsADisplay(now)) lastNormalBounds_ = now;
    }
    if (!lastNormalBounds_) co_return;
    const QRectF bounds = *lastNormalBounds_;
    SharedPreferences* preferences = co_await this->preferences();
    if (window_.positionsWindows()) {
      co_await preferences->setDouble(key(kWindowBoundsXKey), bounds.x());
      co_await preferences->setDouble(key(kWindowBoundsYKey), bounds.y());
    }
    co_await preferences->setDouble(key(kWindowBoundsWidthKey), bounds.width());
    co_await preferences->setDouble(key(kWindowBoundsHeightKey), bounds.height());
    co_await preferences->setBool(key(kWindowWasMaximizedKey), maximized);
  } catch (...) {
    // A failed save writes what it could; the user is told nothing.
    debugLog(QStringLiteral("WindowPlacement: save failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace qv
