/*
 * Holds the abstract guard's destructor, which each implementation's destructor ends by calling.
 */
#include "sync/cloud_launch_guard.h"

namespace qv {

CloudLaunchGuard::~CloudLaunchGuard() = default;

}  // namespace qv
