// The setlist stage sheet: durations, content, page sizes and the PDF read
// back.
#include "print/stage_sheet.h"

#include "print/pdf_read_back.h"
#include "support/run_task.h"
#include "support/test_image.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Checks the printed setlist stage sheet from its smallest parts up to the finished PDF. The
// helpers build songs, entries and a lookup by id, with ids s0, s1 and so on linking entries to
// summaries. Those go through buildStageSheetContent for rows and totals, paginateStageSheet for
// pages, and buildSetlistStageSheet for a document whose text is read back. The helpers' default
// key, tempo and length appear in the expected page text, so a changed default breaks the later
// tests.
SongSummary song(const QString& id, std::optional<qint64> seconds, std::optional<QString> key = u"G"_s,
                 std::optional<qint64> tempo = 120) {
  SongSummary summary;
  summary.id = id;
  summary.title = u"Title "_s + id;
  summary.songKey = key;
  summary.tempo = tempo;
  summary.durationSeconds = seconds;
  return summary;
}

// A plain entry without overrides. An id such as break:Set 1 makes it a set break labelled Set 1
// instead of a song.
SetlistEntry at(const QString& id, qint64 order) { return SetlistEntry{id, order, {}, {}, {}}; }

const PrintPageFormat kLetter = printPageFormat(PrintPageFormat::letter());

QList<SetlistEntry> songEntries(int count) {
  QList<SetlistEntry> entries;
  for (int i = 0; i < count; ++i) entries << at(u"s%1"_s.arg(i), i);
  return entries;
}

// Uses the same ids as songEntries, so equal counts leave no entry without its song. Passing
// std::nullopt gives songs without a length.
QHash<QString, SongSummary> songsOf(int count, std::optional<qint64> seconds = 200) {
  QHash<QString, SongSummary> songs;
  for (int i = 0; i < count; ++i) songs.insert(u"s%1"_s.arg(i), song(u"s%1"_s.arg(i), seconds));
  return songs;
}

}  // namespace

TEST(StageSheetText, DurationsAndFootnotes) {
  struct Case {
    qint64 seconds;
    bool plus;
    QString text;
  };
  // Seconds are cut off, not rounded: 3599 is 59 min, and 3725, which is 1:02:05, prints 1:02.
  // From 3600 on the form changes to hours and minutes. The flag adds a plus for a span with
  // unknown lengths in it.
  for (const auto& c : {Case{3599, false, u"59 min"_s}, Case{3600, false, u"1:00"_s}, Case{3725, false, u"1:02"_s},
                        Case{2700, true, u"45 min+"_s}, Case{3900, true, u"1:05+"_s}}) {
    EXPECT_EQ(formatSpanDuration(c.seconds, c.plus), c.text) << c.seconds;
  }
  EXPECT_EQ(formatSongDuration(245), u"4:05"_s);
  EXPECT_EQ(formatSongDuration(std::nullopt), QString());
  EXPECT_EQ(stageSheetFootnote(1), u"+ 1 song has no duration"_s);
  EXPECT_EQ(stageSheetFootnote(3), u"+ 3 songs have no duration"_s);
}

TEST(StageSheetContent, RowsFollowTheOrderAndSetsSumTheirSongs) {
  QHash<QString, SongSummary> songs{{u"a"_s, song(u"a"_s, 3480)},
                                    {u"b"_s, song(u"b"_s, 245, u"D"_s)},
                                    {u"c"_s, song(u"c"_s, std::nullopt, u"Bb"_s)},
                                    {u"d"_s, song(u"d"_s, std::nullopt, u""_s)}};
  auto b = at(u"b"_s, 3);
  b.keyOverride = u""_s;
  auto c = at(u"c"_s, 4);
  c.tempoOverride = 90;
  // Listed out of order; sorted by their order values they read a, Set 1, gone, b, c, Set 2, d. No
  // summary exists for gone, so six rows remain.
  const QList<SetlistEntry> entries{
      c, at(u"d"_s, 6), at(u"break:Set 2"_s, 5), b, at(u"break:Set 1"_s, 1), at(u"a"_s, 0), at(u"gone"_s, 2)};
  const auto content = buildStageSheetContent(entries, u"Gig"_s, songs);
  ASSERT_EQ(content.rows.size(), 6u);
  const auto songAt = [&](size_t i) { return std::get<StageSheetSong>(content.rows[i]); };
  const auto breakAt = [&](size_t i) { return std::get<StageSheetBreak>(content.rows[i]); };
  EXPECT_EQ(songAt(0).title, u"Title a"_s);
  EXPECT_EQ(songAt(0).number, 1);
  EXPECT_EQ(breakAt(1).label, u"Set 1"_s);
  // Set 1 covers b with 245 seconds and c without a length, so it has a sum and also a missing
  // part.
  EXPECT_EQ(breakAt(1).seconds, 245 + 0);
  EXPECT_TRUE(breakAt(1).hasLength);
  EXPECT_TRUE(breakAt(1).missingLength);
  EXPECT_EQ(formatSpanDuration(breakAt(1).seconds, breakAt(1).missingLength), u"4 min+"_s);
  EXPECT_EQ(songAt(2).number, 2) << "the missing song leaves no gap";
  EXPECT_EQ(songAt(2).key, u""_s) << "an empty override prints an empty key";
  EXPECT_EQ(songAt(3).key, u"Bb"_s) << "keys print as stored";
  EXPECT_EQ(songAt(3).tempo, 90);
  EXPECT_EQ(breakAt(4).label, u"Set 2"_s);
  EXPECT_FALSE(breakAt(4).hasLength);
  // The stored key of d is empty and counts as no key, unlike the empty override on b.
  EXPECT_EQ(songAt(5).key, std::nullopt);
  // 3480 for a plus 245 for b; c and d are the two without a length.
  EXPECT_EQ(content.totalSeconds, 3725);
  EXPECT_EQ(content.missingCount, 2);
  EXPECT_TRUE(content.showsFootnote());
}

