#pragma once

// HCT, the Material colour space: CAM16 hue and chroma with CIE L* as tone,
// and the solver that finds the sRGB colour of a hue, chroma and tone (the
// closest chroma in gamut when the asked one is not). Pure; any thread.

#include <QtGui/qrgb.h>

namespace qv::color {

struct Hct {
  double hue;
  double chroma;
  double tone;

  static Hct of(QRgb argb);
};

// The colour of `tone` at `hue` with `chroma`, or with the most chroma the
// sRGB gamut holds at that hue and tone.
QRgb argbFromHct(double hue, double chroma, double tone);

// The tones of one hue and chroma.
struct TonalPalette {
  double hue;
  double chroma;

  QRgb tone(double t) const { return argbFromHct(hue, chroma, t); }
};

}  // namespace qv::color
