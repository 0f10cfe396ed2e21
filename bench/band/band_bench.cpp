// The band manager's and the band hub's heavy steps:
//   buildBandActivityFeed over 4,000 songs, 400 setlists and 2,000 notes
//   (aim: under 16 ms, so a content emission never blocks a frame);
//   resolveLocalBandMergeOffer of a 4,000-song local band against a
//   4,000-song target, over the library database (aim: under 16 ms of the
//   UI thread; the reads run on the database worker);
//   a bootstrap applying 20 new bands from the fake band service on
//   loopback (aim: under 100 ms wall time).
#include "band/active_band_controller.h"
#include "band/band_activity.h"
#include "band/band_id_sets.h"
#include "band/band_manager_service.h"
#include "band/local_band_merge_offer.h"
#include "band_service/join_api_client.h"
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "fakes/fake_band_service.h"
#include "fakes/sign_ins_refused.h"
#include "repositories/drift_repositories.h"
#include "support/bench_runner.h"
#include "sync/active_sync_controller.h"

#include <benchmark/benchmark.h>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

namespace {

using namespace Qt::StringLiterals;
using qv::bench::run;

// Read once at program start and used both for the fixture timestamps and as the feed's current
// time, so an entry's age is the same in each iteration however long the run lasts.
const QDateTime kNow = QDateTime::currentDateTimeUtc();

void BM_ActivityFeedOfAFullBand(benchmark::State& state) {
  QList<qv::Song> songs;
  for (int i = 0; i < 4000; ++i) {
    // Songs step back one minute each, setlists 90 seconds and notes 45 seconds, so the three
    // kinds interleave in time instead of forming separate blocks. Song 3999 lies 239,940 seconds,
    // about 2.8 days, before kNow. Every third song (0, 3, 6 and so on) is by "bo", the others by
    // "ann".
    songs << qv::Song{.id = u"s%1"_s.arg(i),
                      .title = u"Song %1"_s.arg(i),
                      .updatedAt = kNow.addSecs(-60LL * i),
                      .updatedBy = i % 3 ? u"ann"_s : u"bo"_s};
  }
  QList<qv::Setlist> setlists;
  for (int i = 0; i < 400; ++i) {
    setlists << qv::Setlist{
        .id = u"l%1"_s.arg(i), .name = u"Gig %1"_s.arg(i), .updatedAt = kNow.addSecs(-90LL * i), .updatedBy = u"ann"_s};
  }
  QList<qv::Note> notes;
  for (int i = 0; i < 2000; ++i) {
    // Note i points at song i, and with 2,000 notes against 4,000 songs each songId exists. The
    // editor "guest-1" is no roster key; it appears only among Ann's previousUids, so naming the
    // editor depends on that list.
    notes << qv::Note{.id = u"n%1"_s.arg(i),
                      .songId = u"s%1"_s.arg(i),
                      .visibility = qv::NoteVisibility::Band,
                      .updatedAt = kNow.addSecs(-45LL * i),
                      .updatedBy = u"guest-1"_s};
  }
  const QList<qv::BandMemberInfo> roster{{.key = u"ann"_s, .displayName = u"Ann"_s, .previousUids = {u"guest-1"_s}},
                                         {.key = u"bo"_s, .displayName = u"Bo"_s}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::buildBandActivityFeed({}, {}, roster, notes, setlists, songs, kNow));
  }
}
QV_BENCHMARK(BM_ActivityFeedOfAFullBand)->Unit(benchmark::kMillisecond);

// The library database in a fresh data directory.
struct Fixture {
  // The order matters: the data directory is reset, then pointed at this fixture's folder, and
  // only then is the database opened. The lambda copies the path because the destructor does not
  // take the provider down again, so it must not refer to the fixture.
  Fixture() {
    qv::resetDataDirectoryForTesting();
    const QString path = dir.path();
    qv::dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repos = std::make_shared<qv::DriftRepositories>(*db);
  }
  // The repositories were built on *db, so the fixture's share of them goes before the database is
  // closed. Waiting for the close here means the folder is removed only afterwards, when the
  // members are destroyed.
  ~Fixture() {
    repos.reset();
    run(db->close());
  }
  // Blocks until the statement has finished, so set-up calls take effect in the order they are
  // written. The last argument names the tables the statement writes to.
  void exec(const QString& sql, qv::SqlArgs args, QStringList writes) {
    run(db->customStatement(sql, std::move(args), std::move(writes)));
  }
  void addBand(const QString& id, const QString& code) {
    exec(u"INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) VALUES (?, ?, ?, 0, 0, 'u')"_s,
         {id, id, code}, {u"bands"_s});
  }
  void addSongs(const QString& bandId, int count) {
    // The recursive query counts from 1 to the bound count, so one statement inserts all the rows
    // instead of one round trip per song. For "local" and 4000 it makes the ids local-1 to
    // local-4000 with the titles "Song 1" to "Song 4000". The first row is produced before the
    // bound is tested, so the count must be at least 1.
    exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by) "
        "SELECT ? || i, ?, 'Song ' || i, 'Artist', 0, 'u' FROM n"_s,
        {qint64(count), bandId + u"-"_s, bandId}, {u"songs"_s});
  }

  // Declared first so that it is destroyed last: the folder has to outlive the database file
  // inside it.
  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repos;
};

