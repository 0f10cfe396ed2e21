// Join codes as typed or pasted, join links on the maker's two hosts and
// the invitation text.
#include "band/join_links.h"

#include "config/env_config.h"
#include "core/build_env.h"

#include <gtest/gtest.h>
#include <QUrl>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

TEST(JoinLinks, ExtractJoinCode_TypedCodesAndLinksOnEitherHost) {
  // The hosts come from the build's configuration, so the links are assembled from them rather
  // than written out.
  const EnvConfig config = EnvConfig::addressesOf(buildEnv());
  const QString primary = config.joinLinkPrimaryHost;
  const QString secondary = config.joinLinkSecondaryHost;
  // Hosts match without regard to case, so if the two were equal here the secondary cases would
  // prove nothing new.
  ASSERT_NE(primary.toLower(), secondary.toLower());
  // Text that is not a web link counts as a typed code and is trimmed and upper-cased, even
  // "mailto:a@b" or a host without a scheme. A web link on another host or path gives an empty
  // code.
  const struct {
    QString typed;
    QString code;
  } cases[] = {
      {u"k7mpq4"_s, u"K7MPQ4"_s},
      {u" K7MPQ4 "_s, u"K7MPQ4"_s},
      {u"https://"_s + primary + u"/join/k7mpq4"_s, u"K7MPQ4"_s},
      {u"https://"_s + secondary + u"/join/k7mpq4"_s, u"K7MPQ4"_s},
      {u"https://"_s + primary.toUpper() + u"/join?code=x"_s, u"X"_s},
      {u"https://"_s + secondary.toUpper() + u"/join?code=%20ab%20"_s, u"AB"_s},
      {u"https://"_s + primary + u"/join/"_s, u""_s},
      {u"https://"_s + primary + u"/join"_s, u""_s},
      {u"https://"_s + primary + u"/joinx/K7MPQ4"_s, u""_s},
      {u"https://bands.elsewhere.example/join/k7mpq4"_s, u""_s},
      {u"mailto:a@b"_s, u"MAILTO:A@B"_s},
      {primary + u"/join/k7mpq4"_s, (primary + u"/join/k7mpq4"_s).toUpper()},
  };
  for (const auto& c : cases) EXPECT_EQ(extractJoinCode(c.typed), c.code) << qPrintable(c.typed);
  // A link without a code is still a join link, although extractJoinCode returns an empty string
  // for it.
  EXPECT_TRUE(isJoinLink(QUrl(u"https://"_s + primary + u"/join"_s)));
  EXPECT_FALSE(isJoinLink(QUrl(u"https://"_s + primary + u"/x/join"_s)));
  // Only the first segment after /join/ counts.
  EXPECT_EQ(parseJoinLinkCode(QUrl(u"https://"_s + primary + u"/join/ab/cd"_s)), u"AB"_s);
}

TEST(JoinLinks, TheInvitationCarriesTheLinkOnThePrimaryHostAndTheCode) {
  const QString primary = EnvConfig::addressesOf(buildEnv()).joinLinkPrimaryHost;
  EXPECT_EQ(bandJoinUrl(u"K7MPQ4"_s), u"https://"_s + primary + u"/join/K7MPQ4"_s);
  EXPECT_EQ(bandInviteMessage(u"K7MPQ4"_s, u"The Dukes"_s),
            u"Join The Dukes on Quorvella: https://"_s + primary + u"/join/K7MPQ4 - band code K7MPQ4"_s);
  // Round trip: the link that is sent must read back as the same code.
  EXPECT_EQ(extractJoinCode(bandJoinUrl(u"K7MPQ4"_s)), u"K7MPQ4");
}

}  // namespace
