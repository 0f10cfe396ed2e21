/*
 * Stores a band's logo on the device first and then brings the cloud in line with it. The row's
 * localLogoRev carries the outstanding work: a positive value is a picture to publish, -1 a
 * removal, 0 nothing. Setting or removing a logo writes that mark and, if the gate allows, queues
 * a flush on one chain shared by the bands; flushPending queues the same flushes for marks left
 * over. Each flush rereads the row, does the cloud step, copies the result into files and row, and
 * clears the mark towards the end, so work that fails earlier stays pending.
 */
#include "band/logos/cloud_band_logo_service.h"

#include "art/sync/revisioned_blob_protocol.h"
#include "art/sync/revisioned_blob_target.h"
#include "band/band_logo_file_store.h"
#include "band/band_logo_image.h"
#include "band/logos/band_logo_upload_attempt.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "keyboard/one_shot_timers.h"
#include "repositories/band_repository.h"
#include "sync/remote/time_limit.h"
#include "sync/sync_errors.h"

#include <qcoro/qcorofuture.h>

namespace qv {
namespace {

// A refusal by storage or by the document rules.
bool isDenial(std::exception_ptr error) {
  // Rethrowing is how the stored exception's type is inspected. A RevisionedBlobDenied with
  // another code than "unauthorized" is not settled here and falls through to the sync error test
  // below.
  try {
    std::rethrow_exception(error);
  } catch (const RevisionedBlobDenied& denied) {
    if (denied.code() == u"unauthorized") return true;
  } catch (...) {
  }
  return isRejectedSyncError(error);
}

// Whatever is not a refusal counts as offline, a timeout included, so the caller sees it as
// something that may work later.
BandLogoSetResult failureResult(std::exception_ptr error) {
  return isDenial(error) ? BandLogoSetResult::denied : BandLogoSetResult::offline;
}

// The protocol's publish over the attempt, holding both while it runs (a
// publish past its limit runs on unawaited). Once the attempt expired its
// outcome is no one's: a failure then is the expiry itself and is dropped.
QCoro::Task<qint64> publishThrough(std::shared_ptr<detail::BandLogoUploadAttempt> attempt, QString bandId,
                                   QByteArray bytes) {
  const auto protocol = std::make_shared<RevisionedBlobProtocol>(attempt);
  std::exception_ptr failure;
  try {
    auto publishing = protocol->publish(RevisionedBlobTarget::bandLogoTarget(bandId), std::move(bytes));
    const qint64 revision = co_await std::move(publishing);
    co_return revision;
  } catch (...) {
    failure = std::current_exception();
  }
  // The 0 is a filler, not a revision: publish has already stopped waiting when the attempt is
  // expired.
  if (attempt->expired()) co_return 0;
  std::rethrow_exception(failure);
}

// The live or deleted row of the band, else the band as given.
QCoro::Task<Band> rowOr(const BandRepository& bands, Band band) {
  auto reading = bands.getById(band.id);
  const std::optional<Band> row = co_await std::move(reading);
  co_return row ? *row : band;
}

}  // namespace

// For example, -1 is a pending removal and 5000 a pending picture, while 0 and values below -1
// count as nothing pending.
BandLogoState bandLogoStateOf(qint64 localLogoRev) {
  if (localLogoRev == -1) return BandLogoState::pendingRemoval;
  if (localLogoRev >= 1) return BandLogoState::pendingLogo;
  return BandLogoState::nothingPending;
}

CloudBandLogoService::CloudBandLogoService(const BandRepository& bands,
                                           std::shared_ptr<RevisionedBlobTransport> transport,
                                           BandLogoPublishGate canPublish, Options options)
    : bands_(bands),
      transport_(std::move(transport)),
      canPublish_(std::move(canPublish)),
      store_(options.store ? *options.store : bandLogoFileStore()),
      timers_(options.timers ? *options.timers : systemTimers()),
      clock_(options.clock) {
  // The members are tested, not the parameters, because the parameters have been moved from by
  // now.
  if (!transport_) throw ArgumentError(QStringLiteral("No transport for band logos"));
  if (!canPublish_) throw ArgumentError(QStringLiteral("No publish gate for band logos"));
}

// The methods call shared_from_this(), which throws unless a shared_ptr already owns the service,
// so instances are made here.
std::shared_ptr<CloudBandLogoService> CloudBandLogoService::create(const BandRepository& bands,
                                                                   std::shared_ptr<RevisionedBlobTransport> transport,
                                                                   BandLogoPublishGate canPublish, Options options) {
  return std::shared_ptr<CloudBandLogoService>(
      new CloudBandLogoService(bands, std::move(transport), std::move(canPublish), options));
}

// These UTC milliseconds serve as the revision numbers of device-local pictures.
qint64 CloudBandLogoService::nowMs() const { return (clock_ ? *clock_ : appClock()).nowUtc().toMSecsSinceEpoch(); }

// flushBand, flushRemoval and reconcileLatePublish are entered through here, on the one chain of
// the service. Their actions capture a shared_ptr to the service, which keeps it alive while they
// wait.
template <class T>
QCoro::Task<T> CloudBandLogoService::serialized(std::function<QCoro::Task<T>()> action) {
  return chain_.run<T>(std::move(action));
}

QCoro::Task<BandLogoSetResult> CloudBandLogoService::setLogo(Band band, QByteArray picture) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  // Normalising runs on a worker to keep the UI thread free. If it throws, neither file nor row
  // has been touched.
  auto normalising = runOnWorker([picture = std::move(picture)] { return normalizeBandLogo(picture); });
  QByteArray png = co_await normalising;

