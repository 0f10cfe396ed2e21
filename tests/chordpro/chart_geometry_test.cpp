#include "chordpro/chart_geometry.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SectionHeadingHeight, TheFirstHeadingHasNoGapAndTheGapScales) {
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(20), 31);
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(20, true), 24);
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(14.5, false, 1.5), 29);
  EXPECT_DOUBLE_EQ(sectionHeadingHeight(14.5, true, 1.5), 18.5);
}
