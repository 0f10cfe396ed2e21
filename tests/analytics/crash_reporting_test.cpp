/*
 * Pins down what crash reporting may reveal and what it may touch in the process. scrubbedParts
 * has to reduce an exception to its type name and an optional code, the entry points must leave
 * the process-wide handlers and stderr as they were, and the signed-in flag must start unknown and
 * then follow each update.
 */
#include "analytics/crash_reporting.h"
#include "analytics/error_scrubbing.h"
#include "core/coded_error.h"

#include <gtest/gtest.h>
#include <exception>

using namespace qv;
using namespace Qt::StringLiterals;

// Only CodedError yields a code. A thrown int still has a type name, and a null pointer gives an
// empty name instead of failing.
TEST(ScrubbedParts, KeepTheTypeNameAndCodeNeverTheMessage) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString typeName;
    std::optional<QString> code;
  } cases[] = {
      {"coded", std::make_exception_ptr(CodedError(u"permission-denied"_s, u"secret uid abc"_s)), u"qv::CodedError"_s,
       u"permission-denied"_s},
      {"format", std::make_exception_ptr(FormatError(u"secret chart text"_s)), u"qv::FormatError"_s, std::nullopt},
      {"standard", std::make_exception_ptr(std::out_of_range("secret index")), u"std::out_of_range"_s, std::nullopt},
      {"not an exception class", std::make_exception_ptr(42), u"int"_s, std::nullopt},
      {"none", nullptr, u""_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScrubbedParts parts = scrubbedParts(c.error);
    EXPECT_EQ(parts.typeName, c.typeName);
    EXPECT_EQ(parts.code, c.code);
    EXPECT_FALSE(parts.typeName.contains(u"secret"_s));
  }
}

TEST(CrashReporting, TheEntryPointsInstallNothingAndSayNothing) {
  const std::terminate_handler terminateBefore = std::get_terminate();
  // Qt has no getter for the message handler, so it is read by swapping in the default one and
  // putting the old one back at once.
  const QtMessageHandler messagesBefore = qInstallMessageHandler(nullptr);
  qInstallMessageHandler(messagesBefore);
  testing::internal::CaptureStderr();
  initCrashReporting();
  setCrashReportingEnabled(true);
  recordNonFatalError(std::make_exception_ptr(FormatError(u"x"_s)), u"stack"_s);
  setCrashReportingEnabled(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(std::get_terminate(), terminateBefore);
  EXPECT_EQ(qInstallMessageHandler(nullptr), messagesBefore);
  qInstallMessageHandler(messagesBefore);
}

TEST(CrashReporting, TheSignedInFlagFollowsTheLastChange) {
  // Holds only while nothing in this process has called updateCrashReportingSignedIn yet.
  EXPECT_FALSE(crashReportingSignedIn().has_value());
  updateCrashReportingSignedIn(true);
  EXPECT_EQ(crashReportingSignedIn(), true);
  updateCrashReportingSignedIn(false);
  // An empty optional does not equal false, so this tells signed out from unknown.
  EXPECT_EQ(crashReportingSignedIn(), false);
}
