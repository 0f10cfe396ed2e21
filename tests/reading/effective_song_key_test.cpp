/*
 * Checks that effectiveSongKey returns the stored key unchanged, blanks around it included, and
 * returns nothing when the key is missing, empty or only blanks.
 */
#include "reading/effective_song_key.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(EffectiveSongKey, TheKeyFieldWhenNotBlankElseNone) {
  struct Case {
    std::optional<QString> key;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {QStringLiteral("Am"), QStringLiteral("Am")},
      {QStringLiteral(" G "), QStringLiteral(" G ")},
      {QString(), std::nullopt},
      {QStringLiteral("  "), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SongSummary summary;
    summary.songKey = c.key;
    EXPECT_EQ(effectiveSongKey(summary), c.expected) << c.key.value_or(QStringLiteral("<none>")).toStdString();
  }
}

}  // namespace
}  // namespace qv
