/*
 * Maps the build's define to an Env; dev precedes stg.
 */
#include "core/build_env.h"

namespace qv {

Env buildEnv() {
#if defined(QV_BUILD_ENV_DEV)
  return Env::Dev;
#elif defined(QV_BUILD_ENV_STG)
  return Env::Stg;
#else
  return Env::Prod;
#endif
}

}  // namespace qv
