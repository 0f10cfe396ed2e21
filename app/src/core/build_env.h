#pragma once

namespace qv {

// The build environment, fixed when the application is built: it selects the
// cloud project and, in development builds, a one-time move of an old
// database (see db/data_directory.h).
enum class Env { Dev, Stg, Prod };

// The environment this binary was built for: QV_BUILD_ENV_DEV or
// QV_BUILD_ENV_STG chooses dev or stg; any other build is prod.
Env buildEnv();

}  // namespace qv
