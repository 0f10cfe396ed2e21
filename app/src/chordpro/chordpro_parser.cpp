#include "chordpro/chordpro_parser.h"

#include "core/ecma_regex.h"
#include "core/text.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>

namespace qv {
namespace {

// Patterns are compiled once per thread, on first use.

const EcmaRegex& gridAttributesPattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^\\{(start_of_grid|sog)\\s+(.+)\\}$"),
                                              {.caseInsensitive = true});
  return pattern;
}

// Whether the quality has the shape
// "^(?:m|min|maj|M|dim|aug|sus|add|[0-9#b()+\-,\u00B0\u00F8])*$": a run of
// those pieces. "m" is the only piece that begins others ("min", "maj"), and
// no piece starts with "in" or "aj", so the longest piece at each place
// decides. A scan, as this runs for every chord cell of a grid.
bool hasChordQualityShape(QStringView quality) {
  static constexpr std::array<QStringView, 7> words = {u"min", u"maj", u"dim", u"aug", u"sus", u"add", u"m"};
  static constexpr QStringView signs = u"0123456789#b()+-,M\u00B0\u00F8";
  for (qsizetype i = 0; i < quality.size();) {
    if (signs.contains(quality[i])) {
      ++i;
      continue;
    }
    const QStringView rest = quality.mid(i);
    const auto word = std::find_if(words.begin(), words.end(), [rest](QStringView w) { return rest.startsWith(w); });
    if (word == words.end()) return false;
    i += word->size();
  }
  return true;
}

constexpr DirectiveAlias kDirectiveAliases[] = {
    {u"t", u"title"},
    {u"st", u"subtitle"},
    {u"c", u"comment"},
    {u"ci", u"comment_italic"},
    {u"cb", u"comment_box"},
    {u"soc", u"start_of_chorus"},
    {u"eoc", u"end_of_chorus"},
    {u"sov", u"start_of_verse"},
    {u"eov", u"end_of_verse"},
    {u"sob", u"start_of_bridge"},
    {u"eob", u"end_of_bridge"},
    {u"sot", u"start_of_tab"},
    {u"eot", u"end_of_tab"},
    {u"sog", u"start_of_grid"},
    {u"eog", u"end_of_grid"},
    {u"np", u"new_page"},
    {u"npp", u"new_physical_page"},
};

const QHash<QString, QString>& shortAliases() {
  static const QHash<QString, QString> aliases = [] {
    QHash<QString, QString> out;
    for (const auto& [alias, name] : kDirectiveAliases) out.insert(alias.toString(), name.toString());
    return out;
  }();
  return aliases;
}

std::optional<SectionKind> openerKind(const QString& name) {
  if (name == u"start_of_verse") return SectionKind::verse;
  if (name == u"start_of_chorus") return SectionKind::chorus;
  if (name == u"start_of_bridge") return SectionKind::bridge;
  if (name == u"start_of_tab") return SectionKind::tab;
  if (name == u"start_of_grid") return SectionKind::grid;
  return std::nullopt;
}

bool isBuiltInCloser(const QString& name) {
  return name == u"end_of_verse" || name == u"end_of_chorus" || name == u"end_of_bridge" || name == u"end_of_tab" ||
         name == u"end_of_grid";
}

std::optional<CommentStyle> commentStyle(const QString& name) {
  if (name == u"comment") return CommentStyle::plain;
  if (name == u"comment_italic") return CommentStyle::italic;
  if (name == u"comment_box") return CommentStyle::box;
  return std::nullopt;
}

std::optional<QString> customSectionName(const QString& name, QStringView prefix) {
  if (!name.startsWith(prefix)) return std::nullopt;
  const QString rest = name.mid(prefix.size());
  if (rest.isEmpty() || rest == u"abc" || rest == u"ly" || rest == u"svg" || rest == u"textblock") return std::nullopt;
  if (rest.contains(u' ') || rest.contains(u'\t')) return std::nullopt;
  return rest;
}

