#pragma once

#include "art/sync/revisioned_blob_target.h"
#include "art/sync/revisioned_blob_transport.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qv::detail {

// The transport of one logo publish, over the real one. Once the publish
// ends (cancel), every call through it fails at once, and a call that was
// already under way fails when it comes back, after its landing was
// noted:
//   - an upload that lands is unclaimed until a revision write names it;
//   - a revision write that lands before the end is the landed revision,
//     one that lands after it goes to `lateLanding` (the publish was given
//     up, the cloud moved on all the same);
//   - unclaimed uploads that land late, or that a late-failing revision
//     write leaves behind, are deleted quietly, unawaited: no revision will
//     ever name them.
// So the protocol's own clean-up can never delete an object whose revision
// write landed late. The network calls themselves are never aborted.
//
// UI thread. Held by shared_ptr: each call keeps the attempt alive until
// it comes back.
class BandLogoUploadAttempt final : public RevisionedBlobTransport,
                                    public std::enable_shared_from_this<BandLogoUploadAttempt> {
 public:
  using LateLanding = std::function<void(qint64 revision)>;

  BandLogoUploadAttempt(std::shared_ptr<RevisionedBlobTransport> transport, LateLanding lateLanding);

  QCoro::Task<std::optional<qint64>> readRevision(RevisionedBlobTarget target) override;
  QCoro::Task<> writeRevision(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<std::optional<QByteArray>> getBytes(RevisionedBlobTarget target, qint64 revision) override;
  QCoro::Task<> putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) override;
  QCoro::Task<> deleteObject(RevisionedBlobTarget target, qint64 revision) override;

  // Ends the attempt (the publish ended: success, error or time limit).
  void cancel() { expired_ = true; }
  bool expired() const { return expired_; }
  // Throws StateError "Band logo upload attempt expired" once cancelled.
  void checkActive() const;
  // The revision a write through this attempt set before it ended.
  std::optional<qint64> landedRevision() const { return landed_; }

 private:
  void dropUnclaimed();

  std::shared_ptr<RevisionedBlobTransport> transport_;
  LateLanding lateLanding_;
  bool expired_ = false;
  std::map<qint64, RevisionedBlobTarget> unclaimed_;
  std::optional<qint64> landed_;
};

}  // namespace qv::detail
