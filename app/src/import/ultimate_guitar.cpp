#include "import/ultimate_guitar.h"

#include "core/errors.h"
#include "core/json_object_members.h"
#include "core/plain_value.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace qv {
namespace {

constexpr QStringView kStoreWord = u"js-store";
constexpr char32_t kMaxCodePoint = 0x10FFFF;
// The most members any object of a store may have. A real page's objects
// have tens; reading an object costs time quadratic in its members, so a
// page beyond this is refused rather than left to stall the worker.
constexpr qsizetype kMaxStoreObjectMembers = 2000;

bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isQuote(QChar c) { return c == u'"' || c == u'\''; }

// A word boundary before position `at` of `text`, as "\b" sees one.
bool boundaryAt(QStringView text, qsizetype at) {
  const bool before = at > 0 && isWordChar(text[at - 1]);
  const bool after = at < text.size() && isWordChar(text[at]);
  return before != after;
}

bool hasAt(QStringView text, qsizetype at, QStringView word) {
  return at >= 0 && at + word.size() <= text.size() &&
         text.sliced(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Position of `c` in `text` from `from`, or the text's end.
qsizetype indexOrEnd(QStringView text, QChar c, qsizetype from) {
  const qsizetype at = text.indexOf(c, from);
  return at < 0 ? text.size() : at;
}

// Whether [from, to) of `text` holds "js-store" between word boundaries.
bool holdsStoreWord(QStringView text, qsizetype from, qsizetype to) {
  const QStringView within = text.first(to);
  for (qsizetype at = within.indexOf(kStoreWord, from, Qt::CaseInsensitive); at >= 0;
       at = within.indexOf(kStoreWord, at + 1, Qt::CaseInsensitive)) {
    if (boundaryAt(text, at) && boundaryAt(text, at + kStoreWord.size())) return true;
  }
  return false;
}

// What a div tag says of the store: whether its class holds the word, and
// the data-content value that follows, still escaped.
struct StoreTag {
  bool hasClass = false;
  std::optional<QStringView> content;
};

// One div tag that carries the store class, read the way the pattern
//   <div\b[^>]*\bclass=['"][^'"]*\bjs-store\b[^'"]*['"][^>]*\bdata-content=(['"])(.*?)\1
// (case-insensitive, dot matching line ends) reads it from `tagStart`,
// without backtracking. `scanEnd` receives the furthest position looked at.
// `lastDouble` and `lastSingle` are the page's last quotes of each kind: a
// data-content opened at or after one of its kind is never closed.
StoreTag readDivTag(QStringView text, qsizetype tagStart, qsizetype& scanEnd, qsizetype lastDouble,
                    qsizetype lastSingle) {
  constexpr QStringView kClass = u"class=";
  constexpr QStringView kContent = u"data-content=";
  const qsizetype attributes = tagStart + 4;
  const qsizetype classLimit = indexOrEnd(text, u'>', attributes);
  scanEnd = classLimit;

  // Class attributes holding the word, in order; the greedy pattern takes
  // the last that is followed by a data-content.
  struct ClassValue {
    qsizetype end;    // its closing quote
    qsizetype limit;  // the first '>' after that
  };
  QList<ClassValue> classes;
  // The first '>' after the latest class value; candidates come in order,
  // so each stretch is searched for it once.
  qsizetype nextClose = -1;
  bool unclosedStoreClass = false;
  // Every search below stays inside its stretch, or a page of many
  // unfinished tags would be searched to its end again and again.
  const QStringView classStretch = text.first(classLimit);
  for (qsizetype at = classStretch.indexOf(kClass, attributes, Qt::CaseInsensitive); at >= 0;
       at = classStretch.indexOf(kClass, at + 1, Qt::CaseInsensitive)) {
    const qsizetype open = at + kClass.size();
    if (!boundaryAt(text, at) || open >= text.size() || !isQuote(text[open])) continue;
    qsizetype close = open + 1;
    while (close < text.size() && !isQuote(text[close])) ++close;
    if (close >= text.size()) {
      // No quote ends it, nor any later one: it still names the class,
      // but no data-content can follow.
      unclosedStoreClass = holdsStoreWord(text, open + 1, close);
      break;
    }
    if (!holdsStoreWord(text, open + 1, close)) continue;
    if (nextClose <= close) nextClose = indexOrEnd(text, u'>', close + 1);
    classes.append({close, nextClose});
  }
  StoreTag tag;
  tag.hasClass = !classes.isEmpty() || unclosedStoreClass;
  // From the last class back, each one's stretch up to its '>' is searched
  // only where a later one has not searched it already.
  qsizetype searchedFrom = text.size();
  for (qsizetype i = classes.size() - 1; i >= 0; --i) {
    const ClassValue& value = classes[i];
    const qsizetype from = value.end + 1;
    const qsizetype to = std::min(value.limit, searchedFrom);
    scanEnd = std::max(scanEnd, value.limit);
    std::optional<qsizetype> lastContent;
    const QStringView contentStretch = text.first(to);
    for (qsizetype at = contentStretch.indexOf(kContent, from, Qt::CaseInsensitive); at >= 0;
         at = contentStretch.indexOf(kContent, at + 1, Qt::CaseInsensitive)) {
      const qsizetype open = at + kContent.size();
      if (!boundaryAt(text, at) || open >= text.size() || !isQuote(text[open])) continue;
      const qsizetype lastSame = text[open] == u'"' ? lastDouble : lastSingle;
      if (lastSame > open) lastContent = at;
    }
    searchedFrom = from;
    if (lastContent) {
      const qsizetype open = *lastContent + kContent.size();
      const qsizetype close = text.indexOf(text[open], open + 1);
      tag.content = text.sliced(open + 1, close - open - 1);
      return tag;
    }
  }
  return tag;
}

// Where the walk back from the word at `word` to its tag's start begins:
// before the class=" that opens the value holding the word, when one does,
// for a '>' inside a class value is no tag end; else at the word itself.
qsizetype walkStart(QStringView text, qsizetype from, qsizetype word) {
  constexpr QStringView kClass = u"class=";
  const QStringView before = text.sliced(from, word - from);
  const qsizetype quote = std::max(before.lastIndexOf(u'"'), before.lastIndexOf(u'\''));
  if (quote < 0) return word;
  const qsizetype open = from + quote;
  const qsizetype name = open - kClass.size();
  if (name >= from && hasAt(text, name, kClass) && boundaryAt(text, name)) return name;
  return word;
}

// The first js-store div tag: each occurrence of the word is taken back to
// the earliest "<div" after the last '>' before it (or before the class
// value that holds it), and that one tag is read. Every stretch of the page
// is scanned a bounded number of times.
StoreTag findStoreTag(QStringView text) {
  const qsizetype lastDouble = text.lastIndexOf(u'"');
  const qsizetype lastSingle = text.lastIndexOf(u'\'');
  qsizetype from = 0;
  StoreTag none;
  for (;;) {
    const qsizetype word = text.indexOf(kStoreWord, from, Qt::CaseInsensitive);
    if (word < 0) return none;
    std::optional<qsizetype> tagStart;
    for (qsizetype at = walkStart(text, from, word) - 1; at >= from && text[at] != u'>'; --at) {
      if (text[at] == u'<' && hasAt(text, at, u"<div") && boundaryAt(text, at + 4)) tagStart = at;
    }
    qsizetype scanEnd = word;
    if (tagStart) {
      StoreTag tag = readDivTag(text, *tagStart, scanEnd, lastDouble, lastSingle);
      if (tag.content) return tag;
      none.hasClass = none.hasClass || tag.hasClass;
    }
    from = std::max(word + kStoreWord.size(), scanEnd);
  }
}

// A step into an object: the member `key` of `value` when `value` is an
// object and has it.
const Value* memberOf(const Value* value, const QString& key) {
  return value && value->isMap() ? value->member(key) : nullptr;
}

const Value* objectAt(const Value* value, const QString& key) {
  const Value* member = memberOf(value, key);
  return member && member->isMap() ? member : nullptr;
}

// The page's store object: the JSON of the js-store div, or its "store"
// member when that is an object.
std::optional<Value> storeOf(const QString& page) {
  const StoreTag tag = findStoreTag(page);
  if (!tag.content) return std::nullopt;
  Value data;
  try {
    // The parser refuses deep nesting and huge objects as it meets them,
    // before any value is built, so a hostile page can neither exhaust the
    // stack nor stall the worker.
    data = parseJson(decodeHtmlEntities(*tag.content), kMaxStoreObjectMembers);
  } catch (const FormatError&) {
    return std::nullopt;
  }
  if (!data.isMap()) return std::nullopt;
  if (const Value* store = objectAt(&data, QStringLiteral("store"))) return *store;
  return data;
}

const Value* pageData(const Value& store) {
  return objectAt(objectAt(&store, QStringLiteral("page")), QStringLiteral("data"));
}

// A number as the page gives it: a JSON number, or a text that reads as a
// decimal or floating number. Anything else, and infinities, give none.
std::optional<double> numberOf(const Value* value) {
  if (!value) return std::nullopt;
  if (value->isNumber()) return value->toDouble();
  if (!value->isString()) return std::nullopt;
  const QString text = trimUnicode(value->toString());
  bool ok = false;
  const double number = text.toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

// Truncated towards zero, held inside 64 bits.
qint64 truncated(double number) {
  constexpr double kLimit = 9223372036854775807.0;
  if (number >= kLimit) return std::numeric_limits<qint64>::max();
  if (number <= -kLimit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(std::trunc(number));
}

qint64 integerOf(const Value* value, qint64 fallback) {
  if (value && value->isInt()) return value->toInt();
  if (value && value->isString()) {
    if (const std::optional<qint64> exact = parseStrictInt(value->toString())) return *exact;
  }
  const std::optional<double> number = numberOf(value);
  return number ? truncated(*number) : fallback;
}

std::optional<UgResult> resultOf(const Value& entry, QStringView domain) {
  if (!entry.isMap()) return std::nullopt;
  const Value* type = entry.member(QStringLiteral("type"));
  const Value* access = entry.member(QStringLiteral("tab_access_type"));
  const Value* song = entry.member(QStringLiteral("song_name"));
  const Value* artist = entry.member(QStringLiteral("artist_name"));
  const Value* url = entry.member(QStringLiteral("tab_url"));
  if (!type || !type->isString() || !access || !access->isString() || !song || !song->isString() || !artist ||
      !artist->isString() || !url || !url->isString()) {
    return std::nullopt;
  }
  const std::optional<UgSheetType> sheetType = ugSheetTypeFromSiteName(type->toString());
  if (!sheetType || access->toString() != u"public") return std::nullopt;
  // Tolerant, as a browser reads an address: the service's own links are
  // taken even with a stray character in their path.
  const QUrl tabUrl(url->toString(), QUrl::TolerantMode);
  if (!tabUrl.isValid() || tabUrl.scheme() != u"https" || !ugHostBelongsToSite(tabUrl.host(), domain)) {
    return std::nullopt;
  }
  UgResult result;
  result.title = decodeHtmlEntities(song->toString());
  result.artist = decodeHtmlEntities(artist->toString());
  result.type = *sheetType;
  result.rating = numberOf(entry.member(QStringLiteral("rating"))).value_or(0);
  result.votes = integerOf(entry.member(QStringLiteral("votes")), 0);
  result.version = integerOf(entry.member(QStringLiteral("version")), 1);
  result.tabUrl = tabUrl;
  return result;
}

// A song or artist name of a chart: absent or null reads "", any other
// kind than text fails.
std::optional<QString> sheetNameOf(const Value& tab, const QString& key) {
  const Value* name = tab.member(key);
  if (!name || name->isNull()) return QString();
  if (!name->isString()) return std::nullopt;
  return trimUnicode(decodeHtmlEntities(name->toString()));
}

// The HTML 4 names of U+00A0 to U+00FF, in code point order.
constexpr std::array<QStringView, 96> kLatin1Names = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",   u"uml",    u"copy",
    u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",   u"deg",    u"plusmn", u"sup2",   u"sup3",
    u"acute",  u"micro",  u"para",   u"middot", u"cedil",  u"sup1",   u"ordm",   u"raquo",  u"frac14", u"frac12",
    u"frac34", u"iquest", u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",   u"Aring",  u"AElig",  u"Ccedil",
    u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute", u"Icirc",  u"Iuml",   u"ETH",    u"Ntilde",
    u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",   u"times",  u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",
    u"Uuml",   u"Yacute", u"THORN",  u"szlig",  u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",
    u"aelig",  u"ccedil", u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",
    u"eth",    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide", u"oslash", u"ugrave",
    u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml",
};

struct NamedEntity {
  QStringView name;
  char16_t character;
};
constexpr std::array<NamedEntity, 14> kOtherNames = {{
    {u"amp", u'&'},
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"quot", u'"'},
    {u"apos", u'\''},
    {u"ndash", u'\u2013'},
    {u"mdash", u'\u2014'},
    {u"lsquo", u'\u2018'},
    {u"rsquo", u'\u2019'},
    {u"ldquo", u'\u201C'},
    {u"rdquo", u'\u201D'},
    {u"bull", u'\u2022'},
    {u"hellip", u'\u2026'},
    {u"trade", u'\u2122'},
}};

// A name of up to eight ASCII letters and digits as one number, so that the
// table is searched by integer compares; none for any other name.
std::optional<quint64> nameKey(QStringView name) {
  if (name.size() > 8) return std::nullopt;
  quint64 key = 0;
  for (const QChar c : name) {
    if (c.unicode() >= 0x80) return std::nullopt;
    key = key << 7 | c.unicode();
  }
  return key << 8 | static_cast<quint64>(name.size());
}

// Every name's key with its code point, sorted by key, made once at first
// use.
const std::vector<std::pair<quint64, char32_t>>& sortedNames() {
  static const std::vector<std::pair<quint64, char32_t>> names = [] {
    std::vector<std::pair<quint64, char32_t>> all;
    for (std::size_t i = 0; i < kLatin1Names.size(); ++i) all.emplace_back(*nameKey(kLatin1Names[i]), 0xA0 + i);
    for (const NamedEntity& entity : kOtherNames) all.emplace_back(*nameKey(entity.name), entity.character);
    std::sort(all.begin(), all.end());
    return all;
  }();
  return names;
}

std::optional<char32_t> namedCharacter(QStringView name) {
  const std::optional<quint64> key = nameKey(name);
  if (!key) return std::nullopt;
  const auto& names = sortedNames();
  const auto found = std::lower_bound(names.begin(), names.end(), *key,
                                      [](const auto& entry, quint64 wanted) { return entry.first < wanted; });
  if (found == names.end() || found->first != *key) return std::nullopt;
  return found->second;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
int hexValue(QChar c) {
  if (isAsciiDigit(c)) return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// The reference that starts with the '&' at `at`: the code point it
// stands for, or none when the text there is no reference of the pattern
// or one that stays unchanged. `end` is set past its ';' whenever the
// pattern matched.
std::optional<char32_t> referenceAt(QStringView text, qsizetype at, qsizetype& end) {
  end = -1;
  qsizetype i = at + 1;
  if (i < text.size() && text[i] == u'#') {
    ++i;
    int radix = 10;
    if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
      radix = 16;
      ++i;
    }
    const qsizetype digitsStart = i;
    char32_t codePoint = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
      const int digit = radix == 16 ? hexValue(text[i]) : (isAsciiDigit(text[i]) ? text[i].unicode() - u'0' : -1);
      if (digit < 0) break;
      // Past U+10FFFF the number no longer matters: it stays as written.
      if (!tooLarge) codePoint = codePoint * radix + static_cast<char32_t>(digit);
      if (codePoint > kMaxCodePoint) tooLarge = true;
    }
    if (i == digitsStart || i >= text.size() || text[i] != u';') return std::nullopt;
    end = i + 1;
    if (tooLarge || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return std::nullopt;
    return codePoint;
  }
  // A name: a letter and at least one more letter or digit.
  if (i >= text.size() || !isAsciiLetter(text[i])) return std::nullopt;
  const qsizetype nameStart = i;
  ++i;
  while (i < text.size() && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]))) ++i;
  if (i - nameStart < 2 || i >= text.size() || text[i] != u';') return std::nullopt;
  end = i + 1;
  return namedCharacter(text.sliced(nameStart, i - nameStart));
}

// The length of the chord or tab marker ("[ch]", "[/ch]", "[tab]",
// "[/tab]") at `at`, or 0.
qsizetype markerAt(QStringView text, qsizetype at) {
  if (text[at] != u'[') return 0;
  const qsizetype name = at + 1 + (at + 1 < text.size() && text[at + 1] == u'/');
  for (const QStringView marker : {QStringView(u"ch]"), QStringView(u"tab]")}) {
    if (text.sliced(name).startsWith(marker)) return name + marker.size() - at;
  }
  return 0;
}

}  // namespace

