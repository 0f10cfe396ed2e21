/*
 * Puts each transport call of one logo publish between two expiry checks: the first stops new
 * calls once the attempt has ended, the second turns a late success into a StateError. In between,
 * uploads, revision writes and deletes update a shared record of objects that no revision names
 * yet. A write that lands takes its upload off that record; uploads still on it after expiry are
 * deleted detached.
 */
#include "band/logos/band_logo_upload_attempt.h"

#include "art/sync/revisioned_blob_protocol.h"
#include "core/background_task.h"
#include "core/errors.h"

namespace qv::detail {
namespace {

// The protocol object lives in this coroutine's frame, so it outlasts the delete it runs.
QCoro::Task<> deleteQuietly(std::shared_ptr<RevisionedBlobTransport> transport, RevisionedBlobTarget target,
                            qint64 revision) {
  RevisionedBlobProtocol protocol(std::move(transport));
  auto deleting = protocol.deleteQuietly(std::move(target), revision);
  co_await std::move(deleting);
}

}  // namespace

BandLogoUploadAttempt::BandLogoUploadAttempt(std::shared_ptr<RevisionedBlobTransport> transport,
                                             LateLanding lateLanding)
    : transport_(std::move(transport)), lateLanding_(std::move(lateLanding)) {}

void BandLogoUploadAttempt::checkActive() const {
  if (expired_) throw StateError(QStringLiteral("Band logo upload attempt expired"));
}

// Swapping the record out first leaves it empty before a delete starts, so a second call finds
// nothing to delete again.
void BandLogoUploadAttempt::dropUnclaimed() {
  std::map<qint64, RevisionedBlobTarget> dropped;
  dropped.swap(unclaimed_);
  for (auto& [revision, target] : dropped) {
    runDetached(QStringLiteral("Band logo upload clean-up"), deleteQuietly(transport_, target, revision));
  }
}

QCoro::Task<std::optional<qint64>> BandLogoUploadAttempt::readRevision(RevisionedBlobTarget target) {
  const std::shared_ptr<BandLogoUploadAttempt> self = shared_from_this();
  checkActive();
  auto reading = transport_->readRevision(std::move(target));
  std::optional<qint64> revision = co_await std::move(reading);
  checkActive();
  co_return revision;
}

QCoro::Task<std::optional<QByteArray>> BandLogoUploadAttempt::getBytes(RevisionedBlobTarget target, qint64 revision) {
  const std::shared_ptr<BandLogoUploadAttempt> self = shared_from_this();
  checkActive();
  auto getting = transport_->getBytes(std::move(target), revision);
  std::optional<QByteArray> bytes = co_await std::move(getting);
  checkActive();
  co_return bytes;
}

QCoro::Task<> BandLogoUploadAttempt::putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) {
  const std::shared_ptr<BandLogoUploadAttempt> self = shared_from_this();
  checkActive();
  auto putting = transport_->putBytes(target, revision, std::move(bytes));
  co_await std::move(putting);
  unclaimed_.insert_or_assign(revision, std::move(target));
  // After expiry no revision write can start through this attempt, so the object is dropped at
  // once.
  if (expired_) dropUnclaimed();
  checkActive();
}

QCoro::Task<> BandLogoUploadAttempt::writeRevision(RevisionedBlobTarget target, qint64 revision) {
  const std::shared_ptr<BandLogoUploadAttempt> self = shared_from_this();
  checkActive();
  std::exception_ptr failure;
  try {
    auto writing = transport_->writeRevision(std::move(target), revision);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  // A write that fails in time leaves the upload on record, and the caller can still remove it
  // through deleteObject. After expiry that route is closed, so the clean-up starts here.
  if (failure) {
    if (expired_) dropUnclaimed();
    std::rethrow_exception(failure);
  }
  // The revision now names the object, so it must leave the record before the final check can
  // throw.
  unclaimed_.erase(revision);
  if (expired_) {
    if (lateLanding_) lateLanding_(revision);
  } else {
    landed_ = revision;
  }
  checkActive();
}

QCoro::Task<> BandLogoUploadAttempt::deleteObject(RevisionedBlobTarget target, qint64 revision) {
  const std::shared_ptr<BandLogoUploadAttempt> self = shared_from_this();
  checkActive();
  auto deleting = transport_->deleteObject(std::move(target), revision);
  co_await std::move(deleting);
  unclaimed_.erase(revision);
  checkActive();
}

}  // namespace qv::detail
