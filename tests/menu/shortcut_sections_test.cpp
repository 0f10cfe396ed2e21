// The help's sections over the real universal rows: which rows each screen
// lists, under which tab, in which order.
#include "keyboard/shortcut_registry.h"
#include "menu/shortcuts_help.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// A row without a section ends up under "This screen" in the merged help. The default key label
// "K" keeps test rows from matching a universal row by keys and description.
ShortcutEntry row(const QString& description, std::optional<QString> section = std::nullopt,
                  const QString& keys = u"K"_s) {
  ShortcutEntry e;
  e.keysLabel = keys;
  e.description = description;
  e.helpSection = std::move(section);
  return e;
}

// "Title: row, row | Title: row" with universal rows as u<number>.
QString shape(const std::vector<ShortcutHelpSection>& sections) {
  // Fetched afresh so that rows can be recognised by their place in the full universal list,
  // whatever section they were put in.
  const std::vector<ShortcutEntry> universal = AppShortcutRegistry::universal();
  QStringList out;
  for (const ShortcutHelpSection& section : sections) {
    QStringList names;
    for (const ShortcutEntry& e : section.entries) {
      QString name = e.description;
      for (std::size_t i = 0; i < universal.size(); ++i) {
        // Both description and keys must match. A screen row that copies a universal row in both
        // is therefore printed as u<number> too, while one that shares just the keys keeps its
        // description.
        if (universal[i].description == e.description && universal[i].keysLabel == e.keysLabel) {
          // Numbers count from 1, so universal[0] is u1.
          name = u"u"_s + QString::number(i + 1);
        }
      }
      names << name;
    }
    out << section.title + u": "_s + names.join(u", "_s);
  }
  return out.join(u" | "_s);
}

// Both ends are included: universalRange(1, 3) gives "u1, u2, u3". With from above to the result
// is empty.
QString universalRange(int from, int to) {
  QStringList names;
  for (int i = from; i <= to; ++i) names << u"u"_s + QString::number(i);
  return names.join(u", "_s);
}

}  // namespace

TEST(ShortcutSections, UniversalRowsPerScreen) {
  const std::vector<ShortcutEntry> universal = AppShortcutRegistry::universal();
  const QString withSearch = u"Everywhere: "_s + universalRange(1, 9);
  // Leaves out u6 and nothing else. The later rows keep their numbers, because shape() numbers by
  // the full list and not by what is shown.
  const QString withoutSearch = u"Everywhere: u1, u2, u3, u4, u5, u7, u8, u9"_s;
  // These expectations fix the order of the universal list: adding, removing or moving a row there
  // shifts the numbers here.
  const QString playback = u"Playback: "_s + universalRange(10, 16);
  struct Case {
    std::optional<QString> screen;
    QString expected;
  };
  // Chart View and Edit Song lose u6; a name nobody registered and no name at all get the full
  // list, as Songs does.
  const Case cases[] = {
      {u"Songs"_s, withSearch + u" | "_s + playback},        {u"Chart View"_s, withoutSearch + u" | "_s + playback},
      {u"Edit Song"_s, withoutSearch + u" | "_s + playback}, {u"Never registered"_s, withSearch + u" | "_s + playback},
      {std::nullopt, withSearch + u" | "_s + playback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.value_or(u"universal help"_s).toStdString());
    EXPECT_EQ(shape(mergedShortcutSections({}, universal, c.screen)), c.expected);
  }
}

TEST(ShortcutSections, ScreenSectionsComeFirstAndUniversalRowsJoinTheirTitle) {
  // A and C share a title but are not neighbours: they must be gathered into one section, placed
  // where its first row appeared. D opens Playback before the universal rows are added, so
  // Playback comes ahead of Everywhere and u10 to u16 follow D.
  const std::vector<ShortcutEntry> screen = {row(u"A"_s, u"Song"_s), row(u"B"_s), row(u"C"_s, u"Song"_s),
                                             row(u"D"_s, u"Playback"_s)};
  EXPECT_EQ(shape(mergedShortcutSections(screen, AppShortcutRegistry::universal(), u"Songs"_s)),
            u"Song: A, C | This screen: B | Playback: D, "_s + universalRange(10, 16) + u" | Everywhere: "_s +
                universalRange(1, 9));
}

TEST(ShortcutSections, AScreenRowRepeatingAUniversalRowListsItOnceUnderThisScreen) {
  const std::vector<ShortcutEntry> universal = AppShortcutRegistry::universal();
  struct Case {
    const char* name;
    ShortcutEntry screenRow;
    std::optional<QString> screen;
    bool universalCancelListed;
  };
  // A universal row gives way when keys and description both match and a screen is named. Changing
  // the description, or passing no screen, keeps it listed.
  const Case cases[] = {
      {"same keys and description", row(u"Cancel / go back"_s, std::nullopt, u"Esc"_s), u"Songs"_s, false},
      {"another description", row(u"Close the editor"_s, std::nullopt, u"Esc"_s), u"Songs"_s, true},
      {"without a screen name", row(u"Cancel / go back"_s, std::nullopt, u"Esc"_s), std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sections = mergedShortcutSections({c.screenRow}, universal, c.screen);
    ASSERT_EQ(sections.front().title, u"This screen"_s);
    ASSERT_EQ(sections.front().entries.size(), 1u);
    EXPECT_EQ(sections.front().entries[0].description, c.screenRow.description);
    // The screen row has no section of its own, so "This screen" is section 0 and the universal
    // rows start at 1.
    const auto& everywhere = sections.at(1);
    ASSERT_EQ(everywhere.title, u"Everywhere"_s);
    const bool listed = std::any_of(everywhere.entries.begin(), everywhere.entries.end(),
                                    [](const ShortcutEntry& e) { return e.description == u"Cancel / go back"_s; });
    EXPECT_EQ(listed, c.universalCancelListed);
  }
}

TEST(ShortcutSections, HiddenAndDisabledRowsAreLeftOutAndThePredicateIsAskedOnce) {
  int asked = 0;
  ShortcutEntry hidden = row(u"hidden"_s);
  hidden.hidden = true;
  ShortcutEntry off = row(u"off"_s);
  off.enabledWhen = [&asked] {
    ++asked;
    return false;
  };
  ShortcutEntry on = row(u"on"_s);
  on.enabledWhen = [&asked] {
    ++asked;
    return true;
  };
  EXPECT_EQ(shape(mergedShortcutSections({hidden, off, on}, {}, u"Performance"_s)), u"This screen: on"_s)
      << "no universal rows: only the screen's own sections";
  // One question each for "off" and "on"; "hidden" has no predicate. Checked before the next
  // merge, which asks "off" again.
  EXPECT_EQ(asked, 2);
  // With no row left there is no section either, not a titled empty one.
  EXPECT_TRUE(mergedShortcutSections({hidden, off}, {}, u"Performance"_s).empty());
  EXPECT_TRUE(shortcutSectionsFor({}, u"This screen"_s).empty());
}