bool isCustomSectionCloser(const QString& name) {
  return !isBuiltInCloser(name) && customSectionName(name, u"end_of_").has_value();
}

// The bar signs ("|", "||", "|.", "|:", ":|", ":|:") and then the fillers
// (".", "%", "%%", "/"), as shared texts: they make up most tokens of a grid.
constexpr int kBarSigns = 6;
const std::array<QString, 10>& gridSigns() {
  static const std::array<QString, 10> signs = {
      QStringLiteral("|"),   QStringLiteral("||"), QStringLiteral("|."), QStringLiteral("|:"), QStringLiteral(":|"),
      QStringLiteral(":|:"), QStringLiteral("."),  QStringLiteral("%"),  QStringLiteral("%%"), QStringLiteral("/")};
  return signs;
}

// The name of a directive line that is not a grid opener with attributes:
// the text between the braces up to the first ":", trimmed.
std::optional<QString> plainDirectiveName(QStringView line) {
  if (line.size() < 2 || !line.startsWith(u'{') || !line.endsWith(u'}')) return std::nullopt;
  const QStringView inner = line.mid(1, line.size() - 2);
  const qsizetype colon = inner.indexOf(u':');
  const QString name = trimUnicode(colon < 0 ? inner : inner.left(colon));
  if (name.isEmpty() || name.contains(u'{') || name.contains(u'}')) return std::nullopt;
  return name;
}

struct Directive {
  QString name;  // canonical
  std::optional<QString> value;
};

// The bounds of `text` without leading and trailing white space.
struct TrimBounds {
  qsizetype begin;
  qsizetype end;
  bool isBlank() const { return begin == end; }
};

TrimBounds trimBounds(QStringView text) {
  qsizetype b = 0;
  qsizetype e = text.size();
  while (b < e && isTrimmableSpace(text[b])) ++b;
  while (e > b && isTrimmableSpace(text[e - 1])) --e;
  return {b, e};
}

// Whether the grid-attribute pattern can match at all: a cheap test that
// keeps the pattern off most directive lines.
bool mayHaveGridAttributes(QStringView line) {
  return line.startsWith(u"{sog", Qt::CaseInsensitive) || line.startsWith(u"{start_of_grid", Qt::CaseInsensitive);
}

std::optional<Directive> asDirective(QStringView line) {
  const TrimBounds bounds = trimBounds(line);
  // Cheap refusal of the usual lyric line before any copy or pattern.
  if (bounds.end - bounds.begin < 2 || line[bounds.begin] != u'{' || line[bounds.end - 1] != u'}') {
    return std::nullopt;
  }
  const QStringView trimmed = line.mid(bounds.begin, bounds.end - bounds.begin);
  if (mayHaveGridAttributes(trimmed)) {
    const auto grid = gridAttributesPattern().match(trimmed);
    if (grid.hasMatch()) return Directive{QStringLiteral("start_of_grid"), grid.captured(2)};
  }
  const auto name = plainDirectiveName(trimmed);
  if (!name) return std::nullopt;
  const QStringView inner = trimmed.mid(1, trimmed.size() - 2);
  const qsizetype colon = inner.indexOf(u':');
  std::optional<QString> value;
  if (colon >= 0) value = trimUnicode(inner.mid(colon + 1));
  return Directive{canonicalDirectiveName(*name), std::move(value)};
}

// The label of a grid opener's attributes: label="..." (or '...'), else the
// text after a leading shape such as 4x4 or 1+4x2+4 when there is no "=".
std::optional<QString> gridLabel(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  static thread_local const EcmaRegex labelAttribute(QStringLiteral("\\blabel\\s*=\\s*(?:'([^'\"]*)'|\"([^'\"]*)\")"));
  const auto quoted = labelAttribute.match(*value);
  if (quoted.hasMatch()) return quoted.capturedStart(1) >= 0 ? quoted.captured(1) : quoted.captured(2);
  if (value->contains(u'=')) return std::nullopt;
  static thread_local const EcmaRegex leadingShape(QStringLiteral("^\\s*(?:\\d+\\+)?\\d+x\\d+(?:\\+\\d+)?(?:\\s+|$)"));
  const auto shape = leadingShape.match(*value);
  const QString rest = trimUnicode(QStringView(*value).mid(shape.hasMatch() ? shape.capturedEnd() : 0));
  if (rest.isEmpty()) return std::nullopt;
  return rest;
}

