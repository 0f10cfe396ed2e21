#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;
struct RevisionedBlobTarget;

// The network steps of the revisioned-blob protocol for one kind of
// transport. UI thread; every operation may fail with the transport's own
// failures. Revisions passed to the object steps are magnitudes (> 0).
class RevisionedBlobTransport {
 public:
  virtual ~RevisionedBlobTransport();
  // The guarding document's revision field, none when absent; fails (with
  // missingRevisionDoc) when the document does not exist.
  virtual QCoro::Task<std::optional<qint64>> readRevision(RevisionedBlobTarget target) = 0;
  // Sets the field of the existing document, its other fields untouched; a
  // missing document fails.
  virtual QCoro::Task<> writeRevision(RevisionedBlobTarget target, qint64 revision) = 0;
  // The object of the revision, none when it does not exist.
  virtual QCoro::Task<std::optional<QByteArray>> getBytes(RevisionedBlobTarget target, qint64 revision) = 0;
  // Stores the object of the revision with the target's content type; a
  // storage failure is RevisionedBlobDenied with the storage code.
  virtual QCoro::Task<> putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) = 0;
  virtual QCoro::Task<> deleteObject(RevisionedBlobTarget target, qint64 revision) = 0;
};

// RestRevisionedBlobTransport.production over `auth`.
using RevisionedBlobTransportFactory =
    std::function<std::shared_ptr<RevisionedBlobTransport>(std::shared_ptr<AuthService> auth)>;

}  // namespace qv
