#include "chordpro/notation.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "core/text.h"
#include "core/trimmed_view.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <functional>

namespace qv {
namespace {

// One note name in, its spelling in the other notation out.
using NoteMapper = std::function<QString(const QString&)>;

constexpr char16_t kFlatSign = u'\u266D';
constexpr char16_t kSharpSign = u'\u266F';

// The runs of non-blank characters ("\S+"), left to right, as [start, end).
class TokenWalker {
 public:
  explicit TokenWalker(QStringView text) : text_(text) {}

  bool next() {
    start_ = end_;
    while (start_ < text_.size() && isPatternSpace(text_[start_])) ++start_;
    end_ = start_;
    while (end_ < text_.size() && !isPatternSpace(text_[end_])) ++end_;
    return end_ > start_;
  }
  qsizetype start() const { return start_; }
  qsizetype end() const { return end_; }
  QString token() const { return text_.mid(start_, end_ - start_).toString(); }

 private:
  QStringView text_;
  qsizetype start_ = 0;
  qsizetype end_ = 0;
};

const EcmaRegex& germanNotePattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("(^|/)H(?![#b\\u266F\\u266D])"));
  return pattern;
}

// Whether the quality is made only of chord-quality material: the shape
// "^(?:maj|major|min|minor|m|M|dim|aug|sus|add|dom|delta|halfdim|ma|mi|o|Δ|
// [0-9#b()+\-,°ø/])*$", wider than the parser's (spelled-out qualities and a
// slash are accepted). Decided by the positions a run of those pieces can
// reach: a scan, because it runs for every chord of every displayed chart.
bool hasWideChordQualityShape(QStringView quality) {
  static constexpr std::array<QStringView, 16> words = {u"maj",     u"major", u"min", u"minor", u"m",   u"M",
                                                        u"dim",     u"aug",   u"sus", u"add",   u"dom", u"delta",
                                                        u"halfdim", u"ma",    u"mi",  u"o"};
  static constexpr QStringView signs = u"0123456789#b()+-,/\u00B0\u00F8\u0394";
  QVarLengthArray<bool, 32> reachable(quality.size() + 1, false);
  reachable[0] = true;
  for (qsizetype i = 0; i < quality.size(); ++i) {
    if (!reachable[i]) continue;
    if (signs.contains(quality[i])) reachable[i + 1] = true;
    const QStringView rest = quality.mid(i);
    for (QStringView word : words) {
      if (rest.startsWith(word)) reachable[i + word.size()] = true;
    }
  }
  return reachable[quality.size()];
}

const EcmaRegex& onSongKeyLinePattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^(key\\s*:\\s*)(.+)$"), {.caseInsensitive = true});
  return pattern;
}

bool holdsBOrH(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c == u'B' || c == u'H'; });
}

// The length of the note name at the start; an H never takes a sign.
qsizetype noteLength(QStringView text) {
  if (text.isEmpty()) return 0;
  if (text[0] == u'H') return 1;
  if (text[0] < u'A' || text[0] > u'G') return 0;
  if (text.size() > 1) {
    const QChar sign = text[1];
    if (sign == u'#' || sign == u'b' || sign == kSharpSign || sign == kFlatSign) return 2;
  }
  return 1;
}

bool isStandardChordToken(const QString& text) {
  const Chord chord = Chord::parse(text);
  return chord.root() && hasWideChordQualityShape(chord.quality());
}

QString displayNote(const QString& note, ChordNotation notation) {
  if (notation == ChordNotation::standard) return note;
  if (note == u"B") return QStringLiteral("H");
  if (note == u"Bb" || note == u"B\u266D") return QStringLiteral("B");
  return note;
}

QString readNote(const QString& note, ChordNotation notation) {
  if (note == u"H") return QStringLiteral("B");
  if (note == u"B" && notation == ChordNotation::german) return QStringLiteral("Bb");
  return note;
}

