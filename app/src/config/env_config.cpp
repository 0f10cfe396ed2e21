/*
 * Turns an environment into its settings: the name, project and emulator switch are fixed in code,
 * the rest comes from a JSON resource in the build, and each result is cached for the process.
 * Callers receive copies. Production settings pass a placeholder check on the normal path, which
 * the address-only path skips. The service helpers combine these settings with an optional
 * emulator host and hold emulator and plain HTTP addresses to loopback hosts.
 */
#include "config/env_config.h"

#include "core/errors.h"
#include "core/plain_value.h"

#include <QFile>
#include <QUrl>

namespace qv {
namespace {

struct FixedPart {
  const char16_t* name;
  const char16_t* projectId;
  bool useEmulator;
};

FixedPart fixedPart(Env env) {
  // Production leaves the switch and uses the final return, so an environment added without its
  // own case would get the production values.
  switch (env) {
    case Env::Dev: return {u"dev", u"demo-quorvella", true};
    case Env::Stg: return {u"stg", u"quorvella-stg", false};
    case Env::Prod: break;
  }
  return {u"prod", u"quorvella-prd", false};
}

QString text(const char16_t* s) { return QStringView(s).toString(); }

// A missing or non-string setting becomes empty text instead of an error, so a misspelled key in
// the JSON goes unnoticed here.
QString member(const Value& settings, const char16_t* key) {
  const Value* v = settings.member(text(key));
  return v && v->isString() ? v->toString() : QString();
}

EnvConfig load(Env env) {
  const FixedPart fixed = fixedPart(env);
  EnvConfig config;
  config.name = text(fixed.name);
  config.projectId = text(fixed.projectId);
  config.useEmulator = fixed.useEmulator;

  // The ":/" prefix reads from Qt's resources inside the binary; staging, for example, uses
  // ":/config/env-stg.json".
  QFile file(QStringLiteral(":/config/env-%1.json").arg(config.name));
  if (!file.open(QIODevice::ReadOnly)) {
    throw FormatError(QStringLiteral("The %1 settings file is missing from the build").arg(config.name));
  }
  const Value settings = parseJson(QString::fromUtf8(file.readAll()));
  if (!settings.isMap()) {
    throw FormatError(QStringLiteral("The %1 settings file is not a JSON object").arg(config.name));
  }
  config.apiKey = member(settings, u"apiKey");
  config.webAppId = member(settings, u"webAppId");
  config.iosAppId = member(settings, u"iosAppId");
  config.androidAppId = member(settings, u"androidAppId");
  config.bandServiceBaseUrl = member(settings, u"bandServiceBaseUrl");
  config.appleRelayCallbackUrl = member(settings, u"appleRelayCallbackUrl");
  config.joinLinkPrimaryHost = member(settings, u"joinLinkPrimaryHost");
  config.joinLinkSecondaryHost = member(settings, u"joinLinkSecondaryHost");
  config.supportPageUrl = member(settings, u"supportPageUrl");
  config.userGuideUrl = member(settings, u"userGuideUrl");
  config.downloadSiteUrl = member(settings, u"downloadSiteUrl");
  config.webSiteUrl = member(settings, u"webSiteUrl");
  config.firestoreHost = member(settings, u"firestoreHost");
  config.storageBaseUrl = member(settings, u"storageBaseUrl");
  config.identityToolkitBase = member(settings, u"identityToolkitBase");
  config.secureTokenBase = member(settings, u"secureTokenBase");
  config.authEmulatorHost = member(settings, u"authEmulatorHost");
  config.googleAuthorizationBase = member(settings, u"googleAuthorizationBase");
  config.googleTokenBase = member(settings, u"googleTokenBase");
  config.googleDesktopClientId = member(settings, u"googleDesktopClientId");
  config.googleDesktopClientSecret = member(settings, u"googleDesktopClientSecret");
  config.appleAuthorizationBase = member(settings, u"appleAuthorizationBase");
  // Without an integer port in the JSON, the default from EnvConfig stays.
  if (const Value* port = settings.member(QStringLiteral("firestorePort")); port && port->isInt()) {
    config.firestorePort = static_cast<int>(port->toInt());
  }
  return config;
}

// Built once per environment: the settings are compiled in and never change.
const EnvConfig& cached(Env env) {
  // Separate statics mean that only the requested environment is loaded. Their initialisation is
  // thread-safe, and if load() throws, the next call tries again.
  switch (env) {
    case Env::Dev: {
      static const EnvConfig dev = load(Env::Dev);
      return dev;
    }
    case Env::Stg: {
      static const EnvConfig stg = load(Env::Stg);
      return stg;
    }
    case Env::Prod: break;
  }
  static const EnvConfig prod = load(Env::Prod);
  return prod;
}

}  // namespace

QString envName(Env env) { return text(fixedPart(env).name); }

QString envText(Env env) { return QStringLiteral("Env.") + envName(env); }

QString EnvConfig::snapshotBucket() const { return projectId + QStringLiteral("-snapshots"); }

// The check sits here and not in the cache, so it runs on every production request, including
// those after a failed one.
EnvConfig EnvConfig::forEnv(Env env) {
  const EnvConfig& config = cached(env);
  if (env == Env::Prod) assertProdConfigNotPlaceholder(config);
  return config;
}

// Lets production addresses be read even while its settings hold placeholders; an unreadable
// settings file still throws.
EnvConfig EnvConfig::addressesOf(Env env) { return cached(env); }

void assertProdConfigNotPlaceholder(const EnvConfig& c) {
  // A single placeholder is enough to reject the configuration.
  const bool placeholder = c.apiKey == u"hzttm-xlzx-kfw-mya" || c.webAppId == u"1:0:web:prod" ||
                           c.iosAppId == u"1:0:ios:prod" || c.androidAppId == u"1:0:android:prod";
  bool blank = false;
  // Also catches settings absent from the JSON, which arrive here as empty text, and ones holding
  // only spaces.
  for (const QString* value : {&c.apiKey, &c.webAppId, &c.iosAppId, &c.androidAppId, &c.bandServiceBaseUrl}) {
    blank = blank || value->trimmed().isEmpty();
  }
  if (placeholder || blank) {
    throw StateError(QStringLiteral(
        "Prod build compiled with placeholder Firebase config. Fill Env.prod in env with real quorvella-prd values "
        "before shipping (issue #831)."));
  }
}

// Accepts the whole 127 block, but only in four-part form: 127.1 is refused, and so is a longer
// host name that merely begins with 127.
bool isLoopbackHost(const QString& host) {
  if (host == u"localhost" || host == u"::1" || host == u"[::1]") return true;
  const QStringList parts = host.split(QLatin1Char('.'));
  if (parts.size() != 4 || parts[0] != u"127") return false;
  for (const QString& part : parts) {
    bool ok = false;
    const int n = part.toInt(&ok);
    // The length limit refuses a padded part such as 0001, which toInt would read as 1.
    if (!ok || n < 0 || n > 255 || part.isEmpty() || part.size() > 3) return false;
  }
  return true;
}

bool isAllowedServiceAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  // The host test matters because a URL can be valid without one, as a relative path is.
  if (address.isEmpty() || !url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  return url.scheme() == u"http" && isLoopbackHost(url.host());
}

FirestoreEndpoint firestoreEndpointOf(const EnvConfig& config, const QString& emulatorHost) {
  // Outside emulator mode the emulator host is ignored, so a leftover value can't redirect a
  // staging or production build.
  if (!config.useEmulator) return {config.firestoreHost, config.firestorePort, true};
  FirestoreEndpoint endpoint{config.firestoreHost, config.firestorePort, false};
  if (!emulatorHost.isEmpty()) {
    // Splitting at the last colon keeps a bracketed IPv6 host whole: "[::1]:8080" gives "[::1]"
    // and 8080.
    const qsizetype colon = emulatorHost.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon < 0 ? 0 : emulatorHost.mid(colon + 1).toInt(&ok);
    // Without a colon `ok` stays false, so a bare host name is rejected here too.
    if (!ok || port <= 0 || port > 65535) {
      throw ArgumentError(QStringLiteral("FIRESTORE_EMULATOR_HOST: not a host:port"));
    }
    endpoint.host = emulatorHost.left(colon);
    endpoint.port = port;
  }
  // Plain text never leaves the machine.
  if (!isLoopbackHost(endpoint.host)) {
    throw ArgumentError(QStringLiteral("FIRESTORE_EMULATOR_HOST: the emulator must be on a loopback host"));
  }
  return endpoint;
}

QString storageBaseUrlOf(const EnvConfig& config, const QString& emulatorHost) {
  QString address = config.storageBaseUrl;
  // The override holds host and port only, hence the added scheme.
  if (config.useEmulator && !emulatorHost.isEmpty()) address = QStringLiteral("http://") + emulatorHost;
  // Plain HTTP never leaves the machine.
  if (!isAllowedServiceAddress(address)) {
    throw ArgumentError(QStringLiteral("The storage address is neither HTTPS nor loopback"));
  }
  return address;
}

AppPlatform currentAppPlatform() {
#if defined(Q_OS_ANDROID)
  return AppPlatform::android;
#elif defined(Q_OS_IOS)
  return AppPlatform::ios;
#elif defined(Q_OS_MACOS)
  return AppPlatform::macos;
#elif defined(Q_OS_WIN)
  return AppPlatform::windows;
#elif defined(Q_OS_LINUX)
  return AppPlatform::linuxDesktop;
#else
  return AppPlatform::web;
#endif
}

// macOS shares the iOS app id, while Windows and Linux use the web one. The final return covers a
// value outside the enumeration.
QString defaultResolveAppId(const EnvConfig& config, AppPlatform platform) {
  switch (platform) {
    case AppPlatform::ios:
    case AppPlatform::macos: return config.iosAppId;
    case AppPlatform::android: return config.androidAppId;
    case AppPlatform::windows:
    case AppPlatform::linuxDesktop:
    case AppPlatform::web: return config.webAppId;
  }
  return config.webAppId;
}

}  // namespace qv
