#pragma once

// Colour appearance under CAM16 with the standard viewing conditions of the
// Material colour system (D65 white, L* 50 background, average surround),
// and the sRGB and CIE L* conversions around it. Pure; any thread.

#include <QtGui/qrgb.h>
#include <array>

namespace qv::color {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 operator*(const Mat3& m, const Vec3& v);
Mat3 inverse(const Mat3& m);

inline constexpr Mat3 kXyzFromLinearSrgb = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// An sRGB channel 0 … 255 (fractions allowed) as linear light 0 … 100, and
// back, exactly or rounded and clamped to a channel.
double linearized(double channel);
double delinearizedExact(double linear);
int delinearized(double linear);
QRgb argbFromLinear(const Vec3& linear);

// CIE L* from relative luminance Y (0 … 100) and back.
double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarOf(QRgb argb);
// The grey of lightness `lstar`.
QRgb argbFromLstar(double lstar);

double sanitizeDegrees(double degrees);

struct ViewingConditions {
  double n;
  double aw;
  double nbb;
  double ncb;
  double c;
  double nc;
  Vec3 rgbD;
  double fl;
  double flRoot;
  double z;
};

const ViewingConditions& standardViewingConditions();

// The CAM16 matrix from XYZ to cone responses.
inline constexpr Mat3 kCam16FromXyz = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

struct Cam16 {
  double hue;  // degrees, 0 ≤ hue < 360
  double chroma;
  double j;  // lightness

  static Cam16 of(QRgb argb);
};

}  // namespace qv::color
