/*
 * Checks the size limits on songs, setlists, notes and synced bands, down to the exact wording of
 * the refusals. Each table row runs one check through refusal, which turns a limit exception into
 * its message and a pass into empty text, so both outcomes are compared alike. Many rows come in
 * pairs, at the limit and one past it, and rows that break two limits fix which one is reported.
 * The tests after the table cover the exception types, the order in which entries are checked and
 * the grouping of digits.
 */
#include "records/entity_limits.h"
#include "printers.h"
#include "records/field_utils.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

QString letters(qsizetype n) { return QString(n, u'x'); }

// With a longOneLength above 0 the first tag is replaced by one of that length, so tagList(21, 41)
// breaks the count and the length limit at once. The count must then be at least 1.
QStringList tagList(int count, qsizetype longOneLength = 0) {
  QStringList tags;
  for (int i = 0; i < count; ++i) tags << u"t%1"_s.arg(i);
  if (longOneLength > 0) tags[0] = letters(longOneLength);
  return tags;
}

// The message the check throws, or empty when it passes.
QString refusal(const std::function<void()>& check) {
  // Any other exception passes through and fails the test. The chart's own exception is caught
  // here too, since it derives from InputLimitException.
  try {
    check();
  } catch (const InputLimitException& e) {
    return e.message();
  }
  return {};
}

// Takes the whole song id, prefix included: a break is an entry whose id starts with "break:".
QList<SetlistEntry> entriesWithBreak(const QString& songId) { return {SetlistEntry{.songId = songId}}; }

}  // namespace

// Every limit message, checked in this one place.
TEST(EntityLimits, MessagesOfEachLimit) {
  // Some rows pin more than a number. The title with a line feed has 121 characters, and
  // normalizing brings it to 120. A break label is measured without its "break:" prefix, so the
  // prefix plus 40 letters passes. With 21 tags, one of them too long, the count is reported, not
  // the length.
  const QString tag41 = letters(41);
  struct Case {
    const char* name;
    std::function<void()> check;
    QString message;  // empty: passes
  } cases[] = {
      {"title at limit", [] { validateSongFields(letters(120), u""_s, {}, u""_s); }, u""_s},
      {"title over", [] { validateSongFields(letters(121), u""_s, {}, u""_s); },
       u"Title is too long. Limit is 120 characters."_s},
      {"title over but line feed normalised away",
       [] { validateSongFields(normalizeSingleLineText(letters(120) + u'\n'), u""_s, {}, u""_s); }, u""_s},
      {"title and artist over", [] { validateSongFields(letters(121), letters(121), {}, u""_s); },
       u"Title is too long. Limit is 120 characters."_s},
      {"artist over", [] { validateSongFields(u"T"_s, letters(121), {}, u""_s); },
       u"Artist is too long. Limit is 120 characters."_s},
      {"20 tags", [] { validateSongFields(u"T"_s, u""_s, tagList(20), u""_s); }, u""_s},
      {"21 tags, one too long", [] { validateSongFields(u"T"_s, u""_s, tagList(21, 41), u""_s); },
       u"Too many tags. Limit is 20 tags."_s},
      {"tag at limit", [] { validateSongFields(u"T"_s, u""_s, tagList(3, 40), u""_s); }, u""_s},
      {"tag over",
       [tag41] {
         // The first tag is fine, so the message must name the second one, quoted as given with
         // its leading blank.
         validateSongFields(u"T"_s, u""_s, {u"ok"_s, u" "_s + tag41}, u""_s);
       },
       u"Tag \" "_s + tag41 + u"\" is too long. Limit is 40 characters per tag."_s},
      {"chart at limit", [] { validateSongFields(u"T"_s, u""_s, {}, letters(10000)); }, u""_s},
      {"chart over", [] { validateSongFields(u"T"_s, u""_s, {}, letters(10001)); },
       u"Chart is too long. Limit is 10,000 characters."_s},
      {"setlist name at limit", [] { validateSetlistFields({}, letters(120)); }, u""_s},
      {"setlist name over", [] { validateSetlistFields({}, letters(121)); },
       u"Setlist name is too long. Limit is 120 characters."_s},
      {"200 entries", [] { validateSetlistFields(newSetlistEntriesAfter(0, QStringList(200, u"s"_s)), u"G"_s); },
       u""_s},
      {"201 entries", [] { validateSetlistFields(newSetlistEntriesAfter(0, QStringList(201, u"s"_s)), u"G"_s); },
       u"Too many setlist entries. Limit is 200 items."_s},
      {"empty break", [] { validateSetlistFields(entriesWithBreak(u"break:"_s), u"G"_s); },
       u"Break label cannot be blank."_s},
      {"blank break", [] { validateSetlistFields(entriesWithBreak(u"break:   "_s), u"G"_s); },
       u"Break label cannot be blank."_s},
      {"break with leading blank", [] { validateSetlistFields(entriesWithBreak(u"break: Solo"_s), u"G"_s); },
       u"Break label cannot start or end with spaces."_s},
      {"break at limit", [] { validateSetlistFields(entriesWithBreak(u"break:"_s + letters(40)), u"G"_s); }, u""_s},
      {"break over", [] { validateSetlistFields(entriesWithBreak(u"break:"_s + letters(41)), u"G"_s); },
       u"Break label is too long. Limit is 40 characters."_s},
      {"note at limit", [] { validateNoteFields(letters(2000)); }, u""_s},
      {"note over", [] { validateNoteFields(letters(2001)); }, u"Note is too long. Limit is 2000 characters."_s},
      {"cloud counts at limit", [] { validateCloudBandCounts(u"Band"_s, 4000, 400); }, u""_s},
      {"cloud songs over", [] { validateCloudBandCounts(u"Band"_s, 4001, 10); },
       u"\"Band\" has 4,001 songs. A synced band holds up to 4,000. Move 1 to Trash first."_s},
      {"cloud setlists over", [] { validateCloudBandCounts(u"Band"_s, 4000, 401); },
       u"\"Band\" has 401 setlists. A synced band holds up to 400. Move 1 to Trash first."_s},
      {"cloud both over, songs first", [] { validateCloudBandCounts(u"Band"_s, 5234, 900); },
       u"\"Band\" has 5,234 songs. A synced band holds up to 4,000. Move 1,234 to Trash first."_s},
      {"cloud merge over", [] { validateCloudBandCounts(u"Band"_s, 4001, 10, true); },
       u"Merging would give \"Band\" 4,001 songs. A synced band holds up to 4,000."_s},
  };
  // The row's name is printed on a failure, as the loop would not tell which one it was. For
  // synced bands the message gives the surplus to move, 5,234 - 4,000 = 1,234, and songs are
  // reported before setlists. A merge gets other wording and no surplus.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.check), c.message) << c.name;

  EXPECT_EQ(cloudBandSongLimitMessage(),
            u"Song limit reached. A synced band holds up to 4,000 songs. Move some to Trash to make room.");
  EXPECT_EQ(cloudBandSetlistLimitMessage(),
            u"Setlist limit reached. A synced band holds up to 400 setlists. Move some to Trash to make room.");
  // Exactly 10,000 characters give no message. For 12,345 the surplus is 12,345 - 10,000 = 2,345.
  EXPECT_FALSE(songChartOverLimitMessage(letters(10000)).has_value());
  EXPECT_EQ(songChartOverLimitMessage(letters(12345)), u"Chart is 12,345 of 10,000 characters. Remove 2,345."_s);
}