UgParseResult<QList<UgResult>> parseSearch(const QString& page, QStringView domain) {
  const std::optional<Value> store = storeOf(page);
  if (!store) return UgParseResult<QList<UgResult>>::failed();
  const Value* results = memberOf(pageData(*store), QStringLiteral("results"));
  if (!results || !results->isList()) return UgParseResult<QList<UgResult>>::failed();
  QList<UgResult> hits;
  for (const Value& entry : results->toList()) {
    if (std::optional<UgResult> hit = resultOf(entry, domain)) hits.append(std::move(*hit));
  }
  return UgParseResult<QList<UgResult>>::ok(std::move(hits));
}

UgParseResult<UgSheet> parseSheet(const QString& page) {
  const std::optional<Value> store = storeOf(page);
  if (!store) return UgParseResult<UgSheet>::failed();
  const Value* data = pageData(*store);
  const Value* tab = objectAt(data, QStringLiteral("tab"));
  const Value* tabView = objectAt(data, QStringLiteral("tab_view"));
  const Value* content = memberOf(objectAt(tabView, QStringLiteral("wiki_tab")), QStringLiteral("content"));
  if (!tab || !content || !content->isString()) return UgParseResult<UgSheet>::failed();
  const std::optional<QString> title = sheetNameOf(*tab, QStringLiteral("song_name"));
  const std::optional<QString> artist = sheetNameOf(*tab, QStringLiteral("artist_name"));
  if (!title || !artist) return UgParseResult<UgSheet>::failed();

  UgSheet sheet;
  sheet.title = *title;
  sheet.artist = *artist;
  if (const Value* key = tab->member(QStringLiteral("tonality_name")); key && key->isString()) {
    sheet.key = trimUnicode(decodeHtmlEntities(key->toString()));
  }
  const qint64 capo = integerOf(memberOf(objectAt(tabView, QStringLiteral("meta")), QStringLiteral("capo")), 0);
  if (capo >= 1) sheet.capo = static_cast<int>(std::min<qint64>(capo, std::numeric_limits<int>::max()));
  sheet.content = cleanUgContent(content->toString());
  return UgParseResult<UgSheet>::ok(std::move(sheet));
}

