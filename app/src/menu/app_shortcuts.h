#pragma once

// The one app-wide shortcut layer. The root places it above the navigator,
// so a key that no screen or dialog takes bubbles up to it: F11 toggles
// full screen, F2 and backquote the global menu, Esc pops the current page
// (its leave check may keep it), F1 shows the universal help, Ctrl+Z runs
// an armed undo, and Ctrl+Enter, Ctrl+F and "/" are consumed so that they
// reach nothing else when nothing below took them. It also hands the
// process-wide objects of the keyboard road to the screens below it.
//
// Thread: the UI thread.

#include "ui/keyboard/shortcut_layer.h"

#include <memory>

namespace qv {

class BandMenuState;
class GlobalMenuController;
class NumpadTextNavigation;
class TrashMenuState;
class UnsavedChangesGuard;
class VideoPositionMenuState;

// What the layers of the keyboard road share; each lives as long as the
// process (app/main resolves them; tests hand the same ones).
struct AppShortcutsServices {
  GlobalMenuController* menu;
  UnsavedChangesGuard* leaveChecks;
  BandMenuState* band;
  TrashMenuState* trash;
  VideoPositionMenuState* video;
};

class AppShortcuts : public ShortcutLayer {
  Q_OBJECT
 public:
  // Installs NumpadTextNavigation on the application for as long as the
  // layer lives. Every member of `services` must be set and outlive it.
  explicit AppShortcuts(AppShortcutsServices services, QWidget* parent = nullptr);
  ~AppShortcuts() override;

  const AppShortcutsServices& services() const { return services_; }

  // The layer at or above `view` (through overlay owners), or null.
  static AppShortcuts* of(const QWidget* view);

 private:
  AppShortcutsServices services_;
  std::unique_ptr<NumpadTextNavigation> numpad_;
};

}  // namespace qv
