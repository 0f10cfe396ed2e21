/*
 * Runs the library's sorting and labelling functions on fixed texts and dates and compares exact
 * results. Text goes through librarySortKey, which folds case and accents with the help of a
 * table; ordering, letter labels and in-place sorting work on that folded form, and the raw texts
 * break ties. Counters show how often work is done, so a needless recomputation makes a test fail.
 */
#include "ui/library/library_sort.h"

#include <gtest/gtest.h>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

namespace qv {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// Passes the raw texts beside their keys because equal keys need not mean equal rank: eclair and
// Éclair both give the key eclair, yet the plain one must come first. Only the sign is kept, so
// the size of the difference does not matter.
int compareTexts(const QString& a, const QString& b) {
  return sign(compareLibrarySortKeys(librarySortKey(a), librarySortKey(b), a, b));
}

TEST(LibrarySortKey, FoldsCaseAndAccentsAndOrdersPlainLettersFirst) {
  struct Case {
    QString a;
    QString b;
    int expected;
  };
  // Zoë before Zoey shows that the key outranks the accent: zoe is a prefix of zoey, so the
  // tie-break on raw texts is not reached.
  const Case cases[] = {
      {u"eclair"_qs, u"Eclair"_qs, 0},   {u"eclair"_qs, u"Éclair"_qs, -1}, {u"Eclair"_qs, u"Éclair"_qs, -1},
      {u"Strasse"_qs, u"Straße"_qs, -1}, {u"e\u0301"_qs, u"é"_qs, -1},     {u"Zoe"_qs, u"Zoë"_qs, -1},
      {u"Zoë"_qs, u"Zoey"_qs, -1},       {u"Abc"_qs, u"abc"_qs, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareTexts(c.a, c.b), c.expected) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_EQ(compareTexts(c.b, c.a), -c.expected) << c.b.toStdString() << " / " << c.a.toStdString();
  }
  EXPECT_EQ(librarySortKey(u"Straße"_qs), u"strasse"_qs);
  EXPECT_EQ(librarySortKey(u"Strasse"_qs), u"strasse"_qs);
  EXPECT_EQ(librarySortKey(u"e\u0301"_qs), librarySortKey(u"é"_qs));
  EXPECT_EQ(librarySortKey(u"ΐ ǜ ё Ĳssel"_qs), u"ι u е ijssel"_qs);
}

TEST(LibrarySortKey, TableHasTheListedKeysAndPlainSpellings) {
  const std::vector<char16_t> keys = libraryFoldTableKeys();
  EXPECT_EQ(keys.size(), 166u);
  const QString listed =
      u"ßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ"
      u"āăąćĉċčďđēĕėęěĝğġģĥħĩīĭįıĳĵķĸĺļľŀłńņňŉŋōŏőœŕŗřśŝşšţťŧũūŭůűųŵŷźżžſ"
      u"ơưǎǐǒǔǖǘǚǜșț"
      u"ạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ"
      u"ΐάέήίΰϊϋόύώё"_qs;
  // Both counts are 166 and every listed letter is found, so with no letter listed twice the table
  // can hold no key beyond these.
  EXPECT_EQ(listed.size(), 166);
  for (QChar key : listed) EXPECT_TRUE(libraryFoldReplacement(key.unicode())) << QString(key).toStdString();
  const std::pair<char16_t, QString> plain[] = {
      {u'ß', u"ss"_qs}, {u'æ', u"ae"_qs}, {u'ð', u"d"_qs},  {u'ø', u"o"_qs}, {u'þ', u"th"_qs}, {u'đ', u"d"_qs},
      {u'ħ', u"h"_qs},  {u'ı', u"i"_qs},  {u'ĳ', u"ij"_qs}, {u'ĸ', u"k"_qs}, {u'ŀ', u"l"_qs},  {u'ł', u"l"_qs},
      {u'ŉ', u"n"_qs},  {u'ŋ', u"n"_qs},  {u'œ', u"oe"_qs}, {u'ŧ', u"t"_qs}, {u'ſ', u"s"_qs},
  };
  for (const auto& [letter, spelling] : plain) EXPECT_EQ(libraryFoldReplacement(letter), spelling);
  // Every other key loses its marks down to one letter.
  for (char16_t key : keys) {
    const QString replacement = *libraryFoldReplacement(key);
    EXPECT_FALSE(replacement.isEmpty());
    for (QChar unit : replacement) EXPECT_TRUE(unit.isLetter() && !librarySortFoldsAway(unit.unicode())) << int(key);
  }
  EXPECT_FALSE(libraryFoldReplacement(u'a'));
  EXPECT_FALSE(librarySortFoldsAway(u'Z'));
}

TEST(LibrarySortKey, AsciiTitlesAreNeverLookedUp) {
  // The count runs on through the whole process, so only its change since this reading means
  // anything.
  const qint64 before = libraryFoldLookupCount();
  EXPECT_EQ(librarySortKey(u"The Long And Winding Road (Live) 1969!"_qs), u"the long and winding road (live) 1969!"_qs);
  EXPECT_EQ(libraryFoldLookupCount(), before);
  librarySortKey(u"Café"_qs);
  EXPECT_GT(libraryFoldLookupCount(), before);
}

TEST(LibraryLetterLabel, GivesTheFoldedInitialOrHash) {
  // Leading spaces are skipped but a leading quote is not, so a quoted title gets #. Where one
  // letter folds to two, the first counts: Ærø becomes aero and goes under A. A Hangul syllable
  // gives its initial consonant.
  const std::pair<QString, QString> cases[] = {
      {u""_qs, u"#"_qs},
      {u"   "_qs, u"#"_qs},
      {u"  apple"_qs, u"A"_qs},
      {u"Ærø"_qs, u"A"_qs},
      {u"ßeta"_qs, u"S"_qs},
      {u"ёлка"_qs, u"Е"_qs},
      {u"Øresund"_qs, u"O"_qs},
      {u"ĳssel"_qs, u"I"_qs},
      {u"Ωmega"_qs, u"Ω"_qs},
      {u"한국"_qs, u"ㅎ"_qs},
      {u"가나"_qs, u"ㄱ"_qs},
      {u"42nd Street"_qs, u"#"_qs},
      {u"\U0001F3B8 Riffs"_qs, u"#"_qs},
      {u"\"Heroes\""_qs, u"#"_qs},
      {u"Éclair"_qs, u"E"_qs},
  };
  for (const auto& [text, label] : cases) EXPECT_EQ(libraryLetterLabel(text), label) << text.toStdString();
}

// Sets the process's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  // had_ is kept apart from old_ because qgetenv gives an empty array both for an unset and for an
  // empty variable. Both are read before the body overwrites TZ.
  explicit ScopedTimeZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray old_;
  bool had_;
};

