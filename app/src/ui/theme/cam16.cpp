/*
 * Converts sRGB colours to CAM16 hue, chroma and lightness, and converts between sRGB channels,
 * linear light, luminance and L*. Cam16::of runs the whole chain: channels to linear light, to
 * XYZ, to cone responses, which are discounted for the white point, compressed and combined into
 * two opponent axes. The constants that depend only on the viewing conditions are computed on
 * first use and shared after that. Linear light, XYZ and Y run from 0 to 100, so factors of 100
 * appear wherever a formula wants 0 to 1.
 */
#include "ui/theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::color {

namespace {

// The two branches of labF meet here: kKappa * kEpsilon is 8, and (8 + 16) / 116 equals the cube
// root of kEpsilon, 6/29. Changing one constant alone opens a jump at L* 8.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;
constexpr Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16) / 116; }

// Cubing first lets the same threshold pick the branch. L* 50 gives ft = 66/116, cubed about
// 0.184, so Y is about 18.4.
double labInverseF(double ft) {
  const double ft3 = ft * ft * ft;
  return ft3 > kEpsilon ? ft3 : (116 * ft - 16) / kKappa;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

ViewingConditions makeStandardConditions() {
  const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
  const double backgroundLstar = 50.0;
  const double surround = 2.0;
  const Vec3 rgbW = kCam16FromXyz * kWhitePointD65;
  // A surround of 2 gives f = 1, which picks the upper range below and makes c 0.69.
  const double f = 0.8 + surround / 10.0;
  const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
  const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
  // Full adaptation (d = 1) would scale the white's cone responses to 100 each; d is about 0.85
  // here, so they move only most of the way.
  const Vec3 rgbD = {d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d, d * (100.0 / rgbW[2]) + 1.0 - d};
  const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
  const double k4 = k * k * k * k;
  const double k4F = 1.0 - k4;
  const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
  const double n = yFromLstar(backgroundLstar) / kWhitePointD65[1];
  const double z = 1.48 + std::sqrt(n);
  const double nbb = 0.725 / std::pow(n, 0.2);
  Vec3 rgbA{};
  for (int i = 0; i < 3; ++i) {
    const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
    rgbA[i] = 400.0 * factor / (factor + 27.13);
  }
  const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
  // Filled by position in the field order of ViewingConditions: nbb also serves as ncb, and f as
  // nc.
  return {n, aw, nbb, nbb, c, f, rgbD, fl, std::pow(fl, 0.25), z};
}

}  // namespace

Vec3 operator*(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Cofactors over the determinant. The matrix must be invertible, as the determinant is divided by
// unchecked.
Mat3 inverse(const Mat3& m) {
  const double a = m[0][0], b = m[0][1], c = m[0][2];
  const double d = m[1][0], e = m[1][1], f = m[1][2];
  const double g = m[2][0], h = m[2][1], i = m[2][2];
  const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  return {{
      {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
      {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
      {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det},
  }};
}

double linearized(double channel) {
  const double normalized = channel / 255.0;
  return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Does not clamp, so the gamut search can work with fractional steps. Negative input takes the
// linear branch and never reaches pow.
double delinearizedExact(double linear) {
  const double normalized = linear / 100.0;
  return 255.0 * (normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055);
}

int delinearized(double linear) { return std::clamp(static_cast<int>(std::lround(delinearizedExact(linear))), 0, 255); }

QRgb argbFromLinear(const Vec3& linear) {
  return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInverseF((lstar + 16.0) / 116.0); }

double lstarOf(QRgb argb) {
  const Vec3 linear = {linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  return lstarFromY((kXyzFromLinearSrgb * linear)[1]);
}

QRgb argbFromLstar(double lstar) {
  const int grey = delinearized(yFromLstar(lstar));
  return qRgb(grey, grey, grey);
}

// fmod keeps the sign of its input: -30 stays -30 and then becomes 330.
double sanitizeDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

const ViewingConditions& standardViewingConditions() {
  static const ViewingConditions conditions = makeStandardConditions();
  return conditions;
}

Cam16 Cam16::of(QRgb argb) {
  const ViewingConditions& vc = standardViewingConditions();
  const Vec3 linear = {linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  const Vec3 cone = kCam16FromXyz * (kXyzFromLinearSrgb * linear);
  Vec3 adapted{};
  for (int i = 0; i < 3; ++i) {
    const double discounted = vc.rgbD[i] * cone[i];
    // The power is taken of the magnitude and the sign put back afterwards, since pow gives NaN
    // for a negative base with a fractional exponent.
    const double factor = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
    adapted[i] = std::copysign(400.0 * factor / (factor + 27.13), discounted);
  }
  const auto [rA, gA, bA] = adapted;
  const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
  const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
  const double ac = p2 * vc.nbb;
  // p2 weighs the cones as aw does, so white has ac equal to aw and gets J 100.
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, where u is 0; black thus ends with chroma 0
  // and J 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0), j};
}

}  // namespace qv::color
