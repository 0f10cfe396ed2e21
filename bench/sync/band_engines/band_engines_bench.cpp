// One band's three engines against a Firestore emulator this benchmark
// starts itself. The first sync of a 4,000-song band into an empty library,
// from the sign-in to all three engines idle (aim: 5 s), with the longest
// stall of the UI loop (aim: 16 ms); and one title edit on member A to its
// arrival in member B's library (aim: 1 s, the median of 20). Both members
// run in this process, each over its own library and client. And a push of
// 500 title edits in two groups of 250, from the dirty count to the last
// row confirmed (aim: 2 s, longest stall 16 ms).
#include "auth/auth_service.h"
#include "band/band_id_sets.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "fakes/sign_ins_refused.h"
#include "records/song.h"
#include "records/song_fields.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "support/bench_runner.h"
#include "sync/band_engines/band_collections.h"
#include "sync/band_engines/band_engines.h"
#include "sync/bench_emulator.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_member_store.h"
#include "sync/firestore_v1/grpc_note_store.h"
#include "sync/firestore_v1/grpc_setlist_store.h"
#include "sync/firestore_v1/grpc_song_store.h"
#include "sync/song_local_edit.h"
#include "sync/sync_bench_library.h"
#include "sync/sync_row_store.h"
#include "sync/sync_status_controller.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// One port, so one emulator, for all three benchmarks; each keeps its data apart under a project
// name of its own.
constexpr int kPort = 18439;

// A member whose sign-in the benchmark announces; the emulator takes
// "Bearer owner" past its rules.
class MemberAuth final : public qv::test::SignInsRefused {
 public:
  // Signed out until signIn(): currentUser() is empty, so the engines can be bound before the
  // sign-in that starts the measurement.
  explicit MemberAuth(QString uid) : uid_(std::move(uid)) {}
  std::optional<qv::AuthUser> currentUser() const override { return user_; }
  qv::Stream<std::optional<qv::AuthUser>> authStateChanges() const override { return states_.stream(); }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override { co_return QStringLiteral("owner"); }
  void signIn() {
    // Set before the announcement, so a listener that asks currentUser() already finds the member.
    user_ = qv::AuthUser{uid_, false};
    states_.add(user_);
  }

 private:
  QString uid_;
  std::optional<qv::AuthUser> user_;
  qv::StreamController<std::optional<qv::AuthUser>> states_;
};

std::shared_ptr<qv::FirestoreGrpcClient> clientOf(std::shared_ptr<qv::AuthService> auth, const QString& project) {
  // The first call starts the emulator and blocks until it is ready, so no client is made ahead of
  // its server.
  qv::bench::emulatorOn(kPort);
  return std::make_shared<qv::FirestoreGrpcClient>(std::move(auth), QStringLiteral("127.0.0.1"), kPort, project, false);
}

// Takes the client and the request by value: the client then lives in the coroutine's frame until
// the commit has ended.
QCoro::Task<> commit(std::shared_ptr<qv::FirestoreGrpcClient> client, QByteArray request) {
  QCoro::Task<> committing = client->commit(std::move(request));
  co_await std::move(committing);
}

// Another device's songs of band "b1" and the member documents.
void seedServer(const QString& project, int songs, const QStringList& members) {
  auto owner = clientOf(std::make_shared<MemberAuth>(QStringLiteral("owner")), project);
  // The 44-character line is added until the chart holds at least 3,000: 68 lines give 2,992, so a
  // 69th makes it 3,036.
  QString chart;
  while (chart.size() < 3000) chart += QStringLiteral("[G]Amazing [D]grace how [Em]sweet the sound\n");
  // At most 400 songs a commit: 4,000 songs take ten commits, 500 take one of 400 and one of 100.
  // run() awaits each before the next, and a commit that throws ends the program, so no benchmark
  // measures a half-seeded band.
  for (int from = 0; from < songs; from += 400) {
    qv::OrderedMap<QString, qv::RemoteFieldMap> docs;
    for (int n = from; n < std::min(from + 400, songs); ++n) {
      const qv::ValueMap fields = qv::songToFields(qv::Song{.title = QStringLiteral("Song %1").arg(n),
                                                            .artist = QStringLiteral("Artist"),
                                                            .chordproBody = chart,
                                                            .updatedAt = QDateTime::currentDateTimeUtc(),
                                                            .updatedBy = QStringLiteral("owner")});
      // The ids count up from song-0 without gaps; the edit and push benchmarks address the songs
      // by them.
      docs.set(owner->documentName(QStringLiteral("bands/b1/songs/song-%1").arg(n)), qv::remoteFieldsOf(fields));
    }
    qv::bench::run(commit(owner, qv::encodeMergeCommitBatch(owner->database(), docs)));
  }
  // The uid names the member document, so it must be the one the matching Member signs in with.
  for (const QString& uid : members) {
    const qv::RemoteFieldMap member{{QStringLiteral("displayName"), qv::Value(uid)},
                                    {QStringLiteral("role"), qv::Value(QStringLiteral("contributor"))}};
    qv::bench::run(
        commit(owner, qv::encodeReplaceCommit(owner->database(),
                                              owner->documentName(QStringLiteral("bands/b1/members/") + uid), member)));
  }
}

