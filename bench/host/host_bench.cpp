// The host's two hot paths (aims: each under 5 ms): a full hand-over round
// trip (connect, ping, link, acknowledgement) against a gate listening in a
// second thread, and "prepare" of the credential vault over 1,000 entries.
#include "auth_persistence_channel.h"
#include "hand_over.h"
#include "instance_gate.h"
#include "launch_link_source.h"
#include "vault/in_memory_credential_store.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <future>

using namespace qv;

namespace {

void HandOverRoundTrip(benchmark::State& state) {
  QTemporaryDir folder;
  std::atomic<int> received{0};
  QThread running;
  running.start();
  host::LaunchLinkSource links;
  links.setListener([&](const QString&) { ++received; });
  host::InstanceGate* gate = nullptr;
  std::promise<QString> listening;
  auto* context = new QObject;
  context->moveToThread(&running);
  QMetaObject::invokeMethod(
      context,
      [&] {
        gate = new host::InstanceGate(QStringLiteral("Quorvella-bench"), folder.path());
        gate->claim();
        gate->listen(&links, [](const QString&) {});
        listening.set_value(gate->serverPath());
      },
      Qt::QueuedConnection);
  const QString path = listening.get_future().get();
  int sent = 0;
  for (auto _ : state) {
    if (!host::handOverToRunningInstance(path, QByteArray("abc:def"), std::nullopt))
      state.SkipWithError("no acknowledgement");
    ++sent;
  }
  QMetaObject::invokeMethod(
      context, [&] { delete gate; }, Qt::BlockingQueuedConnection);
  running.quit();
  running.wait();
  delete context;
  if (received != sent) state.SkipWithError("links lost");
}
BENCHMARK(HandOverRoundTrip)->Unit(benchmark::kMillisecond);

void PrepareOverAThousandEntries(benchmark::State& state) {
  constexpr std::int64_t kDay = 864000000000LL;
  constexpr std::int64_t kNow = 200000 * kDay;
  vault::InMemoryCredentialStore store([] { return kNow; });
  // Young entries of other data folders, the current one's with its
  // continuations, and retained ones: nothing is purged, so every round
  // sees the same 1,000.
  for (int i = 0; i < 970; ++i) {
    store.plant(QStringLiteral("proj.firebase.auth/other-%1").arg(i), kNow - (i % 29) * kDay, 512);
  }
  for (int i = 0; i < 20; ++i) store.plant(QStringLiteral("proj.firebase.auth/kept[%1]").arg(i), 0, 512);
  for (int i = 0; i < 10; ++i) store.plant(QStringLiteral("proj.firebase.auth/current[%1]").arg(i), kNow, 2048);
  host::AuthPersistenceChannel channel(store, [] { return kNow; });
  const QVariantMap arguments{
      {QStringLiteral("projectId"), QStringLiteral("proj")},
      {QStringLiteral("appName"), QStringLiteral("current")},
      {QStringLiteral("retainedAppNames"), QVariantList{QStringLiteral("current"), QStringLiteral("kept")}},
      {QStringLiteral("purgeAfterDays"), 30}};
  for (auto _ : state) {
    const ChannelReply reply = channel.handle(QStringLiteral("prepare"), arguments);
    benchmark::DoNotOptimize(reply);
    if (reply.kind != ChannelReply::Kind::Value || !reply.value.toMap().value(QStringLiteral("succeeded")).toBool()) {
      state.SkipWithError("prepare failed");
    }
  }
}
BENCHMARK(PrepareOverAThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace
