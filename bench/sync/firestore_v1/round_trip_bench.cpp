// Round trips to a Firestore emulator this benchmark starts itself, for
// scale and without an aim: getDocument and a merge commit through the
// client, beside a raw GenericStub GetDocument on a channel of its own. Each
// reports the median of its repetitions, after a warm-up. And the song
// engine's pull of a 4,000-song full set from the emulator into a fresh
// library, from opening the listen to the batch write committed (aim: 3 s).
#include "auth/auth_service.h"
#include "fakes/sign_ins_refused.h"
#include "records/song_fields.h"
#include "repositories/settings_repository.h"
#include "repositories/song_sync_store.h"
#include "support/bench_runner.h"
#include "sync/bench_emulator.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_song_store.h"
#include "sync/sync_bench_library.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

#include <benchmark/benchmark.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <QElapsedTimer>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The emulator is started on this port, and both the shared client and the raw channel connect to
// it.
constexpr int kPort = 18437;
const QString kProject = QStringLiteral("demo-bench");

// A user who is already signed in: the user and the token are both "owner". The raw benchmark puts
// the same word in its authorization header by hand, so the two paths present the same
// credentials.
class OwnerAuth final : public qv::test::SignInsRefused {
 public:
  std::optional<qv::AuthUser> currentUser() const override { return qv::AuthUser{QStringLiteral("owner"), false}; }
  qv::Stream<std::optional<qv::AuthUser>> authStateChanges() const override {
    return qv::Stream<std::optional<qv::AuthUser>>::just(currentUser());
  }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override { co_return QStringLiteral("owner"); }
};

// The static's initializer runs once, on the first call, and starts the emulator before it builds
// the client. Later calls hand out that same client.
std::shared_ptr<qv::FirestoreGrpcClient> client() {
  static auto shared = [] {
    qv::bench::emulatorOn(kPort);
    return std::make_shared<qv::FirestoreGrpcClient>(std::make_shared<OwnerAuth>(), QStringLiteral("127.0.0.1"), kPort,
                                                     kProject, false);
  }();
  return shared;
}

QString songName() { return client()->documentName(QStringLiteral("bands/b/songs/s")); }

// Writes the title alone, as the text of n. Besides being the measured write, it creates the
// document that both GetDocument benchmarks read.
void commitOnce(int n) {
  qv::bench::run(client()->commit(qv::encodeMergeCommit(client()->database(), songName(),
                                                        {{QStringLiteral("title"), qv::Value(QString::number(n))}})));
}

