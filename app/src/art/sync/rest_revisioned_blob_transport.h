#pragma once

#include "art/sync/revisioned_blob_transport.h"

#include <functional>
#include <memory>

namespace qv {

class AuthService;
class FirestoreGrpcClient;
class OneShotTimers;
class StorageRestClient;

// The revisioned-blob transport over the network: the guarding document
// through the document database client (GetDocument, and one Commit whose
// update write masks only the revision field and requires the document to
// exist), the objects through cloud object storage. Every step first takes
// an ID token (bandLogoIdToken); without one nothing is sent.
//
// UI thread. The clients and the auth service are shared; `timers` must
// outlive the transport.
class RestRevisionedBlobTransport final : public RevisionedBlobTransport {
 public:
  struct Parts {
    std::shared_ptr<StorageRestClient> storage;
    // None: the process-wide client of `auth`, taken at the first document
    // step.
    std::shared_ptr<FirestoreGrpcClient> documents;
    std::shared_ptr<AuthService> auth;
    // Whether the session was restored at start and not yet proven by a
    // fresh token; unset: never.
    std::function<bool()> unprovenRestoredSession;
  };
  RestRevisionedBlobTransport(Parts parts, OneShotTimers& timers);

  // Over the build environment: the snapshot bucket, the storage address of
  // the environment (the emulator's in dev, FIREBASE_STORAGE_EMULATOR_HOST
  // overriding it), and the process-wide document client of `auth`, taken
  // when first needed.
  static std::shared_ptr<RevisionedBlobTransport> production(std::shared_ptr<AuthService> auth);

  QCoro::Task<std::optional<qint64>> readRevision(RevisionedBlobTarget target) override;
  QCoro::Task<> writeRevision(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<std::optional<QByteArray>> getBytes(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<> putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) override;
  QCoro::Task<> deleteObject(RevisionedBlobTarget target, qint64 revision) override;

 private:
  QCoro::Task<QString> token();
  FirestoreGrpcClient& documents();

  Parts parts_;
  OneShotTimers& timers_;
};

}  // namespace qv
