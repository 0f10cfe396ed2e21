/*
 * Checks the conversions between written song lengths and whole seconds. Typed text and the
 * duration directives of a chart are read into an optional count of seconds, where text that gives
 * no usable length yields nullopt. Two formatters then turn seconds back into text, one counting
 * in minutes and one as a clock.
 */
#include "chordpro/duration.h"

#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

// The leading field may pass 59, so 75:00 is 4500, while later fields may not, so 3:60 fails.
// 1:02:30 is 3600 + 120 + 30 = 3750. Accepted lengths run from 1 to 86400. The huge numbers must
// fail, not wrap: 18446744073709551716 is 2^64 + 100 and would otherwise pass as 100.
TEST(ParseDurationSeconds, TypedForms) {
  struct Case {
    QString text;
    std::optional<int> seconds;
  } cases[] = {
      {u"225"_s, 225},
      {u"3:45"_s, 225},
      {u"1:02:30"_s, 3750},
      {u"75:00"_s, 4500},
      {u"3m45s"_s, 225},
      {u"3m 45s"_s, 225},
      {u"45S"_s, 45},
      {u"3 min"_s, 180},
      {u"90 secs"_s, 90},
      {u"2 Minutes 5 Seconds"_s, 125},
      {u" 3:45 "_s, 225},
      {u"24:00:00"_s, 86400},
      {u"86400"_s, 86400},
      {u"1:2:30"_s, std::nullopt},
      {u"1:75:00"_s, std::nullopt},
      {u"3:60"_s, std::nullopt},
      {u"0"_s, std::nullopt},
      {u"0:00"_s, std::nullopt},
      {u"24:00:01"_s, std::nullopt},
      {u"86401"_s, std::nullopt},
      {u"3.45"_s, std::nullopt},
      {u"-5"_s, std::nullopt},
      {u"3 hours"_s, std::nullopt},
      {u""_s, std::nullopt},
      {u"   "_s, std::nullopt},
      {u"18446744073709551716"_s, std::nullopt},
      {u"999999999999999999:00"_s, std::nullopt},
      {u"99999999999999999999999:00:00"_s, std::nullopt},
      {u"9223372036854775807m 1s"_s, std::nullopt},
      {u"1m 9223372036854775807s"_s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDurationSeconds(c.text), c.seconds) << c.text.toStdString();
  EXPECT_EQ(parseDurationSeconds(std::nullopt), std::nullopt);
}

// A later bare directive does not clear an earlier value.
TEST(ChartDurationSeconds, LastDirectiveWithAValue) {
  EXPECT_EQ(chartDurationSeconds(u"{duration: 3:45}\n{duration: 4:00}"_s), 240);
  EXPECT_EQ(chartDurationSeconds(u"{Duration: 90}\n{duration}"_s), 90);
  EXPECT_EQ(chartDurationSeconds(u"{duration}"_s), std::nullopt);
  EXPECT_EQ(chartDurationSeconds(u"[G]la"_s), std::nullopt);
}

// 4500 stays 75:00 in the minute form, while the clock form carries: 90061 is 25 * 3600 + 61,
// shown as 25:01:01.
TEST(FormatDuration, MinutesOrClock) {
  EXPECT_EQ(formatDurationSeconds(225), u"3:45"_s);
  EXPECT_EQ(formatDurationSeconds(59), u"0:59"_s);
  EXPECT_EQ(formatDurationSeconds(4500), u"75:00"_s);
  EXPECT_EQ(formatDurationClock(3599), u"59:59"_s);
  EXPECT_EQ(formatDurationClock(3600), u"1:00:00"_s);
  EXPECT_EQ(formatDurationClock(3725), u"1:02:05"_s);
  EXPECT_EQ(formatDurationClock(90061), u"25:01:01"_s);
}
