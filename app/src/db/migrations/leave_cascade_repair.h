#pragma once

namespace qv {

class MigrationSteps;

// Undoes the tombstones that the leave-band cascade of older versions left
// on the content of every deleted band: songs, setlists and notes deleted in
// the same second and by the same user as their band (and pending, or for
// notes written by another member). A row whose sync base says it was
// deleted stays deleted; one whose base holds the last server stamps gets
// them back, no longer pending; any other is only undeleted. Bases that are
// not valid JSON count as none. Used only by the ladder, on the database
// worker inside the opening's transaction.
void repairLeaveCascadeTombstones(MigrationSteps& steps);

}  // namespace qv
