#include "analytics/desktop_diagnostics.h"
#include "analytics/desktop_telemetry.h"

#include <benchmark/benchmark.h>

namespace {

// The worst report: five entries of ten 160-character frames, and one more
// so long that it must lose every frame; the fitting then cuts it to size.
qv::ValueMap worstReport() {
  qv::ValueList entries;
  for (int e = 0; e < 6; ++e) {
    qv::ValueList frames;
    const int length = e == 5 ? 2000 : 160;
    for (int f = 0; f < 10; ++f) frames.emplace_back(QString(length, QChar(u'a' + f)));
    qv::ValueMap entry;
    entry.set(QStringLiteral("kind"), u"error");
    entry.set(QStringLiteral("type"), u"StateError");
    entry.set(QStringLiteral("frames"), std::move(frames));
    entry.set(QStringLiteral("count"), 1000);
    entries.emplace_back(std::move(entry));
  }
  qv::ValueMap report;
  report.set(QStringLiteral("appVersion"), u"2.3.0");
  report.set(QStringLiteral("platform"), u"windows");
  report.set(QStringLiteral("dropped"), 0);
  report.set(QStringLiteral("entries"), std::move(entries));
  return report;
}

// Budget: 2 ms.
void BM_FitDiagnosticsReport(benchmark::State& state) {
  const qv::ValueMap report = worstReport();
  for (auto _ : state) benchmark::DoNotOptimize(qv::fitDiagnosticsReport(report));
}
BENCHMARK(BM_FitDiagnosticsReport)->Unit(benchmark::kMicrosecond);

// A full queue: 30 pings and 10 reports of 7,680 bytes. Budget: 2 ms, as it
// is read on the UI thread at start-up.
void BM_DecodeFullQueue(benchmark::State& state) {
  const QDateTime now = QDateTime(QDate(2026, 3, 7), QTime(10, 0), Qt::UTC);
  QStringList stored;
  for (int i = 0; i < 30; ++i) {
    stored.append(qv::encodeTelemetryItem(qv::QueuedPing{.day = QStringLiteral("2026-03-07"),
                                                         .appVersion = QStringLiteral("2.3.0"),
                                                         .osVersion = QStringLiteral("Windows 11 Pro"),
                                                         .timestampMs = now.toMSecsSinceEpoch() - i,
                                                         .firstLaunch = i == 0}));
  }
  for (int i = 0; i < 10; ++i) {
    qv::ValueMap body = qv::fitDiagnosticsReport(worstReport());
    QString item = qv::encodeTelemetryItem(qv::QueuedReport{now.toMSecsSinceEpoch(), body});
    stored.append(item);
  }
  for (auto _ : state) benchmark::DoNotOptimize(qv::decodeTelemetryQueue(stored, now));
}
BENCHMARK(BM_DecodeFullQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
