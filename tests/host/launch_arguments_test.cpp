// Launch arguments and the launch-link shape.
#include "launch_arguments.h"
#include "launch_link.h"

#include <gtest/gtest.h>
#include <QString>

using namespace qv;

namespace {

TEST(LaunchArguments, KeepOrderAndPlacesWithoutTheProgramName) {
  // The count passed in includes the program name, so 5 leaves four arguments. The last one is not
  // valid UTF-8 and comes back as an empty string: it keeps its place, so the positions of the
  // others stay true.
  const char* argv[] = {"quorvella", "a", "\xC3\xBC b", "x:y", "\xFF\xFE", nullptr};
  const QList<QByteArray> arguments = host::launchArguments(5, argv);
  EXPECT_EQ(arguments, (QList<QByteArray>{"a", "\xC3\xBC b", "x:y", ""}));
  EXPECT_TRUE(host::launchArguments(1, argv).isEmpty());
}

TEST(LaunchArguments, CutsAtTheUnitLimit) {
  // Ten units over the limit must come back as exactly the limit; an argument of exactly that
  // length stays whole.
  const QByteArray longArgument(host::kMaxArgumentUnits + 10, 'a');
  EXPECT_EQ(host::toUtf8(longArgument.constData()).size(), host::kMaxArgumentUnits);
  const QByteArray exact(host::kMaxArgumentUnits, 'a');
  EXPECT_EQ(host::toUtf8(exact.constData()), exact);
}

TEST(LaunchLink, OnlyOneSchemeShapedArgumentIsALink) {
  struct Case {
    QList<QByteArray> arguments;
    bool isLink;
  };
  // A scheme needs at least two characters and a letter first: "ab:" passes, while "a:b" and the
  // drive in "C:\\Songs" do not.
  const Case cases[] = {
      {{"abc:def"}, true},
      {{"ab:"}, true},
      {{"HTTPS://x/join/K7"}, true},
      {{"/home/u/a.cho"}, false},
      {{"C:\\Songs\\a.cho"}, false},
      {{"a:b"}, false},
      {{"1ab:c"}, false},
      {{"abc:def", "x:y"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::launchLinkOf(c.arguments).has_value(), c.isLink) << c.arguments.join(' ').toStdString();
  }
}

TEST(LaunchLink, ReceivedLinksMustBeStrictUtf8OfTheShapeAndFitTheCap) {
  EXPECT_EQ(host::acceptedLink("abc:d\xC3\xBC"), QString::fromUtf8("abc:d\xC3\xBC"));
  EXPECT_FALSE(host::acceptedLink("abc:\xFF").has_value());
  EXPECT_FALSE(host::acceptedLink("/home/a.cho").has_value());
  // "abc:" is four bytes, so this link is four bytes over the cap; the next one ends one byte
  // below it.
  EXPECT_FALSE(host::acceptedLink("abc:" + QByteArray(host::kMaxLinkFrameBytes, 'x')).has_value());
  EXPECT_TRUE(host::acceptedLink("abc:" + QByteArray(host::kMaxLinkFrameBytes - 5, 'x')).has_value());
}

TEST(ActivationToken, TheWaylandTokenFirstThenTheStartupIdWithinTheCapAndStrictUtf8) {
  struct Case {
    QByteArray xdg;
    QByteArray startupId;
    std::optional<QByteArray> token;
  };
  const QByteArray longest(host::kMaxActivationTokenBytes, 'x');
  // The startup id is used only when the first token is empty. A first token that is malformed or
  // too long gives no token at all, even with a usable startup id beside it.
  const Case cases[] = {
      {"wl-1", "x11-1_TIME5", "wl-1"}, {"", "x11-1_TIME5", "x11-1_TIME5"},
      {"", "", std::nullopt},          {"\xFFwl", "x11-1", std::nullopt},
      {longest, "", longest},          {longest + "x", "x11-1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::activationTokenOf(c.xdg, c.startupId), c.token) << c.xdg.left(8).toStdString();
  }
  EXPECT_EQ(host::acceptedActivationToken("t\xC3\xBC"), QString::fromUtf8("t\xC3\xBC"));
  EXPECT_FALSE(host::acceptedActivationToken("").has_value());
}

}  // namespace