TEST(EntityLimits, OverlongChartIsItsOwnKindOfLimitFailure) {
  EXPECT_THROW(validateSongFields(u"T"_s, u""_s, {}, letters(10001)), SongChartTooLongException);
  // This would also accept the chart's exception, since it is a derived type. The block below
  // tells the two apart.
  EXPECT_THROW(validateSongFields(letters(121), u""_s, {}, u""_s), InputLimitException);
  try {
    // Title and chart are both too long here. The handler for the derived type must stand first,
    // or the base handler would take the chart failure and the test would pass wrongly.
    validateSongFields(letters(121), u""_s, {}, letters(10001));
    FAIL() << "expected a refusal";
  } catch (const SongChartTooLongException&) {
    FAIL() << "the title check runs first";
  } catch (const InputLimitException&) {
  }
}

TEST(EntityLimits, BreakLabelsAreCheckedEntryByEntry) {
  // The second entry's blank label fails before the third's over-long one.
  const QList<SetlistEntry> entries{
      SetlistEntry{.songId = u"song"_s},
      SetlistEntry{.songId = u"break:"_s},
      SetlistEntry{.songId = u"break:"_s + letters(41)},
  };
  // Entries are checked in list order, with all rules applied to one entry before the next. A pass
  // over all lengths first would report the 41 letters instead.
  EXPECT_EQ(refusal([&] { validateSetlistFields(entries, u"G"_s); }), u"Break label cannot be blank.");
  // A song id that only mentions a break is no break.
  EXPECT_EQ(refusal([] { validateSetlistFields({SetlistEntry{.songId = u"a break: x"_s}}, u"G"_s); }), u"");
}

TEST(EntityLimits, FormatLimitGroupsThousands) {
  // Commas go in after every three digits counted from the right: none for 400, one for 10000, two
  // for 1234567.
  EXPECT_EQ(detail::formatLimit(10000), u"10,000");
  EXPECT_EQ(detail::formatLimit(400), u"400");
  EXPECT_EQ(detail::formatLimit(1234567), u"1,234,567");
  EXPECT_EQ(detail::formatLimit(0), u"0");
}