// The length of the grid token at `at`, by the alternatives of
// ":\|:|:\||\|\||\|[.:]|\||[^\s|:]+|:" in that order; 0 where none starts
// (white space). A scan, as this runs over every character of a grid.
qsizetype gridTokenLength(QStringView text, qsizetype at) {
  const auto next = [&](qsizetype k) { return at + k < text.size() ? text[at + k] : QChar(); };
  const QChar c = text[at];
  if (c == u':') {
    if (next(1) != u'|') return 1;
    return next(2) == u':' ? 3 : 2;
  }
  if (c == u'|') return next(1) == u'|' || next(1) == u'.' || next(1) == u':' ? 2 : 1;
  qsizetype end = at;
  while (end < text.size() && text[end] != u'|' && text[end] != u':' && !isPatternSpace(text[end])) ++end;
  return end - at;
}

// "^\s*\|[Ss]": a row that opens with a segno mark is no grid row.
bool opensWithSectionMark(QStringView text) {
  qsizetype i = 0;
  while (i < text.size() && isPatternSpace(text[i])) ++i;
  return i + 1 < text.size() && text[i] == u'|' && (text[i + 1] == u'S' || text[i + 1] == u's');
}

// What one token text of a grid reads as.
struct TokenReading {
  QStringView source;  // the text where it first stands in the chart
  QString text;
  std::optional<Chord> chord;
  bool bar = false;
  // A bar, a chord cell or a filler; anything else fails its row.
  bool readable = true;
  // The row and place of the last token with this text.
  size_t lastRow = 0;
  size_t lastIndex = 0;
};

TokenReading readToken(QStringView token) {
  const auto& signs = gridSigns();
  const auto sign = std::find(signs.begin(), signs.end(), token);
  if (sign != signs.end()) return {token, *sign, std::nullopt, sign - signs.begin() < kBarSigns};
  QString text = token.toString();
  Chord parsed = Chord::parse(text);
  if (!parsed.root() || !hasChordQualityShape(parsed.quality())) {
    return {token, std::move(text), std::nullopt, false, false};
  }
  return {token, std::move(text), std::move(parsed), false};
}

// The rows of one grid as they are read: each distinct token text is read
// once, in order of first appearance.
struct GridReading {
  // A grid has few distinct token texts, so they are searched in turn.
  std::vector<TokenReading> readings;
  std::vector<std::vector<GridTokenPtr>> rows;
  int cellCount = 0;
  // The row being read: each token's offset and reading.
  std::vector<std::pair<qsizetype, size_t>> row;

  // One token per distinct text, each the last seen with that text.
  GridCataloguePtr catalogue() const {
    std::vector<GridTokenPtr> out;
    out.reserve(readings.size());
    for (const TokenReading& r : readings) out.push_back(rows[r.lastRow][r.lastIndex]);
    return std::make_shared<const std::vector<GridTokenPtr>>(std::move(out));
  }

  size_t readingOf(QStringView token) {
    for (size_t i = 0; i < readings.size(); ++i) {
      const QStringView known = readings[i].source;
      if (known.size() == token.size() && std::equal(known.begin(), known.end(), token.begin())) return i;
    }
    readings.push_back(readToken(token));
    return readings.size() - 1;
  }
};