NoteMapper displayRule(ChordNotation notation) {
  return [notation](const QString& note) { return displayNote(note, notation); };
}

NoteMapper readRule(ChordNotation notation) {
  return [notation](const QString& note) { return readNote(note, notation); };
}

// How a token is found to be a chord: in standard notation, in either
// notation (German input), or not at all because the caller already knows.
enum class ChordTest { standard, eitherNotation, alreadyChecked };

ChordTest chordTestFor(bool germanInput) { return germanInput ? ChordTest::eitherNotation : ChordTest::standard; }

// Re-spells the root and a bare-note bass of a chord token; anything that is
// no chord, or does not change, comes back as the token itself. The blanks
// around the token are kept.
QString respellToken(const QString& token, const NoteMapper& mapper, ChordTest test) {
  const QStringView view = trimmedView(token);
  if (view.isEmpty() || !holdsBOrH(view)) return token;
  const QString t = view.size() == token.size() ? token : view.toString();
  if (test == ChordTest::standard && !isStandardChordToken(t)) return token;
  if (test == ChordTest::eitherNotation && !isChordToken(t)) return token;
  const qsizetype rootLength = t.startsWith(u'H') ? 1 : noteLength(t);
  QString rest = t.mid(rootLength);
  const qsizetype slash = rest.lastIndexOf(u'/');
  if (slash >= 0) {
    const QString bass = rest.mid(slash + 1);
    if (!bass.isEmpty() && noteLength(bass) == bass.size()) rest = rest.left(slash + 1) + mapper(bass);
  }
  const QString result = mapper(t.left(rootLength)) + rest;
  if (result == t) return token;
  const qsizetype begin = view.data() - token.constData();
  return token.left(begin) + result + token.mid(begin + view.size());
}

bool isNoChordWord(const QString& token) {
  const QString upper = token.toUpper();
  return upper == u"N.C." || upper == u"NC" || upper == u"N/C";
}

// A token of two or more characters in brackets stands for what is inside.
bool isBracketed(const QString& token) { return token.size() > 1 && token.startsWith(u'[') && token.endsWith(u']'); }

// Whether every blank-separated token of the trimmed line is a chord (or a
// no-chord word): a line of chords over lyrics.
bool isChordLine(const QString& trimmedLine) {
  if (trimmedLine.isEmpty()) return false;
  TokenWalker tokens(trimmedLine);
  while (tokens.next()) {
    QString token = tokens.token();
    if (isBracketed(token)) token = token.mid(1, token.size() - 2);
    if (!isChordToken(token) && !isNoChordWord(token)) return false;
  }
  return true;
}

// Re-spells every token of a chord line (isChordLine said yes). A token that
// grew eats blanks from the following gaps (one blank always stays), so the
// chords after it keep their columns over the lyrics.
QString respellChordLine(const QString& line, const NoteMapper& mapper) {
  // Every token with a B or H is a chord; the no-chord words hold neither.
  constexpr ChordTest checked = ChordTest::alreadyChecked;
  QString out;
  qsizetype position = 0;
  qsizetype extra = 0;
  TokenWalker tokens(line);
  while (tokens.next()) {
    QStringView gap = QStringView(line).mid(position, tokens.start() - position);
    if (gap.size() >= 2 && extra > 0) {
      const qsizetype removed = std::min(gap.size() - 1, extra);
      gap = gap.mid(removed);
      extra -= removed;
    }
    out += gap;
    const QString token = tokens.token();
    const QString rewritten = isBracketed(token)
                                  ? u'[' + respellToken(token.mid(1, token.size() - 2), mapper, checked) + u']'
                                  : respellToken(token, mapper, checked);
    extra += std::max<qsizetype>(0, rewritten.size() - token.size());
    out += rewritten;
    position = tokens.end();
  }
  out += QStringView(line).mid(position);
  return out;
}

