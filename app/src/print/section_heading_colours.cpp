/*
 * Derives readable colours for section headings from a theme's chord, text, muted and background
 * colours, and caches them for the process. resolve looks the inputs up under a lock and calls
 * derive on a miss; derive strengthens the muted colour and has shade search two tinted ones,
 * steering their hues away from the chord colour. Every choice is tested with contrast, which
 * rests on relativeLuminance.
 */
#include "print/section_heading_colours.h"

#include "core/process_state.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qv {

namespace {

constexpr qreal kReadable = 4.5;

// Turns an sRGB channel from 0 to 1 into linear light, which luminance has to be summed in.
qreal linear(qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

struct ColourCache {
  std::mutex mutex;
  // Held by pointer, so the reference resolve returns stays valid while the map grows.
  std::unordered_map<QString, std::unique_ptr<SectionHeadingColours>> entries;
};

ColourCache& colourCache() {
  static ColourCache cache;
  return cache;
}

const ProcessStateReset resetColourCache([] { SectionHeadingColours::resetCacheForTesting(); });

// The "=" keeps a theme called "none" apart from no theme at all. The name is filled in last, so a
// "%1" inside it is not taken for a placeholder.
QString keyOf(const QColor& a, const QColor& b, const QColor& c, const QColor& d, const std::optional<QString>& name) {
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(a.rgba(), 8, 16)
      .arg(b.rgba(), 8, 16)
      .arg(c.rgba(), 8, 16)
      .arg(d.rgba(), 8, 16)
      .arg(name ? QStringLiteral("=") + *name : QStringLiteral("none"));
}

QColor shade(const QColor& background, qreal hue) {
  // Searches outwards from the middle lightness in steps of 0.001, lighter before darker, so the
  // first hit is the readable shade nearest to 0.5. The last round tries white and black.
  for (int i = 0; i <= 500; ++i) {
    for (qreal lightness : {0.5 + i / 1000.0, 0.5 - i / 1000.0}) {
      const QColor trial = colourFromHsl(hue, 0.65, lightness);
      if (SectionHeadingColours::contrast(trial, background) >= kReadable) return trial;
    }
  }
  // At a luminance of 0.179 black and white contrast about equally, 0.229 / 0.05 and 1.05 / 0.229
  // both being near 4.58, so each side gets the stronger one.
  return relativeLuminance(background) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

SectionHeadingColours derive(const QColor& chord, const QColor& text, const QColor& muted, const QColor& background) {
  QColor standard = muted;
  // A muted colour that is already readable stays as it is. Otherwise it moves towards the text
  // colour by one percent a step, and at step 100 it is the text colour, whatever its contrast.
  for (int step = 1; step <= 100 && SectionHeadingColours::contrast(standard, background) < kReadable; ++step) {
    standard = lerpColour(muted, text, step / 100.0);
  }
  return {standard, shade(background, SectionHeadingColours::collisionHue(chord, 40)),
          shade(background, SectionHeadingColours::collisionHue(chord, 190))};
}

}  // namespace

qreal hueOf(const QColor& colour) {
  const QRgb rgb = colour.rgb();
  const qreal r = qRed(rgb) / 255.0;
  const qreal g = qGreen(rgb) / 255.0;
  const qreal b = qBlue(rgb) / 255.0;
  const qreal high = std::max({r, g, b});
  const qreal chroma = high - std::min({r, g, b});
  // Greys have no hue; returning 0 here also avoids dividing by zero below.
  if (chroma == 0) return 0;
  qreal h = 0;
  if (high == r) {
    h = std::fmod((g - b) / chroma, 6);
  } else if (high == g) {
    h = (b - r) / chroma + 2;
  } else {
    h = (r - g) / chroma + 4;
  }
  h *= 60;
  // fmod keeps the sign, so reds leaning to blue come out negative: (255, 0, 128) gives about -30,
  // hence 330.
  return h < 0 ? h + 360 : h;
}

qreal relativeLuminance(const QColor& colour) {
  const QRgb rgb = colour.rgb();
  return 0.2126 * linear(qRed(rgb) / 255.0) + 0.7152 * linear(qGreen(rgb) / 255.0) +
         0.0722 * linear(qBlue(rgb) / 255.0);
}

QColor lerpColour(const QColor& a, const QColor& b, qreal t) {
  const QRgb x = a.rgba();
  const QRgb y = b.rgba();
  const auto mix = [t](int p, int q) { return std::clamp(static_cast<int>(std::lround(p + (q - p) * t)), 0, 255); };
  return QColor(mix(qRed(x), qRed(y)), mix(qGreen(x), qGreen(y)), mix(qBlue(x), qBlue(y)), mix(qAlpha(x), qAlpha(y)));
}

QColor colourFromHsl(qreal hue, qreal saturation, qreal lightness) {
  const qreal chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  // The double fmod brings any hue into 0 to 360, negative ones too: -30 becomes 330, which is 5.5
  // in sixths of the circle.
  const qreal h = std::fmod(std::fmod(hue, 360) + 360, 360) / 60;
  const qreal x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  qreal r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = x;
  } else if (h < 2) {
    r = x, g = chroma;
  } else if (h < 3) {
    g = chroma, b = x;
  } else if (h < 4) {
    g = x, b = chroma;
  } else if (h < 5) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  const qreal m = lightness - chroma / 2;
  const auto channel = [m](qreal v) { return std::clamp(static_cast<int>(std::lround((v + m) * 255)), 0, 255); };
  return QColor(channel(r), channel(g), channel(b));
}

const SectionHeadingColours& SectionHeadingColours::resolve(const QColor& chordColour, const QColor& textColour,
                                                            const QColor& mutedColour, const QColor& background,
                                                            const std::optional<QString>& themeName) {
  auto& cache = colourCache();
  // Held while deriving, so threads asking for the same key build it once. The mutex is not
  // recursive: derive must not call resolve or resetCacheForTesting.
  const std::lock_guard lock(cache.mutex);
  auto& entries = cache.entries;
  const QString key = keyOf(background, mutedColour, textColour, chordColour, themeName);
  auto found = entries.find(key);
  if (found == entries.end()) {
    found =
        entries
            .emplace(key,
                     std::make_unique<SectionHeadingColours>(derive(chordColour, textColour, mutedColour, background)))
            .first;
  }
  return *found->second;
}

// The order of the colours does not matter. Equal colours give 1, black on white gives 21.
qreal SectionHeadingColours::contrast(const QColor& a, const QColor& b) {
  const qreal la = relativeLuminance(a);
  const qreal lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

qreal SectionHeadingColours::collisionHue(const QColor& colour, qreal wantedHue) {
  const qreal hue = hueOf(colour);
  const qreal d = std::abs(hue - wantedHue);
  // Hues lie on a circle, so a difference of 330 or more is also within 30 degrees. A chord hue of
  // 60 turns a wanted 40 into 320 but leaves 190 alone; no hue is close to both, so derive's two
  // tints never both move to 320.
  return d <= 30 || d >= 330 ? 320 : wantedHue;
}

void SectionHeadingColours::resetCacheForTesting() {
  auto& cache = colourCache();
  const std::lock_guard lock(cache.mutex);
  // Destroys the entries, so references obtained from resolve must not be used afterwards.
  cache.entries.clear();
}

}  // namespace qv
