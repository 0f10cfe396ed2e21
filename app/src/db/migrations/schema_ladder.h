#pragma once

namespace qv {

class MigrationSteps;

// On-upgrade: brings a library database stored at version `from` (any
// version but 0 and the current one, in either direction) to the current
// schema, step by step in the fixed order of the ladder; each step runs when
// its condition on `from` holds, so a version above the current one runs
// none. On the database worker, inside the opening's transaction; a failing
// statement fails the opening.
void upgradeLibrarySchema(MigrationSteps& steps, int from);

}  // namespace qv