void BM_ClientGetDocument(benchmark::State& state) {
  commitOnce(0);
  // Twenty reads go untimed. The function is entered again for each of the five repetitions, so
  // each one warms up like this and then times 200 reads.
  for (int i = 0; i < 20; ++i) qv::bench::run(client()->getDocument(songName()));
  for (auto _ : state) {
    auto doc = qv::bench::run(client()->getDocument(songName()));
    benchmark::DoNotOptimize(doc);
  }
}
QV_BENCHMARK(BM_ClientGetDocument)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_ClientMergeCommit(benchmark::State& state) {
  for (int i = 0; i < 20; ++i) commitOnce(i);
  // The warm-up leaves the title at "19" and the loop writes "1", "2" and so on, so each timed
  // commit changes the stored value.
  int n = 0;
  for (auto _ : state) commitOnce(++n);
}
QV_BENCHMARK(BM_ClientMergeCommit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The same GetDocument on gRPC alone: one channel, sequential, blocking.
void BM_RawGenericStubGetDocument(benchmark::State& state) {
  qv::bench::emulatorOn(kPort);
  commitOnce(0);
  // A gRPC channel connects when it is first needed, so the warm-up calls below pay for the
  // connection and the timed ones do not.
  const auto channel =
      grpc::CreateChannel(QStringLiteral("127.0.0.1:%1").arg(kPort).toStdString(), grpc::InsecureChannelCredentials());
  grpc::GenericStub stub(channel);
  // The request and the database name are encoded once, ahead of the loop, which keeps that work
  // out of the timed calls.
  const QByteArray request = qv::encodeGetDocumentRequest(songName());
  const std::string database = client()->database().toStdString();
  // Turns the callback API into one blocking call. The callback writes to this lambda's locals by
  // reference, so the lambda must not return before the callback has run.
  const auto call = [&] {
    // A ClientContext serves a single call and cannot be reused, so it is made, with its metadata,
    // inside the timed part.
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer owner");
    context.AddMetadata("google-cloud-resource-prefix", database);
    grpc::Slice slice(request.constData(), static_cast<size_t>(request.size()));
    grpc::ByteBuffer in(&slice, 1);
    grpc::ByteBuffer out;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    grpc::Status status;
    stub.UnaryCall(&context, "/google.firestore.v1.Firestore/GetDocument", grpc::StubOptions(), &in, &out,
                   [&](grpc::Status s) {
                     // Notifying while the lock is held keeps the waiter from returning, and so
                     // destroying the condition variable, before notify_one is done.
                     std::lock_guard lock(mutex);
                     status = std::move(s);
                     finished = true;
                     done.notify_one();
                   });
    std::unique_lock lock(mutex);
    // The predicate covers a callback that finished before this wait began, as well as spurious
    // wake-ups.
    done.wait(lock, [&] { return finished; });
    // A failed call ends the run instead of counting as a fast one. The reply stays as bytes in
    // out; nothing here decodes it.
    if (!status.ok()) qv::bench::failRun(QString::fromStdString(status.error_message()));
  };
  for (int i = 0; i < 20; ++i) call();
  for (auto _ : state) call();
}
QV_BENCHMARK(BM_RawGenericStubGetDocument)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_EnginePullOf4000SongsFromTheEmulator(benchmark::State& state) {
  // One line has 44 characters, so the loop stops after 69 lines, at 3,036 characters.
  QString chart;
  while (chart.size() < 3000) chart += QStringLiteral("[G]Amazing [D]grace how [Em]sweet the sound\n");
  // Seeds the emulator in ten commits of 400 songs: the first holds song-0 to song-399, the last
  // song-3600 to song-3999. This runs once, and the three iterations pull the same documents.
  for (int from = 0; from < 4000; from += 400) {
    qv::OrderedMap<QString, qv::RemoteFieldMap> docs;
    for (int n = from; n < from + 400; ++n) {
      const qv::ValueMap fields = qv::songToFields(qv::Song{.title = QStringLiteral("Song %1").arg(n),
                                                            .artist = QStringLiteral("Artist"),
                                                            .chordproBody = chart,
                                                            .updatedAt = QDateTime::currentDateTimeUtc(),
                                                            .updatedBy = QStringLiteral("u2")});
      docs.set(client()->documentName(QStringLiteral("bands/b1/songs/song-%1").arg(n)), qv::remoteFieldsOf(fields));
    }
    qv::bench::run(client()->commit(qv::encodeMergeCommitBatch(client()->database(), docs)));
  }
  for (auto _ : state) {
    // A new library for each iteration, so each pull starts without songs. It is declared before
    // the engine and therefore outlives it.
    qv::bench::SyncBenchLibrary library;
    auto status = std::make_shared<qv::SyncStatusController>();
    QElapsedTimer opened;
    // -1 means that no batch write has committed yet; the callback below replaces it with the
    // elapsed time.
    qint64 appliedAfter = -1;
    // The settings pointer shares ownership with an empty pointer, so it refers to the library's
    // settings without keeping them alive. The commit callback holds references to opened and
    // appliedAfter, which are declared above so that they outlive the engine.
    qv::SyncEngine engine(qv::bench::songEngineConfig(),
                          qv::SyncEngineStores{.remote = std::make_shared<qv::GrpcSongStore>(client()),
                                               .store = std::make_unique<qv::bench::WriteWatchingRows>(
                                                   qv::syncRowsOf(library.repositories->songSync()),
                                                   [&] { appliedAfter = opened.nsecsElapsed(); }),
                                               .settings = std::shared_ptr<const qv::SettingsRepository>(
                                                   std::shared_ptr<void>(), &library.repositories->settings()),
                                               .status = status,
                                               .timers = nullptr,
                                               .monotonic = {},
                                               .sweep = {},
                                               .push = {},
                                               .writeIds = {}});
    opened.start();
    engine.start();
    // The error phase also ends the wait, so a failed pull does not turn the loop for ever; the
    // check below then tells the two endings apart.
    qv::bench::turnLoopUntil([&] { return appliedAfter >= 0 || status->phase() == qv::SyncPhase::error; });
    if (appliedAfter < 0)
      qv::bench::failRun(QStringLiteral("the full set failed: ") + status->lastError().value_or(QString()));
    // The time was taken inside the commit callback, so turning the loop afterwards does not
    // count. Nanoseconds become seconds: 1,500,000,000 is reported as 1.5.
    state.SetIterationTime(static_cast<double>(appliedAfter) / 1e9);
  }
}
QV_BENCHMARK(BM_EnginePullOf4000SongsFromTheEmulator)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
