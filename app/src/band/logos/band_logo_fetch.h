#pragma once

#include "band/band_logo_resolver.h"

#include <memory>

namespace qv {

class AuthService;
class CloudDocuments;
class RevisionedBlobTransport;

// The logo fetch of the band logo resolver over `auth`: the object of a
// band's published revision through the production blob transport (the
// snapshot bucket of the build's environment, the storage emulator when it
// uses emulators) with `documents` for its guarding documents, none when it
// does not exist. UI thread.
BandLogoFetch buildBandLogoFetch(std::shared_ptr<AuthService> auth, std::shared_ptr<CloudDocuments> documents);
// The same fetch over a given transport.
BandLogoFetch bandLogoFetchOver(std::shared_ptr<RevisionedBlobTransport> transport);

}  // namespace qv
