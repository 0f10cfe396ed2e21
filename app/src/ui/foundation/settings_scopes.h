#pragma once

// The display-settings scopes: each publishes one controller to the views
// below its host. `of` answers the controller of the nearest scope of its
// kind and registers the view as dependent (it is updated, and gets a
// ScopeChangeEvent, at each change). Outside every scope the five
// settings-table kinds answer their one process-wide inert fallback; the
// theme mode has none, since every screen sits below the root's scopes.
//
// The root nests them, outermost first: keyboard hints, chord shading,
// section colour, theme mode, chart font, chord notation, chord position.
//
// Thread: the UI thread.

#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "ui/foundation/scope.h"

namespace qv {

// A scope publishing a controller that outlives it.
template <class Controller>
class ControllerScope : public Scope {
 public:
  ControllerScope(QWidget* host, Controller& controller) : Scope(host), controller_(controller) {}
  Controller& controller() const { return controller_; }

 protected:
  // The controller of the nearest scope of kind S above `view`, or
  // `fallback`; `view` depends on it from now on.
  template <class S>
  static Controller* lookup(QWidget* view, Controller* fallback) {
    S* scope = scopeOf<S>(view);
    Controller* found = scope ? &scope->controller() : fallback;
    if (found) dependOn(view, found, &SettingNotifier::changed);
    return found;
  }

 private:
  Controller& controller_;
};

class ThemeModeScope : public ControllerScope<ThemeModeController> {
  Q_OBJECT
 public:
  using ControllerScope::ControllerScope;
  // Throws StateError when no scope stands above `view`.
  static ThemeModeController& of(QWidget* view);
};

class ChartFontScope : public ControllerScope<ChartFontController> {
  Q_OBJECT
 public:
  using ControllerScope::ControllerScope;
  static ChartFontController& of(QWidget* view);
};

class ChordNotationScope : public ControllerScope<ChordNotationController> {
  Q_OBJECT
 public:
  using ControllerScope::ControllerScope;
  static ChordNotationController& of(QWidget* view);
  // The current notation, without making `view` depend on it (for a value
  // needed once, as inside an action).
  static ChordNotation read(const QWidget* view);
};

class ChordPositionScope : public ControllerScope<ChordPositionController> {
  Q_OBJECT
 public:
  using ControllerScope::ControllerScope;
  static ChordPositionController& of(QWidget* view);
};

class ChordShadingScope : public ControllerScope<ChordShadingController> {
  Q_OBJECT
 public:
  using ControllerScope::ControllerScope;
  static ChordShadingController& of(QWidget* view);
};

class SectionColourScope : public ControllerScope<SectionColourController> {
  Q_OBJECT
 public:
  using ControllerScope::ControllerScope;
  static SectionColourController& of(QWidget* view);
};

}  // namespace qv
