/*
 * Checks how a JSON cookie listing is turned into the parameters that set chosen session cookies
 * again with an expiry time, and that unusable input yields no promotion at all.
 */
#include "reference/web/session_cookie_promotion.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

const QSet<QString> kPromotedNames{QStringLiteral("sp_dc"), QStringLiteral("sp_key")};

}  // namespace

TEST(SessionCookiePromotion, TakesOnlyNamedSessionCookiesInOrder) {
  // Two of the six entries qualify. The first sp_dc is no session cookie, "other" is not a
  // promoted name, the value 3 is not a string, and the last entry is no object.
  const QByteArray cookies = R"({"cookies":[
    {"name":"sp_dc","value":"old","domain":".spotify.com","path":"/","session":false},
    {"name":"sp_key","value":"k","domain":".spotify.com","secure":true,"httpOnly":true,"sameSite":"None","session":true},
    {"name":"other","value":"o","domain":".spotify.com","session":true},
    {"name":"sp_dc","value":"s","domain":".spotify.com","path":"/x","secure":"yes","session":true},
    {"name":"sp_dc","value":3,"domain":".spotify.com","session":true},
    "not an object"
  ]})";
  const auto promotion = buildSessionCookiePromotion(cookies, kPromotedNames, 1800000000);
  ASSERT_TRUE(promotion);
  EXPECT_EQ(promotion->names, (QStringList{QStringLiteral("sp_key"), QStringLiteral("sp_dc")}));
  // A missing path becomes "/", a missing sameSite is left out, and the non-boolean secure "yes"
  // counts as false.
  EXPECT_EQ(promotion->parameters,
            R"({"cookies":[)"
            R"({"name":"sp_key","value":"k","domain":".spotify.com","path":"/","secure":true,"httpOnly":true,)"
            R"("sameSite":"None","expires":1800000000},)"
            R"({"name":"sp_dc","value":"s","domain":".spotify.com","path":"/x","secure":false,"httpOnly":false,)"
            R"("expires":1800000000}]})");
}

TEST(SessionCookiePromotion, NothingTakenOrNoListGivesNone) {
  // A valid list with nothing to take gives the same empty result as broken JSON.
  for (const char* text : {"", "not json", "[]", R"({"cookie":[]})", R"({"cookies":{}})", R"({"cookies":[]})",
                           R"({"cookies":[{"name":"sp_dc","value":"v","domain":"d","session":false}]})"})
    EXPECT_FALSE(buildSessionCookiePromotion(QByteArray(text), kPromotedNames, 1)) << text;
}
