#pragma once

// Whether a band still holds local changes the server lacks, for the band
// hub. UI thread.

#include "core/stream.h"

#include <QString>

namespace qv {

class Repositories;

// Whether any song, setlist or note of the band is pending sync: nothing
// until all three dirty counts have arrived, then each change of the
// answer once. Errors of the counts pass through. `repositories` must
// outlive the subscription.
Stream<bool> watchLocalSyncDebt(const Repositories& repositories, QString bandId);

}  // namespace qv
