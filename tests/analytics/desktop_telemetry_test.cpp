/*
 * Checks the daily ping and the stored queue it shares with diagnostics reports.
 * initDesktopTelemetry first delivers what is queued and then sends a ping of its own unless the
 * last attempt is too recent; a ping that cannot be sent is queued, at most one for a day.
 * queueDesktopDiagnosticsReport adds a report and tries to deliver the queue straight away. The
 * queue, the counted days, the last attempt and the install id live in the preferences, so a test
 * can seed or read them directly, and time passes only when a test moves the clock.
 */
#include "analytics/desktop_telemetry.h"

#include "analytics/reporting_fixture.h"

#include <QRegularExpression>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::runTask;

// The stored key names are written out, so the tests notice if the app saves the install id or the
// counted days under another name.
const QString kCountedDays = QStringLiteral("desktop_telemetry_counted_days");
const QString kFirstLaunch = QStringLiteral("desktop_telemetry_first_launch_pending");
const QString kInstallId = QStringLiteral("desktop_telemetry_install_id");

class TelemetryTest : public test::ReportingTest {
 protected:
  // A start with the band service unreachable.
  void startOffline() {
    // Starting a service and stopping it again yields a well-formed address where nothing answers
    // any more.
    test::FakeBandService gone;
    bandServiceUrl = gone.baseUrl();
    gone.stop();
    runTask(initDesktopTelemetry());
    // The working address is put back, so a later plain start in the same test is online.
    bandServiceUrl = service.baseUrl();
  }
  // The smallest possible body; n only tells the reports apart when they arrive.
  ValueMap report(int n) {
    ValueMap body;
    body.set(QStringLiteral("n"), n);
    return body;
  }
  // Tied to the fixture's own service, so reports queued with this client do not depend on
  // bandServiceUrl.
  std::shared_ptr<JoinApiClient> client() { return std::make_shared<JoinApiClient>(service.baseUrl(), 2s); }
};

// Leftovers from a time when reports were on are removed, and no install id is created while they
// are off.
TEST_F(TelemetryTest, WithReportsOffAStartSendsNothingAndOnlyDiscards) {
  runTask(prefs().setStringList(kQueue, {QStringLiteral("{}")}));
  runTask(prefs().setInt(kLastAttempt, 1));
  runTask(reports->store(false));
  runTask(initDesktopTelemetry());
  EXPECT_TRUE(service.server().requests().isEmpty());
  EXPECT_FALSE(prefs().containsKey(kQueue));
  EXPECT_FALSE(prefs().containsKey(kLastAttempt));
  EXPECT_FALSE(prefs().containsKey(kInstallId));
}

TEST_F(TelemetryTest, TheFirstStartPingsWithANewInstallIdAndThenForgetsTheFirstLaunch) {
  runTask(initDesktopTelemetry());
  const QString id = prefs().getString(kInstallId).value_or(QString());
  // The form of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
          .match(id)
          .hasMatch())
      << id.toStdString();
  ASSERT_EQ(service.pings().size(), 1);
  // 1772877600000 is 10:00 UTC on 2026-03-07, the same day that is stored as counted below.
  EXPECT_EQ(writeJson(service.pings()[0]),
            QStringLiteral("{\"installId\":\"%1\",\"platform\":\"windows\",\"osVersion\":\"Windows 11\","
                           "\"appVersion\":\"2.3.0\",\"event\":\"app_open\",\"clientTimestamp\":1772877600000,"
                           "\"firstLaunch\":true}")
                .arg(id));
  EXPECT_FALSE(prefs().containsKey(kFirstLaunch));
  EXPECT_EQ(prefs().getInt(kLastAttempt), 1772877600000);
  EXPECT_EQ(prefs().getStringList(kCountedDays), QStringList{QStringLiteral("2026-03-07")});
}

