#pragma once

// Publishing of band logos as start-up wires it. The service belongs to
// accounts and bands; until it exists, start-up goes on without one.

#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>

namespace qv {

class AuthService;
class BandRepository;
class RevisionedBlobTransport;

// UI thread; lives as long as the process.
class BandLogoService {
 public:
  virtual ~BandLogoService();
  // Uploads the pending local logo revisions that the publish gate allows.
  virtual QCoro::Task<> flushPending() = 0;
};

// Whether a band's logo may be published.
using BandLogoPublishGate = std::function<bool(const Band& band)>;

// Builds the service over the band repository, a transport and the gate;
// may throw (start-up then goes on without a logo service).
using BandLogoServiceFactory = std::function<std::shared_ptr<BandLogoService>(
    const BandRepository& bands, std::shared_ptr<RevisionedBlobTransport> transport, BandLogoPublishGate gate)>;

// buildBandLogoFetch: sets the process's band logo resolver's fetch over
// `auth` (cloud only).
using BandLogoFetchInstaller = std::function<void(std::shared_ptr<AuthService> auth)>;

}  // namespace qv