// Reads one more row of the grid; false when the text is no grid row. The
// row's tokens are made in one block, each token a shared pointer into it:
// two allocations per row rather than one per token.
bool readGridRow(QStringView text, GridReading& grid) {
  if (opensWithSectionMark(text)) return false;
  grid.row.clear();
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype length = gridTokenLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    const size_t reading = grid.readingOf(text.mid(at, length));
    if (!grid.readings[reading].readable) return false;
    grid.row.emplace_back(at, reading);
    at += length;
  }
  if (grid.row.empty() || !grid.readings[grid.row.front().second].bar || !grid.readings[grid.row.back().second].bar) {
    return false;
  }
  std::vector<GridToken> block;
  block.reserve(grid.row.size());
  for (const auto& [at, reading] : grid.row) {
    const TokenReading& r = grid.readings[reading];
    block.emplace_back(r.text, at, r.chord, r.bar);
  }
  const auto shared = std::make_shared<const std::vector<GridToken>>(std::move(block));
  std::vector<GridTokenPtr> tokens;
  tokens.reserve(shared->size());
  int cells = 0;
  for (size_t i = 0; i < shared->size(); ++i) {
    TokenReading& r = grid.readings[grid.row[i].second];
    r.lastRow = grid.rows.size();
    r.lastIndex = i;
    if (!r.bar) ++cells;
    tokens.emplace_back(shared, &(*shared)[i]);
  }
  grid.cellCount = std::max(grid.cellCount, cells);
  grid.rows.push_back(std::move(tokens));
  return true;
}

// A line's segments: each "[...]" with a "]" after it starts a new chord; an
// unclosed "[" and everything after it is lyric text.
std::vector<ChordSegment> parseLyricLine(QStringView text) {
  std::vector<ChordSegment> segments;
  segments.reserve(text.count(u'[') + 1);
  std::optional<Chord> pending;
  QString buffer;
  const auto commit = [&] {
    if (pending || !buffer.isEmpty()) segments.push_back(ChordSegment{std::move(pending), std::move(buffer)});
    pending.reset();
    buffer = QString();
  };
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(u'[', i);
    const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
    if (close < 0) {
      buffer += text.mid(i);
      break;
    }
    buffer += text.mid(i, open - i);
    commit();
    pending = Chord::parse(text.mid(open + 1, close - open - 1).toString());
    i = close + 1;
  }
  commit();
  return segments;
}

const QString& lineEnding(bool endsWithReturn, bool hasNewline) {
  static const QString crlf = QStringLiteral("\r\n");
  static const QString cr = QStringLiteral("\r");
  static const QString lf = QStringLiteral("\n");
  static const QString none;
  if (endsWithReturn) return hasNewline ? crlf : cr;
  return hasNewline ? lf : none;
}

// Reads one text once. The open section's kind decides how a line is read:
// content (none, verse, chorus, bridge, custom), tab or grid. An opener from
// content or grid closes what is open; any closer or metadata directive
// closes it and returns to none; only "end_of_tab" leaves a tab; the end of
// the text closes whatever is open.
class Parser {
 public:
  explicit Parser(const QString& source) : source_(source) {}

  ChordProParseResult run() {
    const qsizetype size = source_.size();
    lineSpans_.reserve(source_.count(u'\n') + 1);
    qsizetype start = 0;
    while (start < size) {
      const qsizetype newline = source_.indexOf(u'\n', start);
      const bool hasNewline = newline >= 0;
      const qsizetype end = hasNewline ? newline : size;
      const ChordProLineSpan span{start, end - start, hasNewline};
      const bool endsWithReturn = end > start && source_[end - 1] == u'\r';
      const QStringView working = QStringView(source_).mid(start, end - start - (endsWithReturn ? 1 : 0));
      switch (kind_) {
        case SectionKind::grid: readGridLine(working, span, lineEnding(endsWithReturn, hasNewline)); break;
        case SectionKind::tab: readTabLine(working, span); break;
        default: readContentLine(working, span);
      }
      start = hasNewline ? newline + 1 : size;
    }
    flush(std::nullopt);
    return {std::move(lineSpans_), std::move(sectionSpans_), std::make_shared<const ChordProSong>(std::move(items_))};
  }

 private:
  void addLine(LinePtr line, const ChordProLineSpan& span) {
    lines_.push_back(std::move(line));
    lineSpans_.push_back(span);
  }

  QString sourceLine(const ChordProLineSpan& span) const {
    return source_.mid(span.offset, span.endIncludingNewline() - span.offset);
  }

