/*
 * Cuts a chart out of the page text around it by classing single lines and then choosing how much
 * to remove. stripPageFurniture looks for the chart's start with chartStart or, failing that, for
 * the end of a leading run of markers with fallbackHeaderEnd. It then takes one of two routes: a
 * cautious one that copies lines in order and follows tab and grid blocks, or a full one that cuts
 * header, footer and outer blank lines. Both test lines with isInlineFurniture and isWebBoundary.
 * The word tables hold lower-case text, so a line must be lower-cased before it is compared with
 * them.
 */
#include "import/page_furniture.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "core/text.h"
#include "import/chord_line.h"
#include "import/directive_line.h"
#include "import/import_hosts.h"
#include "import/import_text.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

namespace qv {
namespace {

const QSet<QString>& headerWords() {
  static const QSet<QString> words = {QStringLiteral("about"),
                                      QStringLiteral("q&a"),
                                      QStringLiteral("comments"),
                                      QStringLiteral("sign up"),
                                      QStringLiteral("sign in"),
                                      QStringLiteral("log in"),
                                      QStringLiteral("lyrics"),
                                      QStringLiteral("featuring"),
                                      QStringLiteral("producer"),
                                      QStringLiteral("translations"),
                                      QStringLiteral("translation"),
                                      QStringLiteral("read more"),
                                      QStringLiteral("more on genius"),
                                      QStringLiteral("expand"),
                                      QStringLiteral("view all credits"),
                                      QStringLiteral("tabs"),
                                      QStringLiteral("courses"),
                                      QStringLiteral("songbooks"),
                                      QStringLiteral("articles"),
                                      QStringLiteral("forums"),
                                      QStringLiteral("pro+"),
                                      QStringLiteral("+ publish tab"),
                                      QStringLiteral("publish tab"),
                                      QStringLiteral("enter artist name or song title"),
                                      QStringLiteral("chords"),
                                      QStringLiteral("strumming"),
                                      QStringLiteral("no new")};
  return words;
}

// The trailing spaces matter: "track " takes 'Track 3' but leaves 'Tracks in the snow'. The array
// size must equal the number of entries, as a larger one would add empty prefixes, which every
// line starts with.
constexpr std::array<QStringView, 14> kHeaderPrefixes = {
    u"difficulty:",      u"capo:",         u"tuning:",    u"author ",     u"track ",
    u"cover art for",    u"search lyrics", u"lyrics of ", u"lyrics for ", u"lyrics von ",
    u"lyrics f\u00fcr ", u"lyrics de ",    u"lyrics di ", u"last edit on"};

// "comments" and "strumming" are in headerWords too. Position decides what they mean: the full
// route of stripPageFurniture consults this table only from the end of the header on.
const QSet<QString>& boundaryLines() {
  static const QSet<QString> lines = {QStringLiteral("about genius"),
                                      QStringLiteral("contributor guidelines"),
                                      QStringLiteral("privacy policy"),
                                      QStringLiteral("copyright policy"),
                                      QStringLiteral("was this info helpful?"),
                                      QStringLiteral("was this info helpful"),
                                      QStringLiteral("you might also like"),
                                      QStringLiteral("font"),
                                      QStringLiteral("transpose"),
                                      QStringLiteral("comments"),
                                      QStringLiteral("related tabs"),
                                      QStringLiteral("more versions"),
                                      QStringLiteral("all artists"),
                                      kChartServiceHost.toString(),
                                      QStringLiteral("all rights reserved"),
                                      QStringLiteral("about ug"),
                                      QStringLiteral("site rules"),
                                      QStringLiteral("terms of service"),
                                      QStringLiteral("my tabs"),
                                      QStringLiteral("my courses"),
                                      QStringLiteral("my books"),
                                      QStringLiteral("subscriptions"),
                                      QStringLiteral("please rate this tab"),
                                      QStringLiteral("submit corrections"),
                                      QStringLiteral("suggest correction"),
                                      QStringLiteral("view all instruments"),
                                      QStringLiteral("strumming")};
  return lines;
}

constexpr std::array<QStringView, 4> kBoundaryPrefixes = {
    u"sign up and drop knowledge", u"genius is the ultimate source", u"find answers to frequently asked questions",
    u"there is no strumming pattern for this song yet"};

constexpr std::array<QStringView, 5> kInlinePrefixes = {u"capo:", u"tuning:", u"difficulty:", u"author ",
                                                        u"last edit on"};

template <size_t N>
bool startsWithAny(const QString& text, const std::array<QStringView, N>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&text](QStringView p) { return text.startsWith(p); });
}

