#pragma once

#include "core/build_env.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace qv {

// The platform part of the support line: the system the build runs on, as
// one lower-case word ("windows" is what the Windows build has always sent).
#if defined(Q_OS_WIN)
inline constexpr char16_t kSupportPlatformName[] = u"windows";
#elif defined(Q_OS_MACOS)
inline constexpr char16_t kSupportPlatformName[] = u"macos";
#else
inline constexpr char16_t kSupportPlatformName[] = u"linux";
#endif

// What identifies the running build in support messages, in the About tab
// and for the cloud launch guard. All four values are fixed when the
// application is built.
struct BuildInfo {
  QString version;      // the application's version, e.g. "1.2.3"
  QString buildNumber;  // the continuous-integration build number; empty for local builds
  QString commit;       // the short commit id, 7 hexadecimal digits
  QString date;         // the build date, "yyyy-mm-dd"

  // "CI " + the build number, or empty without one.
  QString sourceLabel() const;
  // "Quorvella <version> (<commit>, <date>, <source label>, <ENV unless
  // prod>, <platform>)", empty parts left out.
  QString supportLine(Env env) const;
  // "v<version> · <commit> · <date> · <source label>", empty parts left out.
  QString identityLine() const;

  // The build information, loaded once per process: the first call starts
  // the load and every call shares its result. UI thread.
  static QCoro::Task<BuildInfo> load();
};

// What the load reads; the compiled-in values by default. Tests put another
// in place before the first load.
using BuildInfoLoader = std::function<QCoro::Task<BuildInfo>()>;
BuildInfoLoader& buildInfoLoader();

// Tests only: forgets the loaded value and puts the default loader back.
void resetBuildInfoForTesting();

}  // namespace qv
