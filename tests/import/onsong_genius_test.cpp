/*
 * Checks the OnSong and Genius converters on short texts, each with its complete ChordPro output.
 * The OnSong part follows a text from its header, where lines become title, artist and fields,
 * into its sections, where such lines are plain body. The Genius part covers the site's leftovers
 * around the lyrics and the links inside them. Inputs are built without a final line break and
 * outputs with one, since the converters add it.
 */
#include "import/genius.h"
#include "import/import_hosts.h"
#include "import/onsong.h"

#include "import/joined_lines.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::joined;
using qv::test::terminated;

namespace {

// Each row isolates a header rule. Brackets around a key are taken off, so "[G]" gives "G" and
// "[]" gives an empty value; BPM is written as tempo; a field without a directive of its own turns
// into a comment, with the blank before its colon removed. The first two free lines become title
// and artist, and a third one ends the header and is kept as body.
TEST(OnSong, ConvertsHeaderFieldsAndSections) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {joined({"Morning Song", "Example Band", "Key: [G]", "Tempo: 96", "Album: Example Songs", "",
               "Verse 1:", "[G]Walking down the [D]road", "Chorus:", "[C]Sing it loud"}),
       terminated({"{title: Morning Song}", "{artist: Example Band}", "{key: G}", "{tempo: 96}",
                   "{comment: Album: Example Songs}", "{start_of_verse: Verse 1}", "[G]Walking down the [D]road",
                   "{end_of_verse}", "{start_of_chorus: Chorus}", "[C]Sing it loud", "{end_of_chorus}"})},
      {joined({"BPM: 120", "Key: []", "Time (sig) : 3/4", "Verse:", "[G]Go"}),
       terminated({"{tempo: 120}", "{key: }", "{comment: Time (sig): 3/4}", "{start_of_verse: Verse}", "[G]Go",
                   "{end_of_verse}"})},
      // A blank line before the title does not end the header.
      {joined({"", "Title Line", "", "Words [G]here"}), terminated({"{title: Title Line}", "Words [G]here"})},
      // Fields after the first section header are body lines.
      {joined({"Song", "Verse:", "Key: G", "[G]Go"}),
       terminated({"{title: Song}", "{start_of_verse: Verse}", "Key: G", "[G]Go", "{end_of_verse}"})},
      {joined({"[G]Walking down", "[C]the road"}), terminated({"[G]Walking down", "[C]the road"})},
      // An empty book line before a field is dropped; a third free line is body.
      {joined({"Song", "Band", "Book:", "Key: D", "Third line", "[D]Go"}),
       terminated({"{title: Song}", "{artist: Band}", "{key: D}", "Third line", "[D]Go"})},
      // The body keeps its columns for the chord-over-lyrics step.
      {joined({"Song", "", "Chorus:", "G       C", "Walking down the road"}),
       terminated({"{title: Song}", "{start_of_chorus: Chorus}", "[G]Walking [C]down the road", "{end_of_chorus}"})},
  };
  for (const auto& c : cases) EXPECT_EQ(convertOnSongToChordPro(c.in), c.out) << c.in.toStdString();
}

// The break leaves an empty piece at the end of the split text. It is a body line of the open
// section, so it comes out before {end_of_verse}, not after it.
TEST(OnSong, ATrailingLineBreakIsOneMoreBlankBodyLine) {
  EXPECT_EQ(convertOnSongToChordPro(QStringLiteral("Song\nVerse:\n[G]Go\n")),
            terminated({"{title: Song}", "{start_of_verse: Verse}", "[G]Go", "", "{end_of_verse}"}));
}

// Builds a link in the form the site's copied text has: words in brackets, then the address in
// round ones. The host comes from the converter's own constant, so the tests follow it if it
// changes.
QString geniusLink(const QString& words) {
  return u'[' + words + QStringLiteral("](https://") + kGeniusHost.toString() +
         QStringLiteral("/12345/Artist-song/Words)");
}

// What stands above the first label goes, which is how the "Song Title Lyrics" line disappears.
// Without a label there is nothing to measure from, so the second row keeps even its leading blank
// lines. The number and "Embed" are cut from the end of the last line and the rest stays as it is:
// "Last words 4Embed" keeps its blank, while a line that was nothing else is dropped.
TEST(Genius, DropsThePreambleAndSiteArtefacts) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {joined({"Song Title Lyrics", "[Verse 1]", "First line", "", "Second line", "You might also like", "[Chorus]",
               "Chorus line", "123Embed"}),
       terminated({"{start_of_verse: Verse 1}", "First line", "", "Second line", "{end_of_verse}",
                   "{start_of_chorus: Chorus}", "Chorus line", "{end_of_chorus}"})},
      {joined({"", "", "First line", "", "Second line"}), terminated({"", "", "First line", "", "Second line"})},
      {joined({"[Verse 1: Singer Name]", "", "Words"}),
       terminated({"{start_of_verse: Verse 1: Singer Name}", "", "Words"}) + QStringLiteral("{end_of_verse}\n")},
      {joined({"[Bridge]", "Get Tickets as low as $20", "Words", "Last words 4Embed"}),
       terminated({"{start_of_bridge: Bridge}", "Words", "Last words ", "{end_of_bridge}"})},
  };
  // The input is printed on failure because these rows have no names.
  for (const auto& c : cases) EXPECT_EQ(convertGeniusToChordPro(c.in), c.out) << c.in.toStdString();
}

// A link is replaced by its words only if it points to the site, over http or https, with at least
// one character after the slash and no blank in the path. The last three rows each break one of
// these conditions and come back whole.
TEST(Genius, AnnotationLinksToTheSiteLeaveTheirWords) {
  // Same form, different host: this must not be touched.
  const QString otherHost = QStringLiteral("[some words](https://example.org/12345)");
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("We ") + geniusLink(QStringLiteral("some words")) + QStringLiteral(" tonight"),
       QStringLiteral("We some words tonight\n")},
      {geniusLink(QStringLiteral("a")) + geniusLink(QStringLiteral("b")), QStringLiteral("ab\n")},
      // The link text may hold "[": the link starts at the first one.
      {QStringLiteral("[[x") + geniusLink(QStringLiteral("y")), QStringLiteral("[x[y\n")},
      {QStringLiteral("[x](http://") + kGeniusHost.toString() + QStringLiteral("/p)"), QStringLiteral("x\n")},
      {otherHost, otherHost + u'\n'},
      {QStringLiteral("[x](https://") + kGeniusHost.toString() + QStringLiteral("/)"),
       QStringLiteral("[x](https://") + kGeniusHost.toString() + QStringLiteral("/)\n")},
      {QStringLiteral("[x](https://") + kGeniusHost.toString() + QStringLiteral("/a b)"),
       QStringLiteral("[x](https://") + kGeniusHost.toString() + QStringLiteral("/a b)\n")},
  };
  for (const auto& c : cases) EXPECT_EQ(convertGeniusToChordPro(c.in), c.out) << c.in.toStdString();
  // The indexes into "ab [[x[y](": the link starts at the bracket at 3, its words at 4, and the
  // "]" stands at 8. The end is exclusive, so the words are the four characters "[x[y", inner
  // brackets included.
  const AnnotationLink link = findAnnotationLink(QStringLiteral("ab [[x") + geniusLink(QStringLiteral("y")));
  EXPECT_EQ(link.start, 3);
  EXPECT_EQ(link.textStart, 4);
  EXPECT_EQ(link.textEnd, 8);
}

}  // namespace
