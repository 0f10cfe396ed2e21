#pragma once

namespace qv {

class MigrationSteps;

// On-upgrade: brings a library database stored at version `from` (above 0
// and below the current one; the opening refuses a newer file) to the
// current schema, step by step in the fixed order of the ladder; each step
// runs when its condition on `from` holds. On the database worker, inside
// the opening's transaction; a failing statement fails the opening.
void upgradeLibrarySchema(MigrationSteps& steps, int from);

}  // namespace qv
