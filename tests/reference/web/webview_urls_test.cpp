/*
 * Pins down the text helpers around the player web view: sorting addresses, writing the seek
 * script, building the page address and reading the messages a page posts. The tests call free
 * functions directly, so they need no web view or event loop.
 */
#include "reference/web/webview_urls.h"
#include "reference/web/player_messages.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace std::chrono_literals;

TEST(WebviewUrls, NonNavigationAddresses) {
  for (const char* url : {"", "about:blank", "about:srcdoc", "data:text/html,hi"})
    EXPECT_TRUE(isNonNavigationUrl(QString::fromLatin1(url))) << url;
  for (const char* url : {"http://127.0.0.1:4000/player.html", "https://www.youtube.com/watch?v=x"})
    EXPECT_FALSE(isNonNavigationUrl(QString::fromLatin1(url))) << url;
}

TEST(WebviewUrls, SpotifyLandingIsTheWebPlayerHost) {
  EXPECT_TRUE(isSpotifyWebPlayerLanding(QStringLiteral("https://open.spotify.com/")));
  EXPECT_FALSE(isSpotifyWebPlayerLanding(QStringLiteral("https://accounts.spotify.com/login")));
  // The IPv6 bracket is left open, so the address has no valid host and must be answered with
  // false.
  EXPECT_FALSE(isSpotifyWebPlayerLanding(QStringLiteral("http://[::1")));
}

TEST(WebviewUrls, SeekScriptWritesTheShortestExactSeconds) {
  // 83250 ms is 83.25 s with no trailing zeros, while a whole number of seconds still keeps one
  // decimal, as in 12.0.
  EXPECT_EQ(seekScript(83250ms), u"qvSeek(83.25)");
  EXPECT_EQ(seekScript(12s), u"qvSeek(12.0)");
  EXPECT_EQ(seekScript(0s), u"qvSeek(0.0)");
  // Cut, not rounded, to whole milliseconds.
  EXPECT_EQ(seekScript(1999999us), u"qvSeek(1.999)");
}

TEST(WebviewUrls, PageQueryValueIsEncodedAsOneValue) {
  const QString served = QStringLiteral("http://127.0.0.1:4000/player.html");
  EXPECT_EQ(playerPageAddress(served, QStringLiteral("v"), QStringLiteral("dQw4w9WgXcQ")),
            served + QStringLiteral("?v=dQw4w9WgXcQ"));
  EXPECT_EQ(playerPageAddress(served, QStringLiteral("uri"), QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC")),
            served + QStringLiteral("?uri=spotify:track:4uLU6hMCjMI75M1A2tKUQC"));
  // Left bare, & would start another parameter and # a fragment, so the page would read just "a".
  // The colons of a Spotify URI stay as they are.
  EXPECT_EQ(playerPageAddress(served, QStringLiteral("v"), QStringLiteral("a&b=c#d")),
            served + QStringLiteral("?v=a%26b%3Dc%23d"));
}

TEST(PlayerMessages, OnlyObjectsWithinTheLimitAreRead) {
  EXPECT_TRUE(parsePlayerMessage(QStringLiteral(R"({"type":"ready"})")));
  for (const char* text : {"", "not json", "[1,2]", "\"ready\"", "3"})
    EXPECT_FALSE(parsePlayerMessage(QString::fromLatin1(text))) << text;
  // The padding alone is as long as the limit, so this well-formed object can be refused for its
  // length only.
  const QString huge =
      QStringLiteral(R"({"type":"tick","pad":")") + QString(kPlayerMessageLimit, u'x') + QStringLiteral("\"}");
  EXPECT_FALSE(parsePlayerMessage(huge));
  const QJsonObject tick = *parsePlayerMessage(QStringLiteral(R"({"time":"12","duration":4.5})"));
  // The text "12" is not converted to a number.
  EXPECT_FALSE(numberField(tick, u"time"));
  EXPECT_EQ(numberField(tick, u"duration"), 4.5);
}
