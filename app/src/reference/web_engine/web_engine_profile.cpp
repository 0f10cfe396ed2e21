/*
 * Sets up the web engine profile that the process's web views share.
 * ensurePersistentWebviewEnvironment has to run before webviewProfile for the persistent profile
 * to be handed out, and its outcome stays in two file-level variables. Downloads are cancelled on
 * the persistent and the default profile alike.
 */
#include "reference/web_engine/web_engine_profile.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace qv {
namespace {

// Set only once the whole setup has succeeded, so webviewProfile does not hand out a
// half-configured profile.
QWebEngineProfile* persistentProfile = nullptr;
bool persistentProfileAttempted = false;

// Chromium opens a debugging port when told to by the environment; any local
// process could then read the Spotify session, so the flags never reach it.
void refuseRemoteDebugging() {
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("remote-debugging")) return;
  QList<QByteArray> kept;
  // "--a --remote-debugging-port=9222 --b" becomes "--a --b".
  for (const QByteArray& flag : flags.split(' '))
    if (!flag.contains("remote-debugging")) kept << flag;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.join(' '));
}

void cancelDownloads(QWebEngineProfile* profile) {
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

}  // namespace

void ensurePersistentWebviewEnvironment(const std::optional<QString>& folder) {
  if (persistentProfileAttempted) return;
  // Marked before the work, so a missing folder or a failure is final for the process, even if a
  // later call brings a usable folder.
  persistentProfileAttempted = true;
  // Done without a folder too, because the default profile's engine reads the same environment.
  refuseRemoteDebugging();
  try {
    if (!folder) return;
    createFolder(*folder);  // user-only: it holds the Spotify session
    auto* profile = new QWebEngineProfile(QStringLiteral("quorvella"), QCoreApplication::instance());
    profile->setPersistentStoragePath(*folder);
    profile->setCachePath(QDir(*folder).filePath(QStringLiteral("cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    cancelDownloads(profile);
    persistentProfile = profile;
  } catch (...) {
    debugLog(QStringLiteral("Persistent web view profile unavailable, falling back to the default profile: ") +
             describeException(std::current_exception()));
  }
}

QWebEngineProfile* webviewProfile() {
  if (persistentProfile) return persistentProfile;
  // The static initializer runs once, so the default profile gets a single download handler
  // however often it is asked for.
  static QWebEngineProfile* fallback = [] {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    cancelDownloads(profile);
    return profile;
  }();
  return fallback;
}

}  // namespace qv