TEST(LibraryMonthLabel, ReadsTheTimeInLocalTime) {
  ScopedTimeZone zone("UTC-1");  // POSIX: one hour ahead of UTC
  // 23:30 UTC on 31 March is 00:30 on 1 April one hour ahead, so a label made from the UTC date
  // would say Mar.
  const QDateTime lateMarch(QDate(2024, 3, 31), QTime(23, 30), QTimeZone::utc());
  EXPECT_EQ(libraryMonthLabel(lateMarch), u"Apr 2024"_qs);
  EXPECT_EQ(libraryMonthLabel(QDateTime(QDate(2023, 12, 1), QTime(12, 0), QTimeZone::utc())), u"Dec 2023"_qs);
}

TEST(LibraryScrollLabels, LabelsAListOncePerFunction) {
  int calls = 0;
  auto list = std::make_shared<const std::vector<QString>>(std::vector<QString>{u"apple"_qs, u"Banana"_qs, u"42"_qs});
  auto byLetter = std::make_shared<const std::function<QString(const QString&)>>([&](const QString& text) {
    ++calls;
    return libraryLetterLabel(text);
  });
  const auto first = libraryScrollLabels<QString>(list, byLetter);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (QStringList{u"A"_qs, u"B"_qs, u"#"_qs}));
  EXPECT_EQ(libraryScrollLabels<QString>(list, byLetter), first);
  // Three items, three calls: the second request returned the kept labels without running the
  // function.
  EXPECT_EQ(calls, 3);

  int otherCalls = 0;
  auto other = std::make_shared<const std::function<QString(const QString&)>>([&](const QString&) {
    ++otherCalls;
    return u"x"_qs;
  });
  EXPECT_EQ(libraryScrollLabels<QString>(list, other), (QStringList{u"x"_qs, u"x"_qs, u"x"_qs}));
  EXPECT_EQ(otherCalls, 3);
  // A new list with the same texts is labelled anew.
  auto copy = std::make_shared<const std::vector<QString>>(*list);
  // Labels are kept by list object, not by content, so calls rises from 3 to 6.
  libraryScrollLabels<QString>(copy, byLetter);
  EXPECT_EQ(calls, 6);

  EXPECT_FALSE(libraryScrollLabels<QString>(list, nullptr));
  EXPECT_FALSE(libraryScrollLabels<QString>(std::make_shared<const std::vector<QString>>(), byLetter));
}

TEST(SortCycler, WrapsToTheFirstSort) {
  SortCycler<QString> cycler({{u"Title"_qs}, {u"Artist"_qs}, {u"Recent"_qs}}, 2);
  EXPECT_EQ(cycler.current().label, u"Recent"_qs);
  EXPECT_EQ(cycler.next().label, u"Title"_qs);
  // next() only looks ahead, so cycle() still starts from index 2 and returns the new index, (2 +
  // 1) mod 3 = 0.
  EXPECT_EQ(cycler.cycle(), 0);
  EXPECT_EQ(cycler.current().label, u"Title"_qs);
  EXPECT_EQ(cycler.next().label, u"Artist"_qs);
}

TEST(LibrarySortInPlace, ComputesEachKeyOnceAndOrdersByTheFoldedKey) {
  int keyCalls = 0;
  LibrarySort<QString> byTitle{u"Title"_qs};
  byTitle.key = [&](const QString& text) {
    ++keyCalls;
    return text;
  };
  std::vector<QString> titles = {u"Zoey"_qs,   u"Éclair"_qs, u"zoë"_qs,     u"eclair"_qs,
                                 u"Straße"_qs, u"Zoe"_qs,    u"Strasse"_qs, u"apple"_qs};
  byTitle.sortInPlace(titles);
  // Eight titles, eight calls: keys are taken once, not within each comparison. The key function
  // returns raw text, so the folding that puts Éclair beside eclair happens inside sortInPlace.
  EXPECT_EQ(keyCalls, 8);
  EXPECT_EQ(titles, (std::vector<QString>{u"apple"_qs, u"eclair"_qs, u"Éclair"_qs, u"Strasse"_qs, u"Straße"_qs,
                                          u"Zoe"_qs, u"zoë"_qs, u"Zoey"_qs}));

  LibrarySort<int> descending{u"Recent"_qs};
  // With a compare function and no key, a positive result puts b first: for 2 and 9 it gives 7, so
  // 9 leads.
  descending.compare = [](int a, int b) { return b - a; };
  std::vector<int> numbers = {2, 9, 4};
  descending.sortInPlace(numbers);
  EXPECT_EQ(numbers, (std::vector<int>{9, 4, 2}));
}

}  // namespace
}  // namespace qv
