/*
 * Checks the error types, with their message and the throw site they carry, and the plain log
 * lines and time stamps. Foreign exceptions are included, since the describing functions accept
 * any exception pointer.
 */
#include "core/errors.h"
#include "core/log.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(Errors, KindsCarryTheUserMessage) {
  auto raise = [](int kind) {
    switch (kind) {
      case 0: throw StateError(u"Bad state: é"_s);
      case 1: throw ArgumentError(u"Bad argument"_s);
      case 2: throw FormatError(u"Bad format"_s);
      default: throw RangeError(u"Out of range"_s);
    }
  };
  EXPECT_THROW(raise(0), StateError);
  EXPECT_THROW(raise(1), ArgumentError);
  EXPECT_THROW(raise(2), FormatError);
  EXPECT_THROW(raise(3), RangeError);
  try {
    raise(0);
  } catch (const QvError& e) {
    EXPECT_EQ(e.message(), u"Bad state: é"_s);
    // what() gives the message as UTF-8, where é is the two bytes C3 A9.
    EXPECT_STREQ(e.what(), "Bad state: \xC3\xA9");
  }
  EXPECT_EQ(describeException(std::make_exception_ptr(RangeError(u"r"_s))), u"r"_s);
  EXPECT_EQ(describeException(std::make_exception_ptr(std::runtime_error("std"))), u"std"_s);
  // A thrown int has no message to read, so a fixed text stands in.
  EXPECT_EQ(describeException(std::make_exception_ptr(42)), u"unknown error"_s);
}

// A named function of its own gives the stack text a predictable function name.
void throwStateHere() { throw StateError(u"x"_s); }

TEST(Errors, OursCarryTheirThrowSiteAsStackText) {
  std::exception_ptr ours;
  try {
    throwStateHere();
  } catch (...) {
    ours = std::current_exception();
  }
  const QString stack = stackTextOf(ours);
  // The number is where the throw in throwStateHere stands in this file, so it has to follow
  // whenever that function moves.
  EXPECT_EQ(stack, u"at throwStateHere (tests/core/errors_log_test.cpp:33)"_s);
  EXPECT_EQ(stackTextOf(std::make_exception_ptr(std::runtime_error("std"))), QString());
  EXPECT_EQ(stackTextOf(nullptr), QString());
}

TEST(Log, LinesGoToStandardErrorWithTheirPrefixes) {
  testing::internal::CaptureStderr();
  debugLog(u"Band logo service unavailable: offline"_s);
  exitLog(u"startup abandoned"_s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Band logo service unavailable: offline\nexit: startup abandoned\n");
}

TEST(Log, RelativeStampHasThreeDigitMilliseconds) {
  // 12034 ms splits into 12 s and a padded 034. Hours are not split off, so 3600001 ms stays
  // 3600.001 s, and a negative time is shown as zero.
  struct Case {
    qint64 ms;
    const char16_t* text;
  } cases[] = {
      {0, u"t+0.000 s"}, {12034, u"t+12.034 s"}, {999, u"t+0.999 s"}, {3600001, u"t+3600.001 s"}, {-5, u"t+0.000 s"}};
  for (const auto& c : cases) EXPECT_EQ(relativeStamp(c.ms), QStringView(c.text).toString());
  const qint64 a = millisecondsSinceProcessStart();
  // Both readings may fall in the same millisecond, so equality is allowed.
  EXPECT_GE(millisecondsSinceProcessStart(), a);
}
