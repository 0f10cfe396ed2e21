/*
 * Formats the version, build number, commit and date compiled in through macros, and loads them
 * through a replaceable loader into one process-wide shared result.
 */
#include "config/build_info.h"

#include "config/env_config.h"
#include "core/process_state.h"
#include "core/shared_result.h"

#include <QStringList>

namespace qv {
namespace {

// Dropping empty parts before joining keeps a local build without a number from showing a doubled
// separator.
QString joinFilled(const QStringList& parts, const QString& separator) {
  QStringList filled;
  for (const QString& part : parts) {
    if (!part.isEmpty()) filled << part;
  }
  return filled.join(separator);
}

QCoro::Task<BuildInfo> compiledIn() {
  co_return BuildInfo{QStringLiteral(QV_APP_VERSION), QStringLiteral(QV_BUILD_NUMBER), QStringLiteral(QV_BUILD_COMMIT),
                      QStringLiteral(QV_BUILD_DATE)};
}

SharedResult<BuildInfo>& loaded() {
  static SharedResult<BuildInfo> result;
  return result;
}

}  // namespace

QString BuildInfo::sourceLabel() const {
  return buildNumber.isEmpty() ? QString() : QStringLiteral("CI ") + buildNumber;
}

QString BuildInfo::supportLine(Env env) const {
  // Production is blank and so drops out of the line; the platform name is never empty, so neither
  // are the parentheses.
  const QString environment = env == Env::Prod ? QString() : envName(env).toUpper();
  return QStringLiteral("Quorvella ") + version + QStringLiteral(" (") +
         joinFilled({commit, date, sourceLabel(), environment, QStringView(kSupportPlatformName).toString()},
                    QStringLiteral(", ")) +
         u')';
}

QString BuildInfo::identityLine() const {
  return joinFilled({QStringLiteral("v") + version, commit, date, sourceLabel()}, QStringLiteral(" · "));
}

QCoro::Task<BuildInfo> BuildInfo::load() { return loaded().get(buildInfoLoader()); }

BuildInfoLoader& buildInfoLoader() {
  static BuildInfoLoader loader = compiledIn;
  return loader;
}

// Both steps are needed: a kept result would hide the default loader, and a kept loader would fill
// the cleared result with test values.
void resetBuildInfoForTesting() {
  loaded().resetForTesting();
  buildInfoLoader() = compiledIn;
}

// Put back after every test (core/process_state.h).
const ProcessStateReset kBuildInfoReset(&resetBuildInfoForTesting);

}  // namespace qv
