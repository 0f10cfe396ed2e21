/*
 * Checks the directive table behind lookup and completion, and that it agrees with the parser.
 * matchChordProDirectives() turns typed text into a ranked list of rows, and
 * chordProDirectiveInfo() finds the one row for a name or alias. The last test walks the table and
 * the parser's alias list in both directions, so an alias added on one side only makes it fail.
 */
#include "chordpro/directive_reference.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>
#include <QSet>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QStringList namesOf(const std::vector<ChordProDirectiveInfo>& rows) {
  QStringList out;
  for (const auto& row : rows) out << row.name;
  return out;
}

}  // namespace

TEST(DirectiveReference, TableRowsAndAliases) {
  // Empty input matches every row in table order. The checks by index further down depend on that
  // order, so a row inserted before the end shifts them.
  const auto all = matchChordProDirectives(u""_s);
  EXPECT_EQ(namesOf(all), (QStringList{u"title"_s,
                                       u"artist"_s,
                                       u"key"_s,
                                       u"tempo"_s,
                                       u"time"_s,
                                       u"capo"_s,
                                       u"start_of_verse"_s,
                                       u"end_of_verse"_s,
                                       u"start_of_chorus"_s,
                                       u"end_of_chorus"_s,
                                       u"start_of_bridge"_s,
                                       u"end_of_bridge"_s,
                                       u"start_of_tab"_s,
                                       u"end_of_tab"_s,
                                       u"start_of_grid"_s,
                                       u"end_of_grid"_s,
                                       u"comment"_s,
                                       u"comment_italic"_s,
                                       u"comment_box"_s,
                                       u"subtitle"_s,
                                       u"duration"_s,
                                       u"new_page"_s,
                                       u"new_physical_page"_s,
                                       u"x_spotify"_s,
                                       u"x_youtube"_s,
                                       u"x_audio"_s}));
  QSet<QString> aliases;
  for (const auto& row : all) {
    if (!row.alias) continue;
    aliases.insert(*row.alias);
    EXPECT_EQ(canonicalDirectiveName(*row.alias), row.name);
  }
  // The set drops duplicates, so an alias used on two rows would make this count fall short.
  EXPECT_EQ(aliases.size(), 17);
  for (const auto& row : all) {
    // Every example is a directive line of its own row that the parser reads.
    EXPECT_EQ(canonicalDirectiveName(directiveRawName(row.example).value_or(QString())), row.name)
        << row.example.toStdString();
  }
  EXPECT_EQ(all[0].help,
            u"ChordPro title metadata for import/export - editing it here doesn't rename the song. Use the Title "
            u"field above for that."_s);
  EXPECT_EQ(all[0].example, u"{title: Long Way Home}"_s);
  EXPECT_EQ(all[20].help, u"Song length, shown on the chart header. Totals the printed setlist."_s);
  EXPECT_EQ(all[20].argument, u"m:ss"_s);
  EXPECT_EQ(all[23].help, u"Reference link - moves onto the song's Spotify link on save, out of the chart."_s);
}

// An exact name or alias comes first, then prefix matches in table order, with no row listed
// twice. "c" is the alias of comment, which therefore precedes capo although capo stands earlier
// in the table. Aliases count for prefixes too: "so" finds the start_of_ rows through sov, soc and
// the like. Case is ignored, but a leading blank isn't trimmed, so " t" finds nothing.
TEST(DirectiveReference, ExactMatchesThenPrefixes) {
  struct Case {
    QString typed;
    QStringList names;
  } cases[] = {
      {u"TEMPO"_s, {u"tempo"_s}},
      {u" t"_s, {}},
      {u"c"_s, {u"comment"_s, u"capo"_s, u"comment_italic"_s, u"comment_box"_s}},
      {u"so"_s,
       {u"start_of_verse"_s, u"start_of_chorus"_s, u"start_of_bridge"_s, u"start_of_tab"_s, u"start_of_grid"_s}},
      {u"e"_s, {u"end_of_verse"_s, u"end_of_chorus"_s, u"end_of_bridge"_s, u"end_of_tab"_s, u"end_of_grid"_s}},
      {u"t"_s, {u"title"_s, u"tempo"_s, u"time"_s}},
      {u"np"_s, {u"new_page"_s, u"new_physical_page"_s}},
      {u"x_"_s, {u"x_spotify"_s, u"x_youtube"_s, u"x_audio"_s}},
  };
  for (const auto& c : cases) EXPECT_EQ(namesOf(matchChordProDirectives(c.typed)), c.names) << c.typed.toStdString();
}

TEST(DirectiveReference, InfoByNameAndGenericSectionRows) {
  EXPECT_EQ(chordProDirectiveInfo(u"SOC"_s)->name, u"start_of_chorus"_s);
  // Unlike the matching above, this lookup trims blanks around the name.
  EXPECT_EQ(chordProDirectiveInfo(u" T "_s)->name, u"title"_s);

  // A known section name without a row of its own gets one built for it, with no alias or argument
  // and the name filled into the example. Unknown section names and unknown x_ names get none.
  const auto solo = chordProDirectiveInfo(u"start_of_solo"_s);
  ASSERT_TRUE(solo);
  EXPECT_EQ(*solo, (ChordProDirectiveInfo{u"start_of_solo"_s, std::nullopt, std::nullopt,
                                          u"Starts a section. Its heading is the label, or the name after start_of_."_s,
                                          u"{start_of_solo}"_s}));
  EXPECT_EQ(chordProDirectiveInfo(u"end_of_solo"_s)->help, u"Ends the open section."_s);
  EXPECT_EQ(chordProDirectiveInfo(u"start_of_abc"_s), std::nullopt);
  EXPECT_EQ(chordProDirectiveInfo(u"x_foo"_s), std::nullopt);

  const auto title = chordProDirectiveInfo(u"title"_s);
  EXPECT_EQ(title->insertion(), u"{title: }"_s);
  // The caret lands where typing goes on. "{title: }" is 9 long, so 8 is just before the brace,
  // ready for the value. "{end_of_verse}" takes no value, so 14 is behind the whole text.
  EXPECT_EQ(title->caretOffsetInInsertion(), 8);
  const auto end = chordProDirectiveInfo(u"eov"_s);
  EXPECT_EQ(end->insertion(), u"{end_of_verse}"_s);
  EXPECT_EQ(end->caretOffsetInInsertion(), 14);
}

TEST(DirectiveReference, RowsAndTheParserShareOneAliasVocabulary) {
  // A row's alias and its name both find that very row.
  for (const auto& row : matchChordProDirectives(u""_s)) {
    // Compares whole rows, so a lookup that ended on another row with the same name but different
    // help would fail too.
    EXPECT_EQ(chordProDirectiveInfo(row.name), row) << row.name.toStdString();
    if (row.alias) {
      EXPECT_EQ(chordProDirectiveInfo(*row.alias), row) << row.alias->toStdString();
    }
  }
  // Every alias the parser resolves is listed, on the row of its name.
  for (const auto& [alias, name] : directiveAliases()) {
    const auto info = chordProDirectiveInfo(alias.toString());
    ASSERT_TRUE(info) << alias.toString().toStdString();
    EXPECT_EQ(info->name, name);
    EXPECT_EQ(info->alias, alias.toString());
  }
}
