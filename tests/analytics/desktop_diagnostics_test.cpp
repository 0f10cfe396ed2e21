/*
 * Follows an error from recording to the delivered diagnostics report. recordDesktopError and
 * recordPlaybackFailure put scrubbed entries into one process-wide buffer, the first entry starts
 * a timer, and when it fires the report is built and sent to the fixture's fake service. After
 * that the state is reportBuilt and nothing more is recorded. The plain TEST cases check the parts
 * on their own: frame filtering, type names and codes, the build number, and fitting a report to
 * its size limit.
 */
#include "analytics/desktop_diagnostics.h"

#include "analytics/crash_reporting.h"
#include "analytics/desktop_telemetry.h"
#include "analytics/reporting_fixture.h"
#include "analytics/reports_switch.h"
#include "core/coded_error.h"
#include "core/error_hooks.h"

#include <QStringList>

namespace qv {
namespace {

using test::runTask;

// T is unused; it only puts template arguments into the type's name, which diagnosticsTypeName
// must strip along with the namespace.
template <class T>
class TypedError : public std::runtime_error {
 public:
  TypedError() : std::runtime_error("typed") {}
};

// The name has 73 characters, so it is over the limit of 64.
class AVeryLongExceptionTypeNameThatGoesOnAndOnBeyondTheSixtyFourCharacterLimit : public std::runtime_error {
 public:
  AVeryLongExceptionTypeNameThatGoesOnAndOnBeyondTheSixtyFourCharacterLimit() : std::runtime_error("long") {}
};

// n changes the message alone, and the message must not turn up in a report.
std::exception_ptr stateError(int n) {
  return std::make_exception_ptr(StateError(QStringLiteral("secret message %1").arg(n)));
}

// Builds a stack line that appFrames accepts. The line number is the only part that varies, so two
// numbers make two different buffer entries.
QString frame(int line) {
  return QStringLiteral("at qv::PushEngine::push (package:quorvella/src/sync/push_engine.cpp:%1)").arg(line);
}

// The co_return is never reached but makes this a coroutine: the exception is kept in the task and
// surfaces when it is awaited, not at the call.
QCoro::Task<BuildInfo> failingBuild() {
  throw StateError(QStringLiteral("no build information"));
  co_return BuildInfo{};
}

class DiagnosticsTest : public test::ReportingTest {
 protected:
  // The base set-up goes first because it provides the timers, preferences and service the
  // diagnostics run against.
  void SetUp() override {
    ReportingTest::SetUp();
    initDesktopDiagnostics();
  }
  // Fires the report timer and waits for the report to be delivered.
  void fireReport() {
    timers.advance(kDiagnosticsReportDelay);
    test::drainEvents();
  }
};

TEST(DiagnosticsFramesTest, FindsOnlyTheApplicationsOwnSourceFrames) {
  EXPECT_EQ(appFrames(frame(120)), QStringList{QStringLiteral("package:quorvella/src/sync/push_engine.cpp:120")});
  // A line number set off by a space is accepted too and comes out in the colon form.
  EXPECT_EQ(appFrames(QStringLiteral("at f (package:quorvella/src/x.cpp 7)")),
            QStringList{QStringLiteral("package:quorvella/src/x.cpp:7")});
  // In turn: no package prefix, another package, a header instead of a .cpp file, and a line
  // number of seven digits.
  for (const char16_t* rejected :
       {u"at f (app/src/x.cpp:12)", u"at f (package:Qt/x.cpp:1)", u"at f (package:quorvella/src/x.h:3)",
        u"at f (package:quorvella/src/x.cpp:1234567)"}) {
    EXPECT_TRUE(appFrames(QStringView(rejected).toString()).isEmpty())
        << QStringView(rejected).toString().toStdString();
  }
  QStringList stack;
  for (int i = 1; i <= 25; ++i) stack.append(frame(i));
  const QStringList frames = appFrames(stack.join(u'\n'));
  ASSERT_EQ(frames.size(), 10);
  EXPECT_EQ(frames.back(), u"package:quorvella/src/sync/push_engine.cpp:10");
}

// No throw statement runs here, yet the text names this source file: the position comes from where
// the StateError was made.
TEST(DiagnosticsFramesTest, OurExceptionsCarryFramesThePatternFinds) {
  const std::exception_ptr ours = stateError(1);
  const QString stack = stackTextOf(ours);
  // Thrown from a test source: kept in its checkout form, which no frame matches.
  EXPECT_TRUE(stack.contains(u"(tests/analytics/desktop_diagnostics_test.cpp:")) << stack.toStdString();
  EXPECT_TRUE(appFrames(stack).isEmpty());
}

TEST(DiagnosticsEntryTest, TypeNamesAndCodesAreScrubbed) {
  EXPECT_EQ(diagnosticsTypeName(std::make_exception_ptr(TypedError<QStringList>())), u"TypedError");
  // A name over the limit is replaced as a whole by Object, not cut to 64 characters.
  EXPECT_EQ(diagnosticsTypeName(
                std::make_exception_ptr(AVeryLongExceptionTypeNameThatGoesOnAndOnBeyondTheSixtyFourCharacterLimit())),
            u"Object");
  const ValueMap denied = errorEntry(
      std::make_exception_ptr(CodedError(QStringLiteral("permission-denied"), QStringLiteral("no"))), frame(3));
  EXPECT_EQ(writeJson(Value(denied)),
            u"{\"kind\":\"error\",\"type\":\"CodedError\",\"code\":\"permission-denied\","
            u"\"frames\":[\"package:quorvella/src/sync/push_engine.cpp:3\"]}");
  // A code containing a space is left out entirely, and an empty stack gives no frames key rather
  // than an empty list.
  const ValueMap spaced =
      errorEntry(std::make_exception_ptr(CodedError(QStringLiteral("has space"), QStringLiteral("no"))), QString());
  EXPECT_EQ(writeJson(Value(spaced)), u"{\"kind\":\"error\",\"type\":\"CodedError\"}");
}

// Equal entries are merged into one with a count that stops at 1000, so 1500 repeats read as 1000.
// Seven errors that differ only in their frame are seven kinds: five are kept and the other two
// only raise dropped(). Clearing empties the buffer and leaves recording on.
TEST_F(DiagnosticsTest, TheBufferCountsRepeatsAndDropsBeyondFiveKinds) {
  const std::exception_ptr error = stateError(1);
  for (int i = 0; i < 1500; ++i) recordDesktopError(error, frame(1));
  ASSERT_EQ(desktopDiagnosticsBuffer().entries().size(), 1u);
  EXPECT_EQ(desktopDiagnosticsBuffer().entries()[0].member(QStringLiteral("count"))->toInt(), 1000);

  clearDesktopDiagnostics();
  for (int line = 1; line <= 7; ++line) recordDesktopError(error, frame(line));
  EXPECT_EQ(desktopDiagnosticsBuffer().entries().size(), 5u);
  EXPECT_EQ(desktopDiagnosticsBuffer().dropped(), 2);

  clearDesktopDiagnostics();
  // Playback failures share the buffer with errors but carry a backend in place of a type and
  // frames.
  recordPlaybackFailure(PlaybackBackend::youtubeDock, QStringLiteral("yt_150"));
  EXPECT_EQ(writeJson(desktopDiagnosticsBuffer().entries()[0]),
            u"{\"kind\":\"playback\",\"backend\":\"youtubeDock\",\"code\":\"yt_150\",\"count\":1}");
}

TEST_F(DiagnosticsTest, OneReportThirtySecondsAfterTheFirstEntryThenNoMoreRecording) {
  recordDesktopError(stateError(1), frame(9));
  // One millisecond short of the delay nothing may be sent; the next advance lands exactly on it.
  timers.advance(kDiagnosticsReportDelay - std::chrono::milliseconds(1));
  test::drainEvents();
  EXPECT_TRUE(service.reports().isEmpty());
  timers.advance(std::chrono::milliseconds(1));
  test::pumpUntil([&] { return service.reports().size() == 1; });
  // The install id is random, so the expected text takes it from the preferences.
  const QString id = prefs().getString(QStringLiteral("desktop_telemetry_install_id")).value_or(QString());
  // The sign-in is unknown in a fresh process; another case of this binary
  // may have told it.
  const std::optional<bool> signedIn = crashReportingSignedIn();
  const QString signedInMember =
      signedIn ? QStringLiteral("\"signedIn\":%1,").arg(*signedIn ? u"true" : u"false") : QString();
  // arg() with two values fills both places by number in one pass, although %2 stands before %1.
  // An unknown sign-in makes %2 empty, and its comma goes with it.
  EXPECT_EQ(writeJson(service.reports()[0]).toStdString(),
            QStringLiteral("{\"appVersion\":\"2.3.0\",\"buildNumber\":417,\"platform\":\"windows\",\"osVersion\":"
                           "\"Windows 11\",%2\"dropped\":0,\"entries\":[{\"kind\":\"error\",\"type\":\"StateError\","
                           "\"frames\":[\"package:quorvella/src/sync/push_engine.cpp:9\"],\"count\":1}],"
                           "\"installId\":\"%1\"}")
                .arg(id, signedInMember)
                .toStdString());
  EXPECT_EQ(desktopDiagnosticsState(), DiagnosticsState::reportBuilt);

  // Once the report is built, a further error neither enters the buffer nor starts a timer.
  recordDesktopError(stateError(2), frame(10));
  EXPECT_TRUE(desktopDiagnosticsBuffer().isEmpty());
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(DiagnosticsTest, TheReportTellsTheSignInOnceKnown) {
  // The flag belongs to the process and is not put back afterwards, so later cases in the same
  // process see it as known.
  updateCrashReportingSignedIn(true);
  recordDesktopError(stateError(1), QString());
  fireReport();
  test::pumpUntil([&] { return service.reports().size() == 1; });
  EXPECT_EQ(service.reports()[0].member(QStringLiteral("signedIn"))->toBool(), true);
  EXPECT_TRUE(writeJson(service.reports()[0]).contains(u"\"osVersion\":\"Windows 11\",\"signedIn\":true,\"dropped\""));
}

// Both ends of the range are guarded: 0 and 1000000 give no value, and neither does empty or
// non-numeric text.
TEST(DiagnosticsBuildNumberTest, OnlyAnIntegerFromOneTo999999) {
  EXPECT_EQ(reportBuildNumber(QStringLiteral("417")), 417);
  for (const char16_t* bad : {u"", u"0", u"1000000", u"abc"}) {
    EXPECT_FALSE(reportBuildNumber(QStringView(bad).toString())) << QStringView(bad).toString().toStdString();
  }
}

TEST_F(DiagnosticsTest, SwitchingOffWithinTheDelayClearsAndOffAndOnSendsNothing) {
  recordDesktopError(stateError(1), QString());
  // Switching off through this call empties the buffer and cancels the timer at once, so nothing
  // is left to fire.
  runTask(setReportsCollectionEnabled(false));
  EXPECT_TRUE(desktopDiagnosticsBuffer().isEmpty());
  EXPECT_EQ(timers.pending(), 0);

  runTask(setReportsCollectionEnabled(true));
  recordDesktopError(stateError(2), QString());
  // Off and on again before the timer: the noted count has moved.
  runTask(reports->store(false));
  // When the timer fires the switch reads on again, so its value alone would not show the break in
  // between; the moved count does.
  runTask(reports->store(true));
  fireReport();
  EXPECT_TRUE(service.reports().isEmpty());
  // Still recording rather than reportBuilt, so the report was given up before it was built.
  EXPECT_EQ(desktopDiagnosticsState(), DiagnosticsState::recording);
}

TEST_F(DiagnosticsTest, AFailingContextIsLoggedAsNotBuilt) {
  // Build information already loaded would hide the failing loader, so it is reset before the
  // loader is replaced.
  resetBuildInfoForTesting();
  buildInfoLoader() = [] { return failingBuild(); };
  recordDesktopError(stateError(1), QString());
  testing::internal::CaptureStderr();
  fireReport();
  const std::string log = testing::internal::GetCapturedStderr();
  // The log has the exception's own message on the first line and its stack from the next line on.
  EXPECT_NE(log.find("Desktop diagnostics report not built: no build information\nat "), std::string::npos) << log;
}

// The 14 frames have to shrink to seven, which takes seven cuts of one frame each: 3,4,4,2,1
// becomes 3,3,3,2,1 after two, 2,2,2,2,1 after five and 1,1,2,2,1 after seven. No entry is lost as
// long as cutting frames is enough.
TEST(DiagnosticsFitTest, CutsTheLongestFrameListsFirstThenWholeEntries) {
  // Frames of about 1000 bytes: seven fit, eight do not.
  const int frameCounts[] = {3, 4, 4, 2, 1};
  ValueList entries;
  for (int e = 0; e < 5; ++e) {
    ValueList frames;
    for (int f = 0; f < frameCounts[e]; ++f) frames.emplace_back(QString(1000, QChar(u'a' + e)));
    ValueMap entry;
    entry.set(QStringLiteral("kind"), u"error");
    entry.set(QStringLiteral("frames"), frames);
    entry.set(QStringLiteral("count"), 1);
    entries.emplace_back(entry);
  }
  ValueMap report;
  report.set(QStringLiteral("dropped"), 0);
  report.set(QStringLiteral("entries"), entries);
  const ValueMap fitted = fitDiagnosticsReport(report);
  EXPECT_LE(writeJson(Value(fitted)).toUtf8().size(), kDiagnosticsReportMaxBytes);
  const ValueList& kept = fitted.get(QStringLiteral("entries"))->toList();
  ASSERT_EQ(kept.size(), 5u);
  std::vector<size_t> counts;
  for (const Value& entry : kept) counts.push_back(entry.member(QStringLiteral("frames"))->toList().size());
  // Always the longest list, the earliest of equals: 4,4 -> 3,3,3 -> 2,2,2,2 -> the first two of the 2s.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 2, 2, 1}));
  // The frames key keeps its place before the count.
  EXPECT_TRUE(writeJson(kept[0]).startsWith(u"{\"kind\":\"error\",\"frames\":["));

  // These entries have no frames to cut, so whole entries must go: three of about 3000 bytes are
  // over the limit and two fit.
  ValueMap huge;
  huge.set(QStringLiteral("kind"), QString(3000, u'k'));
  ValueMap bare;
  bare.set(QStringLiteral("entries"), ValueList{Value(huge), Value(huge), Value(huge)});
  EXPECT_EQ(fitDiagnosticsReport(bare).get(QStringLiteral("entries"))->toList().size(), 2u);
}

}  // namespace
}  // namespace qv
