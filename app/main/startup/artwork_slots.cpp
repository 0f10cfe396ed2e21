/*
 * Installs a start-up hook that reads the data directory when it runs, not when it is installed.
 */
#include "main/startup/artwork_slots.h"

#include "main/startup/startup_context.h"
#include "reference/art_disk_cache.h"

namespace qv {

void fillArtworkSlots(StartupSlots& hooks) {
  hooks.artCache = [](StartupContext& context) { return initArtDiskCache(context.dataDirectory); };
}

}  // namespace qv
