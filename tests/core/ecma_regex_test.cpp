/*
 * Checks that patterns keep their ECMAScript meaning in matching, flags, case folding, captures
 * and replacement, and that text is treated as UTF-16 code units. Most cases are tables of
 * pattern, text and expected answer run through one helper. The remaining tests cover anchored
 * matching, rejected patterns and use from several threads.
 */
#include "core/ecma_regex.h"
#include "core/errors.h"

#include <gtest/gtest.h>
#include <QThread>
#include <thread>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {
// The search may start anywhere in the text, so a case about the whole text needs ^ and $ in its
// pattern.
bool matches(const QString& pattern, const QString& text, EcmaRegex::Flags flags = {}) {
  return EcmaRegex(pattern, flags).hasMatch(text);
}

// UTF-16 literals can hold lone surrogates; the text ends at the first null unit.
struct Case {
  const char16_t* pattern;
  const char16_t* text;
  bool match;
};

void expectMatches(std::initializer_list<Case> cases, EcmaRegex::Flags flags = {}) {
  for (const auto& c : cases) {
    EXPECT_EQ(matches(QStringView(c.pattern).toString(), QStringView(c.text).toString(), flags), c.match)
        << QStringView(c.pattern).toString().toStdString() << " on " << QStringView(c.text).toString().toStdString();
  }
}
}  // namespace

// In the length cases, "a" and an emoji make three units, so .{1,3} matches the whole text and
// .{1,2} does not. After "ab" the emoji leaves two units, one more than .{0,1} can take. \b fails
// before "é" since neither it nor the space is an ASCII word character.
TEST(EcmaRegex, KeepsEcmaScriptMeanings) {
  expectMatches({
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
      // Code units, not code points: a surrogate pair is two units, a lone
      // surrogate one unit like any other.
      {u"^.$", u"\U0001F600", false},
      {u"^..$", u"\U0001F600", true},
      {u"^.$", u"\xD800", true},
      {u"^a.-$", u"a\xDC00-", true},
      {u"^[^x]$", u"\U0001F600", false},
      {u"^[^x]{2}$", u"\U0001F600", true},
      {u"^[^x]$", u"\xDBFF", true},
      {u"^.{1,3}$", u"a\U0001F600", true},
      {u"^.{1,2}$", u"a\U0001F600", false},
      {u"^\\w{2}.{0,1}$", u"ab\U0001F600", false},
      {u"^\\uD83D\\uDE00$", u"\U0001F600", true},
      {u"^[\\uD800-\\uDBFF]$", u"\xD800", true},
      {u"\\uDE00$", u"\U0001F600", true},
      {u"^\\S$", u"\xDFFF", true},
  });
}

TEST(EcmaRegex, FlagsChangeAnchorsDotAndCase) {
  EcmaRegex::Flags multi{.multiLine = true};
  EXPECT_TRUE(matches(u"^b$"_s, u"a\nb\nc"_s, multi));
  // A lone carriage return begins a new line, and $ holds before the \r of \r\n.
  EXPECT_TRUE(matches(u"^b$"_s, u"a\rb\r\nc"_s, multi));
  EXPECT_FALSE(matches(u"^b$"_s, u"ab\nc"_s, multi));
  EXPECT_TRUE(matches(u"^.$"_s, u"\n"_s, {.dotAll = true}));
  EXPECT_TRUE(matches(u"^KEY$"_s, u"key"_s, {.caseInsensitive = true}));
  EXPECT_FALSE(matches(u"^KEY$"_s, u"key"_s));
}

// Units are compared by their upper case: both forms of small sigma lead to U+03A3 and so match
// each other. U+017F has the upper case S, which is ASCII, so it stays itself and falls outside
// [a-z]. The sharp s would become two letters, so it too stays as it is.
TEST(EcmaRegex, CaseInsensitiveFoldsSingleUnitsAsEcmaScript) {
  expectMatches(
      {
          {u"^\\u00e9$", u"\u00C9", true},
          {u"^caf\u00C9$", u"CAF\u00E9", true},
          {u"^[\\u00E0-\\u00FE]+$", u"\u00C0\u00C9\u00DE", true},
          {u"^[^\u00E9]$", u"\u00C9", false},
          {u"^\u03C3$", u"\u03C2", true},
          {u"^[\\u03A3]$", u"\u03C3", true},
          // A non-ASCII unit never equals an ASCII one, and an upper case of two
          // units leaves the unit alone.
          {u"^k$", u"\u212A", false},
          {u"^[a-z]$", u"\u017F", false},
          {u"^\u00DF$", u"\u1E9E", false},
          {u"^[\\uD800-\\uDBFF]$", u"\xDBFF", true},
      },
      {.caseInsensitive = true});
}