// A ping waits until 900 seconds after the last attempt. At 899 seconds a start still delivers the
// queued report but sends no ping.
TEST_F(TelemetryTest, TheThrottleHoldsBackThePingButNotTheQueue) {
  runTask(initDesktopTelemetry());
  clock.advanceMs(899'000);
  runTask(queueDesktopDiagnosticsReport(report(1), client()));
  service.answer(QStringLiteral("/v1/diagnostics"), 500);
  runTask(queueDesktopDiagnosticsReport(report(2), client()));
  service.answer(QStringLiteral("/v1/diagnostics"), 202);
  runTask(initDesktopTelemetry());
  EXPECT_EQ(service.pings().size(), 1);
  // A request counts here whatever its answer was, which is why the second report appears twice.
  EXPECT_EQ(service.reports().size(), 3);  // the first, the refused second, and the second again
  EXPECT_TRUE(queue().isEmpty());

  // Now exactly 900 seconds since the first ping, and that is enough. The held-back start a second
  // ago did not restart the wait.
  clock.advanceMs(1000);
  runTask(initDesktopTelemetry());
  ASSERT_EQ(service.pings().size(), 2);
  EXPECT_EQ(service.pings()[1].member(QStringLiteral("firstLaunch"))->toBool(), false);
}

TEST_F(TelemetryTest, TheOsVersionIsReadOncePerProcessAndOffTheUiThread) {
  runTask(initDesktopTelemetry());
  // A day is well past the throttle, so a second ping is really built and could have read the
  // version again.
  clock.advanceMs(24 * 3600 * 1000);
  runTask(initDesktopTelemetry());
  ASSERT_EQ(service.pings().size(), 2);
  EXPECT_EQ(osProbe->reads, 1);
  EXPECT_FALSE(osProbe->readOnUiThread);
}

TEST_F(TelemetryTest, ALongOsVersionIsCutTo64Characters) {
  osProbe->text = QString(80, u'w');
  runTask(initDesktopTelemetry());
  ASSERT_EQ(service.pings().size(), 1);
  EXPECT_EQ(service.pings()[0].member(QStringLiteral("osVersion"))->toString(), QString(64, u'w'));
}

TEST_F(TelemetryTest, ThreeOfflineDaysQueueOnePingEachAndTheFourthDeliversThemInOrder) {
  // GIVEN three days offline with one start each day
  for (int day = 0; day < 3; ++day) {
    // The first pass stays on the clock's starting day, so the three starts fall on March 7, 8 and
    // 9.
    if (day > 0) clock.advanceMs(24 * 3600 * 1000);
    startOffline();
  }
  // THEN three pings are queued, the first one the first launch
  ASSERT_EQ(queue().size(), 3);
  EXPECT_EQ(queue()[0], QStringLiteral("{\"day\":\"2026-03-07\",\"appVersion\":\"2.3.0\",\"osVersion\":\"Windows "
                                       "11\",\"timestampMs\":1772877600000,\"firstLaunch\":true}"));
  // A queued ping leaves the member out when it is false, whereas a sent ping always spells it
  // out, as the check on the last ping below shows.
  EXPECT_FALSE(queue()[1].contains(u"firstLaunch"));
  // The mark goes as soon as the ping is queued, not when it is delivered, because the queued ping
  // now carries it.
  EXPECT_FALSE(prefs().containsKey(kFirstLaunch));
  // WHEN a second start on day 3, an hour later, fails too
  clock.advanceMs(3600 * 1000);
  // An hour is past the throttle, so this start does try to send; it is the day already being
  // counted that keeps a second ping out of the queue.
  startOffline();
  // THEN nothing more is queued
  EXPECT_EQ(queue().size(), 3);
  // WHEN day 4 starts online
  clock.advanceMs(23 * 3600 * 1000);
  // The extra hour and these 23 make one full day, so the new ping is stamped day1 + 3 * dayMs.
  runTask(initDesktopTelemetry());
  // THEN the three queued pings arrive in order, then the new one
  const QList<Value> pings = service.pings();
  ASSERT_EQ(pings.size(), 4);
  const qint64 day1 = 1772877600000;
  const qint64 dayMs = 24 * 3600 * 1000;
  // A queued ping reports the time of its own start, not the time of delivery.
  EXPECT_EQ(pings[0].member(QStringLiteral("clientTimestamp"))->toInt(), day1);
  EXPECT_TRUE(pings[0].member(QStringLiteral("firstLaunch"))->toBool());
  EXPECT_EQ(pings[1].member(QStringLiteral("clientTimestamp"))->toInt(), day1 + dayMs);
  EXPECT_EQ(pings[2].member(QStringLiteral("clientTimestamp"))->toInt(), day1 + 2 * dayMs);
  EXPECT_EQ(pings[3].member(QStringLiteral("clientTimestamp"))->toInt(), day1 + 3 * dayMs);
  EXPECT_FALSE(pings[3].member(QStringLiteral("firstLaunch"))->toBool());
  EXPECT_TRUE(queue().isEmpty());
}

TEST_F(TelemetryTest, ARefusedReportIsDroppedAndAFailedOneHoldsEverythingBehindIt) {
  // Both statuses are final for a report: it leaves the queue and is not tried again, unlike after
  // the 500 below.
  for (const int refusal : {400, 413}) {
    service.answer(QStringLiteral("/v1/diagnostics"), refusal, QStringLiteral("too_large"));
    runTask(queueDesktopDiagnosticsReport(report(refusal), client()));
    EXPECT_TRUE(queue().isEmpty()) << refusal;
  }
  service.answer(QStringLiteral("/v1/diagnostics"), 500);
  runTask(queueDesktopDiagnosticsReport(report(1), client()));
  // Three by now: the two refused reports and the first try of report 1.
  const int sent = static_cast<int>(service.reports().size());
  // Held by the first failure: the second report is never sent.
  runTask(queueDesktopDiagnosticsReport(report(2), client()));
  // The one extra request is report 1 tried again from the head of the queue. It fails again, and
  // delivery stops there so that the order is kept.
  EXPECT_EQ(service.reports().size(), sent + 1);
  ASSERT_EQ(queue().size(), 2);
  EXPECT_TRUE(queue()[0].contains(u"{\"n\":1}"));
  EXPECT_TRUE(queue()[1].contains(u"{\"n\":2}"));
}

// Pings are capped at 30 and reports at 10, and the oldest go first.
TEST_F(TelemetryTest, EachKindKeepsItsNewestUpToItsCap) {
  for (int day = 0; day < 35; ++day) {
    if (day > 0) clock.advanceMs(24 * 3600 * 1000);
    startOffline();
  }
  EXPECT_EQ(queue().size(), 30);
  // Of 35 days the first five, March 7 to 11, have been pushed out.
  EXPECT_TRUE(queue().front().contains(u"\"day\":\"2026-03-12\"")) << queue().front().toStdString();
  EXPECT_EQ(prefs().getStringList(kCountedDays)->size(), 30);

  service.stop();
  // The queued pings are removed so that the size checked below counts reports alone.
  runTask(prefs().remove(kQueue));
  for (int n = 0; n < 11; ++n) runTask(queueDesktopDiagnosticsReport(report(n), client()));
  const QStringList kept = queue();
  ASSERT_EQ(kept.size(), 10);
  // Eleven reports, 0 to 10, went in, and the cap of ten pushed out number 0.
  EXPECT_TRUE(kept.front().contains(u"{\"n\":1}"));
  EXPECT_TRUE(kept.back().contains(u"{\"n\":10}"));
}

TEST_F(TelemetryTest, AReportOlderThan30DaysIsDroppedAtTheNextRead) {
  const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
  const qint64 dayMs = 24 * 3600 * 1000;
  // Items are written in their stored form, because that lets the test choose their age.
  const auto stored = [](qint64 at, int n) {
    return QStringLiteral("{\"kind\":\"diagnostics\",\"timestampMs\":%1,\"body\":{\"n\":%2}}").arg(at).arg(n);
  };
  runTask(prefs().setStringList(kQueue, {stored(now - 31 * dayMs, 31), stored(now - 29 * dayMs, 29)}));
  runTask(initDesktopTelemetry());
  ASSERT_EQ(service.reports().size(), 1);
  EXPECT_EQ(service.reports()[0].member(QStringLiteral("n"))->toInt(), 29);
}

TEST_F(TelemetryTest, DecodingSkipsEveryMalformedItemSilently) {
  const QDateTime now = clock.nowUtc();
  // Each item but the sixth has one defect: no JSON, not an object, a time given as text, a day
  // given as a number, no day, a firstLaunch that is text, or a kind that is a number. The sixth
  // only has an unknown key, and that is no reason to drop it.
  const QStringList stored = {
      QStringLiteral("not json"),
      QStringLiteral("[1]"),
      QStringLiteral("{\"day\":\"2026-03-07\",\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":\"5\"}"),
      QStringLiteral("{\"day\":7,\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":5}"),
      QStringLiteral("{\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":5}"),
      QStringLiteral(
          "{\"day\":\"2026-03-07\",\"appVersion\":\"1\",\"osVersion\":\"w\",\"desktop\":3,\"timestampMs\":5}"),
      QStringLiteral("{\"day\":\"2026-03-07\",\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":5,"
                     "\"firstLaunch\":\"yes\"}"),
      QStringLiteral("{\"kind\":7,\"day\":\"2026-03-07\",\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":5}"),
  };
  const std::vector<QueuedTelemetryItem> items = decodeTelemetryQueue(stored, now);
  ASSERT_EQ(items.size(), 1u);
  const auto& ping = std::get<QueuedPing>(items[0]);
  EXPECT_FALSE(ping.firstLaunch);
  // Encoding writes only the known members, so the unknown desktop key is gone and a false
  // firstLaunch is left out.
  EXPECT_EQ(encodeTelemetryItem(items[0]),
            u"{\"day\":\"2026-03-07\",\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":5}");
}

TEST_F(TelemetryTest, AnItemWhoseKindIsNotTextIsDroppedAndTheGoodOnesAroundItAreSent) {
  const qint64 now = clock.nowUtc().toMSecsSinceEpoch();
  // The last item has no kind at all, which makes it a ping; the middle one has a kind of the
  // wrong type and must not pass for either.
  const QStringList stored = {
      QStringLiteral("{\"kind\":\"diagnostics\",\"timestampMs\":%1,\"body\":{\"n\":1}}").arg(now),
      QStringLiteral("{\"kind\":[\"diagnostics\"],\"day\":\"2026-03-05\",\"appVersion\":\"1\",\"osVersion\":\"w\","
                     "\"timestampMs\":%1,\"body\":{\"n\":9}}")
          .arg(now),
      QStringLiteral("{\"day\":\"2026-03-06\",\"appVersion\":\"1\",\"osVersion\":\"w\",\"timestampMs\":%1}")
          .arg(now - 1000),
  };
  runTask(prefs().setStringList(kQueue, stored));
  // Adding one report delivers the whole queue, the older report and the ping included.
  runTask(queueDesktopDiagnosticsReport(report(2), client()));
  ASSERT_EQ(service.reports().size(), 2);
  EXPECT_EQ(service.reports()[0].member(QStringLiteral("n"))->toInt(), 1);
  EXPECT_EQ(service.reports()[1].member(QStringLiteral("n"))->toInt(), 2);
  ASSERT_EQ(service.pings().size(), 1);
  EXPECT_EQ(service.pings()[0].member(QStringLiteral("clientTimestamp"))->toInt(), now - 1000);
  EXPECT_TRUE(queue().isEmpty());
  // Only a start counts its day; sending a ping that was stored earlier does not, so the key was
  // never written.
  EXPECT_FALSE(prefs().getStringList(kCountedDays)) << "a delivery counts no day";
}

TEST_F(TelemetryTest, FailuresAreLoggedWithTheirOwnWords) {
  bandServiceUrl.clear();
  // Replaces the fixture's configuration with one whose service lookup throws. Both calls must
  // still return normally and only log the failure.
  configureDesktopReporting({.reports = reports.get(),
                             .preferences = processPreferences(),
                             .env = env,
                             .bandServiceConfig = []() -> EnvConfig {
                               // The lambda does nothing but throw, so without the written return
                               // type it would be deduced as void and not fit an EnvConfig
                               // callback.
                               throw StateError(QStringLiteral("Prod build compiled with placeholder"));
                             },
                             .osVersion = [] { return QStringLiteral("w"); },
                             .timers = &timers});
  testing::internal::CaptureStderr();
  runTask(initDesktopTelemetry());
  // No client is passed, so the call has to look up the configuration itself and meets the same
  // exception under its own log text.
  runTask(queueDesktopDiagnosticsReport(report(1)));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Desktop telemetry unavailable - continuing without it: Prod build compiled with placeholder\n"
                     "at "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Desktop diagnostics report not queued: Prod build compiled with placeholder\nat "),
            std::string::npos)
      << log;
}

