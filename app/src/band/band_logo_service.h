#pragma once

// Setting and removing band logos for every member, as the band hub and
// start-up see it; the service over the cloud is band/logos.

#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <functional>
#include <memory>

namespace qv {

class AuthService;
class BandRepository;
class RevisionedBlobTransport;

// How a logo change ended.
enum class BandLogoSetResult {
  // The cloud now matches the device, or there was nothing to publish.
  synced,
  // Stored on this device only: the band may not publish, the pending file
  // vanished, or an unpublished logo was simply discarded.
  deviceOnly,
  // Publishing failed otherwise (network, time limit, no usable sign-in,
  // the band document is gone); the change stays pending.
  offline,
  // Storage or the document rules refused the write; the change stays
  // pending.
  denied,
};
using BandLogoRemoveResult = BandLogoSetResult;

// UI thread; lives as long as the process.
class BandLogoService {
 public:
  virtual ~BandLogoService();
  // Makes `picture` the band's logo: normalised (its refusals, "Image too
  // large", "Not an image", "Logo exceeds 1 MiB", reach the caller and
  // change nothing), kept on this device at once, then published when the
  // band may publish. Cloud failures become the result; local failures
  // (the band row, the files) reach the caller.
  virtual QCoro::Task<BandLogoSetResult> setLogo(Band band, QByteArray picture) = 0;
  // Removes the band's logo: an unpublished new logo is discarded (the
  // published one shows again), else the published logo is hidden at once
  // and removed from the cloud. Failures as setLogo.
  virtual QCoro::Task<BandLogoRemoveResult> removeLogo(Band band) = 0;
  // Tries the pending logo work of every band the gate allows once; never
  // fails (failures are logged).
  virtual QCoro::Task<> flushPending() = 0;
};

// Whether a band's logo may be published.
using BandLogoPublishGate = std::function<bool(const Band& band)>;

// Builds the service over the band repository, a transport and the gate;
// may throw (start-up then goes on without a logo service).
using BandLogoServiceFactory = std::function<std::shared_ptr<BandLogoService>(
    const BandRepository& bands, std::shared_ptr<RevisionedBlobTransport> transport, BandLogoPublishGate gate)>;

// buildBandLogoFetch: gives the process's band logo resolver its fetch over
// `auth` (cloud only).
using BandLogoFetchInstaller = std::function<void(std::shared_ptr<AuthService> auth)>;

}  // namespace qv