TEST(EcmaRegex, MatchAtIsAnchoredAndReplaceAllMaps) {
  const EcmaRegex chord(u"\\[([^\\]]*)\\]"_s);
  // The match begins at index 1, so asking at 0 fails rather than searching onward.
  EXPECT_FALSE(chord.matchAt(u"x[G]"_s, 0).hasMatch());
  EXPECT_EQ(chord.matchAt(u"x[G]"_s, 1).captured(1), u"G"_s);
  const EcmaMatch second = EcmaRegex(u"(a)|(b)"_s).match(u"xb"_s);
  // Only the second alternative took part, so group 1 is null, not merely empty.
  EXPECT_FALSE(second.hasCaptured(1));
  EXPECT_TRUE(second.captured(1).isNull());
  EXPECT_EQ(second.capturedStart(2), 1);
  EXPECT_EQ(second.capturedView(2), u"b");
  EXPECT_EQ(chord.replaceAll(u"[G]la [C]x"_s, [](const EcmaMatch& m) { return u'<' + m.captured(1) + u'>'; }),
            u"<G>la <C>x"_s);
  // b* matches empty at 0, "b" at 1, empty at 2 before "c", and empty at the end: four dashes,
  // with "a" and "c" kept between them.
  EXPECT_EQ(EcmaRegex(u"b*"_s).replaceAll(u"abc"_s, u"-"_s), u"-a--c-"_s);
  EXPECT_EQ(EcmaRegex(u"\\s+"_s).replaceAll(QStringView(u"a\u00A0 b").toString(), u" "_s), u"a b"_s);
}

TEST(EcmaRegex, BadPatternsThrowArgumentError) {
  // An open group, an open class, a trailing backslash, and \S inside a negated class. The last is
  // refused although \S in a plain class is accepted.
  for (const char16_t* p : {u"(", u"[a", u"a\\", u"[^\\S]"}) {
    EXPECT_THROW(EcmaRegex(QStringView(p).toString()), ArgumentError) << QStringView(p).toString().toStdString();
  }
}

TEST(EcmaRegex, MatchesAcrossLoneSurrogatesAndWorksPerThread) {
  const QString lone = u"a"_s + QChar(0xD800) + u" b"_s;
  // The units are a, the lone half, space and b, so the space is at index 2 and is also the last
  // but one.
  EXPECT_EQ(EcmaRegex(u"\\s"_s).match(lone).capturedStart(), 2);
  EXPECT_EQ(EcmaRegex(u"(.)(.)$"_s).match(lone).captured(1), u" "_s);
  // Global matching steps one code unit at a time, through pairs and lone halves.
  EXPECT_EQ(EcmaRegex(u"."_s).replaceAll(u"a\U0001F600"_s + QChar(0xDC00), u"-"_s), u"----"_s);
  // Empty matches at 0, 1 and 2 put a bar even between the two halves of the pair.
  EXPECT_EQ(EcmaRegex(u"(?:)"_s).replaceAll(u"\U0001F600"_s, u"|"_s),
            u"|"_s + QChar(0xD83D) + u"|"_s + QChar(0xDE00) + u"|"_s);

  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&hits] {
      // Each thread builds its own regex on first use and keeps it for its 2000 rounds; no regex
      // object is shared. The trailing U+00A0 is taken by \s*, leaving just the digits in the
      // group.
      static thread_local const EcmaRegex re(u"^\\s*(\\d+)\\s*$"_s);
      for (int i = 0; i < 2000; ++i) {
        if (re.match(QString::number(i) + u"\u00A0"_s).captured(1) == QString::number(i)) ++hits;
      }
    });
  }
  // The threads refer to `hits`, so they must end before it is read or destroyed; 4 times 2000
  // rounds give 8000.
  for (auto& t : threads) t.join();
  EXPECT_EQ(hits.load(), 8000);
}
