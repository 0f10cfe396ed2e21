/*
 * Turns a theme into the QPalette that Qt's widgets draw with. One pass gives a role the same
 * colour in the Active and Inactive groups; the Disabled group is then worked out from those
 * entries and from the scheme's on-surface colour. Nothing is kept between calls, and ThemeScope
 * hands the result to its host when it is made and whenever its theme is set.
 */
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_extensions.h"

#include <QPalette>

namespace qv {

namespace {

// Disabled content is on-surface at 0.38, disabled fills at 0.12.
QColor paletteFaded(QColor c, qreal opacity) {
  // Replaces the alpha and does not scale it, so a colour that was already translucent ends at
  // `opacity` too.
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

}  // namespace

QPalette paletteOf(const AppTheme& theme) {
  const ColorScheme& s = theme.scheme;
  QPalette p;
  const auto both = [&p](QPalette::ColorRole role, const QColor& c) {
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
  };
  both(QPalette::Window, theme.pageBackground);
  both(QPalette::WindowText, s.onSurface);
  both(QPalette::Base, s.surfaceContainerHighest);
  both(QPalette::AlternateBase, s.surfaceContainerLow);
  both(QPalette::Text, s.onSurface);
  both(QPalette::PlaceholderText, theme.looks.textField.hint.color);
  both(QPalette::Button, s.surfaceContainerHigh);
  both(QPalette::ButtonText, s.onSurface);
  both(QPalette::BrightText, s.error);
  both(QPalette::Highlight, s.primary);
  both(QPalette::HighlightedText, s.onPrimary);
  both(QPalette::Link, theme.accent());
  both(QPalette::LinkVisited, theme.accent());
  both(QPalette::ToolTipBase, theme.colors.tooltip);
  both(QPalette::ToolTipText, theme.colors.tooltipText);
  both(QPalette::Light, s.surfaceContainerHighest);
  both(QPalette::Midlight, s.surfaceContainerHigh);
  both(QPalette::Mid, s.outlineVariant);
  both(QPalette::Dark, s.outline);
  both(QPalette::Shadow, s.shadow);

  // Surfaces look the same when disabled. This reads the Active entries back, so it has to come
  // after the calls of `both`.
  for (QPalette::ColorRole role :
       {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Light, QPalette::Midlight, QPalette::Mid,
        QPalette::Dark, QPalette::Shadow, QPalette::ToolTipBase, QPalette::ToolTipText}) {
    p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
  }
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText, QPalette::PlaceholderText,
        QPalette::Link, QPalette::LinkVisited, QPalette::HighlightedText}) {
    p.setColor(QPalette::Disabled, role, paletteFaded(s.onSurface, 0.38));
  }
  // The disabled button is mixed with its own fill, where the highlight below stays translucent:
  // an on-surface channel of 0 over 200 gives 176.
  p.setColor(QPalette::Disabled, QPalette::Button, layOver(s.onSurface, 0.12, s.surfaceContainerHigh));
  p.setColor(QPalette::Disabled, QPalette::Highlight, paletteFaded(s.onSurface, 0.12));
  return p;
}

}  // namespace qv
