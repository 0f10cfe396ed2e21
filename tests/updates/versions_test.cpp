/*
 * Pins down the version rules as plain functions, without network or settings: ordering, the
 * minimum check and when the update dialog is due. Ordering works on numbers, whereas a dismissal
 * is matched as text.
 */
#include "updates/versions.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// In 1.10 against 1.9 the second parts compare as 10 and 9, not as text. Missing or non-numeric
// parts count as 0. The largest 64-bit value against -1 would overflow if the parts were
// subtracted.
TEST(VersionsTest, ComparesPartByPartAsIntegers) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"1.10", u"1.9", 1},
      {u"1.2", u"1.2.0", 0},
      {u"1.2.0", u"1.2.beta", 0},
      {u" 1.2 ", u"1.2", 0},
      {u"2", u"10", -1},
      {u"9223372036854775807", u"-1", 1},
      {u"-1", u"9223372036854775807", -1},
  };
  for (const auto& c : cases) {
    const int result = compareVersions(QStringView(c.a).toString(), QStringView(c.b).toString());
    // Reduced to -1, 0 or 1, since only the sign of the result matters.
    EXPECT_EQ((result > 0) - (result < 0), c.sign)
        << QStringView(c.a).toString().toStdString() << " vs " << QStringView(c.b).toString().toStdString();
  }
}

// An absent or blank version on either side means not below, so incomplete data never locks anyone
// out.
TEST(VersionsTest, BelowMinimumNeedsBothVersionsAndAnOlderCurrentOne) {
  EXPECT_TRUE(isBelowMinimumVersion(QStringLiteral("2.3.0"), QStringLiteral("2.3.1")));
  EXPECT_FALSE(isBelowMinimumVersion(QStringLiteral("2.3.0"), QStringLiteral("2.3")));
  EXPECT_FALSE(isBelowMinimumVersion(QStringLiteral("2.3.0"), std::nullopt));
  EXPECT_FALSE(isBelowMinimumVersion(QStringLiteral("2.3.0"), QStringLiteral("  ")));
  EXPECT_FALSE(isBelowMinimumVersion(QString(), QStringLiteral("2.3.1")));
}

// A dismissal at "1.2" does not silence "1.2.0", although the two compare as equal.
TEST(VersionsTest, TheDialogIsDueForANewerReleaseUnlessSilencedAtThisInstalledText) {
  const struct {
    std::optional<QString> dismissed;
    const char16_t* current;
    const char16_t* latest;
    bool show;
  } cases[] = {
      {std::nullopt, u"2.3.0", u"2.4.0", true},
      {QStringLiteral("2.3.0"), u"2.3.0", u"2.4.0", false},
      {QStringLiteral("2.3.0"), u"2.4.0", u"2.5.0", true},
      {QStringLiteral("1.2"), u"1.2.0", u"1.3", true},
      {std::nullopt, u"2.4.0", u"2.4.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateDismissalPolicy::shouldShowDialog(c.dismissed, QStringView(c.current).toString(),
                                                      QStringView(c.latest).toString()),
              c.show)
        << c.dismissed.value_or(QStringLiteral("none")).toStdString() << " "
        << QStringView(c.current).toString().toStdString();
  }
}

}  // namespace
}  // namespace qv
