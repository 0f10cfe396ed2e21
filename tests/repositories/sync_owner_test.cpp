/*
 * Checks that liveSyncOwnerUid gives nothing before the local identity has a uid, and that uid
 * afterwards.
 */
#include "repositories/sync_owner.h"

#include "records/local_identity.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(SyncOwner, FollowsTheLocalIdentity) {
  EXPECT_FALSE(liveSyncOwnerUid().has_value());
  LocalIdentity::instance().setUid(u"u1"_s);
  EXPECT_EQ(liveSyncOwnerUid(), u"u1"_s);
}
