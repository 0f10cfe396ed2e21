/*
 * Scores between 0 and 1 how much an extracted text resembles a song chart. scoreChartLikeness
 * drops blank lines, sets page furniture and boilerplate aside and hands the rest to countBody,
 * which puts each line into one class and tallies it. The tallies become weighted signals, some
 * raising and some lowering a base of 0.2, and the clamped sum is the score. The signals are kept
 * with the result so that toString can show how it came about.
 */
#include "import/chart_likeness.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "import/chord_line.h"
#include "import/import_text.h"
#include "import/page_furniture.h"
#include "import/section_label.h"

#include <QChar>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Calls `visit` with each code point; a lone surrogate is visited as itself.
template <typename Visit>
bool allCodePoints(QStringView text, Visit visit) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t point = text[i].unicode();
    // Musical symbols beyond the 16-bit range arrive as surrogate pairs and must be joined, or
    // isGlyphPoint could never match them.
    if (QChar::isHighSurrogate(point) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      point = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (!visit(point)) return false;
  }
  return true;
}

bool isGlyphPoint(char32_t point) {
  return (point >= 0xE000 && point <= 0xF8FF) || (point >= 0x1D100 && point <= 0x1D1FF) ||
         (point >= 0x2669 && point <= 0x266F) || (point >= 0x80 && point <= 0xFF);
}

// One ASCII digit rules a token out, and at least one letter is needed: "don't," is a word, "x2"
// and "---" are not.
bool isWordToken(QStringView token) {
  bool letter = false;
  const bool noDigit = allCodePoints(token, [&letter](char32_t point) {
    if (point >= u'0' && point <= u'9') return false;
    // A lone surrogate is no letter: QChar::isLetter gives false for it.
    letter = letter || QChar::isLetter(point);
    return true;
  });
  return noDigit && letter && !isGlyphToken(token);
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Like the patterns below, one instance per thread, built on first use, so that threads never
// share a regex object.
const EcmaRegex& directivePattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^\\{[^}]*\\}$"));
  return pattern;
}

// A value must follow the colon: "Key: G" matches, a bare "Key:" does not.
const EcmaRegex& fieldLinePattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^(?:key|tempo|capo|time|bpm)\\s*:\\s*\\S"),
                                              EcmaRegex::Flags{.caseInsensitive = true});
  return pattern;
}

const EcmaRegex& inlineChordPattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("\\[([^\\]\\s]{1,12})\\]"));
  return pattern;
}

// Tokens that may stand between chords without making the line something else, such as "|", "/",
// "%", "|:" or "(x2)".
const EcmaRegex& chordFillerPattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^(?:\\|+|/+|%|-|:?\\|\\|?:?|\\(?x\\d+\\)?)$"));
  return pattern;
}

// Most alternatives match anywhere in a line. The page-number forms are anchored to the whole
// line, so "Page 2 of 3" and "2/3" count but a fraction within a lyric does not.
const EcmaRegex& boilerplatePattern() {
  static thread_local const EcmaRegex pattern(
      QStringLiteral("©|\\(c\\)\\s*\\d{4}|\\bcopyright\\b|all rights reserved|used by permission|"
                     "authori[sz]ed for use|licensed (?:to|for)\\b|\\bsecured\\b|\\bpublish(?:ed|er|ing)\\b|"
                     "https?://|www\\.|\\.com\\b|\\bmusic by\\b|\\barranged by\\b|"
                     "^page\\s+\\d+(?:\\s*(?:of|/)\\s*\\d+)?$|^\\d+\\s*/\\s*\\d+$"),
      EcmaRegex::Flags{.caseInsensitive = true});
  return pattern;
}

const EcmaRegex& dynamicPattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^(?:p{1,4}|f{1,4}|mp|mf|sfz?|fz|fp|rfz?)$"));
  return pattern;
}

// Lines that both chord-line tests turn down still qualify when each token is a chord or a filler
// and at least one is a chord. Thus "| G | % |" passes, while "| % |" does not, as it names no
// chord.
bool isChordLikenessLine(const QString& line, const QList<QStringView>& tokens) {
  if (isChordLine(line) || isBracketedChordLine(line)) return true;
  bool anyChord = false;
  for (const QStringView token : tokens) {
    const QString text = token.toString();
    const bool chord = isLikelyChord(text) || isNoChordToken(token);
    if (!chord && !chordFillerPattern().hasMatch(token)) return false;
    anyChord = anyChord || chord;
  }
  return anyChord;
}

bool isScoreMark(QStringView token) {
  // Folding case and dropping dots lets "Rit." match "rit"; the case-sensitive dynamics pattern
  // relies on it as well.
  const QString folded = token.toString().toLower().remove(u'.');
  static const QStringList kMarkWords = {QStringLiteral("ped"),  QStringLiteral("rit"),   QStringLiteral("cresc"),
                                         QStringLiteral("dim"),  QStringLiteral("accel"), QStringLiteral("sim"),
                                         QStringLiteral("loco"), QStringLiteral("8va"),   QStringLiteral("8vb"),
                                         QStringLiteral("15ma")};
  if (kMarkWords.contains(folded) || dynamicPattern().hasMatch(folded)) return true;
  if (token.size() > 3) return false;
  bool digit = false;
  bool letterOrDigit = false;
  allCodePoints(token, [&](char32_t point) {
    const bool isDigit = point >= u'0' && point <= u'9';
    digit = digit || isDigit;
    letterOrDigit = letterOrDigit || isDigit || QChar::isLetter(point);
    return true;
  });
  // Short tokens are marks when they hold a digit or have neither letter nor digit: "3" and "--"
  // count, "oh" does not. Longer ones such as "1999" have already been turned away.
  return digit || !letterOrDigit;
}

