#pragma once

#include "records/song.h"

#include <QString>
#include <optional>

namespace qv {

// The key a summary lists for its song: the key field when it is not blank,
// else none. The chart's {key} directive is not consulted (the summary has
// no chart); resolveEffectiveKey does that where a chart is at hand.
std::optional<QString> effectiveSongKey(const SongSummary& summary);

}  // namespace qv
