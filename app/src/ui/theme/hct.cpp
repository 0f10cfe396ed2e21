/*
 * Finds the sRGB colour for a hue, chroma and tone, and reads those three back from a colour.
 * argbFromHct turns the tone into a luminance that both solvers then hold fixed. solveByJ tries
 * for the exact chroma; if that lies outside the gamut, bisectToLimit searches the outline of the
 * slice which that luminance cuts through the linear RGB cube. Hues are degrees in the public
 * functions and radians inside the solvers.
 */
#include "ui/theme/hct.h"

#include "ui/theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace qv::color {

namespace {

// Equal to the middle row of kXyzFromLinearSrgb. The two must stay the same, or solved colours
// miss the tone that lstarOf measures.
constexpr Vec3 kYFromLinear = {0.2126, 0.7152, 0.0722};

// Linear sRGB to the discounted, luminance-scaled cone responses of the
// standard viewing conditions, and back.
struct SolverMatrices {
  Mat3 scaledFromLinear;
  Mat3 linearFromScaled;
  std::array<double, 255> criticalPlanes;  // linear values halfway between sRGB steps
};

const SolverMatrices& matrices() {
  static const SolverMatrices m = [] {
    const ViewingConditions& vc = standardViewingConditions();
    Mat3 cone{};
    const Mat3 xyz = kXyzFromLinearSrgb;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += kCam16FromXyz[r][k] * xyz[k][c];
        // Folding the white discount and fl / 100 into the rows lets hueOf and solveByJ cross
        // between linear light and scaled cones with one product.
        cone[r][c] = sum * vc.rgbD[r] * vc.fl / 100.0;
      }
    }
    SolverMatrices out{cone, inverse(cone), {}};
    // Entry i lies between channels i and i + 1: entry 0 is channel 0.5, entry 254 is channel
    // 254.5.
    for (int i = 0; i < 255; ++i) out.criticalPlanes[i] = linearized(i + 0.5);
    return out;
  }();
  return m;
}

// The added four turns make the angle positive before fmod, which would keep a minus sign: -π/2
// becomes 3π/2.
double sanitizeRadians(double angle) { return std::fmod(angle + 8 * std::numbers::pi, 2 * std::numbers::pi); }

double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return std::copysign(400.0 * af / (af + 27.13), component);
}

double inverseChromaticAdaptation(double adapted) {
  const double abs = std::abs(adapted);
  // Compressed responses approach 400 but never reach it. A trial value beyond that would make the
  // quotient negative, so it is held at 0 to keep pow from returning NaN.
  const double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
  return std::copysign(std::pow(base, 1.0 / 0.42), adapted);
}

