#pragma once

namespace qv {

class MigrationSteps;
struct OpeningDetails;

// The settings key of the cloud trash cutoff: epoch milliseconds as decimal
// text ("0" for a database created new).
inline constexpr char16_t kCloudTrashCutoffKey[] = u"sync.cloud_trash_cutoff";
// The settings key that asks start-up to purge a session found signed in.
inline constexpr char16_t kFreshContainerSessionPurgeKey[] = u"auth.fresh_container_session_purge_pending";

// Before-open, on every opening: stamps the cloud trash cutoff when it has no
// row (0 for a new database, else the clock's current UTC milliseconds) and,
// for a new database only, the session purge flag "1". An existing row is
// never changed. On the database worker, inside the opening's transaction.
void stampSettingsBeforeOpen(MigrationSteps& steps, const OpeningDetails& details);

}  // namespace qv
