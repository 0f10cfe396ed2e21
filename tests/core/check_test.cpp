/*
 * A failed check must print its place and message and end the process; a passing one must not
 * evaluate its message.
 */
#include "core/check.h"

#include <gtest/gtest.h>
#include <string>

using namespace Qt::StringLiterals;

TEST(CheckDeathTest, AFailedCheckLogsItsPlaceAndEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // Qt's threads run in this process
  // The check has to stay on the line directly below, or the + 1 names the wrong place.
  const std::string place = "check failed at .*check_test\\.cpp:" + std::to_string(__LINE__ + 1);
  EXPECT_DEATH(QV_CHECK(1 + 1 == 3, u"the library would be lost"_s), place + ": the library would be lost\n");
}

TEST(Check, APassingCheckGoesOnWithoutBuildingItsMessage) {
  int built = 0;
  const auto message = [&] {
    ++built;
    return u"unused"_s;
  };
  QV_CHECK(1 + 1 == 2, message());
  EXPECT_EQ(built, 0);
}