double hueOf(const Vec3& linear) {
  const Vec3 scaled = matrices().scaledFromLinear * linear;
  const double rA = chromaticAdaptation(scaled[0]);
  const double gA = chromaticAdaptation(scaled[1]);
  const double bA = chromaticAdaptation(scaled[2]);
  const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// True when b comes before c on the way up from a, across the wrap too: for 350°, 10° and 30° the
// distances are 20° and 40°. It is false whenever a equals c, as the distance to c is then 0.
bool inCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 lerpPoint(const Vec3& a, double t, const Vec3& b) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

bool bounded(double x) { return 0.0 <= x && x <= 100.0; }

// The nth of the up to twelve points where the plane of luminance `y`
// meets an edge of the linear-RGB cube; none when it misses that edge.
std::optional<Vec3> nthVertex(double y, int n) {
  // Each group of four fixes two channels at 0 or 100 and solves the third: red for n 0 to 3,
  // green for 4 to 7, blue for 8 to 11. With y = 50, n = 4 gives green 50 / 0.7152, about 69.9, a
  // hit; n = 0 gives red about 235, a miss.
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  const auto [kR, kG, kB] = kYFromLinear;
  Vec3 v{};
  if (n < 4) {
    v = {(y - coordA * kG - coordB * kB) / kR, coordA, coordB};
    if (!bounded(v[0])) return std::nullopt;
  } else if (n < 8) {
    v = {coordB, (y - coordB * kR - coordA * kB) / kG, coordA};
    if (!bounded(v[1])) return std::nullopt;
  } else {
    v = {coordA, coordB, (y - coordA * kR - coordB * kG) / kB};
    if (!bounded(v[2])) return std::nullopt;
  }
  return v;
}

// The two neighbouring gamut vertices on the luminance plane whose hues
// enclose `targetHue`.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue) {
  Vec3 left{}, right{};
  double leftHue = 0, rightHue = 0;
  bool initialized = false;
  bool uncut = true;
  for (int n = 0; n < 12; ++n) {
    const std::optional<Vec3> mid = nthVertex(y, n);
    if (!mid) continue;
    const double midHue = hueOf(*mid);
    if (!initialized) {
      left = right = *mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    // After the first vertex both ends coincide and inCyclicOrder would reject every hue, so uncut
    // lets the second one split the circle. Later vertices count only if they fall inside the arc
    // still held, which keeps the target between left and right.
    if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = *mid;
        rightHue = midHue;
      } else {
        left = *mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

// The gamut boundary point at luminance `y` and `targetHue`, narrowed to
// whole sRGB steps along each axis the segment spans.
Vec3 bisectToLimit(double y, double targetHue) {
  auto [left, right] = bisectToSegment(y, targetHue);
  double leftHue = hueOf(left);
  for (int axis = 0; axis < 3; ++axis) {
    // No step is crossed along this axis, and the division for t below would be by zero.
    if (left[axis] == right[axis]) continue;
    int lPlane, rPlane;
    if (left[axis] < right[axis]) {
      // Plane i sits at channel i + 0.5, hence the -0.5. Rounding outward encloses the segment:
      // from channel 100 to 200 the planes are 99 and 200. The ends may be -1 or 255, outside the
      // table, but the middle plane lies strictly between them and stays a valid index.
      lPlane = static_cast<int>(std::floor(delinearizedExact(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::ceil(delinearizedExact(right[axis]) - 0.5));
    } else {
      lPlane = static_cast<int>(std::ceil(delinearizedExact(left[axis]) - 0.5));
      rPlane = static_cast<int>(std::floor(delinearizedExact(right[axis]) - 0.5));
    }
    // At most 256 planes apart, so eight halvings bring the ends next to each other.
    for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
      const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      const double coordinate = matrices().criticalPlanes[mPlane];
      const double t = (coordinate - left[axis]) / (right[axis] - left[axis]);
      // Both ends have luminance y, so each point between them has it too.
      const Vec3 mid = lerpPoint(left, t, right);
      const double midHue = hueOf(mid);
      if (inCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return lerpPoint(left, 0.5, right);
}

// Newton's method on CAM16 lightness J for the colour of the asked hue and
// chroma at luminance `y`; none when it leaves the gamut.
std::optional<QRgb> solveByJ(double hueRadians, double chroma, double y) {
  const ViewingConditions& vc = standardViewingConditions();
  // Starting guess; a luminance of 18.4 starts near J 47.
  double j = std::sqrt(y) * 11.0;
  const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; ++round) {
    const double jNormalized = j / 100.0;
    // Avoids dividing by zero at J 0; a chroma of 0 gives t = 0 and so a grey.
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    // Length of the (a, b) vector along the wanted hue that yields the wanted chroma at this J.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                         inverseChromaticAdaptation(bA)};
    const Vec3 linear = matrices().linearFromScaled * scaled;
    if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0) return std::nullopt;
    const double fnj = dot(kYFromLinear, linear);
    if (fnj <= 0) return std::nullopt;
    // The fifth round accepts its result without the tolerance check, so the loop always ends in a
    // colour or in none.
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      // The slack of 0.01 admits rounding error at the gamut's edge; delinearized clamps it away.
      if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01) return std::nullopt;
      return argbFromLinear(linear);
    }
    // Luminance grows about with the square of J.
    j -= (fnj - y) * j / (2.0 * fnj);
  }
  return std::nullopt;
}

}  // namespace

Hct Hct::of(QRgb argb) {
  const Cam16 cam = Cam16::of(argb);
  // Tone is L* from luminance, not cam.j, which is a different lightness scale.
  return {cam.hue, cam.chroma, lstarOf(argb)};
}

QRgb argbFromHct(double hue, double chroma, double tone) {
  // At tones 0 and 100 the luminance slice shrinks to a corner of the cube, so only black or white
  // is left and no search is needed.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return argbFromLstar(tone);
  const double hueRadians = sanitizeDegrees(hue) / 180.0 * std::numbers::pi;
  const double y = yFromLstar(tone);
  if (const std::optional<QRgb> exact = solveByJ(hueRadians, chroma, y)) return *exact;
  return argbFromLinear(bisectToLimit(y, hueRadians));
}

}  // namespace qv::color
