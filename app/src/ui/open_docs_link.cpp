/*
 * Joins `path` to the guide address of the current build environment and returns the launcher's
 * result unchanged.
 */
#include "ui/open_docs_link.h"

#include "config/env_config.h"
#include "core/build_env.h"
#include "ui/launch_external_url.h"

namespace qv {

QCoro::Task<bool> openDocsLink(QWidget* context, QString path) {
  auto launching = launchExternalUrl(context, EnvConfig::addressesOf(buildEnv()).userGuideUrl + path);
  const bool opened = co_await launching;
  co_return opened;
}

}  // namespace qv