  // The grid's text lines are kept as views into the source until the grid
  // closes: most become grid rows, and only a failed grid reads them again.
  void readGridLine(QStringView line, const ChordProLineSpan& span, const QString& ending) {
    const auto directive = asDirective(line);
    if (directive && !commentStyle(directive->name)) {
      handleDirective(*directive, span);
    } else {
      gridText_.push_back({line, &ending});
      lineSpans_.push_back(span);
    }
  }

  void readTabLine(QStringView line, const ChordProLineSpan& span) {
    const auto directive = asDirective(line);
    if (directive && directive->name == u"end_of_tab") {
      flush(span);
    } else {
      addLine(std::make_shared<const TabLine>(line.toString()), span);
    }
  }

  void readContentLine(QStringView line, const ChordProLineSpan& span) {
    const TrimBounds bounds = trimBounds(line);
    if (!bounds.isBlank() && line[bounds.begin] == u'#') return;
    if (const auto directive = asDirective(line)) {
      handleDirective(*directive, span);
    } else if (bounds.isBlank()) {
      addLine(EmptyLine::instance(), span);
    } else if (const auto label = bracketLabel(line, bounds)) {
      addLine(std::make_shared<const CommentLine>(*label, CommentStyle::plain), span);
    } else {
      addLine(std::make_shared<const LyricLine>(parseLyricLine(line)), span);
    }
  }

  static std::optional<QString> bracketLabel(QStringView line, TrimBounds bounds) {
    if (line[bounds.begin] != u'[' || line[bounds.end - 1] != u']') return std::nullopt;
    return standaloneNonChordBracketLabel(line.mid(bounds.begin, bounds.end - bounds.begin).toString());
  }

  void handleDirective(const Directive& directive, const ChordProLineSpan& span) {
    std::optional<SectionKind> opener = openerKind(directive.name);
    std::optional<QString> custom;
    if (!opener) {
      custom = customSectionName(directive.name, u"start_of_");
      if (custom) opener = SectionKind::custom;
    }
    if (opener) {
      flush(std::nullopt);
      kind_ = *opener;
      label_ = directive.value;
      customName_ = std::move(custom);
      openerSpan_ = span;
      if (kind_ == SectionKind::grid) {
        rawOpener_ = sourceLine(span);
        label_ = gridLabel(directive.value);
      }
    } else if (isBuiltInCloser(directive.name) || isCustomSectionCloser(directive.name)) {
      // Closers are not matched to openers: any closer ends what is open.
      flush(span);
    } else if (const auto style = commentStyle(directive.name)) {
      addLine(std::make_shared<const CommentLine>(directive.value.value_or(QString()), *style), span);
    } else {
      flush(std::nullopt);
      items_.push_back(std::make_shared<const MetaDirective>(directive.name, directive.value));
    }
  }

  // Turns the collected grid text lines into grid rows. When one of them is
  // no grid row, returns the raw body and reads the lines as content lines.
  std::optional<QString> readGrid() {
    GridReading grid;
    grid.rows.reserve(gridText_.size());
    for (const GridText& line : gridText_) {
      if (!readGridRow(line.text, grid)) return fallBackToRawGrid();
    }
    const GridCataloguePtr catalogue = grid.catalogue();
    lines_.reserve(grid.rows.size());
    for (size_t i = 0; i < grid.rows.size(); ++i) {
      lines_.push_back(std::make_shared<const GridLine>(std::move(grid.rows[i]), catalogue, grid.cellCount,
                                                        gridText_[i].text.toString(), *gridText_[i].ending));
    }
    gridText_.clear();
    return std::nullopt;
  }

  QString fallBackToRawGrid() {
    QString body;
    const std::vector<GridText> collected = std::move(gridText_);
    gridText_.clear();
    const std::vector<ChordProLineSpan> spans(lineSpans_.begin() + sectionFirstLine_, lineSpans_.end());
    lineSpans_.resize(sectionFirstLine_);
    for (size_t i = 0; i < collected.size(); ++i) {
      body += collected[i].text;
      body += *collected[i].ending;
      // Grid text lines are content lines or comment directives, so this
      // never opens or closes a section.
      readContentLine(collected[i].text, spans[i]);
    }
    return body;
  }