TEST(StageSheetPages, BodyHeightsAndPageSizes) {
  EXPECT_NEAR(stageSheetBodyHeight(kLetter, false, 30), 685.4, 1e-9);
  EXPECT_NEAR(stageSheetBodyHeight(kLetter, true, 30), 650.9, 1e-9);
  const auto rowsOf = [](int count) {
    return buildStageSheetContent(songEntries(count), u"Gig"_s, songsOf(count)).rows;
  };
  const auto whole = paginateStageSheet(rowsOf(20), kLetter, false);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(stageSheetFontSize(whole[0], kLetter, false), 23);
  // A Letter page takes 30 rows at size 16, so the 31st moves to a page of its own, where a single
  // row gets size 30.
  const auto split = paginateStageSheet(rowsOf(31), kLetter, false);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].size(), 30u);
  EXPECT_EQ(split[1].size(), 1u);
  EXPECT_EQ(stageSheetFontSize(split[0], kLetter, false), 16);
  EXPECT_EQ(stageSheetFontSize(split[1], kLetter, false), 30);
  const auto empty = paginateStageSheet({}, kLetter, false);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(stageSheetFontSize(empty[0], kLetter, false), 30);
}

TEST(StageSheet, PrintsEachPageAtTheSizeItsRowsAllow) {
  const auto twenty = test::runTask(buildSetlistStageSheet(songEntries(20), kLetter, u"Gig"_s, songsOf(20)));
  EXPECT_EQ(twenty.pageCount, 1);
  EXPECT_FALSE(twenty.text);
  const auto many = test::runTask(buildSetlistStageSheet(songEntries(31), kLetter, u"Gig"_s, songsOf(31)));
  ASSERT_EQ(many.pageCount, 2);
  const auto back = test::readBack(many.bytes);
  // 31 songs of 200 seconds make 6200, which is 1:43:20 and prints as 1:43.
  EXPECT_TRUE(back.pageTexts[0].contains(u"Total 1:43"_s)) << back.pageTexts[0].left(60).toStdString();
  EXPECT_TRUE(back.pageTexts[1].contains(u"31"_s));
  EXPECT_TRUE(back.pageTexts[1].contains(u"Title s30"_s));
  test::writeTestImage(test::renderPage(many.bytes, 0, 72), u"print", u"stage-sheet-page-1");
  test::writeTestImage(test::renderPage(many.bytes, 1, 72), u"print", u"stage-sheet-page-2");

  // Read back in order: number, title, tempo, key, length.
  const QString page = back.pageTexts[0].simplified();
  // Searching on from the end of the last match makes the loop check the order too. The first row
  // reads 1 Title s0 120 G 3:20, with 200 seconds as 3:20.
  qsizetype from = 0;
  for (int i = 0; i < 30; ++i) {
    const QString row = u"%1 Title s%2 120 G 3:20"_s.arg(i + 1).arg(i);
    const qsizetype found = page.indexOf(row, from);
    ASSERT_GE(found, 0) << row.toStdString() << " in " << page.toStdString();
    from = found + row.size();
  }

  // With no entries one page is still printed, and a title of 1000 letters is cut to end in dots.
  const auto empty = test::runTask(buildSetlistStageSheet({}, kLetter, QString(1000, u'n'), {}));
  EXPECT_EQ(empty.pageCount, 1);
  const QString header = test::readBack(empty.bytes).pageTexts[0].trimmed();
  EXPECT_TRUE(header.endsWith(u"..."_s)) << header.right(20).toStdString();
  EXPECT_LT(header.size(), 200);
  EXPECT_FALSE(header.contains(u"Total"_s));
}

TEST(StageSheet, WithoutLengthsThereIsNoTotalLengthColumnOrFootnote) {
  auto songs = songsOf(3, std::nullopt);
  QList<SetlistEntry> entries{at(u"break:Set 1"_s, -1)};
  entries << songEntries(3);
  const auto content = buildStageSheetContent(entries, u"Gig"_s, songs);
  EXPECT_FALSE(content.showsFootnote());
  const auto document = test::runTask(buildSetlistStageSheet(entries, kLetter, u"Gig"_s, songs));
  const QString text = test::readBack(document.bytes).pageTexts[0];
  EXPECT_FALSE(text.contains(u"Total"_s));
  EXPECT_FALSE(text.contains(u"no duration"_s));
  EXPECT_FALSE(text.contains(u"min"_s));

  // One known length is enough to bring back the total: 3725 seconds print as 1:02, with a plus
  // and a footnote for s1 and s2.
  songs.insert(u"s0"_s, song(u"s0"_s, 3725));
  const auto mixed = test::runTask(buildSetlistStageSheet(entries, kLetter, u"Gig"_s, songs));
  const QString mixedText = test::readBack(mixed.bytes).pageTexts[0];
  EXPECT_TRUE(mixedText.contains(u"Total 1:02+"_s)) << mixedText.toStdString();
  EXPECT_TRUE(mixedText.contains(u"+ 2 songs have no duration"_s));
  EXPECT_TRUE(mixedText.contains(u"1:02+"_s));
  test::writeTestImage(test::renderPage(mixed.bytes, 0, 72), u"print", u"stage-sheet-mixed");
}
