#pragma once

// The theme's two extensions of the application's own: the accents and the
// tag colours. Pure values; any thread (of() reads a widget: UI thread).

#include "settings/app_theme_choice.h"

#include <QColor>
#include <array>
#include <optional>

class QWidget;

namespace qv {

struct AppTheme;

// Per channel, p * top + (1 - p) * bottom, rounded: `top` at opacity `p`
// laid over `bottom`.
QColor layOver(const QColor& top, qreal p, const QColor& bottom);

// Per channel, alpha too: `from` at t = 0, `to` at t = 1, rounded.
QColor lerpColor(const QColor& from, const QColor& to, qreal t);

// The link accent (links, the selected tab label, floating field labels,
// outlined buttons) and the chord accent (chord names).
struct AppAccents {
  QColor accent;
  QColor chordAccent;

  // Both colours interpolated; against no accents it keeps itself.
  AppAccents lerp(const std::optional<AppAccents>& other, qreal t) const;

  bool operator==(const AppAccents&) const = default;
};

// The eighteen tag colours, numbered 1 … 18; slot 9 is the neutral grey.
class TagPalette {
 public:
  static constexpr int kSlots = 18;
  static constexpr int kNeutralSlot = 9;

  explicit TagPalette(const std::array<QColor, kSlots>& colors) : colors_(colors) {}

  // The built-in palette of a brightness.
  static const TagPalette& builtIn(ThemeBrightness brightness);
  // The palette of `theme`, or the built-in one of its brightness when it
  // has none.
  static const TagPalette& of(const AppTheme& theme);
  // The palette of the theme above `view` (themeOf, so `view` depends on
  // it).
  static const TagPalette& of(QWidget* view);

  // Slot `number` for 1 ≤ number ≤ 18; the grey of slot 9 for anything else.
  QColor color(int number) const;
  const std::array<QColor, kSlots>& colors() const { return colors_; }

  // Slot by slot; against no palette it keeps itself.
  TagPalette lerp(const std::optional<TagPalette>& other, qreal t) const;

  bool operator==(const TagPalette&) const = default;

 private:
  std::array<QColor, kSlots> colors_;
};

}  // namespace qv
