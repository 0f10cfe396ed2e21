#pragma once

#include "art/sync/revisioned_blob_target.h"
#include "core/coded_error.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class RevisionedBlobTransport;

// The service refused a blob step. code() is "unauthorized" for a refusal
// by the document rules or by storage (403), else the storage client's code
// of the failed upload ("network-request-failed", …).
class RevisionedBlobDenied : public CodedError {
 public:
  explicit RevisionedBlobDenied(QString code, std::source_location where = std::source_location::current());
};

// The failure for a missing guarding document: StateError "Band no longer
// exists" for a logo ("logoRev"), else "No server document at <path>".
StateError missingRevisionDoc(const RevisionedBlobTarget& target);

// Publishing, removing and cleaning up revisioned blobs: a new object is
// uploaded under a number above the field's magnitude before the field
// moves, and an old object is deleted only after it moved, so a reader is
// never pointed at an object that was not yet there. A removal flips the
// field's sign first and deletes the object after.
//
// Holds only its transport; UI thread, no locks. Serialising the steps of
// one target on one device is the caller's task. Refusals by the document
// rules (isRejectedSyncError) of the read and the flip become
// RevisionedBlobDenied "unauthorized"; other failures pass unchanged.
class RevisionedBlobProtocol {
 public:
  using Prepared = std::function<QCoro::Task<>(qint64 revision)>;

  explicit RevisionedBlobProtocol(std::shared_ptr<RevisionedBlobTransport> transport);

  RevisionedBlobTransport& transport() const { return *transport_; }

  // Uploads the bytes as revision |field| + 1 (once more at the next number
  // when storage refuses it), awaits `onPrepared` with that number, writes
  // it into the field, then deletes the objects from max(|field|, 1) below
  // it; yields the new revision. A failed flip deletes the new object unless
  // `retainOnWriteFailure`; a failed `onPrepared` leaves it unreferenced.
  QCoro::Task<qint64> publish(RevisionedBlobTarget target, QByteArray bytes, Prepared onPrepared = {},
                              bool retainOnWriteFailure = false);
  // When the field holds n > 0 (and equals `onlyIfRevision` when given),
  // writes -n and deletes object n; yields the field's value afterwards, or
  // the value read when nothing was done (0 for an absent field).
  QCoro::Task<qint64> remove(RevisionedBlobTarget target, std::optional<qint64> onlyIfRevision = std::nullopt);
  // Deletes the object of |revision|; nothing for 0. Never fails.
  QCoro::Task<> deleteQuietly(RevisionedBlobTarget target, qint64 revision);

 private:
  QCoro::Task<qint64> readGuarded(RevisionedBlobTarget target);
  QCoro::Task<> writeGuarded(RevisionedBlobTarget target, qint64 revision);

  std::shared_ptr<RevisionedBlobTransport> transport_;
};

}  // namespace qv
