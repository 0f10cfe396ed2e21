#pragma once

#include "band/band_logo_service.h"
#include "core/serial_chain.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

class BandLogoFileStore;
class Clock;
class OneShotTimers;

namespace detail {
class BandLogoUploadAttempt;
}  // namespace detail

// The logo states of a band row (diagram below).
enum class BandLogoState { nothingPending, pendingLogo, pendingRemoval };
// The state `localLogoRev` stands for: 0 nothing, -1 a removal, a revision
// of 1 or more a new logo (other negative values count as nothing pending).
BandLogoState bandLogoStateOf(qint64 localLogoRev);

// How long a publish may take before it counts as offline.
inline constexpr std::chrono::milliseconds kBandLogoPublishLimit{5000};
// How long removeLogo waits for the removal before it answers offline.
inline constexpr std::chrono::milliseconds kBandLogoRemovalWait{5000};

// What a CloudBandLogoService runs on besides its repository and transport.
struct CloudBandLogoServiceOptions {
  // Null: bandLogoFileStore().
  const BandLogoFileStore* store = nullptr;
  // Null: systemTimers().
  OneShotTimers* timers = nullptr;
  // Null: appClock(), read at each use.
  const Clock* clock = nullptr;
};

// Band logos published as revisioned blobs: the object
// "bands/<id>/logo-<n>.png" whose current revision is the band document's
// "logoRev". A change is made on the device at once and then published; the
// outcome is copied into the band row and the logo files.
//
// The logo state of a band row, as its localLogoRev tells it:
//
//   nothingPending (0) ──removeLogo──▶ pendingRemoval (-1) ◀─┐ removeLogo
//        ▲   ▲                              │    └───────────┘
//        │   └───removed in the cloud───────┘
//        │                                  │ setLogo
//        │ published, discarded by          ▼
//        │ removeLogo, or its file    pendingLogo (the revision, >= 1)
//        └───────vanished─────────────      ▲    │ setLogo (a newer revision)
//                                           └────┘
//   setLogo enters pendingLogo from every state.
//
// offline and denied leave the state as it was for a later flushPending, as
// does deviceOnly (the band may not publish) except when the pending file
// vanished. Conditional updates of localLogoRev (only while it still holds
// the value a step started from) keep an earlier step's completion from
// undoing a later change.
//
// One publish, removal or late reconciliation touches the cloud and the band
// rows at a time, across all bands, in call order (the serial chain). Each
// publish goes through a fresh detail::BandLogoUploadAttempt, which expires
// when the publish ends; a revision write that lands after the publish
// limit is reconciled then (_reconcileLatePublish): mirrored when the logo
// is still the pending one, else removed from the cloud if still current.
//
// UI thread; normalisation runs on a worker. Made with create(); lives as
// long as the process. The repository, the store, the timers and the clock
// must outlive it.
class CloudBandLogoService final : public BandLogoService, public std::enable_shared_from_this<CloudBandLogoService> {
 public:
  using Options = CloudBandLogoServiceOptions;

  static std::shared_ptr<CloudBandLogoService> create(const BandRepository& bands,
                                                      std::shared_ptr<RevisionedBlobTransport> transport,
                                                      BandLogoPublishGate canPublish, Options options = {});

  QCoro::Task<BandLogoSetResult> setLogo(Band band, QByteArray picture) override;
  QCoro::Task<BandLogoRemoveResult> removeLogo(Band band) override;
  QCoro::Task<> flushPending() override;

 private:
  CloudBandLogoService(const BandRepository& bands, std::shared_ptr<RevisionedBlobTransport> transport,
                       BandLogoPublishGate canPublish, Options options);

  template <class T>
  QCoro::Task<T> serialized(std::function<QCoro::Task<T>()> action);

  QCoro::Task<BandLogoSetResult> flushBand(QString bandId);
  QCoro::Task<qint64> publish(QString bandId, QByteArray bytes, std::shared_ptr<detail::BandLogoUploadAttempt> attempt);
  QCoro::Task<> mirrorPublished(QString bandId, qint64 pending, qint64 revision, QByteArray bytes);
  QCoro::Task<> reconcileLatePublish(QString bandId, qint64 pending, qint64 revision, QByteArray bytes);
  QCoro::Task<BandLogoRemoveResult> flushRemoval(QString bandId);
  QCoro::Task<BandLogoRemoveResult> removeRemote(Band band);
  qint64 nowMs() const;

  const BandRepository& bands_;
  std::shared_ptr<RevisionedBlobTransport> transport_;
  BandLogoPublishGate canPublish_;
  const BandLogoFileStore& store_;
  OneShotTimers& timers_;
  const Clock* clock_;
  SerialChain chain_;
};

}  // namespace qv
