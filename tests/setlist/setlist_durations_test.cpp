/*
 * Checks how a setlist's playing time is summed per set and in total, and how the figures and
 * changed values are turned into text. Small builders make breaks, songs and a library by id, and
 * compute() joins the entries with the durations. In these lists an entry's order is also its
 * index, so the numbers passed to setAt and songsAt can be read off the list.
 */
#include "setlist/setlist_durations.h"
#include "setlist/setlist_value_mark.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

SetlistEntry brk(qint64 order) { return SetlistEntry::breakEntry(QStringLiteral("Set %1").arg(order), order); }
SetlistEntry song(const char* id, qint64 order) {
  return SetlistEntry{.songId = QString::fromUtf8(id), .order = order};
}

SongSummary summary(const char* id, std::optional<qint64> seconds) {
  return SongSummary{.id = QString::fromUtf8(id), .durationSeconds = seconds};
}

// A repeated id would replace the earlier summary, so each id is given once.
QHash<QString, SongSummary> library(std::initializer_list<SongSummary> songs) {
  QHash<QString, SongSummary> byId;
  for (const SongSummary& s : songs) byId.insert(s.id, s);
  return byId;
}

// With nothing to add up the total is absent rather than zero, and asking about position 0 of an
// empty list gives 0 songs.
TEST(SetlistDurations, WithoutKnownDurationsThereIsNoTotal) {
  const SetlistDurations empty = SetlistDurations::compute({}, QHash<QString, SongSummary>());
  EXPECT_EQ(empty.total(), std::nullopt);
  EXPECT_EQ(empty.songsAt(0), 0);

  const SetlistDurations breaks = SetlistDurations::compute({brk(0), brk(1)}, QHash<QString, SongSummary>());
  EXPECT_EQ(breaks.total(), std::nullopt);
  EXPECT_EQ(breaks.songsAt(0), 0);
  EXPECT_EQ(breaks.songsAt(1), 0);
  EXPECT_EQ(breaks.setAt(0), std::nullopt);
}

TEST(SetlistDurations, SetsAndTheTotalCountTimeAndMissingDurations) {
  const auto songs = library({summary("a", 200), summary("b", 185), summary("c", std::nullopt),
                              summary("d", std::nullopt), summary("e", 60), summary("f", 30)});
  // f before any break; set 1: a, b, c; set 5: d and a song gone from the
  // library; set 8: e and the gone song.
  const SetlistDurations d =
      SetlistDurations::compute({song("f", 0), brk(1), song("a", 2), song("b", 3), song("c", 4), brk(5), song("d", 6),
                                 song("gone", 7), brk(8), song("e", 9), song("gone", 10)},
                                songs);

  // 200 + 185 = 385 seconds, or 6:25. Song c has no duration, so it counts as one missing and the
  // label gets a plus sign.
  EXPECT_EQ(d.setAt(1), (DurationFigure{385, 1}));
  EXPECT_EQ(d.setAt(1)->label(), QStringLiteral("6:25+"));
  EXPECT_EQ(d.setAt(1)->tooltip(), QStringLiteral("1 song has no duration"));
  EXPECT_EQ(d.songsAt(1), 3);

  // Neither song in this set has a known time, so there is no figure at all, yet both still count
  // as songs.
  EXPECT_EQ(d.setAt(5), std::nullopt);
  EXPECT_EQ(d.songsAt(5), 2);
  // The song gone from the library adds nothing to the missing count, though it is one of the two
  // songs.
  EXPECT_EQ(d.setAt(8), (DurationFigure{60, 0}));
  EXPECT_EQ(d.songsAt(8), 2);
  // Position 2 holds a song, not a break, so no set starts there.
  EXPECT_EQ(d.songsAt(2), 0);

  // f counts in the total only; c and d count as missing, the gone song not.
  EXPECT_EQ(d.total(), (DurationFigure{475, 2}));
  // The total is 30 + 200 + 185 + 60 = 475 seconds, and two missing songs switch the wording to
  // the plural.
  EXPECT_EQ(d.total()->tooltip(), QStringLiteral("2 songs have no duration"));

  // The same through durations by id.
  QHash<QString, std::optional<qint64>> durations;
  // Songs c and d go in with an empty duration, which keeps them apart from the gone song, whose
  // id is not in the map.
  for (const SongSummary& s : songs) durations.insert(s.id, s.durationSeconds);
  EXPECT_EQ(SetlistDurations::compute({song("f", 0), brk(1), song("a", 2), song("b", 3), song("c", 4), brk(5),
                                       song("d", 6), song("gone", 7), brk(8), song("e", 9), song("gone", 10)},
                                      durations),
            d);
}

// 3725 seconds are 1 hour, 2 minutes and 5 seconds. Minutes are padded to two digits only behind
// an hour, and with nothing missing there is no tooltip.
TEST(DurationFigure, LabelsAreClockTimes) {
  EXPECT_EQ((DurationFigure{3725, 0}).label(), QStringLiteral("1:02:05"));
  EXPECT_EQ((DurationFigure{59, 0}).label(), QStringLiteral("0:59"));
  EXPECT_EQ((DurationFigure{59, 0}).tooltip(), std::nullopt);
}

// A given song's value adds a struck part and the blank behind it; without one the new value
// stands alone in the accent style. The prefix takes the base style, while the suffix is marked as
// inherited.
TEST(SetlistValueMark, PartsStandInOrderWithOneBlankAfterTheSongsValue) {
  using enum SetlistValueMarkStyle;
  EXPECT_EQ((SetlistValueMark{.value = QStringLiteral("A"), .songValue = QStringLiteral("G")}).parts(),
            (QList<SetlistValueMarkPart>{
                {QStringLiteral("G"), Struck}, {QStringLiteral(" "), Base}, {QStringLiteral("A"), Accent}}));
  EXPECT_EQ((SetlistValueMark{.value = QStringLiteral("A")}).parts(),
            (QList<SetlistValueMarkPart>{{QStringLiteral("A"), Accent}}));
  EXPECT_EQ((SetlistValueMark{.value = QStringLiteral("120"),
                              .songValue = QString(),
                              .prefix = QStringLiteral("Tempo "),
                              .suffix = QStringLiteral(" bpm")})
                .parts(),
            (QList<SetlistValueMarkPart>{{QStringLiteral("Tempo "), Base},
                                         {QString(), Struck},
                                         {QStringLiteral(" "), Base},
                                         {QStringLiteral("120"), Accent},
                                         {QStringLiteral(" bpm"), Inherited}}));
}

}  // namespace