// One member: a library of band "b1" and its running engines.
struct Member {
  // Builds the engines over the library's repositories and binds them to an auth that is still
  // signed out. The caller decides when to sign in, after the server is seeded and the clocks are
  // running.
  Member(const QString& uid, const QString& project) : auth(std::make_shared<MemberAuth>(uid)) {
    const auto client = clientOf(auth, project);
    const qv::DriftRepositories& r = *library.repositories;
    failedBands = std::make_shared<qv::SyncFailedBandsController>(r.settings());
    // The note store's callback copies this pointer instead of referring to a local of the
    // constructor; the object behind it belongs to the library, which outlives the engines.
    const qv::DriftNoteSyncStore* noteSync = &r.noteSync();
    engines = qv::forBand(qv::BandSyncEngineInputs{
        .bandId = QStringLiteral("b1"),
        .memberStore = std::make_shared<qv::GrpcMemberStore>(client),
        .memberships = &r.memberships(),
        .noteStore = std::make_shared<qv::GrpcNoteStore>(
            client, [noteSync](QString id) { return noteSync->cachedBandNoteIds(std::move(id)); }),
        .noteSync = noteSync,
        .reconcileErasureAfterDenial = [] { return qv::completedTask(); },
        .reconcileBandFateBeforeRemovals = []() -> QCoro::Task<bool> { co_return false; },
        .setlistStore = std::make_shared<qv::GrpcSetlistStore>(client),
        .setlistSync = &r.setlistSync(),
        .settings = &r.settings(),
        .songStore = std::make_shared<qv::GrpcSongStore>(client),
        .songs = &r.songs(),
        .songSync = &r.songSync(),
        .syncStatus = status,
        .syncFailedBands = failedBands,
        .timers = nullptr,
        .monotonic = {}});
    engines->bindAuth(auth, {});
  }
  // Disposes the engines while all they were given still exists: the members are destroyed only
  // after this body, in reverse order of declaration.
  ~Member() { engines->dispose(); }
  // The cast is unchecked and relies on forBand() having built a BandEngines.
  const qv::BandEngines& bandEngines() const { return static_cast<const qv::BandEngines&>(*engines); }
  // An idle phase alone is not enough: the songs, setlists and notes engines must each have
  // reported too, so idleness from before their first reports does not pass for a finished sync.
  bool allIdle() const {
    const qv::BandEngines& e = bandEngines();
    return status->phase() == qv::SyncPhase::idle && status->hasReported(&e.engine(qv::BandCollection::songs)) &&
           status->hasReported(&e.engine(qv::BandCollection::setlists)) &&
           status->hasReported(&e.engine(qv::BandCollection::notes));
  }

  // Declared first and so destroyed last, because the engines hold pointers to its repositories.
  qv::bench::SyncBenchLibrary library;
  std::shared_ptr<MemberAuth> auth;
  std::shared_ptr<qv::SyncStatusController> status = std::make_shared<qv::SyncStatusController>();
  std::shared_ptr<qv::SyncFailedBandsController> failedBands;
  std::unique_ptr<qv::BandSyncEngines> engines;
};

