/*
 * Gives two paper sizes in points and the space that margins leave on them.
 */
#include "print/print_document.h"

#include <algorithm>

namespace qv {

namespace {

constexpr double kPointsPerMillimetre = 72 / 25.4;

}  // namespace

PrintPageFormat PrintPageFormat::letter() { return {612, 792, 0, 0, 0, 0}; }

PrintPageFormat PrintPageFormat::a4() { return {210 * kPointsPerMillimetre, 297 * kPointsPerMillimetre, 0, 0, 0, 0}; }

// Letter with side margins of 28.8 gives 612 − 57.6 = 554.4; margins wider than the page give 0.
double PrintPageFormat::contentWidth() const { return std::max(0.0, width - marginLeft - marginRight); }

double PrintPageFormat::bodyHeight() const { return std::max(0.0, height - marginTop - marginBottom); }

PrintPageFormat printPageFormat(const PrintPageFormat& format, PrintMargins margins) {
  const double margin = marginInches(margins) * 72;
  PrintPageFormat out = format;
  // Overwrites the margins the format came with; its size stays.
  out.marginTop = out.marginBottom = out.marginLeft = out.marginRight = margin;
  return out;
}

}  // namespace qv