// Shared by isHeaderMarker and isInlineFurniture, so '1,234 views, added to favorites 56 times'
// goes both above the chart and within it.
const EcmaRegex& viewsLine() {
  static thread_local const EcmaRegex pattern(
      QStringLiteral("^[\\d,]+\\s+views?,\\s+added to favorites\\s+[\\d,]+\\s+times?$"), {.caseInsensitive = true});
  return pattern;
}

// The trimmed, lower-cased line ends the chart: a footer or sidebar line.
bool isWebBoundary(const QString& line) {
  const QString lower = trimShared(line).toLower();
  return boundaryLines().contains(lower) || startsWithAny(lower, kBoundaryPrefixes);
}

// directiveNameOf does not trim, so without the trim here an indented '{sot}' would be missed.
std::optional<QString> verbatimName(const QString& line) { return directiveNameOf(trimShared(line)); }

}  // namespace

bool isHeaderMarker(const QString& trimmedLine) {
  // A bracketed chord overrules the tests below: '[G]No more lyrics' would otherwise pass as a
  // title line.
  for (const BracketToken& token : bracketTokens(trimmedLine)) {
    if (isBracketedChordToken(QStringView(trimmedLine).mid(token.start, token.end - token.start))) return false;
  }
  const QString lower = trimmedLine.toLower();
  if (headerWords().contains(lower) || startsWithAny(lower, kHeaderPrefixes)) return true;
  static thread_local const EcmaRegex countLine(
      QStringLiteral("^\\d[\\d,]*\\s+(contributors?|translations?|viewers?|views?)$"), {.caseInsensitive = true});
  static thread_local const EcmaRegex titleLyricsLine(QStringLiteral("^.{1,90}\\slyrics$"), {.caseInsensitive = true});
  // Case-sensitive and tied to three letters: 'Jan 5, 2024' and 'Jan. 5, 2024' match, 'January 5,
  // 2024' does not.
  static thread_local const EcmaRegex dateLine(QStringLiteral("^[A-Z][a-z]{2}\\.?\\s+\\d{1,2},\\s+\\d{4}$"));
  static thread_local const EcmaRegex albumYearLine(QStringLiteral("^.+\\s+[\u2022\u00b7]\\s+\\d{4}$"));
  static thread_local const EcmaRegex listMarker(QStringLiteral("^\\d{1,3}\\.?$"));
  static thread_local const EcmaRegex symbolsOnly(QStringLiteral("^[^\\w\\s]+$"));
  for (const EcmaRegex* pattern :
       {&countLine, &viewsLine(), &titleLyricsLine, &dateLine, &albumYearLine, &listMarker, &symbolsOnly}) {
    if (pattern->hasMatch(trimmedLine)) return true;
  }
  return false;
}

bool isInlineFurniture(const QString& line) {
  const QString trimmed = trimShared(line);
  if (trimmed.isEmpty() || trimmed.startsWith(u'{')) return false;
  const QString lower = trimmed.toLower();
  // 'Capo 3rd fret' goes, while 'Capo 3', with neither a colon nor "fret", stays.
  if (startsWithAny(lower, kInlinePrefixes) || (lower.startsWith(u"capo ") && lower.contains(u"fret"))) return true;
  // Anchored at both ends, so 'Page 2 of 5' or a bare link goes, but a line that mentions a page
  // or a link among other words stays.
  static thread_local const EcmaRegex printFurniture(
      QStringLiteral("^(?:(?:copyright\\s*(?:\u00a9|\\(c\\))?|\u00a9|\\(c\\))\\s*\\d{4}\\b.*|"
                     "(?:publisher\\s*:|published by\\s*:?|tabbed by\\s*:?|transcribed by\\s*:?)\\s+.+|"
                     "page\\s+\\d+(?:\\s+(?:of|/)\\s*\\d+)?|\\d+\\s*/\\s*\\d+|https?://\\S+|www\\.\\S+|"
                     "print(?: this (?:page|tab|chart))?)$"),
      {.caseInsensitive = true});
  return printFurniture.hasMatch(trimmed) || viewsLine().hasMatch(trimmed);
}

std::optional<qsizetype> chartStart(const QStringList& lines) {
  std::vector<QString> trimmed;
  trimmed.reserve(lines.size());
  for (const QString& line : lines) trimmed.push_back(trimShared(line));
  // Labels get a full pass of their own first, so a label at index 20 wins over a chord line at
  // index 5.
  for (size_t i = 0; i < trimmed.size(); ++i) {
    if (standaloneNonChordBracketLabel(trimmed[i])) return static_cast<qsizetype>(i);
  }
  // Each chord line looks at its own next non-blank line, so every line is
  // looked at once.
  for (size_t j = 0; j < trimmed.size(); ++j) {
    if (!isChordLine(trimmed[j])) continue;
    size_t next = j + 1;
    while (next < trimmed.size() && trimmed[next].isEmpty()) ++next;
    if (next == trimmed.size()) continue;
    // With two chord lines stacked above a line of words, the first is passed over and the second
    // is the start.
    if (isChordLine(trimmed[next]) || isHeaderMarker(trimmed[next])) continue;
    return static_cast<qsizetype>(j);
  }
  return std::nullopt;
}

