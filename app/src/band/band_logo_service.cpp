/*
 * Anchors the destructor of the service interface in one source file.
 */
#include "band/band_logo_service.h"

namespace qv {

BandLogoService::~BandLogoService() = default;

}  // namespace qv