  auto reading = rowOr(bands_, band);
  const Band row = co_await std::move(reading);
  // The new revision is above the pending one even if the clock stood still or went back: with
  // 5000 pending and a clock at 4000 it becomes 5001. After a pending removal, -1 + 1 gives 0 and
  // the clock wins.
  const qint64 revision = std::max(nowMs(), row.localLogoRev + 1);
  // The file is written before the row names it, because flushBand clears a mark whose file it
  // can't find. Older files are cleaned up after the row has moved on to the new one.
  auto writing = store_.writeLocalLogo(row.id, revision, std::move(png));
  co_await std::move(writing);
  auto marking = bands_.setLocalLogoRev(row.id, revision);
  co_await std::move(marking);
  auto cleaning = store_.removeLocalFiles(row.id, revision);
  co_await std::move(cleaning);

  // The mark stays set, so flushPending can publish the picture once the gate allows it.
  if (!canPublish_(row)) co_return BandLogoSetResult::deviceOnly;
  // Just the id is captured, since flushBand reads the row afresh when its turn comes. If two
  // pictures are set quickly, the first flush may already publish the second one, and the second
  // flush then finds 0 and reports synced.
  std::function<QCoro::Task<BandLogoSetResult>()> flushing = [self, id = row.id] { return self->flushBand(id); };
  auto publishing = serialized(std::move(flushing));
  co_return co_await std::move(publishing);
}

QCoro::Task<BandLogoRemoveResult> CloudBandLogoService::removeLogo(Band band) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  auto reading = rowOr(bands_, band);
  const Band row = co_await std::move(reading);
  const qint64 pending = row.localLogoRev;

  switch (bandLogoStateOf(pending)) {
    case BandLogoState::pendingLogo: {
      // A logo never published is simply dropped: the published one shows
      // again.
      auto clearing = bands_.setLocalLogoRev(row.id, 0, pending);
      co_await std::move(clearing);
      auto deleting = store_.deleteFileOnly(BandLogoFileStore::localKey(row.id, pending));
      co_await std::move(deleting);
      co_return BandLogoRemoveResult::deviceOnly;
    }
    // A repeated removal takes the same path as a first one: it marks the row again and queues
    // another try.
    case BandLogoState::nothingPending:
    case BandLogoState::pendingRemoval: break;
  }
  // Marking before the gate is asked keeps the removal on record when it can't be sent now.
  auto marking = bands_.setLocalLogoRev(row.id, -1, pending);
  co_await std::move(marking);
  if (!canPublish_(row)) co_return BandLogoRemoveResult::deviceOnly;

  std::function<QCoro::Task<BandLogoRemoveResult>()> removing = [self, id = row.id] { return self->flushRemoval(id); };
  auto queued = serialized(std::move(removing));
  try {
    // The limit covers the whole queued task, so time spent behind earlier work in the chain
    // counts too.
    auto waiting = withTimeLimit(std::move(queued), kBandLogoRemovalWait, timers_);
    const BandLogoRemoveResult result = co_await std::move(waiting);
    co_return result;
  } catch (const TimeoutError&) {
    // The removal goes on in the chain.
  }
  co_return BandLogoRemoveResult::offline;
}

QCoro::Task<> CloudBandLogoService::flushPending() {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  QList<Band> bands;
  // With no band list there is nothing to flush, so the error is logged and the marks wait for
  // another call.
  try {
    auto reading = firstValueOf(bands_.watchAll());
    bands = co_await std::move(reading);
  } catch (...) {
    debugLog(QStringLiteral("Band logo flush failed: ") + describeException(std::current_exception()));
    co_return;
  }
  for (const Band& band : bands) {
    if (band.localLogoRev == 0 || !canPublish_(band)) continue;
    const QString id = band.id;
    // Each band has its own try, so an error in one doesn't keep the following bands from being
    // flushed. Denied and offline results are not errors here; they leave the mark in place.
    try {
      if (bandLogoStateOf(band.localLogoRev) == BandLogoState::pendingRemoval) {
        std::function<QCoro::Task<BandLogoRemoveResult>()> removing = [self, id] { return self->flushRemoval(id); };
        auto queued = serialized(std::move(removing));
        co_await std::move(queued);
      } else {
        std::function<QCoro::Task<BandLogoSetResult>()> flushing = [self, id] { return self->flushBand(id); };
        auto queued = serialized(std::move(flushing));
        co_await std::move(queued);
      }
    } catch (...) {
      debugLog(QStringLiteral("Band logo flush failed for ") + id + QStringLiteral(": ") +
               describeException(std::current_exception()));
    }
  }
}

