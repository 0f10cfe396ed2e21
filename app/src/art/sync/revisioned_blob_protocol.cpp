/*
 * Keeps a document's revision field and its numbered storage objects in step, using the transport
 * for each network step. Publishing reads the field, uploads under a higher number, moves the
 * field and then cleans up; removing negates the field before it deletes. The sign therefore tells
 * whether a blob is current, while the magnitude remembers the last number used. Failed clean-ups
 * are swallowed, since the field has already settled the outcome.
 */
#include "art/sync/revisioned_blob_protocol.h"

#include "art/sync/revisioned_blob_transport.h"
#include "sync/sync_errors.h"

#include <cstdlib>

namespace qv {
namespace {

// A refusal by the document rules becomes RevisionedBlobDenied.
[[noreturn]] void rethrowGuarded(std::exception_ptr error) {
  // Rethrowing is how the type behind an exception_ptr is found. A denial passes as it is, so its
  // code survives.
  try {
    std::rethrow_exception(error);
  } catch (const RevisionedBlobDenied&) {
    throw;
  } catch (...) {
    if (isRejectedSyncError(error)) throw RevisionedBlobDenied(QStringLiteral("unauthorized"));
    throw;
  }
}

bool isUnauthorized(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const RevisionedBlobDenied& denied) {
    // Denials with another code, such as a network failure, give false and so get no second
    // upload.
    return denied.code() == u"unauthorized";
  } catch (...) {
    return false;
  }
}

}  // namespace

RevisionedBlobDenied::RevisionedBlobDenied(QString code, std::source_location where)
    : CodedError(code, QStringLiteral("RevisionedBlobDenied(%1)").arg(code), where) {}

StateError missingRevisionDoc(const RevisionedBlobTarget& target) {
  if (target.revisionField == u"logoRev") return StateError(QStringLiteral("Band no longer exists"));
  return StateError(QStringLiteral("No server document at ") + target.documentPath);
}

RevisionedBlobProtocol::RevisionedBlobProtocol(std::shared_ptr<RevisionedBlobTransport> transport)
    : transport_(std::move(transport)) {}

QCoro::Task<qint64> RevisionedBlobProtocol::readGuarded(RevisionedBlobTarget target) {
  std::exception_ptr error;
  std::optional<qint64> value;
  try {
    auto reading = transport_->readRevision(target);
    value = co_await std::move(reading);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) rethrowGuarded(error);
  // An absent field becomes 0, so callers need no separate case for it.
  co_return value.value_or(0);
}

QCoro::Task<> RevisionedBlobProtocol::writeGuarded(RevisionedBlobTarget target, qint64 revision) {
  std::exception_ptr error;
  try {
    auto writing = transport_->writeRevision(target, revision);
    co_await std::move(writing);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) rethrowGuarded(error);
}

QCoro::Task<qint64> RevisionedBlobProtocol::publish(RevisionedBlobTarget target, QByteArray bytes, Prepared onPrepared,
                                                    bool retainOnWriteFailure) {
  auto reading = readGuarded(target);
  const qint64 current = co_await std::move(reading);
  // The magnitude keeps numbers rising across a removal: 3 and -3 both lead to 4, and 0 leads to
  // 1.
  const qint64 magnitude = std::llabs(current);
  qint64 next = magnitude + 1;

  // A coroutine may not co_await inside a catch handler, so the failure is stored and the second
  // upload runs after it.
  std::exception_ptr refused;
  try {
    auto uploading = transport_->putBytes(target, next, bytes);
    co_await std::move(uploading);
  } catch (...) {
    refused = std::current_exception();
  }
  if (refused) {
    if (!isUnauthorized(refused)) std::rethrow_exception(refused);
    // A refused number (an object another member's rules protect) is
    // skipped once.
    next += 1;
    // A second failure is not caught: it ends publish with the field still naming the old
    // revision.
    auto again = transport_->putBytes(target, next, bytes);
    co_await std::move(again);
  }

  // Runs once the object is stored but before the field names it, so the callback can record the
  // number ahead of the flip.
  if (onPrepared) {
    auto preparing = onPrepared(next);
    co_await std::move(preparing);
  }

  std::exception_ptr flipFailed;
  try {
    auto flipping = writeGuarded(target, next);
    co_await std::move(flipping);
  } catch (...) {
    flipFailed = std::current_exception();
  }
  if (flipFailed) {
    // The field was not seen to move, so the new object is dropped unless the caller wants it
    // kept.
    if (!retainOnWriteFailure) {
      auto dropping = deleteQuietly(target, next);
      co_await std::move(dropping);
    }
    std::rethrow_exception(flipFailed);
  }

  // With magnitude 3 and next 4 this deletes 3; after a skipped number next is 5 and it tries 3
  // and 4. A first publish starts at 1 and deletes nothing, as there is no object 0.
  for (qint64 old = std::max<qint64>(magnitude, 1); old < next; ++old) {
    auto cleaning = deleteQuietly(target, old);
    co_await std::move(cleaning);
  }
  co_return next;
}

QCoro::Task<qint64> RevisionedBlobProtocol::remove(RevisionedBlobTarget target, std::optional<qint64> onlyIfRevision) {
  auto reading = readGuarded(target);
  const qint64 current = co_await std::move(reading);
  // A field that moved on since the caller looked is left alone, so a newer blob is not removed.
  if (onlyIfRevision && *onlyIfRevision != current) co_return current;
  // Zero or a negative value means there is no current object to remove.
  if (current <= 0) co_return current;
  auto flipping = writeGuarded(target, -current);
  co_await std::move(flipping);
  auto cleaning = deleteQuietly(target, current);
  co_await std::move(cleaning);
  co_return -current;
}

QCoro::Task<> RevisionedBlobProtocol::deleteQuietly(RevisionedBlobTarget target, qint64 revision) {
  if (revision == 0) co_return;
  try {
    auto deleting = transport_->deleteObject(target, std::llabs(revision));
    co_await std::move(deleting);
  } catch (...) {
    // An object already gone, or one a later clean-up will find.
  }
}

}  // namespace qv
