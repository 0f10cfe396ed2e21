/*
 * Checks the search for an image that lies beside a chart and shares its base name, using real
 * files in a temporary folder.
 */
#include "screens/editor/sibling_art.h"

#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::runTask;

// One matching image per case: the listing order is the file system's.
TEST(SiblingArt, SameBaseNameIgnoringCaseAndBlanks_OnlyImages) {
  struct Case {
    const char* name;
    QStringList others;
    std::optional<QString> found;
  } cases[] = {
      {"another case and extension", {u"blue moon.JPG"_qs, u"notes.txt"_qs}, u"blue moon.JPG"_qs},
      {"trimmed webp", {u" Blue Moon .webp"_qs}, u" Blue Moon .webp"_qs},
      {"a longer name", {u"Blue Moon (live).png"_qs}, std::nullopt},
      {"not an image", {u"Blue Moon.txt"_qs, u"Blue Moon.gif"_qs}, std::nullopt},
      {"alone", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so an image from an earlier one cannot match.
    test::TempDir folder;
    const QString chart = folder.write(u"Blue Moon.cho"_qs, "{title: Blue Moon}");
    // Each file's bytes contain its own name, which proves the returned content came from the file
    // reported.
    for (const QString& other : c.others) folder.write(other, "bytes of " + other.toUtf8());
    // Matches by name in every case but lies one level down; a search that descended would find it
    // even for "alone".
    folder.write(u"sub/Blue Moon.png"_qs, "in a subfolder");
    const std::optional<SiblingArt> art = runTask(findSiblingArt(chart));
    // Stops the test on a mismatch, so `*c.found` below is read only when it holds a value.
    ASSERT_EQ(art.has_value(), c.found.has_value()) << c.name;
    if (!art) continue;
    EXPECT_EQ(art->fileName, *c.found) << c.name;
    EXPECT_EQ(art->bytes, "bytes of " + c.found->toUtf8()) << c.name;
  }
  EXPECT_FALSE(runTask(findSiblingArt(u"/no/such/folder/Blue Moon.cho"_qs)));
}

}  // namespace
}  // namespace qv
