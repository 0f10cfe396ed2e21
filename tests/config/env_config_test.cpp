#include "config/env_config.h"
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const QString kPlaceholderMessage =
    u"Prod build compiled with placeholder Firebase config. Fill Env.prod in env with real quorvella-prd values "
    u"before shipping (issue #831)."_s;

EnvConfig filledProd() {
  EnvConfig c;
  c.name = u"prod"_s;
  c.projectId = u"quorvella-prd"_s;
  c.apiKey = u"AIzaRealLookingKeyForTheTestOnly0000000"_s;
  c.webAppId = u"1:1234:web:abcdef"_s;
  c.iosAppId = u"1:1234:ios:abcdef"_s;
  c.androidAppId = u"1:1234:android:abcdef"_s;
  c.bandServiceBaseUrl = u"https://bands.test"_s;
  return c;
}

}  // namespace

TEST(EnvConfig, EnvironmentsHaveTheirNamesProjectsAndBuckets) {
  EXPECT_EQ(envText(Env::Prod), u"Env.prod"_s);
  EXPECT_EQ(envText(Env::Stg), u"Env.stg"_s);
  EXPECT_EQ(envText(Env::Dev), u"Env.dev"_s);

  const EnvConfig dev = EnvConfig::forEnv(Env::Dev);
  EXPECT_EQ(dev.name, u"dev"_s);
  EXPECT_EQ(dev.projectId, u"demo-quorvella"_s);
  EXPECT_TRUE(dev.useEmulator);
  EXPECT_EQ(dev.apiKey.size(), 39);
  EXPECT_TRUE(dev.bandServiceBaseUrl.startsWith(u"http://127.0.0.1"_s));
  EXPECT_TRUE(dev.webAppId.contains(u":web:"_s));

  const EnvConfig stg = EnvConfig::forEnv(Env::Stg);
  EXPECT_EQ(stg.projectId, u"quorvella-stg"_s);
  EXPECT_FALSE(stg.useEmulator);
  EXPECT_TRUE(stg.bandServiceBaseUrl.startsWith(u"https://"_s));

  EXPECT_EQ(filledProd().snapshotBucket(), u"quorvella-prd-snapshots"_s);
}

TEST(EnvConfig, ProdRefusesEachPlaceholderAndBlankValue) {
  struct Case {
    const char* name;
    QString EnvConfig::*field;
    QString value;
  } cases[] = {
      {"API key placeholder", &EnvConfig::apiKey, u"hzttm-xlzx-kfw-mya"_s},
      {"web app id placeholder", &EnvConfig::webAppId, u"1:0:web:prod"_s},
      {"iOS app id placeholder", &EnvConfig::iosAppId, u"1:0:ios:prod"_s},
      {"Android app id placeholder", &EnvConfig::androidAppId, u"1:0:android:prod"_s},
      {"blank API key", &EnvConfig::apiKey, u"  "_s},
      {"empty web app id", &EnvConfig::webAppId, u""_s},
      {"blank iOS app id", &EnvConfig::iosAppId, u"\t"_s},
      {"empty Android app id", &EnvConfig::androidAppId, u""_s},
      {"blank base address", &EnvConfig::bandServiceBaseUrl, u" "_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvConfig config = filledProd();
    config.*c.field = c.value;
    try {
      assertProdConfigNotPlaceholder(config);
      ADD_FAILURE() << "accepted";
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), kPlaceholderMessage);
    }
  }
  EXPECT_NO_THROW(assertProdConfigNotPlaceholder(filledProd()));
}

TEST(EnvConfig, TheRepositoryProdFileStillHoldsThePlaceholders) {
  try {
    EnvConfig::forEnv(Env::Prod);
    ADD_FAILURE() << "the placeholders were accepted";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), kPlaceholderMessage);
  }
}

TEST(EnvConfig, EveryEnvironmentNamesTheBrowserSignInEndpointsAndTheRepositoryHoldsNoGoogleClient) {
  for (const Env env : {Env::Dev, Env::Stg, Env::Prod}) {
    const EnvConfig config = EnvConfig::addressesOf(env);
    EXPECT_EQ(config.googleAuthorizationBase, u"https://accounts.google.com"_s) << envName(env).toStdString();
    EXPECT_EQ(config.googleTokenBase, u"https://oauth2.googleapis.com"_s);
    EXPECT_EQ(config.appleAuthorizationBase, u"https://appleid.apple.com"_s);
    // Real values come from a file the build names, never from here.
    EXPECT_EQ(config.googleDesktopClientId, QStringView(kGoogleClientIdPlaceholder));
    EXPECT_EQ(config.googleDesktopClientSecret, u"placeholder"_s);
  }
}

namespace {

TEST(EnvConfig, TheDefaultAppIdIsIosForApplePlatformsAndroidForAndroidAndWebForTheRest) {
  qv::EnvConfig config;
  config.webAppId = QStringLiteral("1:1:web:a");
  config.iosAppId = QStringLiteral("1:1:ios:b");
  config.androidAppId = QStringLiteral("1:1:android:c");
  using qv::AppPlatform;
  const std::pair<AppPlatform, QString> cases[] = {
      {AppPlatform::ios, config.iosAppId},          {AppPlatform::macos, config.iosAppId},
      {AppPlatform::android, config.androidAppId},  {AppPlatform::windows, config.webAppId},
      {AppPlatform::linuxDesktop, config.webAppId}, {AppPlatform::web, config.webAppId},
  };
  for (const auto& [platform, id] : cases) EXPECT_EQ(qv::defaultResolveAppId(config, platform), id);
  // This build runs on Linux.
  EXPECT_EQ(qv::defaultResolveAppId(config), config.webAppId);
}

}  // namespace

TEST(EnvConfig, TheDocumentDatabaseIsThePublishedEndpointWithTlsOrTheLoopbackEmulatorInPlainText) {
  for (const Env env : {Env::Prod, Env::Stg}) {
    const auto endpoint = firestoreEndpointOf(EnvConfig::addressesOf(env), u"10.0.0.1:1"_s);
    EXPECT_EQ(endpoint.host, u"firestore.googleapis.com"_s);
    EXPECT_EQ(endpoint.port, 443);
    EXPECT_TRUE(endpoint.secure) << "the emulator variable is ignored outside dev";
  }
  const EnvConfig dev = EnvConfig::forEnv(Env::Dev);
  const auto configured = firestoreEndpointOf(dev, QString());
  EXPECT_EQ(configured.host, u"127.0.0.1"_s);
  EXPECT_EQ(configured.port, 8080);
  EXPECT_FALSE(configured.secure);
  const auto overridden = firestoreEndpointOf(dev, u"localhost:9123"_s);
  EXPECT_EQ(overridden.host, u"localhost"_s);
  EXPECT_EQ(overridden.port, 9123);
  for (const QString& refused : {u"example.com:8080"_s, u"128.0.0.1:8080"_s, u"127.0.0.1"_s, u"127.0.0.1:x"_s}) {
    EXPECT_THROW(firestoreEndpointOf(dev, refused), ArgumentError) << refused.toStdString();
  }
}
