#pragma once

// How the root's theme follows the theme mode: a change animates from the
// theme shown to the new one, in place. Nothing is rebuilt, so the routes,
// the focus and the scroll positions stay; each step is a ThemeScope
// change that the dependent views repaint on.
//
// Thread: the UI thread.

#include "ui/theme/app_theme.h"

#include <QObject>
#include <chrono>

class QVariantAnimation;

namespace qv {

class ThemeModeController;
class ThemeScope;

inline constexpr std::chrono::milliseconds kThemeChangeDuration{200};

// `a` at t = 0, `b` at t = 1: every colour interpolated (lerpColor, and the
// extensions' own lerp); every other value, and a colour only one of them
// has, is `a`'s before the half-way point and `b`'s from it.
AppTheme lerpAppTheme(const AppTheme& a, const AppTheme& b, qreal t);

namespace detail {

// Keeps `scope` on the theme of `mode`'s choice, animating each change
// linearly over kThemeChangeDuration from the theme held at that moment
// (a change during a change starts from where the first one was). Both
// must outlive it; it is a child of the scope.
class ThemeTransition : public QObject {
  Q_OBJECT
 public:
  ThemeTransition(ThemeScope& scope, const ThemeModeController& mode);

  // The running animation (objectName "theme-transition"); tests step it.
  QVariantAnimation* animation() const { return animation_; }

 private:
  void start();

  ThemeScope& scope_;
  const ThemeModeController& mode_;
  QVariantAnimation* animation_;
  AppTheme from_;
  AppTheme to_;
};

}  // namespace detail
}  // namespace qv
