/*
 * Finds the file that shows a band's logo: the pending one, else the published copy on disk, else
 * a download. Resolvers and their coroutines share one state, which holds the downloads by key, so
 * that simultaneous callers wait for the same one, and the time of each key's last failure, which
 * delays the next try. These maps have no lock, so calls must stay on one thread. The process-wide
 * resolver at the end starts without a fetch function and serves only files on disk.
 */
#include "band/band_logo_resolver.h"

#include "band/band_logo_file_store.h"
#include "band/band_logo_image.h"
#include "core/clock.h"
#include "core/process_state.h"
#include "core/shared_result.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QDateTime>
#include <QFuture>
#include <QHash>

namespace qv {

namespace detail {

struct StoredBandLogoState {
  // Not owned: the store must outlive this state, which a running download can keep alive after
  // its resolver is gone.
  const BandLogoFileStore* store = nullptr;
  BandLogoFetch fetch;
  const Clock* clock = nullptr;
  QHash<QString, QFuture<std::optional<QString>>> inFlight;
  QHash<QString, QDateTime> failedAt;
  StreamController<QString> fetched;

  QDateTime now() const { return (clock ? *clock : appClock()).nowUtc(); }
};

}  // namespace detail

namespace {

using State = std::shared_ptr<detail::StoredBandLogoState>;

QCoro::Task<std::optional<QString>> awaitFetch(QFuture<std::optional<QString>> fetch) { co_return co_await fetch; }

// Reports a failed fetch of `key`: none, and the key rests.
std::optional<QString> failed(const State& state, const QString& key) {
  state->failedAt.insert(key, state->now());
  return std::nullopt;
}

// One download of a published revision, kept only when it is a logo.
QCoro::Task<std::optional<QString>> fetchOnce(State state, QString bandId, qint64 revision, QString key) {
  std::optional<QByteArray> bytes;
  try {
    auto fetching = state->fetch(bandId, revision);
    bytes = co_await std::move(fetching);
  } catch (...) {
    co_return failed(state, key);
  }
  if (!bytes) co_return failed(state, key);
  // The worker gets its own copy, as bytes is still needed here for the write.
  auto checking = runOnWorker([bytes = *bytes] { return isAcceptableBandLogo(bytes); });
  if (!co_await checking) co_return failed(state, key);
  std::optional<QString> file;
  try {
    auto writing = state->store->writeLogo(bandId, revision, std::move(*bytes));
    co_await writing;
    auto finding = state->store->logoFile(bandId, revision);
    file = co_await finding;
  } catch (...) {
    co_return failed(state, key);
  }
  if (!file) co_return failed(state, key);
  // The file is on disk by now, so a listener that resolves the band again finds it without a
  // download.
  state->fetched.add(key);
  co_return file;
}

}  // namespace

StoredBandLogoResolver::StoredBandLogoResolver(const BandLogoFileStore& store, BandLogoFetch fetch, const Clock* clock)
    : state_(std::make_shared<detail::StoredBandLogoState>()) {
  state_->store = &store;
  state_->fetch = std::move(fetch);
  state_->clock = clock;
}

StoredBandLogoResolver::~StoredBandLogoResolver() = default;

QString StoredBandLogoResolver::fetchKey(const QString& bandId, qint64 revision) {
  return bandId + u'-' + QString::number(revision);
}

Stream<QString> StoredBandLogoResolver::fetched() const { return state_->fetched.stream(); }

QCoro::Task<std::optional<QString>> StoredBandLogoResolver::resolve(Band band) {
  // Holding the state here means that nothing after a wait touches the resolver itself, which may
  // be gone by then.
  const State state = state_;
  if (!isSafeBandLogoId(band.id) || band.localLogoRev == -1) co_return std::nullopt;
  if (band.localLogoRev >= 1) {
    auto finding = state->store->localLogoFile(band.id, band.localLogoRev);
    // A pending file that is missing falls through to the published revision.
    if (std::optional<QString> pending = co_await finding) co_return pending;
  }
  const qint64 revision = band.logoRev.value_or(0);
  if (revision <= 0) co_return std::nullopt;
  auto finding = state->store->logoFile(band.id, revision);
  if (std::optional<QString> published = co_await finding) co_return published;
  if (!state->fetch) co_return std::nullopt;

  const QString key = fetchKey(band.id, revision);
  // The key includes the revision, so a failure of revision 4 does not delay revision 5.
  const auto failure = state->failedAt.constFind(key);
  if (failure != state->failedAt.constEnd() &&
      failure->msecsTo(state->now()) < std::chrono::milliseconds(kBandLogoFetchBackoff).count()) {
    co_return std::nullopt;
  }
  auto running = state->inFlight.find(key);
  // A finished download stays in the map but counts as absent, so a file deleted later, or a
  // failure whose rest is over, leads to a new one. No wait stands between this lookup and the
  // insert.
  if (running == state->inFlight.end() || running->isFinished()) {
    running = state->inFlight.insert(key, shareTask(fetchOnce(state, band.id, revision, key)));
  }
  auto waiting = awaitFetch(*running);
  co_return co_await waiting;
}

namespace {

std::shared_ptr<BandLogoResolver> storedFilesOnly() {
  return std::make_shared<StoredBandLogoResolver>(bandLogoFileStore());
}

std::shared_ptr<BandLogoResolver>& installed() {
  static std::shared_ptr<BandLogoResolver> resolver = storedFilesOnly();
  return resolver;
}

void resetBandLogoResolverForTesting() { installed() = storedFilesOnly(); }
const ProcessStateReset kBandLogoResolverReset(&resetBandLogoResolverForTesting);

}  // namespace

BandLogoResolver& bandLogoResolver() { return *installed(); }

// The pointer must not be null, as bandLogoResolver() dereferences it untested. A reference
// obtained earlier stays valid only while something else owns the old resolver.
void installBandLogoResolver(std::shared_ptr<BandLogoResolver> resolver) { installed() = std::move(resolver); }

}  // namespace qv