qsizetype nonSpaceLength(const QString& line) {
  return std::count_if(line.begin(), line.end(), [](QChar c) { return !isPatternSpace(c); });
}

// The line without its inline chords whose name is a likely chord, trimmed;
// `removed` tells whether one was.
QString withoutInlineChords(const QString& line, bool* removed) {
  *removed = false;
  const QString stripped = inlineChordPattern().replaceAll(line, [removed](const EcmaMatch& match) {
    // A bracket that is no likely chord is put back unchanged. Chords vanish without a space in
    // their place, so "A[G]mazing" becomes the whole word "Amazing" for the lyric test.
    if (!isLikelyChord(match.captured(1))) return match.captured(0);
    *removed = true;
    return QString();
  });
  return trimUnicode(stripped);
}

// Tallies over the body lines. A lyric line counts as chorded with a chord line right above it or
// a chord inside it, but only the former resolves a chord line, so resolvedChords never exceeds
// chordLines or chordedLyrics. Word tokens and score marks come only from lines that are no
// directive, label or chord line.
struct BodyCounts {
  qsizetype characters = 0;
  qsizetype tokens = 0;
  qsizetype glyphTokens = 0;
  qsizetype directives = 0;
  qsizetype sectionLabels = 0;
  qsizetype chordLines = 0;
  qsizetype lyricLines = 0;
  qsizetype chordedLyrics = 0;
  qsizetype resolvedChords = 0;
  qsizetype wordTokens = 0;
  qsizetype scoreMarks = 0;
};

// The first matching class wins, so the order of the tests matters. `afterChordLine` speaks only
// of the line directly above: two chord lines followed by one lyric line give chordLines 2 and
// resolvedChords 1, leaving one orphan.
BodyCounts countBody(const QStringList& body) {
  BodyCounts n;
  bool afterChordLine = false;
  for (const QString& line : body) {
    const QList<QStringView> tokens = lineTokens(line);
    n.characters += nonSpaceLength(line);
    n.tokens += tokens.size();
    n.glyphTokens += std::count_if(tokens.begin(), tokens.end(), isGlyphToken);
    if (directivePattern().hasMatch(line) || fieldLinePattern().hasMatch(line)) {
      ++n.directives;
      afterChordLine = false;
    } else if (standaloneNonChordBracketLabel(line) || plainSectionLabel(line)) {
      ++n.sectionLabels;
      afterChordLine = false;
    } else if (isChordLikenessLine(line, tokens)) {
      ++n.chordLines;
      afterChordLine = true;
    } else {
      bool inlineChord = false;
      if (isLyricLine(withoutInlineChords(line, &inlineChord))) {
        ++n.lyricLines;
        if (afterChordLine || inlineChord) ++n.chordedLyrics;
        if (afterChordLine) ++n.resolvedChords;
      }
      for (const QStringView token : tokens) {
        // Glyph tokens have a signal of their own, so they are kept out of the score-mark ratio.
        if (isGlyphToken(token)) continue;
        ++n.wordTokens;
        if (isScoreMark(token)) ++n.scoreMarks;
      }
      // Cleared even when the line was no lyric line: a chord line above the short "Oh yeah" stays
      // an orphan.
      afterChordLine = false;
    }
  }
  return n;
}

}  // namespace

QString chartSignalName(ChartSignal signal) {
  switch (signal) {
    case ChartSignal::chordsOverLyrics: return QStringLiteral("chordsOverLyrics");
    case ChartSignal::lyricLines: return QStringLiteral("lyricLines");
    case ChartSignal::sectionLabels: return QStringLiteral("sectionLabels");
    case ChartSignal::directives: return QStringLiteral("directives");
    case ChartSignal::textDensity: return QStringLiteral("textDensity");
    case ChartSignal::orphanChords: return QStringLiteral("orphanChords");
    case ChartSignal::shortTokens: return QStringLiteral("shortTokens");
    case ChartSignal::boilerplate: return QStringLiteral("boilerplate");
    case ChartSignal::sparseText: return QStringLiteral("sparseText");
    case ChartSignal::musicGlyphs: return QStringLiteral("musicGlyphs");
  }
  return {};
}

QString ChartLikeness::toString() const {
  QStringList parts;
  for (const auto& [signal, value] : signalValues)
    parts << chartSignalName(signal) + u' ' + QString::number(value, 'f', 2);
  return QStringLiteral("ChartLikeness(") + QString::number(score, 'f', 2) + QStringLiteral(", ") +
         parts.join(QStringLiteral(", ")) + u')';
}