// The longest gap between two turns of a 1 ms timer while it runs.
class StallProbe {
 public:
  StallProbe() {
    // restart() returns the milliseconds since the previous tick and begins the next gap. Ticks at
    // 1, 2 and 20 ms give gaps of 1, 1 and 18, so the longest is 18; the timer's own 1 ms is part
    // of each figure.
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
    timer_.start(1);
    clock_.start();
  }
  // A gap counts only once the tick that ends it has run; a stall still open when this is read is
  // missing.
  qint64 longestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void BM_FirstSyncOf4000SongBandFromSignInToAllIdle(benchmark::State& state) {
  // The repetitions call this function again in the same process; the static seeds the server for
  // the first of them only.
  static const bool seeded = [] {
    seedServer(QStringLiteral("demo-bench-first"), 4000, {QStringLiteral("member")});
    return true;
  }();
  (void)seeded;
  qint64 stall = 0;
  for (auto _ : state) {
    // A new member for each iteration, so each first sync starts from an empty library. Building
    // it stays outside the measured time.
    Member member(QStringLiteral("member"), QStringLiteral("demo-bench-first"));
    StallProbe probe;
    QElapsedTimer signedIn;
    signedIn.start();
    member.auth->signIn();
    // An error also ends the wait, since the engines might then never become idle; the check below
    // tells the two outcomes apart.
    qv::bench::turnLoopUntil([&] { return member.allIdle() || member.status->phase() == qv::SyncPhase::error; });
    if (!member.allIdle()) {
      qv::bench::failRun(QStringLiteral("the first sync failed: ") + member.status->lastError().value_or(QString()));
    }
    // Taken before the songs are read back, so the check of their number costs no measured time.
    // The benchmark library expects seconds, hence the division.
    state.SetIterationTime(static_cast<double>(signedIn.nsecsElapsed()) / 1e9);
    stall = std::max(stall, probe.longestMs());
    const QList<qv::Song> songs =
        qv::bench::run(qv::firstValueOf(member.library.repositories->songs().watchAll(QStringLiteral("b1"))));
    if (songs.size() != 4000) qv::bench::failRun(QStringLiteral("%1 songs arrived, not 4000").arg(songs.size()));
  }
  state.counters["longest_stall_ms"] = static_cast<double>(stall);
}
// With manual time the reported duration is the one given to SetIterationTime. One iteration a
// repetition makes each of the three results one whole first sync.
QV_BENCHMARK(BM_FirstSyncOf4000SongBandFromSignInToAllIdle)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// Both members signed in and idle, one shared song.
struct TwoMembers {
  // Both members exist before the seeding but sign in only after it, so their first sync finds
  // song-0 and their member documents on the server.
  TwoMembers() : a(QStringLiteral("a"), kProject), b(QStringLiteral("b"), kProject) {
    seedServer(kProject, 1, {QStringLiteral("a"), QStringLiteral("b")});
    a.auth->signIn();
    b.auth->signIn();
    qv::bench::turnLoopUntil([&] { return a.allIdle() && b.allIdle(); });
  }
  static constexpr const char* kProject = "demo-bench-edit";
  Member a;
  Member b;
  // Counts on across the repetitions, so no title comes twice: B's library still holds the last
  // one, and a repeated title would seem to arrive at once.
  int edits = 0;
};

// Edits song-0 as a user of member A would: the stored song goes along with the edited one. The
// repositories are taken by reference and must outlive the task; run() sees to that by waiting for
// its end.
QCoro::Task<> retitle(const qv::DriftRepositories& repositories, QString title) {
  QCoro::Task<std::optional<qv::Song>> reading = repositories.songs().getById(QStringLiteral("song-0"));
  const std::optional<qv::Song> stored = co_await std::move(reading);
  if (!stored) throw qv::StateError(QStringLiteral("song-0 is missing"));
  qv::Song edited = *stored;
  edited.title = title;
  edited.updatedBy = QStringLiteral("a");
  QCoro::Task<qv::Song> saving = qv::SongLocalEdit::updateLocalEdit(repositories, *stored, edited);
  co_await std::move(saving);
}

void BM_TitleEditOnAToItsArrivalInB(benchmark::State& state) {
  // Kept for the process: both members run until it ends.
  static TwoMembers& members = *new TwoMembers;
  for (auto _ : state) {
    const QString title = QStringLiteral("Edit %1").arg(++members.edits);
    bool arrived = false;
    // Watches before the edit is made, so the arrival cannot be missed. The callback refers to
    // `arrived` and `title`, which are declared earlier and so outlive the subscription. A first
    // list with the old title matches nothing.
    const qv::Subscription watching = members.b.library.repositories->songs()
                                          .watchAll(QStringLiteral("b1"))
                                          .listen([&](const QList<qv::Song>& songs) {
                                            for (const qv::Song& song : songs)
                                              arrived = arrived || (song.id == u"song-0" && song.title == title);
                                          });
    // The time includes A's own read and local save, not just the way through the server.
    QElapsedTimer edited;
    edited.start();
    qv::bench::run(retitle(*members.a.library.repositories, title));
    qv::bench::turnLoopUntil([&] { return arrived; });
    state.SetIterationTime(static_cast<double>(edited.nsecsElapsed()) / 1e9);
  }
}
// Each repetition is one edit; only the aggregates over the 20, the median among them, are
// printed.
QV_BENCHMARK(BM_TitleEditOnAToItsArrivalInB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

// One member signed in and idle over a band of 500 songs it holds.
struct PushingMember {
  // Waits until the 500 seeded songs have been synced, so the first round edits rows the library
  // already holds.
  PushingMember() : member(QStringLiteral("a"), kProject) {
    seedServer(kProject, 500, {QStringLiteral("a")});
    member.auth->signIn();
    qv::bench::turnLoopUntil([&] { return member.allIdle(); });
  }
  static constexpr const char* kProject = "demo-bench-push";
  Member member;
  int rounds = 0;
};

void BM_PushOf500EditsToTheEmulator(benchmark::State& state) {
  // Kept for the process, like the two members above.
  static PushingMember& pushing = *new PushingMember;
  const qv::DriftRepositories& r = *pushing.member.library.repositories;
  const std::unique_ptr<qv::SyncRowStore> rows = qv::syncRowsOf(r.songSync());
  QStringList ids;
  for (int n = 0; n < 500; ++n) ids << QStringLiteral("song-%1").arg(n);
  qint64 stall = 0;
  for (auto _ : state) {
    // Preparing the writes stays out of the CPU time; the reported duration is manual and starts
    // later still.
    state.PauseTiming();
    const int round = ++pushing.rounds;
    QList<qv::MergedWrite> writes;
    for (const qv::SyncRow& row : qv::bench::run(rows->statesOf(ids))) {
      qv::ValueMap fields = row.fields;
      // The round makes each title new, as in "Edit 2 of song-7", so every repetition has a real
      // change to push.
      fields.set(QStringLiteral("title"), qv::Value(QStringLiteral("Edit %1 of %2").arg(round).arg(row.id)));
      // Moves the time past the stored one. The value must be present, which holds because
      // seedServer() gives each song an updatedAt.
      fields.set(QStringLiteral("updatedAt"), qv::Value(fields.get(QStringLiteral("updatedAt"))->toInt() + 1000));
      // `base` stays what the row had, or empty if it had none, and `expectedLocal` is the row as
      // read, before the edit. `pendingSync` marks the row as waiting for the push that is
      // measured here.
      writes.push_back(qv::MergedWrite{.id = row.id,
                                       .fields = fields,
                                       .base = row.base.value_or(qv::ValueMap{}),
                                       .pendingSync = true,
                                       .expectedLocal = row.fields});
    }
    // With fewer rows the dirty count could not reach 500, and the wait below would have no start
    // to measure from.
    if (writes.size() != 500) qv::bench::failRun(QStringLiteral("%1 songs held, not 500").arg(writes.size()));
    state.ResumeTiming();
    QElapsedTimer sinceDirty;
    bool dirty = false;
    bool drained = false;
    // Subscribed before the write, to see the count rise. Counts of 0, 500, 250, 0 read as:
    // ignored, clock started, still pushing, drained. The first 0 does not end the round because
    // `dirty` is not yet set.
    const qv::Subscription counting =
        r.songSync().watchDirtyCount(QStringLiteral("b1")).listen([&](const qint64& count) {
          if (count >= 500 && !dirty) {
            dirty = true;
            sinceDirty.start();
          }
          drained = drained || (dirty && count == 0);
        });
    // Started ahead of the local write, so a stall caused by saving the 500 rows counts as well as
    // one caused by the push.
    StallProbe probe;
    qv::bench::run(rows->applyMergedBatch(QStringLiteral("b1"), writes));
    // The push may already make progress while run() turns the loop; the flags keep what the
    // callback saw, so a count that has reached 0 by now ends this wait at once.
    qv::bench::turnLoopUntil([&] { return drained || pushing.member.status->phase() == qv::SyncPhase::error; });
    if (!drained) {
      qv::bench::failRun(QStringLiteral("the push failed: ") + pushing.member.status->lastError().value_or(QString()));
    }
    state.SetIterationTime(static_cast<double>(sinceDirty.nsecsElapsed()) / 1e9);
    stall = std::max(stall, probe.longestMs());
  }
  // The longest gap over the iterations of this call; each of the repetitions reports its own.
  state.counters["longest_stall_ms"] = static_cast<double>(stall);
}
QV_BENCHMARK(BM_PushOf500EditsToTheEmulator)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