void BM_MergeOfferOfAFullLocalBand(benchmark::State& state) {
  Fixture f;
  f.addBand(u"local"_s, u"LOCAL1"_s);
  f.addBand(u"cloud"_s, u"CLOUD1"_s);
  // Both bands get the same titles and the same artist under different ids, so each local song has
  // exactly one counterpart in the target.
  f.addSongs(u"local"_s, 4000);
  f.addSongs(u"cloud"_s, 4000);
  // Makes u1, the user the offer is resolved for below, a leader of "cloud". The local band gets
  // no membership row.
  f.exec(
      u"INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
      "VALUES ('m1', 'cloud', 'u1', 'Ann', 'leader', 0, 'u1')"_s,
      {}, {u"memberships"_s});
  for (auto _ : state) {
    const std::optional<qv::LocalBandMergeOffer> offer =
        run(qv::resolveLocalBandMergeOffer(*f.repos, std::nullopt, u"u1"_s));
    // All 4,000 songs must be counted as duplicates. Without this check, a missing or partial
    // offer would be reported as a fast result.
    if (!offer || offer->duplicateCounts.value(u"cloud"_s) != 4000) qv::bench::failRun(u"no full offer"_s);
  }
}
QV_BENCHMARK(BM_MergeOfferOfAFullLocalBand)->Unit(benchmark::kMillisecond);

// An account that is signed in from the start as u1, the same uid the fake service's bands are
// created with. Nothing is added to the states controller here, so authStateChanges delivers no
// sign-in event and the user has to be read through currentUser.
class SignedIn final : public qv::test::SignInsRefused {
 public:
  std::optional<qv::AuthUser> currentUser() const override { return qv::AuthUser{.uid = u"u1"_s}; }
  qv::Stream<std::optional<qv::AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<> signOut() override { co_return; }
  QCoro::Task<std::optional<QString>> getIdToken() override {
    std::optional<QString> token = qv::test::FakeBandService::testToken(u"u1"_s);
    co_return token;
  }
  qv::StreamController<std::optional<qv::AuthUser>> states;
};

void BM_BootstrapOfTwentyNewBands(benchmark::State& state) {
  qv::test::FakeBandService service;
  // The number in the code is padded to two digits, so band 7 gets CODE07 and band 19 gets CODE19.
  for (int i = 0; i < 20; ++i)
    service.addBand(u"band-%1"_s.arg(i), u"Band %1"_s.arg(i), u"CODE%1"_s.arg(i, 2, 10, QChar(u'0')), u"u1"_s);
  for (auto _ : state) {
    // Each iteration needs an empty database, or the bands would be new only the first time.
    // Creating it and wiring up the manager is kept off the clock, while the service and its 20
    // bands are shared by all iterations.
    state.PauseTiming();
    auto f = std::make_unique<Fixture>();
    auto settings = std::make_shared<qv::DriftSettingsRepository>(*f->db);
    qv::BandManagerInputs inputs{.activeBand = std::make_shared<qv::ActiveBandController>(),
                                 .activeSync = std::make_shared<qv::ActiveSyncController>(),
                                 .bandService = std::make_shared<qv::JoinApiClient>(service.baseUrl()),
                                 .auth = std::make_shared<SignedIn>(),
                                 .repositories = f->repos,
                                 .deletedBands = std::make_shared<qv::DeletedBandsController>(f->repos->settings()),
                                 .erasedBands = std::make_shared<qv::ErasedBandsController>(f->repos->settings()),
                                 .erasureStore = nullptr,
                                 .bandRepositories = f->repos,
                                 .unsyncedBands = std::make_shared<qv::UnsyncedBandsController>()};
    qv::DeviceBandManager manager(std::move(inputs));
    state.ResumeTiming();
    run(manager.bootstrapFromCloud());
    // The outcome is read from the manager after the run, so that a bootstrap that gave up early
    // does not count as a quick one.
    if (!manager.lastBootstrapSucceeded()) qv::bench::failRun(u"the bootstrap failed"_s);
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_BootstrapOfTwentyNewBands)->Unit(benchmark::kMillisecond);

}  // namespace