ChartLikeness scoreChartLikeness(const QString& text, int pages) {
  QStringList kept;
  for (const QString& line : QString(text).remove(u'\r').split(u'\n')) {
    QString trimmed = trimUnicode(line);
    if (!trimmed.isEmpty()) kept.push_back(std::move(trimmed));
  }
  if (kept.isEmpty()) return ChartLikeness{};

  QHash<QString, qsizetype> furnitureCounts;
  // Despite its name, the table counts the lines that survive the stripping, so that equal lines
  // can be told apart by number.
  for (const QString& line : stripPageFurniture(kept.join(u'\n')).split(u'\n')) {
    const QString trimmed = trimUnicode(line);
    if (!trimmed.isEmpty()) ++furnitureCounts[trimmed];
  }
  QStringList body;
  qsizetype boilerplateLines = 0;
  for (const QString& line : kept) {
    auto count = furnitureCounts.find(line);
    // Each kept line uses up one surviving copy. If a footer occurs three times and stripping
    // leaves one, the first goes on to the body and the other two count as boilerplate. A line
    // that stripping altered is not found and counts as boilerplate too.
    const bool filtered = count == furnitureCounts.end() || *count == 0;
    if (!filtered) --*count;
    const bool boilerplate = boilerplatePattern().hasMatch(line);
    if (filtered || boilerplate) {
      ++boilerplateLines;
    } else {
      body.push_back(line);
    }
  }

  const BodyCounts n = countBody(body);
  // The lower bound of 1 avoids a division by zero when all lines were set aside; a page count
  // below 1 is likewise taken as one page.
  const double lyricRatio =
      static_cast<double>(n.lyricLines) / static_cast<double>(std::max<qsizetype>(body.size(), 1));
  const double density = static_cast<double>(n.characters) / std::max(pages, 1);
  ChartLikeness result;
  auto record = [&result](ChartSignal signal, double value) {
    // Values that would round to 0.00 are left out, both from the listing and from the sum.
    if (std::abs(value) >= 0.005) result.signalValues.set(signal, value);
  };
  auto ratio = [](qsizetype a, qsizetype b) { return static_cast<double>(a) / static_cast<double>(b); };
  // The last factor damps the signal when lyrics are rare. With 10 lyric lines among 20 body
  // lines, 8 of them chorded, the ratio 0.5 reaches the full factor and the signal is 0.8 * 0.55 =
  // 0.44.
  if (n.lyricLines > 0)
    record(ChartSignal::chordsOverLyrics, ratio(n.chordedLyrics, n.lyricLines) * 0.55 * clamp01(lyricRatio / 0.3));
  record(ChartSignal::lyricLines, clamp01(lyricRatio / 0.4) * 0.15);
  record(ChartSignal::sectionLabels, clamp01(static_cast<double>(n.sectionLabels) / 2) * 0.1);
  record(ChartSignal::directives, clamp01(static_cast<double>(n.directives) / 2) * 0.15);
  record(ChartSignal::textDensity, clamp01(density / 600) * 0.05);
  if (n.chordLines > 0) record(ChartSignal::orphanChords, -0.35 * ratio(n.chordLines - n.resolvedChords, n.chordLines));
  if (n.wordTokens > 0) record(ChartSignal::shortTokens, -0.4 * clamp01(ratio(n.scoreMarks, n.wordTokens) / 0.3));
  // Up to 30 % of boilerplate costs nothing and from 70 % on the full 0.4 is taken off; half the
  // lines give (0.5 - 0.3) / 0.4 = 0.5, thus -0.2.
  record(ChartSignal::boilerplate, -0.4 * clamp01((ratio(boilerplateLines, kept.size()) - 0.3) / 0.4));
  // Without the condition the term would turn into a bonus above 150 characters a page. At 75 it
  // is -0.125.
  if (density < 150) record(ChartSignal::sparseText, -0.25 * (1 - density / 150));
  if (n.tokens > 0) record(ChartSignal::musicGlyphs, -0.5 * clamp01(ratio(n.glyphTokens, n.tokens) / 0.1));
  // The positive signals can add up to 1.0 on top of the base, so the sum can reach 1.2 and has to
  // be clamped.
  double sum = 0.2;
  for (const auto& [signal, value] : result.signalValues) sum += value;
  result.score = clamp01(sum);
  return result;
}

// Every code point must be a glyph, so "café" is no glyph token, but a lone "à" is, since it lies
// in the Latin-1 range. An empty view passes.
bool isGlyphToken(QStringView token) { return allCodePoints(token, isGlyphPoint); }

bool isLyricLine(QStringView line) {
  if (line.size() < 8 || line.size() > 120) return false;
  const QList<QStringView> tokens = splitAtSpaceRuns(line);
  if (tokens.size() < 3) return false;
  qsizetype words = 0;
  for (const QStringView token : tokens) {
    if (isWordToken(token)) ++words;
  }
  // With few tokens the 80 % leaves little room: of three or four tokens all must be words, of
  // five one may be something else.
  return words >= 0.8 * static_cast<double>(tokens.size());
}

}  // namespace qv