QCoro::Task<BandLogoSetResult> CloudBandLogoService::flushBand(QString bandId) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  auto reading = bands_.getById(bandId);
  const std::optional<Band> row = co_await std::move(reading);
  // While this flush was queued, an earlier one may have published the picture, or the user may
  // have removed it. Either way there is no picture left to send.
  if (!row || row->localLogoRev <= 0) co_return BandLogoSetResult::synced;
  const qint64 pending = row->localLogoRev;
  if (!canPublish_(*row)) co_return BandLogoSetResult::deviceOnly;

  auto loading = store_.bytesFor(BandLogoFileStore::localKey(bandId, pending));
  const std::optional<QByteArray> bytes = co_await std::move(loading);
  // A mark without its file can't be published, so it is cleared; otherwise each later flush would
  // stop here again.
  if (!bytes) {
    auto clearing = bands_.setLocalLogoRev(bandId, 0, pending);
    co_await std::move(clearing);
    co_return BandLogoSetResult::deviceOnly;
  }

  // The attempt can outlive this flush, so its callback holds the service weakly and ignores a
  // late landing once the service is gone.
  const std::weak_ptr<CloudBandLogoService> weak = self;
  const QByteArray png = *bytes;
  auto attempt =
      std::make_shared<detail::BandLogoUploadAttempt>(transport_, [weak, bandId, pending, png](qint64 landed) {
        const std::shared_ptr<CloudBandLogoService> service = weak.lock();
        if (!service) return;
        // The late landing is queued rather than handled on the spot, because by then another
        // flush may be working on the same band.
        std::function<QCoro::Task<>()> reconciling = [service, bandId, pending, landed, png] {
          return service->reconcileLatePublish(bandId, pending, landed, png);
        };
        runDetached(QStringLiteral("Band logo late publish"), service->serialized(std::move(reconciling)));
      });

  // The error is kept and handled after the catch block, since C++ allows no co_await inside a
  // handler.
  std::exception_ptr failure;
  try {
    auto publishing = publish(bandId, png, attempt);
    const qint64 revision = co_await std::move(publishing);
    auto mirroring = mirrorPublished(bandId, pending, revision, png);
    co_await std::move(mirroring);
    attempt->cancel();
    co_return BandLogoSetResult::synced;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::optional<qint64> landed = attempt->landedRevision();
  if (landed && holds<TimeoutError>(failure)) {
    // The revision write landed in time; only the clean-up after it ran
    // late.
    std::exception_ptr mirrorFailure;
    // A mirror error is held back until the attempt has been ended, then thrown on to the caller
    // instead of becoming a result value.
    try {
      auto mirroring = mirrorPublished(bandId, pending, *landed, png);
      co_await std::move(mirroring);
    } catch (...) {
      mirrorFailure = std::current_exception();
    }
    attempt->cancel();
    if (mirrorFailure) std::rethrow_exception(mirrorFailure);
    co_return BandLogoSetResult::synced;
  }
  attempt->cancel();
  co_return failureResult(failure);
}

// The time limit ends the waiting, not the upload itself, which runs on. Cancelling the attempt
// makes its next transport call fail and sends a later landing to the callback. A revision that
// landed before the cancel stays readable, and flushBand relies on that.
QCoro::Task<qint64> CloudBandLogoService::publish(QString bandId, QByteArray bytes,
                                                  std::shared_ptr<detail::BandLogoUploadAttempt> attempt) {
  try {
    auto limited = withTimeLimit(publishThrough(attempt, bandId, std::move(bytes)), kBandLogoPublishLimit, timers_);
    const qint64 revision = co_await std::move(limited);
    co_return revision;
  } catch (const TimeoutError&) {
    attempt->cancel();
  }
  throw TimeoutError(QStringLiteral("Band logo upload timed out after %1 s")
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(kBandLogoPublishLimit).count()));
}