  void flush(const std::optional<ChordProLineSpan>& closer) {
    if (kind_ == SectionKind::none && lines_.empty()) return;
    std::optional<QString> rawGridBody;
    std::optional<QString> rawCloser;
    if (kind_ == SectionKind::grid) {
      rawGridBody = readGrid();
      if (closer) rawCloser = sourceLine(*closer);
    }
    const int lineCount = static_cast<int>(lines_.size());
    items_.push_back(std::make_shared<const Section>(kind_, std::move(label_), std::move(lines_),
                                                     std::move(customName_), std::move(rawOpener_),
                                                     std::move(rawCloser), std::move(rawGridBody)));
    sectionSpans_.push_back(ChordProSectionSpan{openerSpan_, kind_ == SectionKind::none ? std::nullopt : closer,
                                                sectionFirstLine_, lineCount});
    kind_ = SectionKind::none;
    label_.reset();
    lines_.clear();
    customName_.reset();
    rawOpener_.reset();
    openerSpan_.reset();
    sectionFirstLine_ = static_cast<int>(lineSpans_.size());
  }

  const QString& source_;
  std::vector<SongItemPtr> items_;
  std::vector<ChordProLineSpan> lineSpans_;
  std::vector<ChordProSectionSpan> sectionSpans_;
  // The open section.
  SectionKind kind_ = SectionKind::none;
  std::optional<QString> label_;
  std::optional<QString> rawOpener_;
  std::optional<QString> customName_;
  std::vector<LinePtr> lines_;
  // A grid's text lines, while the grid is open.
  struct GridText {
    QStringView text;
    const QString* ending;
  };
  std::vector<GridText> gridText_;
  std::optional<ChordProLineSpan> openerSpan_;
  int sectionFirstLine_ = 0;
};

}  // namespace

ChordProSongPtr parseChordPro(const QString& text) { return Parser(text).run().song; }

ChordProParseResult parseChordProWithOffsets(const QString& text) { return Parser(text).run(); }

std::span<const DirectiveAlias> directiveAliases() { return kDirectiveAliases; }

QString canonicalDirectiveName(const QString& name) {
  const QString lower = trimUnicode(name).toLower();
  return shortAliases().value(lower, lower);
}

bool isStructuralDirective(const QString& name) {
  const QString canonical = canonicalDirectiveName(name);
  return openerKind(canonical) || isBuiltInCloser(canonical) || customSectionName(canonical, u"start_of_") ||
         customSectionName(canonical, u"end_of_");
}

std::optional<QString> directiveRawName(const QString& line) {
  if (line.size() < 2 || !line.startsWith(u'{') || !line.endsWith(u'}')) return std::nullopt;
  if (mayHaveGridAttributes(line)) {
    const auto grid = gridAttributesPattern().match(line);
    if (grid.hasMatch()) return grid.captured(1);
  }
  return plainDirectiveName(line);
}

bool isLikelyChord(const QString& text) {
  const Chord chord = Chord::parse(text);
  return chord.root() && hasChordQualityShape(chord.quality());
}

std::optional<QString> standaloneNonChordBracketLabel(const QString& trimmedLine) {
  if (!trimmedLine.startsWith(u'[') || !trimmedLine.endsWith(u']')) return std::nullopt;
  static thread_local const EcmaRegex pattern(QStringLiteral("^\\[([A-Za-z][^\\[\\]|/]{0,79})\\]$"));
  const auto m = pattern.match(trimmedLine);
  if (!m.hasMatch()) return std::nullopt;
  const QString label = trimUnicode(m.capturedView(1));
  const QString upper = label.toUpper();
  if (label.isEmpty() || upper == u"N.C." || upper == u"NC" || upper == u"N/C" || isLikelyChord(label)) {
    return std::nullopt;
  }
  return label;
}

}  // namespace qv
