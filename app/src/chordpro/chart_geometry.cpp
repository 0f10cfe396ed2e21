#include "chordpro/chart_geometry.h"

namespace qv {

double sectionHeadingHeight(double lineHeight, bool first, double spacingFactor) {
  return lineHeight + 2 + 2 + (first ? 0 : 7 * spacingFactor);
}

}  // namespace qv