// Every "[...]" without "[", "]" or a line break inside gets its inner text
// re-spelled, so lyrics and labels such as '[Bridge]' stay as they are.
QString respellBrackets(const QString& line, const NoteMapper& mapper, bool germanInput) {
  QString out;
  qsizetype copied = 0;
  qsizetype open = line.indexOf(u'[');
  while (open >= 0) {
    qsizetype close = open + 1;
    while (close < line.size() && line[close] != u'[' && line[close] != u']' && line[close] != u'\n') ++close;
    if (close == line.size()) break;
    if (line[close] != u']') {
      open = line.indexOf(u'[', open + 1);
      continue;
    }
    const QString inner = line.mid(open + 1, close - open - 1);
    const QString respelled = respellToken(inner, mapper, chordTestFor(germanInput));
    if (respelled != inner) {
      out += QStringView(line).mid(copied, open + 1 - copied);
      out += respelled;
      copied = close;
    }
    open = line.indexOf(u'[', close + 1);
  }
  if (copied == 0) return line;
  out += QStringView(line).mid(copied);
  return out;
}

// The line with a plain 'Key: X' key re-spelled, or the line itself.
QString respellKeyLine(const QString& line, const QString& trimmedLine, const NoteMapper& mapper) {
  // The pattern opens with "key"; other lines skip it.
  const QChar first = trimmedLine.isEmpty() ? QChar() : trimmedLine.front();
  if (first != u'k' && first != u'K' && first.unicode() < 0x80) return line;
  const auto match = onSongKeyLinePattern().match(trimmedLine);
  if (!match.hasMatch()) return line;
  const QString key = match.captured(2);
  const QString respelled = respellToken(key, mapper, ChordTest::eitherNotation);
  if (respelled == key) return line;
  const qsizetype at = line.lastIndexOf(key);
  return line.left(at) + respelled + line.mid(at + key.size());
}

// The value of a {key: ...} line (between its first ":" and its last "}")
// re-spelled, or the line itself when it has no well-formed value.
QString respellKeyDirective(const QString& line, const NoteMapper& mapper, bool germanInput) {
  const qsizetype colon = line.indexOf(u':');
  const qsizetype close = line.lastIndexOf(u'}');
  if (colon < 0 || colon >= close) return line;
  const QString value = line.mid(colon + 1, close - colon - 1);
  const QString respelled = respellToken(value, mapper, chordTestFor(germanInput));
  if (respelled == value) return line;
  return line.left(colon + 1) + respelled + line.mid(close);
}

struct ChartMapping {
  const NoteMapper& mapper;
  bool chordLines = false;
  bool germanInput = false;
};

// Walks the chart line by line. Tab and grid blocks ({start_of_tab} or
// {start_of_grid} to either closer) are never touched.
class ChartMapper {
 public:
  explicit ChartMapper(const ChartMapping& mapping) : mapping_(mapping) {}

  // The line as mapped; the same string when nothing changed.
  QString mapLine(const QString& line) {
    const QStringView view = trimmedView(line);
    // Only a line within braces can be a directive; others skip the lookup.
    if (view.size() >= 2 && view.front() == u'{' && view.back() == u'}') {
      if (const auto name = directiveRawName(view.toString())) return mapDirective(line, *name);
    }
    if (inBlock_ || view.startsWith(u'#') || !holdsBOrH(line)) return line;
    const QString trimmed = view.toString();
    if (mapping_.chordLines && isChordLine(trimmed)) return respellChordLine(line, mapping_.mapper);
    if (line.contains(u'[')) return respellBrackets(line, mapping_.mapper, mapping_.germanInput);
    if (mapping_.chordLines) return respellKeyLine(line, trimmed, mapping_.mapper);
    return line;
  }

