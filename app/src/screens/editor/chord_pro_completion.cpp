/*
 * Answers, from text and a caret offset alone, what the chart field can suggest or explain. One
 * pair of functions finds an unclosed bracket before the caret and builds the chord list for what
 * was typed after it; another finds the finished directive or chord around the caret. Chords are
 * parsed in standard notation and shown in the caller's, and suggestionOf is the common gate that
 * drops a chord without a root or a known quality. chartChordSuggestions is meant to run first, as
 * its result is an input of matchChordSuggestions.
 */
#include "screens/editor/chord_pro_completion.h"

#include "chordpro/chordpro_parser.h"
#include "chords/chord_semantics.h"

#include <QHash>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

std::optional<ChordSuggestion> suggestionOf(const Chord& chord, ChordNotation notation) {
  if (!chord.root()) return std::nullopt;
  std::optional<QString> key = normalizeQuality(chord.quality());
  if (!key) return std::nullopt;
  return ChordSuggestion{chord, *key, notation};
}

// The typed accidental with the music signs written as "#" and "b".
QString plainAccidentals(QString text) {
  text.replace(u'♯', u'#');
  text.replace(u'♭', u'b');
  return text;
}

bool isAccidental(QChar c) { return c == u'#' || c == u'b' || c == u'♯' || c == u'♭'; }

}  // namespace

int chordProCompletionTrigger(QStringView text, qsizetype caret) {
  if (caret <= 0 || caret > text.size()) return -1;
  // One budget serves both loops, so a long search backwards leaves less for the look ahead.
  // Running out counts as no trigger.
  int budget = kCompletionTriggerBudget;
  bool separated = false;
  qsizetype candidate = -1;
  for (qsizetype i = caret - 1; i >= 0 && candidate < 0; --i) {
    if (budget-- == 0) return -1;
    const QChar c = text[i];
    if (isLineBreak(c) || c == u']' || c == u'}') return -1;
    // A separator rules out the bracket behind it: in "[Am x" with the caret at the end, the blank
    // is met before the "[" and the result is -1.
    if (c == u' ' || c == u'\t' || c == u':') {
      separated = true;
    } else if (c == u'[' || c == u'{') {
      if (separated) return -1;
      candidate = i;
    }
  }
  if (candidate < 0) return -1;
  // Looks ahead for a bracket that is already closed. With the caret after "m", "[Am]" gives -1,
  // while "[Am [C]" stops at the second "[" and gives 0.
  for (qsizetype i = caret; i < text.size(); ++i) {
    if (budget-- == 0) return -1;
    const QChar c = text[i];
    if (c == u']' || c == u'}') return -1;
    if (isLineBreak(c) || c == u'[' || c == u'{') break;
  }
  return int(candidate);
}

std::optional<ChordProDirectiveAtCaret> chordProDirectiveAtCaret(const QString& text, qsizetype caret) {
  if (caret < 0 || caret > text.size()) return std::nullopt;
  // Caret 0 is handled apart because a start of -1 makes lastIndexOf search from the end of the
  // text.
  const qsizetype lineStart = caret == 0 ? 0 : text.lastIndexOf(u'\n', caret - 1) + 1;
  qsizetype lineEnd = text.indexOf(u'\n', caret);
  if (lineEnd < 0) lineEnd = text.size();
  const QString line = text.mid(lineStart, lineEnd - lineStart);
  const std::optional<QString> name = directiveRawName(line.trimmed());
  if (!name) return std::nullopt;
  // The name was read from the trimmed line, but the brackets are sought in the untrimmed one so
  // that the offsets fit the text. For "  {c: x}" on a line starting at 10, start is 12 and end is
  // 18.
  const qsizetype open = line.indexOf(u'{');
  const qsizetype close = line.lastIndexOf(u'}');
  if (open < 0 || close < open) return std::nullopt;
  const qsizetype start = lineStart + open;
  const qsizetype end = lineStart + close + 1;
  if (caret < start || caret > end) return std::nullopt;
  std::optional<ChordProDirectiveInfo> info = chordProDirectiveInfo(*name);
  if (!info) return std::nullopt;
  return ChordProDirectiveAtCaret{std::move(*info), start, end};
}

QString ChordSuggestion::text() const { return displayChord(chord, notation); }

std::optional<QString> ChordSuggestion::bassText() const {
  if (!chord.bass()) return std::nullopt;
  return displayKey(*chord.bass(), notation);
}

