/*
 * Turns text into accent-free sort keys, compares such keys, and derives the section labels shown
 * beside a sorted list. Folding rests on one table, built at its first use from lists and ranges
 * of lower-case letters, so text must be lower-cased before it is looked up. The sort key, the
 * tie-break of the comparison and the letter label all go through that table, which keeps a list's
 * order and its letters in step.
 */
#include "ui/library/library_sort.h"

#include "core/process_state.h"

#include <QHash>
#include <array>

namespace qv {

namespace {

// Units below this are passed over before any table lookup, so plain ASCII text costs no hashing
// and leaves the lookup count alone.
constexpr char16_t kFirstFoldableUnit = 0x00C0;

bool isCombiningMark(char16_t unit) { return unit >= 0x0300 && unit <= 0x036F; }

// The keys, by block, as they are listed for the table.
constexpr char16_t kLatin1Keys[] = u"ßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ";
constexpr char16_t kExtendedBKeys[] = u"ơưǎǐǒǔǖǘǚǜșț";
constexpr char16_t kGreekKeys[] = u"ΐάέήίΰϊϋόύώ";
constexpr char16_t kCyrillicKeys[] = u"ё";

// Letters with no canonical decomposition, and their plain spelling.
constexpr std::array<std::pair<char16_t, const char16_t*>, 17> kPlainSpellings = {{
    {u'ß', u"ss"},
    {u'æ', u"ae"},
    {u'ð', u"d"},
    {u'ø', u"o"},
    {u'þ', u"th"},
    {u'đ', u"d"},
    {u'ħ', u"h"},
    {u'ı', u"i"},
    {u'ĳ', u"ij"},
    {u'ĸ', u"k"},
    {u'ŀ', u"l"},
    {u'ł', u"l"},
    {u'ŉ', u"n"},
    {u'ŋ', u"n"},
    {u'œ', u"oe"},
    {u'ŧ', u"t"},
    {u'ſ', u"s"},
}};

// The spelling list is asked first, since decomposition would leave its letters unchanged: 'ß'
// gives "ss". Other keys are decomposed and lose their marks: 'ǖ' becomes u, diaeresis and macron,
// of which "u" remains.
QString baseLetterOf(char16_t key) {
  for (const auto& [letter, plain] : kPlainSpellings)
    if (letter == key) return QString::fromUtf16(plain);
  const QString decomposed = QString(QChar(key)).normalized(QString::NormalizationForm_D);
  QString base;
  for (QChar unit : decomposed)
    if (!isCombiningMark(unit.unicode())) base.append(unit);
  return base;
}

QHash<char16_t, QString> buildFoldTable() {
  std::vector<char16_t> keys;
  auto addAll = [&](const char16_t* text) {
    for (const char16_t* unit = text; *unit; ++unit) keys.push_back(*unit);
  };
  addAll(kLatin1Keys);
  // Every lower-case letter of Latin Extended-A.
  for (char16_t unit = 0x0100; unit <= 0x017F; ++unit)
    if (QChar(unit).isLower()) keys.push_back(unit);
  addAll(kExtendedBKeys);
  // Every lower-case letter of the Vietnamese block.
  for (char16_t unit = 0x1EA1; unit <= 0x1EF9; unit += 2) keys.push_back(unit);
  addAll(kGreekKeys);
  addAll(kCyrillicKeys);
  QHash<char16_t, QString> table;
  for (char16_t key : keys) table.insert(key, baseLetterOf(key));
  return table;
}

const QHash<char16_t, QString>& foldTable() {
  static const QHash<char16_t, QString> table = buildFoldTable();
  return table;
}

qint64 gFoldLookups = 0;
const ProcessStateReset kLibraryFoldLookupsReset([] { gFoldLookups = 0; });

// The returned pointer stays valid because the table is constant once built. Null means that the
// unit is not a key.
const QString* foldOf(char16_t unit) {
  ++gFoldLookups;
  auto found = foldTable().constFind(unit);
  return found == foldTable().cend() ? nullptr : &found.value();
}

bool foldsAwayLooked(char16_t unit) { return isCombiningMark(unit) || foldOf(unit) != nullptr; }

// Copies everything before `start` unchanged, as the caller has already found nothing to fold
// there. "straße" with start 4 keeps "stra" and becomes "strasse"; the few extra reserved units
// leave room for such growth.
QString foldFrom(const QString& lower, qsizetype start) {
  QString out;
  out.reserve(lower.size() + 4);
  out.append(QStringView(lower).left(start));
  for (qsizetype i = start; i < lower.size(); ++i) {
    const char16_t unit = lower.at(i).unicode();
    if (unit < kFirstFoldableUnit) {
      out.append(QChar(unit));
    } else if (isCombiningMark(unit)) {
      continue;
    } else if (const QString* plain = foldOf(unit)) {
      out.append(*plain);
    } else {
      out.append(QChar(unit));
    }
  }
  return out;
}

// The nineteen initial consonants of the Hangul syllables, in their order.
constexpr char16_t kHangulInitials[] = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulLast = 0xD7A3;
constexpr char32_t kHangulPerInitial = 588;

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Joins a surrogate pair into one code point. Empty text gives 0, and a lone surrogate is returned
// as it stands.
char32_t firstCodePoint(QStringView text) {
  if (text.isEmpty()) return 0;
  const QChar first = text.at(0);
  if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
    return QChar::surrogateToUcs4(first, text.at(1));
  return first.unicode();
}

QString fromCodePoint(char32_t point) { return QString::fromUcs4(&point, 1); }

}  // namespace

bool librarySortFoldsAway(char16_t unit) { return unit >= kFirstFoldableUnit && foldsAwayLooked(unit); }

// A hash yields its keys in no fixed order, so they are sorted here.
std::vector<char16_t> libraryFoldTableKeys() {
  std::vector<char16_t> keys(foldTable().keyBegin(), foldTable().keyEnd());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Reads the table directly, not through foldOf(), so calling it does not change the lookup count.
std::optional<QString> libraryFoldReplacement(char16_t unit) {
  auto found = foldTable().constFind(unit);
  if (found == foldTable().cend()) return std::nullopt;
  return found.value();
}

qint64 libraryFoldLookupCount() { return gFoldLookups; }

// Scans for the first unit that folds and hands over from there; text without one is returned
// merely lower-cased, with no second string built.
QString librarySortKey(const QString& text) {
  QString lower = text.toLower();
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const char16_t unit = lower.at(i).unicode();
    if (unit >= kFirstFoldableUnit && foldsAwayLooked(unit)) return foldFrom(lower, i);
  }
  return lower;
}

// Equal keys are settled on the lower-cased texts. "resume" and "résumé" share a key and first
// differ at index 1, where the plain e sorts before the é. If both units fold, or neither does,
// the code unit decides; if one text is a prefix of the other, the shorter comes first. Texts that
// differ only in case compare as equal.
int compareLibrarySortKeys(const QString& keyA, const QString& keyB, const QString& textA, const QString& textB) {
  const int byKey = QStringView(keyA).compare(QStringView(keyB), Qt::CaseSensitive);
  if (byKey != 0) return byKey;
  if (textA == textB) return 0;
  const QString lowerA = textA.toLower();
  const QString lowerB = textB.toLower();
  const qsizetype shorter = std::min(lowerA.size(), lowerB.size());
  for (qsizetype i = 0; i < shorter; ++i) {
    const char16_t a = lowerA.at(i).unicode();
    const char16_t b = lowerB.at(i).unicode();
    if (a == b) continue;
    const bool aFolds = librarySortFoldsAway(a);
    const bool bFolds = librarySortFoldsAway(b);
    if (aFolds == bFolds) return static_cast<int>(a) - static_cast<int>(b);
    return aFolds ? 1 : -1;
  }
  return static_cast<int>(lowerA.size() - lowerB.size());
}

QString libraryLetterLabel(const QString& text) {
  QStringView rest(text);
  while (!rest.isEmpty() && rest.front().isSpace()) rest = rest.mid(1);
  if (rest.isEmpty()) return QStringLiteral("#");
  const char32_t first = firstCodePoint(rest);
  // Each initial consonant covers a run of 588 consecutive syllables. '한' is U+D55C, 10588 past
  // the first syllable, and 10588 / 588 gives index 18, 'ㅎ'.
  if (first >= kHangulFirst && first <= kHangulLast)
    return QString(QChar(kHangulInitials[(first - kHangulFirst) / kHangulPerInitial]));
  // Folding may give more than one letter or none: 'ß' becomes "ss" and is labelled "S", while a
  // leading combining mark leaves an empty key and falls to "#", as digits and punctuation do.
  const QString key = librarySortKey(fromCodePoint(first));
  if (key.isEmpty()) return QStringLiteral("#");
  const char32_t letter = firstCodePoint(key);
  if (!QChar::isLetter(letter)) return QStringLiteral("#");
  // Upper-casing can yield several characters, so only the first code point is kept as the label.
  return fromCodePoint(firstCodePoint(fromCodePoint(letter).toUpper()));
}

// Converts to local time before taking the date, so the month can differ from the UTC one: 23:30
// UTC on 31 March is already April two hours further east. The month names are fixed English ones,
// whatever the locale.
QString libraryMonthLabel(const QDateTime& time) {
  const QDate date = time.toLocalTime().date();
  return QStringLiteral("%1 %2").arg(QLatin1String(kMonthNames[date.month() - 1])).arg(date.year());
}

}  // namespace qv
