// The Spotify metadata service over answers already stored in the library
// database, as the song list's prefetch meets them:
//   500 stored links resolved at once by a fresh service, one database
//   read each and no request (aim: 40 ms for all);
//   a link already in the service's memo (aim: 1 us).
#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/migrations/library_schema.h"
#include "reference/metadata/oembed_spotify_metadata_service.h"
#include "support/bench_runner.h"

#include <benchmark/benchmark.h>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

using qv::bench::run;

QString link(int i) { return QStringLiteral("https://open.spotify.com/track/track%1").arg(i); }

// The library database holding 500 stored answers.
struct Fixture {
  Fixture() {
    qv::resetDataDirectoryForTesting();
    const QString path = dir.path();
    qv::dataDirectoryProviders().environmentProvider = [path] {
      return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), path}};
    };
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    cache = std::make_unique<qv::DriftOEmbedCacheRepository>(*db);
    for (int i = 0; i < 500; ++i)
      run(cache->put({link(i), QStringLiteral("Song %1").arg(i), QStringLiteral("https://i.scdn.co/t"), {}}));
  }
  ~Fixture() {
    cache.reset();
    run(db->close());
  }
  std::unique_ptr<qv::OEmbedSpotifyMetadataService> service() {
    // Nothing is requested: the endpoint is never reached.
    return std::make_unique<qv::OEmbedSpotifyMetadataService>(
        *cache, qv::SpotifyOEmbedClient(QStringLiteral("http://127.0.0.1:9/oembed")));
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::unique_ptr<qv::DriftOEmbedCacheRepository> cache;
};

QCoro::Task<int> resolveAll(qv::OEmbedSpotifyMetadataService& service) {
  std::vector<QCoro::Task<std::optional<qv::SpotifyOEmbedMetadata>>> lookups;
  for (int i = 0; i < 500; ++i) lookups.push_back(service.resolve(link(i)));
  int found = 0;
  for (auto& lookup : lookups) {
    const std::optional<qv::SpotifyOEmbedMetadata> metadata = co_await std::move(lookup);
    found += metadata.has_value();
  }
  co_return found;
}

void BM_ResolveFiveHundredStoredLinks(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    const auto service = fixture.service();
    if (run(resolveAll(*service)) != 500) qv::bench::failRun(QStringLiteral("a stored link was not found"));
  }
}
QV_BENCHMARK(BM_ResolveFiveHundredStoredLinks)->Unit(benchmark::kMillisecond);

void BM_ResolveAMemoHit(benchmark::State& state) {
  Fixture fixture;
  const auto service = fixture.service();
  const QString hit = link(7);
  run(service->resolve(hit));
  for (auto _ : state) benchmark::DoNotOptimize(run(service->resolve(hit)));
}
QV_BENCHMARK(BM_ResolveAMemoHit)->Unit(benchmark::kMicrosecond);

}  // namespace
