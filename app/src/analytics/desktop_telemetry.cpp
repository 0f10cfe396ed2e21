/*
 * Sends a launch ping and diagnostics reports to the band service, and keeps what could not be
 * sent in a string list in the preferences. Starting, queueing a report and discarding all go
 * through one serial chain, so their read-change-write cycles on that list do not overlap. Sending
 * work carries the permit noted when it was requested and checks it again between steps, stopping
 * quietly once it no longer holds. A telemetry run flushes the older queue first, then lets the
 * throttle decide whether a new ping is due; a ping that fails may join the queue.
 */
#include "analytics/desktop_telemetry.h"

#include "analytics/desktop_reporting.h"
#include "analytics/reports_preference.h"
#include "config/build_info.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/serial_chain.h"
#include "core/text.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>

#include <QUuid>
#include <functional>

namespace qv {
namespace {

QString key(const char16_t* name) { return QStringView(name).toString(); }

// Held through a pointer so that a reset can put a new chain in its place.
std::unique_ptr<SerialChain>& chainSlot() {
  static auto chain = std::make_unique<SerialChain>();
  return chain;
}

// Every read-change-write of the queue, one after another.
SerialChain& queueTail() { return *chainSlot(); }

std::optional<QString>& osVersionCache() {
  static std::optional<QString> cached;
  return cached;
}

// The operating system's version text, read once per process on a worker:
// the read opens and parses a file of the system.
QCoro::Task<QString> osVersion() {
  if (!osVersionCache()) {
    // Copied from the setup on the calling thread and moved into the worker, so the worker never
    // reads the setup itself.
    std::function<QString()> read = desktopReporting().osVersion;
    QFuture<QString> reading = runOnWorker([read = std::move(read)] { return read ? read() : QString(); });
    const QString text = co_await std::move(reading);
    // Cut before it is cached, so pings and report contexts share the same shortened text. An
    // empty result is cached too and is not read again.
    osVersionCache() = text.left(kOsVersionMaxLength);
  }
  co_return *osVersionCache();
}

void logFailure(const QString& prefix, std::exception_ptr error) {
  debugLog(prefix + describeException(error));
  if (const QString stack = stackTextOf(error); !stack.isEmpty()) debugLog(stack);
}

std::shared_ptr<JoinApiClient> newClient() {
  const DesktopReportingSetup& setup = desktopReporting();
  return std::make_shared<JoinApiClient>(setup.bandServiceConfig().bandServiceBaseUrl, setup.postTimeout);
}

// Gives a pointer into `object`, usable only while that value lives; null when the member is
// absent or not text.
const QString* textMember(const Value& object, const QString& name) {
  const Value* member = object.member(name);
  return member && member->isString() ? &member->toString() : nullptr;
}

// False when the member is there with another type than text.
bool optionalText(const Value& object, const QString& name, std::optional<QString>& into) {
  const Value* member = object.member(name);
  if (!member) return true;
  if (!member->isString()) return false;
  into = member->toString();
  return true;
}

// Gives nothing for an entry that is not valid JSON or has the wrong shape, so one damaged entry
// is skipped and the others still load. The "kind" member picks the form: "diagnostics" is read as
// a report, while a missing kind or another text is read as a ping.
std::optional<QueuedTelemetryItem> decodeItem(const QString& text, qint64 nowMs) {
  Value item;
  try {
    item = parseJson(text);
  } catch (const FormatError&) {
    return std::nullopt;
  }
  if (!item.isMap()) return std::nullopt;
  const Value* stamp = item.member(QStringLiteral("timestampMs"));
  if (!stamp || !stamp->isInt()) return std::nullopt;
  const Value* kind = item.member(QStringLiteral("kind"));
  if (kind && !kind->isString()) return std::nullopt;
  if (kind && kind->toString() == u"diagnostics") {
    const Value* body = item.member(QStringLiteral("body"));
    if (!body || !body->isMap()) return std::nullopt;
    const qint64 maxAgeMs = std::chrono::milliseconds(kQueuedReportMaxAge).count();
    // A report exactly at the age limit is still kept, and one with a stamp later than now has a
    // negative age and is kept too. Pings have no age limit here.
    if (nowMs - stamp->toInt() > maxAgeMs) return std::nullopt;
    return QueuedReport{stamp->toInt(), body->toMap()};
  }
  QueuedPing ping;
  ping.timestampMs = stamp->toInt();
  const QString* day = textMember(item, QStringLiteral("day"));
  const QString* app = textMember(item, QStringLiteral("appVersion"));
  const QString* os = textMember(item, QStringLiteral("osVersion"));
  if (!day || !app || !os) return std::nullopt;
  ping.day = *day;
  ping.appVersion = *app;
  ping.osVersion = *os;
  if (!optionalText(item, QStringLiteral("desktop"), ping.desktop) ||
      !optionalText(item, QStringLiteral("session"), ping.session)) {
    return std::nullopt;
  }
  // Read more leniently than the members above: a missing or non-boolean value means false and
  // does not reject the ping.
  const Value* first = item.member(QStringLiteral("firstLaunch"));
  ping.firstLaunch = first && first->isBool() && first->toBool();
  return ping;
}

// Days are compared as text, so they need one fixed format and one time zone. A launch at 01:30 in
// UTC+2 is 23:30 UTC and belongs to the previous day.
QString utcDay(const QDateTime& now) { return now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd")); }

// Drops the oldest items of one kind while it holds more than `cap`.
template <class Kind>
void capKind(std::vector<QueuedTelemetryItem>& items, int cap) {
  // Relies on new items being appended at the end, so the front is the oldest. With a cap of 2 and
  // the list ping, report, ping, ping, the count is 3; the first ping is erased, the count becomes
  // 2 and the walk stops, leaving report, ping, ping.
  qsizetype count = 0;
  for (const QueuedTelemetryItem& item : items) count += std::holds_alternative<Kind>(item) ? 1 : 0;
  for (auto it = items.begin(); it != items.end() && count > cap;) {
    if (std::holds_alternative<Kind>(*it)) {
      it = items.erase(it);
      --count;
    } else {
      ++it;
    }
  }
}

// Replaces the whole stored list. `items` is a reference, so the vector has to outlive the task;
// the callers await it while their local vector is in scope.
QCoro::Task<> saveQueue(SharedPreferences* prefs, const std::vector<QueuedTelemetryItem>& items) {
  QStringList stored;
  stored.reserve(static_cast<qsizetype>(items.size()));
  for (const QueuedTelemetryItem& item : items) stored.append(encodeTelemetryItem(item));
  QCoro::Task<bool> saving = prefs->setStringList(key(kTelemetryQueueKey), stored);
  co_await std::move(saving);
}

std::vector<QueuedTelemetryItem> readQueue(const SharedPreferences* prefs, const Clock& clock) {
  return decodeTelemetryQueue(prefs->getStringList(key(kTelemetryQueueKey)).value_or(QStringList()), clock.nowUtc());
}

// Both callers run on the serial chain, so two of them cannot create different ids at once. If the
// process ends between the two writes, the next call finds no id, sets the flag again and creates
// one.
QCoro::Task<QString> installId(SharedPreferences* prefs) {
  const QString stored = prefs->getString(key(kTelemetryInstallIdKey)).value_or(QString());
  if (!stored.isEmpty()) co_return stored;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The flag first: an id without it would never count its first launch.
  QCoro::Task<bool> flagging = prefs->setBool(key(kTelemetryFirstLaunchKey), true);
  co_await std::move(flagging);
  QCoro::Task<bool> storing = prefs->setString(key(kTelemetryInstallIdKey), id);
  co_await std::move(storing);
  co_return id;
}

// True only when the post finished without an error. A lapsed permit and a failed post both give
// false, so callers check the permit themselves to tell them apart. The ping's day is not sent; it
// serves the local bookkeeping.
QCoro::Task<bool> sendPing(ReportsPermit permit, std::shared_ptr<JoinApiClient> client, QString id, QueuedPing ping) {
  if (!permit.allowed()) co_return false;
  TelemetryPing body{.installId = id,
                     .osVersion = ping.osVersion,
                     .desktop = ping.desktop,
                     .session = ping.session,
                     .appVersion = ping.appVersion,
                     .clientTimestampMs = ping.timestampMs,
                     .firstLaunch = ping.firstLaunch};
  try {
    QCoro::Task<> posting = client->pingTelemetry(std::move(body));
    co_await std::move(posting);
  } catch (...) {
    co_return false;
  }
  co_return true;
}

// True means the report may leave the queue, either delivered or refused for good; another status,
// such as 500, gives false and keeps it.
QCoro::Task<bool> sendReport(ReportsPermit permit, std::shared_ptr<JoinApiClient> client, QString id, ValueMap report) {
  if (!permit.allowed()) co_return false;
  // Set on this call's own copy, so the queued body stays without the id.
  report.set(QStringLiteral("installId"), id);
  try {
    QCoro::Task<> posting = client->postDiagnostics(std::move(report));
    co_await std::move(posting);
  } catch (const JoinApiException& refused) {
    // Malformed or too large: final, so dropped rather than retried.
    co_return refused.status() == 400 || refused.status() == 413;
  } catch (...) {
    co_return false;
  }
  co_return true;
}

// Sends in stored order until the first failure and keeps everything from there on: with A, B and
// C where B fails, A is gone and B and C are saved back. The list is written once at the end and
// would overwrite an entry stored meanwhile, so this has to run on the chain. If the permit lapses
// on the way, the stored list stays as it was, including items already sent.
QCoro::Task<> flushQueue(ReportsPermit permit, SharedPreferences* prefs, std::shared_ptr<JoinApiClient> client,
                         QString id, const Clock* clock) {
  const std::vector<QueuedTelemetryItem> items = readQueue(prefs, *clock);
  if (items.empty()) co_return;
  std::vector<QueuedTelemetryItem> kept;
  bool failed = false;
  for (const QueuedTelemetryItem& item : items) {
    if (!permit.allowed()) co_return;
    if (failed) {
      kept.push_back(item);
      continue;
    }
    bool sent = false;
    if (const auto* ping = std::get_if<QueuedPing>(&item)) {
      QCoro::Task<bool> sending = sendPing(permit, client, id, *ping);
      sent = co_await std::move(sending);
    } else {
      QCoro::Task<bool> sending = sendReport(permit, client, id, std::get<QueuedReport>(item).body);
      sent = co_await std::move(sending);
    }
    // Tested before the result, so that a permit that lapsed during the post is not taken for a
    // failed send.
    if (!permit.allowed()) co_return;
    if (!sent) {
      failed = true;
      kept.push_back(item);
    }
  }
  if (!permit.allowed()) co_return;
  // Built from the decoded items, so entries that could not be decoded or were too old disappear
  // with this write.
  QCoro::Task<> saving = saveQueue(prefs, kept);
  co_await std::move(saving);
}

// Keeps each day once and drops the oldest beyond the limit. runTelemetry consults this list
// before it queues a failed ping.
QCoro::Task<> markCountedDay(SharedPreferences* prefs, QString day) {
  QStringList days = prefs->getStringList(key(kTelemetryCountedDaysKey)).value_or(QStringList());
  if (days.contains(day)) co_return;
  days.append(day);
  while (days.size() > kMaxCountedDays) days.removeFirst();
  QCoro::Task<bool> saving = prefs->setStringList(key(kTelemetryCountedDaysKey), days);
  co_await std::move(saving);
}

QCoro::Task<> runTelemetry(ReportsPermit permit, std::shared_ptr<JoinApiClient> client) {
  const Clock& clock = appClock();
  QCoro::Task<SharedPreferences*> loading = desktopReporting().preferences();
  SharedPreferences* prefs = co_await std::move(loading);
  if (!permit.allowed()) co_return;
  QCoro::Task<QString> identifying = installId(prefs);
  const QString id = co_await std::move(identifying);
  if (!permit.allowed()) co_return;
  // Read only after installId, which sets this flag when it creates an id; read earlier, a new
  // installation would miss its first launch.
  const bool firstLaunch = prefs->getBool(key(kTelemetryFirstLaunchKey)).value_or(false);
  QCoro::Task<BuildInfo> building = BuildInfo::load();
  const BuildInfo build = co_await std::move(building);
  QCoro::Task<QString> reading = osVersion();
  const QString os = co_await std::move(reading);
  if (!permit.allowed()) co_return;

  // Comes before the throttle, so waiting items are retried on each run, even when no new ping is
  // due. A failed flush does not stop the new ping from being tried.
  QCoro::Task<> flushing = flushQueue(permit, prefs, client, id, &clock);
  co_await std::move(flushing);
  if (!permit.allowed()) co_return;

  const QDateTime now = clock.nowUtc();
  const std::optional<qint64> last = prefs->getInt(key(kTelemetryLastAttemptKey));
  const qint64 throttleMs = std::chrono::milliseconds(kTelemetryPingThrottle).count();
  if (last && now.toMSecsSinceEpoch() - *last < throttleMs) co_return;
  // Stored before the post, so a failed attempt also uses up the throttle interval, and a process
  // that ends during the post does not ping again at once.
  QCoro::Task<bool> stamping = prefs->setInt(key(kTelemetryLastAttemptKey), now.toMSecsSinceEpoch());
  co_await std::move(stamping);
  if (!permit.allowed()) co_return;

  const QueuedPing ping{.day = utcDay(now),
                        .appVersion = build.version,
                        .osVersion = os,
                        .timestampMs = now.toMSecsSinceEpoch(),
                        .firstLaunch = firstLaunch};
  QCoro::Task<bool> sending = sendPing(permit, client, id, ping);
  const bool sent = co_await std::move(sending);
  if (!permit.allowed()) co_return;
  if (!sent) {
    const QStringList counted = prefs->getStringList(key(kTelemetryCountedDaysKey)).value_or(QStringList());
    // At most one failed ping per UTC day waits in the queue.
    if (counted.contains(ping.day)) co_return;
    // Read again because the flush above may have rewritten the list.
    std::vector<QueuedTelemetryItem> items = readQueue(prefs, clock);
    items.emplace_back(ping);
    capKind<QueuedPing>(items, kMaxQueuedPings);
    QCoro::Task<> saving = saveQueue(prefs, items);
    co_await std::move(saving);
    if (!permit.allowed()) co_return;
  }
  // By now the ping has been sent or stored with its firstLaunch value, so the flag has done its
  // work. Removing it earlier would lose the first launch if the run ended in between.
  if (firstLaunch) {
    QCoro::Task<bool> clearing = prefs->remove(key(kTelemetryFirstLaunchKey));
    co_await std::move(clearing);
    if (!permit.allowed()) co_return;
  }
  // A delivered ping marks its day as well: after one success, a later failed ping on the same UTC
  // day is not queued.
  QCoro::Task<> counting = markCountedDay(prefs, ping.day);
  co_await std::move(counting);
}

QCoro::Task<> startTelemetry(ReportsPermit permit) {
  if (!desktopReporting().reports->value()) {
    QCoro::Task<> discarding = discardDesktopTelemetry();
    co_await std::move(discarding);
    co_return;
  }
  // Built before joining the chain, so a refused configuration throws to initDesktopTelemetry
  // before the preferences are touched.
  std::shared_ptr<JoinApiClient> client = newClient();
  // The work may wait behind earlier work, so the permit and the client are captured by value and
  // then copied into the coroutine's own parameters.
  QCoro::Task<> running = queueTail().run<void>([permit, client] { return runTelemetry(permit, client); });
  co_await std::move(running);
}

// Forgetting the last attempt lets a ping go out without waiting for the throttle once reports are
// on again. The install id, the first-launch flag and the counted days stay.
QCoro::Task<> discardNow() {
  QCoro::Task<SharedPreferences*> loading = desktopReporting().preferences();
  SharedPreferences* prefs = co_await std::move(loading);
  QCoro::Task<bool> dropping = prefs->remove(key(kTelemetryQueueKey));
  co_await std::move(dropping);
  QCoro::Task<bool> forgetting = prefs->remove(key(kTelemetryLastAttemptKey));
  co_await std::move(forgetting);
}

QCoro::Task<> queueReport(ReportsPermit permit, ValueMap report, std::shared_ptr<JoinApiClient> client,
                          const Clock* clock) {
  QCoro::Task<SharedPreferences*> loading = desktopReporting().preferences();
  SharedPreferences* prefs = co_await std::move(loading);
  if (!permit.allowed()) co_return;
  std::vector<QueuedTelemetryItem> items = readQueue(prefs, *clock);
  items.emplace_back(QueuedReport{clock->nowUtc().toMSecsSinceEpoch(), std::move(report)});
  capKind<QueuedReport>(items, kMaxQueuedReports);
  // Saved before anything is sent, so a failed post or an early end of the process leaves the
  // report for a later flush.
  QCoro::Task<> saving = saveQueue(prefs, items);
  co_await std::move(saving);
  if (!permit.allowed()) co_return;
  QCoro::Task<QString> identifying = installId(prefs);
  const QString id = co_await std::move(identifying);
  if (!permit.allowed()) co_return;
  // Created only after the report is stored: if the configuration is refused, this throws but the
  // report stays queued.
  if (!client) client = newClient();
  QCoro::Task<> flushing = flushQueue(permit, prefs, client, id, clock);
  co_await std::move(flushing);
}

// Catches what the queued work throws and logs it, so a failed report does not reach the code that
// handed it in.
QCoro::Task<> guardedQueueReport(ReportsPermit permit, ValueMap report, std::shared_ptr<JoinApiClient> client,
                                 const Clock* clock) {
  try {
    QCoro::Task<> queueing =
        queueTail().run<void>([permit, report, client, clock] { return queueReport(permit, report, client, clock); });
    co_await std::move(queueing);
  } catch (...) {
    logFailure(QStringLiteral("Desktop diagnostics report not queued: "), std::current_exception());
  }
}

}  // namespace

// Keeps the stored order and leaves out entries that decodeItem rejects, so the result can be
// shorter than `stored`. One instant is used to judge the age of every report.
std::vector<QueuedTelemetryItem> decodeTelemetryQueue(const QStringList& stored, const QDateTime& now) {
  std::vector<QueuedTelemetryItem> items;
  items.reserve(static_cast<size_t>(stored.size()));
  const qint64 nowMs = now.toMSecsSinceEpoch();
  for (const QString& text : stored) {
    if (std::optional<QueuedTelemetryItem> item = decodeItem(text, nowMs)) items.push_back(std::move(*item));
  }
  return items;
}

// Writes the form that decodeItem reads back. Only reports carry a "kind", unset optional texts
// are left out, and firstLaunch is written only when true, since its absence decodes as false.
QString encodeTelemetryItem(const QueuedTelemetryItem& item) {
  ValueMap object;
  if (const auto* ping = std::get_if<QueuedPing>(&item)) {
    object.set(QStringLiteral("day"), ping->day);
    object.set(QStringLiteral("appVersion"), ping->appVersion);
    object.set(QStringLiteral("osVersion"), ping->osVersion);
    if (ping->desktop) object.set(QStringLiteral("desktop"), *ping->desktop);
    if (ping->session) object.set(QStringLiteral("session"), *ping->session);
    object.set(QStringLiteral("timestampMs"), ping->timestampMs);
    if (ping->firstLaunch) object.set(QStringLiteral("firstLaunch"), true);
  } else {
    const auto& report = std::get<QueuedReport>(item);
    object.set(QStringLiteral("kind"), u"diagnostics");
    object.set(QStringLiteral("timestampMs"), report.timestampMs);
    object.set(QStringLiteral("body"), report.body);
  }
  return writeJson(Value(std::move(object)));
}

// The scope object lives in the coroutine, so the work counts as running across its awaits until
// the end. The permit is built inside the try because it throws when no setup is in place.
QCoro::Task<> initDesktopTelemetry() {
  const detail::ReportWorkScope working;
  try {
    const ReportsPermit permit;
    QCoro::Task<> starting = startTelemetry(permit);
    co_await std::move(starting);
  } catch (...) {
    logFailure(QStringLiteral("Desktop telemetry unavailable - continuing without it: "), std::current_exception());
  }
}

// Takes no permit, since it has to work while reports are off. Waiting its turn on the chain
// matters: a run already under way ends first and cannot write its queue back after the removal.
// Failures pass on to the caller.
QCoro::Task<> discardDesktopTelemetry() {
  const detail::ReportWorkScope working;
  QCoro::Task<> discarding = queueTail().run<void>([] { return discardNow(); });
  co_await std::move(discarding);
}

QCoro::Task<> queueDesktopDiagnosticsReport(ValueMap report, std::shared_ptr<JoinApiClient> client,
                                            const Clock* clock) {
  const detail::ReportWorkScope working;
  // Noted before the report joins the chain, so a change of the switch while it waits stops it.
  // The optional lets the permit be built inside the try and used after it.
  std::optional<ReportsPermit> permit;
  try {
    permit.emplace();
  } catch (...) {
    logFailure(QStringLiteral("Desktop diagnostics report not queued: "), std::current_exception());
    co_return;
  }
  QCoro::Task<> queueing =
      guardedQueueReport(*permit, std::move(report), std::move(client), clock ? clock : &appClock());
  co_await std::move(queueing);
}

// Accepts 1 to 999999: "42" gives 42, while "0" and "1000000" give none.
std::optional<int> reportBuildNumber(const QString& buildNumber) {
  const std::optional<qint64> value = parseStrictInt(buildNumber);
  if (!value || *value < 1 || *value > 999999) return std::nullopt;
  return static_cast<int>(*value);
}

// The build number is left out when it is not usable; the other members are set on each call. The
// system's version comes from the same cache that the pings use.
QCoro::Task<ValueMap> desktopReportContext() {
  QCoro::Task<BuildInfo> building = BuildInfo::load();
  const BuildInfo build = co_await std::move(building);
  ValueMap context;
  context.set(QStringLiteral("appVersion"), build.version);
  if (const std::optional<int> number = reportBuildNumber(build.buildNumber)) {
    context.set(QStringLiteral("buildNumber"), *number);
  }
  context.set(QStringLiteral("platform"), u"windows");
  QCoro::Task<QString> reading = osVersion();
  const QString os = co_await std::move(reading);
  context.set(QStringLiteral("osVersion"), os);
  co_return context;
}

namespace detail {

void resetTelemetryState() {
  // The next osVersion() call reads again, through the setup in place at that time.
  osVersionCache().reset();
  // Work still queued on the old chain runs on; only new work joins the new one.
  chainSlot() = std::make_unique<SerialChain>();
}

}  // namespace detail
}  // namespace qv