bool ugHostBelongsToSite(QStringView host, QStringView domain) {
  if (domain.isEmpty()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() && host.endsWith(domain) && host[host.size() - domain.size() - 1] == u'.';
}

bool ugLooksChallenged(QStringView body) {
  if (findStoreTag(body).hasClass) return false;
  for (const QStringView word : {QStringView(u"cf-chl-"), QStringView(u"captcha"), QStringView(u"just a moment")}) {
    if (body.contains(word, Qt::CaseInsensitive)) return true;
  }
  return false;
}

std::optional<QString> findUgStoreAttribute(QStringView page) {
  const StoreTag tag = findStoreTag(page);
  if (!tag.content) return std::nullopt;
  return tag.content->toString();
}

QString decodeHtmlEntities(QStringView text) {
  QString out;
  qsizetype copied = 0;
  for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', at + 1)) {
    qsizetype end = -1;
    const std::optional<char32_t> codePoint = referenceAt(text, at, end);
    if (!codePoint) continue;
    if (out.isNull()) out.reserve(text.size());
    out.append(text.sliced(copied, at - copied));
    if (QChar::requiresSurrogates(*codePoint)) {
      out.append(QChar(QChar::highSurrogate(*codePoint)));
      out.append(QChar(QChar::lowSurrogate(*codePoint)));
    } else {
      out.append(QChar(static_cast<char16_t>(*codePoint)));
    }
    copied = end;
    at = end - 1;
  }
  if (out.isNull()) return text.toString();
  out.append(text.sliced(copied));
  return out;
}

QString cleanUgContent(QStringView content) {
  QString unmarked;
  unmarked.reserve(content.size());
  for (qsizetype i = 0; i < content.size();) {
    if (const qsizetype marker = markerAt(content, i)) {
      i += marker;
    } else {
      unmarked += content[i++];
    }
  }
  QString text = decodeHtmlEntities(unmarked);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QList<QStringView> lines = QStringView(text).split(u'\n');
  for (QStringView& line : lines) {
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t')) --end;
    line = line.first(end);
  }
  qsizetype first = 0;
  qsizetype last = lines.size();
  while (first < last && lines[first].isEmpty()) ++first;
  while (last > first && lines[last - 1].isEmpty()) --last;
  QString cleaned;
  cleaned.reserve(text.size());
  for (qsizetype i = first; i < last; ++i) {
    if (i > first) cleaned += u'\n';
    cleaned += lines[i];
  }
  return cleaned;
}

}  // namespace qv
