#include "band/band_manager.h"

namespace qv {

BandManager::~BandManager() = default;

}  // namespace qv
