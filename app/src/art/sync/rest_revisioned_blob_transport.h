#pragma once

#include "art/sync/revisioned_blob_transport.h"

#include <functional>
#include <memory>

namespace qv {

class AuthService;
class CloudDocuments;
class OneShotTimers;
class StorageRestClient;

// The revisioned-blob transport over the network: the guarding document
// through the cloud's single-document access (a read, and a write of only
// the revision field that requires the document to exist), the objects
// through cloud object storage. Every step first takes
// an ID token (bandLogoIdToken); without one nothing is sent.
//
// UI thread. The clients and the auth service are shared; `timers` must
// outlive the transport.
class RestRevisionedBlobTransport final : public RevisionedBlobTransport {
 public:
  struct Parts {
    std::shared_ptr<StorageRestClient> storage;
    // None: only the object steps may be used (a revision step fails with
    // StateError).
    std::shared_ptr<CloudDocuments> documents;
    std::shared_ptr<AuthService> auth;
    // Whether the session was restored at start and not yet proven by a
    // fresh token; unset: never.
    std::function<bool()> unprovenRestoredSession;
  };
  RestRevisionedBlobTransport(Parts parts, OneShotTimers& timers);

  // Over the build environment: the snapshot bucket, the storage address of
  // the environment (the emulator's in dev, FIREBASE_STORAGE_EMULATOR_HOST
  // overriding it), and `documents`, which should take the process-wide
  // client of `auth` only when first used, so that building the transport at
  // start-up never replaces the client of another sign-in.
  static std::shared_ptr<RevisionedBlobTransport> production(std::shared_ptr<AuthService> auth,
                                                             std::shared_ptr<CloudDocuments> documents);

  QCoro::Task<std::optional<qint64>> readRevision(RevisionedBlobTarget target) override;
  QCoro::Task<> writeRevision(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<std::optional<QByteArray>> getBytes(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<> putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) override;
  QCoro::Task<> deleteObject(RevisionedBlobTarget target, qint64 revision) override;

 private:
  QCoro::Task<QString> token();
  CloudDocuments& documents() const;

  Parts parts_;
  OneShotTimers& timers_;
};

}  // namespace qv
