// Join links handed to the program: its single argument and a second
// start's hand-over set the pending join code; anything else does not.
#include "main/platform/launch_join_links.h"
#include "band/pending_join_code.h"
#include "config/env_config.h"
#include "core/build_env.h"
#include "main/app_entry.h"
#include "main_test_support.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

using test::HandedOverLinks;

class LaunchJoinLinks : public ::testing::Test {
 protected:
  // The pending code is shared by the whole process, so it is cleared after each test; the case
  // that expects no code could otherwise find AB12CD left by the other one.
  void TearDown() override { PendingJoinCode::instance().setValue(std::nullopt); }
  // The returned context only points at the storage of `args` and at `handedOver`, so the vector
  // and the strings behind its pointers must outlive its use.
  QvHostContext context(const std::vector<const char*>& args) {
    QvHostContext host{};
    host.version = QV_APP_ENTRY_VERSION;
    host.argc = static_cast<int>(args.size());
    host.argv = args.data();
    host.launchLinks = &handedOver;
    return host;
  }
  QString link(const QString& path) const {
    return u"https://"_s + EnvConfig::addressesOf(buildEnv()).joinLinkPrimaryHost + path;
  }
  HandedOverLinks handedOver;
};

TEST_F(LaunchJoinLinks, TheSingleArgumentAndASecondStartsLinkSetTheCode) {
  const QByteArray argument = link(u"/join/k7mpq4"_s).toUtf8();
  const std::vector<const char*> args{argument.constData()};
  takeJoinLinks(context(args));
  EXPECT_EQ(PendingJoinCode::instance().value(), u"K7MPQ4"_s);

  ASSERT_TRUE(handedOver.links);
  // The context passed above was a temporary and is gone by now; the listener left in `handedOver`
  // has to work without it.
  handedOver.links(link(u"/join?code=ab12cd"_s));
  EXPECT_EQ(PendingJoinCode::instance().value(), u"AB12CD"_s);
  // Not join links: a bare code, another host, a file.
  for (const QString& other :
       {u"K7MPQ4"_s, u"https://elsewhere.example/join/x"_s, u"file:///tmp/song.cho"_s, link(u"/join/"_s)}) {
    // The earlier code must survive each of these, so a rejected link neither replaces nor clears
    // it. The last one has the right host and path but nothing where the code belongs.
    handedOver.links(other);
    EXPECT_EQ(PendingJoinCode::instance().value(), u"AB12CD"_s) << qPrintable(other);
  }
}

TEST_F(LaunchJoinLinks, SeveralArgumentsAreNoJoinLink) {
  const QByteArray argument = link(u"/join/k7mpq4"_s).toUtf8();
  const std::vector<const char*> args{argument.constData(), "second"};
  takeJoinLinks(context(args));
  EXPECT_EQ(PendingJoinCode::instance().value(), std::nullopt);
}

}  // namespace
}  // namespace qv
