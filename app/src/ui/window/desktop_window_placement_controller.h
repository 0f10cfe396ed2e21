#pragma once

#include "core/shared_result.h"
#include "settings/shared_preferences.h"
#include "ui/window/window_placement.h"
#include "ui/window/window_placement_resolver.h"

#include <QRectF>
#include <memory>
#include <optional>

namespace qv {

class ScreenInfo;
class SharedPreferences;

// The preference keys of the saved window.
inline constexpr char16_t kWindowBoundsXKey[] = u"window_bounds_x";
inline constexpr char16_t kWindowBoundsYKey[] = u"window_bounds_y";
inline constexpr char16_t kWindowBoundsWidthKey[] = u"window_bounds_width";
inline constexpr char16_t kWindowBoundsHeightKey[] = u"window_bounds_height";
inline constexpr char16_t kWindowWasMaximizedKey[] = u"window_was_maximized";

// Puts the window back where the user left it before its first show, and
// saves its placement to the device preferences on every move, resize,
// maximise and restore (never while full screen; bounds that fill a display
// while the window says it is neither maximised nor full screen are taken
// for a state change in passing and leave the saved normal bounds as they
// are). Where the platform keeps
// window positions to itself (Wayland), only the size and the maximised
// state are restored and saved: no position is applied, and none written.
//
// Saves run one after another: events that arrive while one runs fold into
// at most one further save, which reads the window afresh, so the last
// position is always the one written.
//
// Thread: the UI thread. Make it with std::make_shared: a running save
// keeps the controller alive.
class DesktopWindowPlacementController final : public WindowPlacement,
                                               public std::enable_shared_from_this<DesktopWindowPlacementController> {
 public:
  // Starts loading the preferences from `source`. `window` and `screens`
  // are not owned and must outlive the controller.
  DesktopWindowPlacementController(WindowController& window, ScreenInfo& screens, PreferencesSource source);

  // Never fails: with no displays, or any failure on the way, the window
  // keeps what it has (a failure writes one debug line).
  QCoro::Task<> restoreBeforeShow() override;

  void onWindowMaximize() override { queueSave(); }
  void onWindowUnmaximize() override { queueSave(); }
  void onWindowResized() override { queueSave(); }
  void onWindowMoved() override { queueSave(); }

  // True while a save runs or waits for its turn.
  bool saving() const { return saveInFlight_; }

 private:
  QCoro::Task<SharedPreferences*> preferences();
  std::vector<WindowPlacementDisplay> allDisplays();
  QString primaryDisplayId();
  bool fillsADisplay(QRectF bounds);
  void queueSave();
  static QCoro::Task<> drainSaveQueue(std::shared_ptr<DesktopWindowPlacementController> self);
  QCoro::Task<> saveCurrentPlacement();

  WindowController& window_;
  ScreenInfo& screens_;
  PreferencesSource source_;
  SharedResult<SharedPreferences*> preferences_;
  std::optional<QRectF> lastNormalBounds_;
  bool saveRequested_ = false;
  bool saveInFlight_ = false;
};

// The saved placement in `preferences`: none when a bound is missing (with
// `withPosition` false, a missing position counts as the origin) or the
// size is not positive. A value of the wrong type logs one
// "WindowPlacement: failed to parse saved window bounds (…)" line and gives
// none.
std::optional<SavedWindowPlacement> loadSavedWindowPlacement(const SharedPreferences& preferences,
                                                             bool withPosition = true);

}  // namespace qv