QList<ChordSuggestion> chartChordSuggestions(const QString& text, ChordNotation notation) {
  const QString standard = storageChart(text, notation);
  QHash<QString, int> counts;
  QStringList order;
  qsizetype at = 0;
  while ((at = standard.indexOf(u'[', at)) >= 0) {
    qsizetype end = at + 1;
    while (end < standard.size() && standard[end] != u']' && standard[end] != u'\n') ++end;
    // Skips "[]" and a bracket that meets a line feed or the end of the text first. Since end is
    // past the bracket, the search moves on each time.
    if (end >= standard.size() || standard[end] != u']' || end == at + 1) {
      at = end;
      continue;
    }
    const Chord chord = Chord::parse(standard.mid(at + 1, end - at - 1).trimmed());
    at = end + 1;
    if (!suggestionOf(chord, notation)) continue;
    // The key is spelled as a chord because the output loop parses it back; a different bass makes
    // a different key.
    QString key = *chord.root() + chord.quality();
    if (chord.bass()) key += u'/' + *chord.bass();
    auto found = counts.find(key);
    if (found == counts.end()) {
      counts.insert(key, 1);
      order.push_back(key);
    } else {
      ++*found;
    }
  }
  // order holds first appearances and the sort is stable, so "[G][C][C][G][Am]" gives G, C, Am.
  std::stable_sort(order.begin(), order.end(),
                   [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
  QList<ChordSuggestion> out;
  out.reserve(order.size());
  for (const QString& key : order) {
    if (std::optional<ChordSuggestion> suggestion = suggestionOf(Chord::parse(key), notation)) {
      out.push_back(std::move(*suggestion));
    }
  }
  return out;
}

QList<ChordSuggestion> matchChordSuggestions(const QString& typed, const QList<ChordSuggestion>& chartChords,
                                             ChordNotation notation) {
  if (typed.isEmpty() || typed.contains(u'/')) return {};
  if (std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.isSpace(); })) return {};
  const QChar letter = typed[0].toUpper();
  if (letter < u'A' || letter > u'H') return {};
  // A second character that is an accidental belongs to the root: "bb7" splits into the root "Bb"
  // and the rest "7".
  const qsizetype rootLength = typed.size() > 1 && isAccidental(typed[1]) ? 2 : 1;
  const QString typedRoot = plainAccidentals(QString(letter) + typed.mid(1, rootLength - 1));
  const QString standardRoot = readKey(typedRoot, notation);
  // The root is read in the user's notation and written back in it, so the prefix is comparable
  // with the displayed texts. Both sides are lowercased, so "am" and "AM" find the same chords.
  const QString prefix = (displayKey(standardRoot, notation) + plainAccidentals(typed.mid(rootLength))).toLower();

  QList<ChordSuggestion> out;
  QStringList texts;
  for (const ChordSuggestion& chord : chartChords) {
    const QString shown = chord.text();
    if (shown.toLower().startsWith(prefix)) {
      out.push_back(chord);
      texts.push_back(shown);
    }
  }
  for (const QString& quality : canonicalQualities()) {
    const Chord chord = Chord::parse(standardRoot + preferredQualitySpelling(quality).value_or(QString()));
    std::optional<ChordSuggestion> suggestion = suggestionOf(chord, notation);
    if (!suggestion) continue;
    const QString shown = suggestion->text();
    // A chord already listed from the chart is not offered a second time under the same text.
    if (!shown.toLower().startsWith(prefix) || texts.contains(shown)) continue;
    out.push_back(std::move(*suggestion));
    texts.push_back(shown);
  }
  return out;
}

std::optional<ChordAtCaret> chordAtCaret(const QString& text, qsizetype caret, ChordNotation notation) {
  if (caret <= 0 || caret > text.size()) return std::nullopt;
  // Searching from caret - 1 backwards and from caret forwards sets the edges: in "x[Am]" carets 2
  // to 4 are inside, 1 and 5 are not. The result there is start 1, end 5.
  const qsizetype open = text.lastIndexOf(u'[', caret - 1);
  if (open < 0 || text.lastIndexOf(u']', caret - 1) > open) return std::nullopt;
  const qsizetype close = text.indexOf(u']', caret);
  if (close < 0) return std::nullopt;
  const QString inner = text.mid(open + 1, close - open - 1);
  if (inner.contains(u'\n') || inner.contains(u'\r')) return std::nullopt;
  std::optional<ChordSuggestion> suggestion = suggestionOf(Chord::parse(readKey(inner.trimmed(), notation)), notation);
  if (!suggestion) return std::nullopt;
  return ChordAtCaret{std::move(*suggestion), open, close + 1};
}

}  // namespace qv
