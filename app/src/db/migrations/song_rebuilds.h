#pragma once

namespace qv {

class MigrationSteps;

// Sets every song's tag_colors_json from the "tagColors" text of its sync
// base; a song without sync base keeps its own, one whose base has no
// usable "tagColors" gets "{}". Bases that are not valid JSON are skipped.
// Changes no pending flag and no stamp. On the database worker.
void rebuildTagColorsFromSyncBase(MigrationSteps& steps);

// Sets every song's capo to the one its chart declares (deriveSongCapo),
// NULL where it declares none. Changes no pending flag and no stamp. On the
// database worker.
void rebuildSongCapoFromChartBody(MigrationSteps& steps);

}  // namespace qv
