/*
 * Pins three helpers that produce field values: text flattened to a single line, the current time
 * cut to a whole second, and a time read out of a field map. The clock test installs a fake clock
 * for its own scope, so its result doesn't depend on the machine. The field map tests split into
 * inputs that convert and inputs that throw, where a wrong type gives FormatError and a number out
 * of range gives RangeError.
 */
#include "records/field_utils.h"
#include "core/errors.h"
#include "printers.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(NormalizeSingleLineText, ControlRunsBecomeOneBlankThenTrimmed) {
  // Only control characters are merged. In "a \n b" the newline becomes one blank between two
  // blanks that were there already, so three remain. U+0080 stays as it is.
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {u"a\tb\r\n"_s, u"a b"_s},
      {u"\u007F\u007Fx"_s, u"x"_s},
      {u"a"_s + QChar(0) + QChar(0x1F) + u"b"_s, u"a b"_s},
      {u"  a \n b  "_s, u"a   b"_s},
      {u"\u00A0Caf\u00E9\u00A0"_s, u"Caf\u00E9"_s},
      {u"a\u0080b"_s, u"a\u0080b"_s},
      {u""_s, u""_s},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeSingleLineText(c.in), c.out);
}

TEST(WholeSecondNow, DropsTheMilliseconds) {
  // Declared before the guard, so it is destroyed after the guard that was given it.
  test::FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 750), Qt::UTC));
  ScopedAppClock installed(clock);
  const QDateTime now = wholeSecondNow();
  EXPECT_EQ(now, QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC));
  EXPECT_EQ(now.timeSpec(), Qt::UTC);
}

TEST(FieldsUpdatedAt, ReadsMillisecondsAndDefaultsToTheEpoch) {
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  EXPECT_EQ(fieldsUpdatedAt({}), epoch);
  EXPECT_EQ(fieldsUpdatedAt({{u"updatedAt"_s, Value()}}), epoch);
  EXPECT_EQ(fieldsUpdatedAt({{u"updatedAt"_s, Value(qint64(1704067200000))}}).toMSecsSinceEpoch(), 1704067200000);
  // Fractions are cut toward zero: -1.9 gives -1, where rounding down would give -2.
  EXPECT_EQ(fieldsUpdatedAt({{u"updatedAt"_s, Value(1704067200123.9)}}).toMSecsSinceEpoch(), 1704067200123);
  EXPECT_EQ(fieldsUpdatedAt({{u"updatedAt"_s, Value(-1.9)}}).toMSecsSinceEpoch(), -1);
  EXPECT_EQ(fieldsUpdatedAt({{u"updatedAt"_s, Value(5)}}).timeSpec(), Qt::UTC);
}

TEST(FieldsUpdatedAt, RefusesNonNumbersAndTimesOutOfRange) {
  EXPECT_THROW(fieldsUpdatedAt({{u"updatedAt"_s, Value(u"1704067200000"_s)}}), FormatError);
  EXPECT_THROW(fieldsUpdatedAt({{u"updatedAt"_s, Value(true)}}), FormatError);
  // The largest qint64 is a valid integer and is still refused, so the accepted range is narrower
  // than the type.
  EXPECT_THROW(fieldsUpdatedAt({{u"updatedAt"_s, Value(std::numeric_limits<qint64>::max())}}), RangeError);
  EXPECT_THROW(fieldsUpdatedAt({{u"updatedAt"_s, Value(1e300)}}), RangeError);
  EXPECT_THROW(fieldsUpdatedAt({{u"updatedAt"_s, Value(std::numeric_limits<double>::quiet_NaN())}}), RangeError);
}
