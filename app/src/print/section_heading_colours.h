#pragma once

// The heading colours of sections, derived from a theme (or from paper) so
// that they stay readable on its background. The chart canvas and the
// printed sheet share them. Pure but for the process-wide cache, which is
// used from the UI thread and from print workers alike.

#include <QColor>
#include <QString>
#include <optional>

namespace qv {

// The three heading text colours of one theme: most sections, choruses,
// bridges.
struct SectionHeadingColours {
  QColor standard;
  QColor chorus;
  QColor bridge;

  // The cached colours for this key, derived on first request; the same
  // object for the same key for the life of the process.
  static const SectionHeadingColours& resolve(const QColor& chordColour, const QColor& textColour,
                                              const QColor& mutedColour, const QColor& background,
                                              const std::optional<QString>& themeName = std::nullopt);
  // The WCAG 2 contrast ratio of two colours.
  static qreal contrast(const QColor& a, const QColor& b);
  // 320 when `colour`'s hue lies within 30° of `wantedHue`, else `wantedHue`.
  static qreal collisionHue(const QColor& colour, qreal wantedHue);
  // Empties the cache. Tests only.
  static void resetCacheForTesting();
};

// The WCAG 2 relative luminance of `colour` (its alpha ignored).
qreal relativeLuminance(const QColor& colour);
// The HSL hue of `colour` in degrees, 0 for greys (where QColor answers −1).
qreal hueOf(const QColor& colour);
// Each channel and alpha `t` of the way from `a` to `b`, rounded.
QColor lerpColour(const QColor& a, const QColor& b, qreal t);
// The opaque colour of HSL `hue` (degrees), `saturation` and `lightness`.
QColor colourFromHsl(qreal hue, qreal saturation, qreal lightness);

}  // namespace qv
