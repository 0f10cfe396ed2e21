#pragma once

// The exchange of revisioned cloud objects (artwork and band logos). It
// belongs to artwork, song files and backup; until it exists, nothing is
// exchanged.

#include <functional>
#include <memory>

namespace qv {

class AuthService;

class RevisionedBlobTransport {
 public:
  virtual ~RevisionedBlobTransport();
};

// RestRevisionedBlobTransport.production over `auth`.
using RevisionedBlobTransportFactory =
    std::function<std::shared_ptr<RevisionedBlobTransport>(std::shared_ptr<AuthService> auth)>;

}  // namespace qv