TEST_F(TelemetryTest, SwitchingReportsOffMidDeliveryStopsItWithoutRewritingTheQueue) {
  test::FakeBandService slow;
  LoopbackHttpServer::Route held = LoopbackHttpServer::answering(202, "{}", "application/json");
  // The delayed answer keeps the first report in flight long enough to turn the switch off
  // meanwhile.
  held.delay = 300ms;
  slow.answer(QStringLiteral("/v1/diagnostics"), held);
  const auto stored = [this](int n) {
    return QStringLiteral("{\"kind\":\"diagnostics\",\"timestampMs\":%1,\"body\":{\"n\":%2}}")
        .arg(clock.nowUtc().toMSecsSinceEpoch())
        .arg(n);
  };
  const QStringList before = {stored(1), stored(2)};
  runTask(prefs().setStringList(kQueue, before));
  bandServiceUrl = slow.baseUrl();
  // A QCoro task starts running when it is created, so delivery is under way while the test goes
  // on; runTask below waits for its end.
  QCoro::Task<> starting = initDesktopTelemetry();
  // Waiting for the first request makes sure the switch is turned off in the middle of a delivery
  // and not before it.
  test::pumpUntil([&] { return slow.server().requestCount(QStringLiteral("/v1/diagnostics")) == 1; });
  runTask(reports->store(false));
  runTask(std::move(starting));
  EXPECT_EQ(slow.server().requestCount(QStringLiteral("/v1/diagnostics")), 1);
  // Report 1 was answered with 202 and is still in the queue: once reports are off the delivery
  // writes nothing back, and neither report 2 nor a ping follows.
  EXPECT_EQ(queue(), before);
  EXPECT_TRUE(slow.pings().isEmpty());
}

}  // namespace
}  // namespace qv