// The published file and logoRev are in place before the pending mark and its file go, so an error
// before the mark is cleared leaves the picture pending for another flush. With 5000 pending and
// revision 7 published, the row ends with logoRev 7 and the file for 5000 is deleted; a newer
// picture's file has another key.
QCoro::Task<> CloudBandLogoService::mirrorPublished(QString bandId, qint64 pending, qint64 revision, QByteArray bytes) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  auto writing = store_.writeLogo(bandId, revision, std::move(bytes));
  co_await std::move(writing);
  auto reading = bands_.getById(bandId);
  const std::optional<Band> row = co_await std::move(reading);
  if (!row) co_return;
  // The row was read after the file write and nothing is awaited before update, so the other
  // fields go back as they are now.
  Band published = *row;
  published.logoRev = revision;
  auto updating = bands_.update(published);
  co_await std::move(updating);
  auto clearing = bands_.setLocalLogoRev(bandId, 0, pending);
  co_await std::move(clearing);
  auto deleting = store_.deleteFileOnly(BandLogoFileStore::localKey(bandId, pending));
  co_await std::move(deleting);
}

QCoro::Task<> CloudBandLogoService::reconcileLatePublish(QString bandId, qint64 pending, qint64 revision,
                                                         QByteArray bytes) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  try {
    auto reading = bands_.getById(bandId);
    const std::optional<Band> row = co_await std::move(reading);
    // An unchanged mark means the user has neither replaced nor removed this picture since the
    // attempt began.
    if (row && !row->deleted && row->localLogoRev == pending) {
      // The publish simply succeeded late.
      auto mirroring = mirrorPublished(bandId, pending, revision, bytes);
      co_await std::move(mirroring);
      co_return;
    }
    // The user moved on: the landed logo goes unless something newer
    // replaced it meanwhile.
    RevisionedBlobProtocol protocol(transport_);
    auto removing = protocol.remove(RevisionedBlobTarget::bandLogoTarget(bandId), revision);
    const qint64 result = co_await std::move(removing);
    // With landed revision 7, a result of -7 says that this very logo was removed, and -7 becomes
    // the row's logoRev below. If another mark is pending, files and row are left to that mark's
    // own flush.
    if (result != -revision || !row || row->localLogoRev != 0) co_return;
    auto cleaning = store_.removeBandFiles(bandId);
    co_await std::move(cleaning);
    // The user may have set a new logo while the files were being removed, so the row is checked
    // again before it is overwritten.
    auto again = bands_.getById(bandId);
    const std::optional<Band> now = co_await std::move(again);
    if (!now || now->deleted || now->localLogoRev != 0) co_return;
    Band removed = *now;
    removed.logoRev = result;
    auto updating = bands_.update(removed);
    co_await std::move(updating);
  } catch (...) {
    // This runs detached with no caller to catch an error, so it ends in the log.
    debugLog(QStringLiteral("Band logo late publish for ") + bandId + QStringLiteral(" not reconciled: ") +
             describeException(std::current_exception()));
  }
}

QCoro::Task<BandLogoRemoveResult> CloudBandLogoService::flushRemoval(QString bandId) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  auto reading = bands_.getById(bandId);
  const std::optional<Band> row = co_await std::move(reading);
  // The band may have gone, or its mark may have changed, while this was queued; then there is no
  // removal left to do.
  if (!row || row->deleted || bandLogoStateOf(row->localLogoRev) != BandLogoState::pendingRemoval) {
    co_return BandLogoRemoveResult::synced;
  }
  // The gate is asked again because its answer may have changed since the removal was queued.
  if (!canPublish_(*row)) co_return BandLogoRemoveResult::deviceOnly;
  auto removing = removeRemote(*row);
  co_return co_await std::move(removing);
}

QCoro::Task<BandLogoRemoveResult> CloudBandLogoService::removeRemote(Band band) {
  const std::shared_ptr<CloudBandLogoService> self = shared_from_this();
  qint64 result = 0;
  std::exception_ptr failure;
  try {
    RevisionedBlobProtocol protocol(transport_);
    // No revision is passed here, unlike in reconcileLatePublish, which names the one logo it
    // wants gone.
    auto removing = protocol.remove(RevisionedBlobTarget::bandLogoTarget(band.id));
    result = co_await std::move(removing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Returning before any local change keeps the -1 mark, so a later flush tries the removal again.
  if (failure) co_return failureResult(failure);
  auto cleaning = store_.removeBandFiles(band.id);
  co_await std::move(cleaning);
  auto reading = bands_.getById(band.id);
  const std::optional<Band> row = co_await std::move(reading);
  if (row && !row->deleted) {
    // The row may already hold the removal's revision, and then the write is skipped.
    if (row->logoRev != result) {
      Band removed = *row;
      removed.logoRev = result;
      auto updating = bands_.update(removed);
      co_await std::move(updating);
    }
    // The mark is cleared last: if a step above throws, the removal is still pending and can be
    // repeated.
    auto clearing = bands_.setLocalLogoRev(band.id, 0, -1);
    co_await std::move(clearing);
  }
  co_return BandLogoRemoveResult::synced;
}

}  // namespace qv
