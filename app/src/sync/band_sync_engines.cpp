/*
 * Defines the engine interface's virtual destructor out of line, in one place.
 */
#include "sync/band_sync_engines.h"

namespace qv {

BandSyncEngines::~BandSyncEngines() = default;

}  // namespace qv
