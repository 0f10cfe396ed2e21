#pragma once

#include "core/stream.h"
#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class BandLogoFileStore;
class Clock;

namespace detail {
struct StoredBandLogoState;
}  // namespace detail

// Finds the logo file of a band on this device. UI thread.
class BandLogoResolver {
 public:
  virtual ~BandLogoResolver() = default;
  // The band's logo file, or none; never fails.
  virtual QCoro::Task<std::optional<QString>> resolve(Band band) = 0;
  // "<band id>-<revision>" each time a published logo was stored on this
  // device.
  virtual Stream<QString> fetched() const = 0;
};

// The object of a band's published logo revision, none when there is none.
// May fail (network, refusal, no sign-in).
using BandLogoFetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString bandId, qint64 revision)>;

// How long a failed fetch of one band and revision is not tried again.
inline constexpr std::chrono::seconds kBandLogoFetchBackoff{60};

// The resolver over the logo files:
//   a pending removal (localLogoRev -1)            none, the published logo hidden at once
//   a pending logo whose file is there             that file
//   a positive logoRev whose file is there         that file
//   a positive logoRev otherwise, with a fetch     the fetched file (below)
//   anything else                                  none
// A fetch downloads the revision once, however many resolve it meanwhile
// (they share one result), keeps the bytes only when they are a logo
// (isAcceptableBandLogo) as the published file, which also deletes the
// band's older published files, and emits its key on fetched(). A failed
// fetch (no object, an error, unacceptable bytes) gives none, and the key
// is not fetched again for kBandLogoFetchBackoff. A band id that cannot be
// part of a file name gives none and fetches nothing.
//
// UI thread. `store` must outlive the resolver; `clock` null means
// appClock(), read at each use.
class StoredBandLogoResolver final : public BandLogoResolver {
 public:
  explicit StoredBandLogoResolver(const BandLogoFileStore& store, BandLogoFetch fetch = {},
                                  const Clock* clock = nullptr);
  ~StoredBandLogoResolver() override;

  QCoro::Task<std::optional<QString>> resolve(Band band) override;
  Stream<QString> fetched() const override;

  // The fetch key of a band's revision: band id, "-", revision.
  static QString fetchKey(const QString& bandId, qint64 revision);

 private:
  std::shared_ptr<detail::StoredBandLogoState> state_;
};

// The process's resolver: a StoredBandLogoResolver without fetch (files
// already on the device only) until start-up installs another.
BandLogoResolver& bandLogoResolver();
// Installs the process's resolver (start-up, the band logos slot).
void installBandLogoResolver(std::shared_ptr<BandLogoResolver> resolver);

}  // namespace qv