qsizetype fallbackHeaderEnd(const QStringList& lines) {
  qsizetype marker = -1;
  // Counts non-marker lines since the last marker, or since the top. For 'About', 'x', 'Comments',
  // 'a', 'b', 'c' the last marker is at 2 and 'c' is the third other line in a row, which stops
  // the scan; 3 comes back, so 'x' falls inside the header.
  int others = 0;
  int seen = 0;
  for (qsizetype i = 0; i < lines.size() && seen < 40; ++i) {
    const QString trimmed = trimShared(lines[i]);
    if (trimmed.isEmpty()) continue;
    ++seen;
    if (isHeaderMarker(trimmed)) {
      marker = i;
      others = 0;
    } else if (others == 2) {
      break;
    } else {
      ++others;
    }
  }
  return marker + 1;
}

QString stripPageFurniture(const QString& text, bool preserveChartContent, bool stripWebBoundaries) {
  if (trimShared(text).isEmpty()) return text;
  const QStringList lines = importLines(text);
  const bool hasVerbatimBlock = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    const auto name = verbatimName(line);
    return name && isVerbatimSectionOpener(*name);
  });
  const std::optional<qsizetype> start = chartStart(lines);
  const qsizetype fallbackEnd = start ? 0 : fallbackHeaderEnd(lines);
  // The start line itself is not tested, so a chart that begins at index 0 has no site header.
  const bool siteHeader = start ? std::any_of(lines.begin(), lines.begin() + *start,
                                              [](const QString& line) { return isHeaderMarker(trimShared(line)); })
                                : fallbackEnd > 0;

  // The cautious route. A tab or grid block anywhere in the text leads here, because the full
  // route does not follow blocks and would drop matching lines inside them.
  if (!stripWebBoundaries || hasVerbatimBlock || (preserveChartContent && !siteHeader)) {
    QStringList kept;
    bool verbatim = false;
    for (const QString& line : lines) {
      // `kept` must hold a line first, so that 'Comments' at the very top does not end the text
      // with nothing left; it is copied instead.
      if (stripWebBoundaries && !verbatim && !kept.isEmpty() && isWebBoundary(line)) break;
      if (verbatim || !isInlineFurniture(line)) kept.push_back(line);
      // The state changes after the line was handled, so it applies from the next line on. Any
      // closer ends any block, and a block without a closer runs to the end of the text, which
      // also switches off the footer cut.
      if (const auto name = verbatimName(line)) {
        if (isVerbatimSectionOpener(*name)) verbatim = true;
        if (isVerbatimSectionCloser(*name)) verbatim = false;
      }
    }
    // Lines are dropped here but not altered, so equal counts mean an unchanged text, whose "\r\n"
    // ends then survive.
    return kept.size() == lines.size() ? text : kept.join(u'\n');
  }

  static thread_local const EcmaRegex directiveLine(QStringLiteral("^\\{[^}]*\\}$"));
  const qsizetype headerEnd = start ? *start : fallbackEnd;
  qsizetype bodyEnd = lines.size();
  for (qsizetype k = headerEnd; k < lines.size(); ++k) {
    if (!isWebBoundary(lines[k])) continue;
    if (k > headerEnd) bodyEnd = k;
    break;
  }
  QStringList result;
  // Directives such as '{title: X}' are carried over from the header and stand ahead of the body.
  for (qsizetype k = 0; k < headerEnd; ++k) {
    const QString trimmed = trimShared(lines[k]);
    if (directiveLine.hasMatch(trimmed)) result.push_back(trimmed);
  }
  for (qsizetype k = headerEnd; k < bodyEnd; ++k) {
    if (!isInlineFurniture(lines[k])) result.push_back(lines[k]);
  }
  const auto blank = [](const QString& line) { return trimShared(line).isEmpty(); };
  while (!result.isEmpty() && blank(result.front())) result.pop_front();
  while (!result.isEmpty() && blank(result.back())) result.pop_back();
  // When nothing is left, the input comes back rather than an empty chart. Comparing sizes alone
  // would not prove the text unchanged: a header made wholly of directives keeps its line count
  // although its lines were trimmed.
  if (result.isEmpty() || (headerEnd == 0 && bodyEnd == lines.size() && result.size() == lines.size())) return text;
  return result.join(u'\n');
}

}  // namespace qv