 private:
  QString mapDirective(const QString& line, const QString& rawName) {
    const QString name = canonicalDirectiveName(rawName);
    if (name == u"start_of_tab" || name == u"start_of_grid") {
      inBlock_ = true;
    } else if (name == u"end_of_tab" || name == u"end_of_grid") {
      inBlock_ = false;
    } else if (!inBlock_ && name == u"key") {
      return respellKeyDirective(line, mapping_.mapper, mapping_.germanInput);
    }
    return line;
  }

  const ChartMapping& mapping_;
  bool inBlock_ = false;
};

// Lines are rebuilt only from the first line that changed on; a chart in
// which nothing changed is returned as the given string.
QString mapChart(const QString& text, const ChartMapping& mapping) {
  if (!holdsBOrH(text)) return text;
  ChartMapper mapper(mapping);
  QString out;
  bool changed = false;
  qsizetype start = 0;
  while (true) {
    const qsizetype newline = text.indexOf(u'\n', start);
    const qsizetype end = newline < 0 ? text.size() : newline;
    const QString line = text.mid(start, end - start);
    const QString mapped = mapper.mapLine(line);
    if (!changed && mapped != line) {
      out.reserve(text.size() + text.size() / 8);
      out = text.left(start);
      changed = true;
    }
    if (changed) out += mapped;
    if (newline < 0) break;
    if (changed) out += u'\n';
    start = newline + 1;
  }
  return changed ? out : text;
}

bool isGermanB(const std::optional<QString>& note) { return note && (*note == u"B" || *note == u"Bb"); }

}  // namespace

QString toString(ChordNotation notation) {
  return notation == ChordNotation::german ? QStringLiteral("ChordNotation.german")
                                           : QStringLiteral("ChordNotation.standard");
}

QString displayChart(const QString& chart, ChordNotation notation) {
  if (notation == ChordNotation::standard) return chart;
  const NoteMapper mapper = displayRule(notation);
  return mapChart(chart, {.mapper = mapper});
}

QString storageChart(const QString& chart, ChordNotation notation) {
  return notation == ChordNotation::german ? readChart(chart) : chart;
}

QString readChart(const QString& chart) {
  const NoteMapper mapper = readRule(ChordNotation::german);
  return mapChart(chart, {.mapper = mapper, .germanInput = true});
}

ImportSourceReading readImportSource(const QString& text, bool ugSource) {
  ImportSourceReading reading;
  const ChordNotation notation = ugSource ? ChordNotation::standard : ChordNotation::german;
  const NoteMapper mapper = [&reading, notation](const QString& note) {
    if (note == u"B") reading.hasBareB = true;
    if (note == u"H") reading.hasH = true;
    return readNote(note, notation);
  };
  reading.text = mapChart(text, {.mapper = mapper, .chordLines = true, .germanInput = true});
  return reading;
}

QString displayKey(const QString& key, ChordNotation notation) {
  if (notation == ChordNotation::standard) return key;
  return respellToken(key, displayRule(notation), ChordTest::standard);
}

QString readKey(const QString& key, ChordNotation notation) {
  if (notation == ChordNotation::standard) return key;
  return respellToken(key, readRule(notation), ChordTest::eitherNotation);
}

QString displayChord(const Chord& chord, ChordNotation notation) {
  if (notation == ChordNotation::standard) return chord.text();
  if (!chord.root()) return chord.raw();
  if (!isGermanB(chord.root()) && !isGermanB(chord.bass())) return chord.text();
  if (!hasWideChordQualityShape(chord.quality())) return chord.text();
  QString out = displayNote(*chord.root(), notation) + chord.quality();
  if (chord.bass()) out += u'/' + displayNote(*chord.bass(), notation);
  return out;
}

bool isChordToken(const QString& token) {
  const QStringView view = trimmedView(token);
  QString t = view.size() == token.size() ? token : view.toString();
  if (t.contains(u'H')) {
    t = germanNotePattern().replaceAll(t, [](const EcmaMatch& m) { return m.captured(1) + u'B'; });
  }
  return isStandardChordToken(t);
}

}  // namespace qv
