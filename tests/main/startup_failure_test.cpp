/*
 * Checks the texts built from a start-up failure: the message put on one line, the shortened
 * summary and the full details for copying. A failure is made from a database path, an exception,
 * a stack and a step. The summary shortens the message, while the copied details keep it whole, so
 * the same long message is expected to come out differently in the two.
 */
#include "main/startup/startup_failure.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {
// The default step must match the prefix spelled out in the summary test below.
StartupFailure failureOf(const QString& message, const QString& step = u"Chord shading initialization"_s) {
  return StartupFailure::from(u"/data/quorvella.sqlite"_s, std::make_exception_ptr(StateError(message)), u""_s, step);
}
}  // namespace

TEST(StartupFailureText, MessagesBecomeOneLineWithSingleBlanks) {
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {u"a\n   b\r\n\n\tc"_s, u"a b c"_s},
      {u"  one  \t two  "_s, u"one two"_s},
      {u"\n\n"_s, u""_s},
      {u"line\r\rnext"_s, u"line next"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeErrorMessage(c.in), c.out) << c.in.toStdString();
}

TEST(StartupFailureText, TheSummaryIsCutAt200CodeUnitsWithoutSplittingAPair) {
  const QString ellipsis = QString(QChar(0x2026));
  const QString surrogatePair = QString::fromUtf8("\xF0\x9F\x8E\xB8");  // one emoji, two code units
  // The limit counts the ellipsis: 201 units become 199 plus one. With 198 letters before a pair,
  // keeping 199 would leave half the pair, so 198 stay. With 197 letters the pair ends at unit 199
  // and fits.
  struct Case {
    const char* name;
    QString text;
    QString shown;
  } cases[] = {
      {"200 stay", QString(200, u'x'), QString(200, u'x')},
      {"201 are cut", QString(201, u'x'), QString(199, u'x') + ellipsis},
      {"250 are cut", QString(250, u'y'), QString(199, u'y') + ellipsis},
      {"a pair across the cut keeps 198", QString(198, u'z') + surrogatePair + QString(10, u'z'),
       QString(198, u'z') + ellipsis},
      {"a pair before the cut stays whole", QString(197, u'z') + surrogatePair + QString(10, u'z'),
       QString(197, u'z') + surrogatePair + ellipsis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(truncateForUi(c.text), c.shown);
    EXPECT_EQ(failureOf(c.text).summaryLine(), u"Failed during Chord shading initialization: "_s + c.shown);
  }
}

TEST(StartupFailureText, CopyDetailsKeepTheFullMessageThePathAndTheStack) {
  const QString longMessage = QString(250, u'm');
  const StartupFailure failure =
      StartupFailure::from(u"(unknown)"_s, std::make_exception_ptr(StateError(longMessage + u"\n  more"_s)),
                           u"at step 3"_s, u"Database open/migration"_s);
  // Gives a changed copy: the first failure still says "(unknown)" below, while step and cause
  // carry over.
  const StartupFailure shown = failure.withDatabasePath(u"/home/u/.local/share/Quorvella/quorvella.sqlite"_s);
  EXPECT_EQ(shown.copyDetails(),
            u"Failed during Database open/migration: "_s + longMessage +
                u" more\nDatabase: /home/u/.local/share/Quorvella/quorvella.sqlite\n\nat step 3"_s);
  EXPECT_EQ(shown.step(), u"Database open/migration"_s);
  EXPECT_EQ(failure.databasePath(), u"(unknown)"_s);
  EXPECT_THROW(std::rethrow_exception(shown.cause()), StateError);
  // Exceptions of any kind keep their text; without a stack the details end in the blank line.
  const StartupFailure plain =
      StartupFailure::from(u"p"_s, std::make_exception_ptr(std::runtime_error("disk full")), u""_s, u"startup"_s);
  EXPECT_EQ(plain.copyDetails(), u"Failed during startup: disk full\nDatabase: p\n\n"_s);
}
