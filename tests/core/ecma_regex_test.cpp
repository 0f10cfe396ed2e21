#include "core/ecma_regex.h"
#include "core/errors.h"

#include <gtest/gtest.h>
#include <QThread>
#include <thread>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {
bool matches(const QString& pattern, const QString& text, EcmaRegex::Flags flags = {}) {
  return EcmaRegex(pattern, flags).hasMatch(text);
}
}  // namespace

TEST(EcmaRegex, KeepsEcmaScriptMeanings) {
  struct Case {
    const char16_t* pattern;
    const char16_t* text;
    bool match;
  } cases[] = {
      // \s is the ECMAScript set, U+00A0 and U+FEFF included; \S its complement.
      {u"^\\s$", u"\u00A0", true},
      {u"^\\s$", u"\uFEFF", true},
      {u"^\\s$", u"\u2028", true},
      {u"^\\s$", u"\u200B", false},
      {u"^\\S$", u"\u00A0", false},
      {u"^[\\s,]+$", u", \u3000", true},
      {u"^[\\S]$", u"x", true},
      {u"^[\\Sa]$", u" ", false},
      // \d, \w and \b stay ASCII.
      {u"^\\d$", u"\u0663", false},
      {u"^\\d+$", u"0129", true},
      {u"^\\w$", u"\u00E9", false},
      {u"^\\w+$", u"a_Z9", true},
      {u"\\bé", u" é", false},
      // $ only at the very end, not before a final line feed.
      {u"a$", u"a\n", false},
      {u"a$", u"a", true},
      {u"^b$", u"a\nb", false},
      // . excludes line terminators.
      {u"^.$", u"\n", false},
      {u"^.$", u"\r", false},
      {u"^.$", u"\u2029", false},
      {u"^.$", u"x", true},
      // ECMAScript escapes and odd classes.
      {u"^\\u00e9$", u"\u00E9", true},
      {u"^\\x41$", u"A", true},
      {u"^\\v$", u"\v", true},
      {u"^\\v$", u"\n", false},
      {u"^[^]$", u"\n", true},
      {u"[]", u"anything", false},
      {u"^[[a]$", u"[", true},
      {u"^[\\b]$", u"\b", true},
      {u"\\{title\\}", u"{title}", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(QStringView(c.pattern).toString(), QStringView(c.text).toString()), c.match)
        << QStringView(c.pattern).toString().toStdString() << " on " << QStringView(c.text).toString().toStdString();
  }
}

TEST(EcmaRegex, FlagsChangeAnchorsDotAndCase) {
  EcmaRegex::Flags multi{.multiLine = true};
  EXPECT_TRUE(matches(u"^b$"_s, u"a\nb\nc"_s, multi));
  EXPECT_TRUE(matches(u"^b$"_s, u"a\rb\r\nc"_s, multi));
  EXPECT_FALSE(matches(u"^b$"_s, u"ab\nc"_s, multi));
  EXPECT_TRUE(matches(u"^.$"_s, u"\n"_s, {.dotAll = true}));
  EXPECT_TRUE(matches(u"^KEY$"_s, u"key"_s, {.caseInsensitive = true}));
  EXPECT_FALSE(matches(u"^KEY$"_s, u"key"_s));
}

TEST(EcmaRegex, MatchAtIsAnchoredAndReplaceAllMaps) {
  const EcmaRegex chord(u"\\[([^\\]]*)\\]"_s);
  EXPECT_FALSE(chord.matchAt(u"x[G]"_s, 0).hasMatch());
  EXPECT_EQ(chord.matchAt(u"x[G]"_s, 1).captured(1), u"G"_s);
  EXPECT_EQ(
      chord.replaceAll(u"[G]la [C]x"_s, [](const QRegularExpressionMatch& m) { return u'<' + m.captured(1) + u'>'; }),
      u"<G>la <C>x"_s);
  EXPECT_EQ(EcmaRegex(u"b*"_s).replaceAll(u"abc"_s, u"-"_s), u"-a--c-"_s);
  EXPECT_EQ(EcmaRegex(u"\\s+"_s).replaceAll(QStringView(u"a\u00A0 b").toString(), u" "_s), u"a b"_s);
}

TEST(EcmaRegex, BadPatternsThrowArgumentError) {
  for (const char16_t* p : {u"(", u"[a", u"a\\", u"[^\\S]"}) {
    EXPECT_THROW(EcmaRegex(QStringView(p).toString()), ArgumentError) << QStringView(p).toString().toStdString();
  }
}

TEST(EcmaRegex, SurvivesInvalidUtf16AndWorksPerThread) {
  const QString lone = u"a"_s + QChar(0xD800) + u" b"_s;
  const EcmaRegex space(u"\\s"_s);
  (void)space.hasMatch(lone);  // must not crash; the answer for broken text is not pinned

  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&hits] {
      static thread_local const EcmaRegex re(u"^\\s*(\\d+)\\s*$"_s);
      for (int i = 0; i < 2000; ++i) {
        if (re.match(QString::number(i) + u"\u00A0"_s).captured(1) == QString::number(i)) ++hits;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(hits.load(), 8000);
}
