/*
 * Asks the local identity for its uid afresh on each call.
 */
#include "repositories/sync_owner.h"

#include "records/local_identity.h"

namespace qv {

std::optional<QString> liveSyncOwnerUid() { return LocalIdentity::instance().uid(); }

}  // namespace qv
