#pragma once

// The kinds of sheet the chart service offers, in the order the service's
// pickers list them. Pure value; any thread.

namespace qv {

enum class UgSheetType { chords, tab, bass, ukulele, drums };

}  // namespace qv
