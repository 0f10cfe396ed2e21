#include "chordpro/chordpro_parser.h"

#include "core/ecma_regex.h"
#include "core/text.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace qv {
namespace {

// Patterns are compiled once per thread, on first use.

const EcmaRegex& gridAttributesPattern() {
  static thread_local const EcmaRegex pattern(QStringLiteral("^\\{(start_of_grid|sog)\\s+(.+)\\}$"),
                                              {.caseInsensitive = true});
  return pattern;
}

bool hasChordQualityShape(const QString& quality) {
  static thread_local const EcmaRegex pattern(
      QStringLiteral("^(?:m|min|maj|M|dim|aug|sus|add|[0-9#b()+\\-,\\u00B0\\u00F8])*$"));
  return quality.isEmpty() || pattern.hasMatch(quality);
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

bool isBarSign(const QString& token) {
  return token == u"|" || token == u"||" || token == u"|." || token == u"|:" || token == u":|" || token == u":|:";
}

bool isGridFiller(const QString& token) { return token == u"." || token == u"%" || token == u"%%" || token == u"/"; }

// The name of a directive line that is not a grid opener with attributes:
// the text between the braces up to the first ":", trimmed.
std::optional<QString> plainDirectiveName(const QString& line) {
  if (line.size() < 2 || !line.startsWith(u'{') || !line.endsWith(u'}')) return std::nullopt;
  const QStringView inner = QStringView(line).mid(1, line.size() - 2);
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
bool mayHaveGridAttributes(const QString& line) {
  return line.startsWith(u"{sog", Qt::CaseInsensitive) || line.startsWith(u"{start_of_grid", Qt::CaseInsensitive);
}

std::optional<Directive> asDirective(QStringView line) {
  const TrimBounds bounds = trimBounds(line);
  // Cheap refusal of the usual lyric line before any copy or pattern.
  if (bounds.end - bounds.begin < 2 || line[bounds.begin] != u'{' || line[bounds.end - 1] != u'}') {
    return std::nullopt;
  }
  const QString trimmed = line.mid(bounds.begin, bounds.end - bounds.begin).toString();
  if (mayHaveGridAttributes(trimmed)) {
    const auto grid = gridAttributesPattern().match(trimmed);
    if (grid.hasMatch()) return Directive{QStringLiteral("start_of_grid"), grid.captured(2)};
  }
  const auto name = plainDirectiveName(trimmed);
  if (!name) return std::nullopt;
  const QStringView inner = QStringView(trimmed).mid(1, trimmed.size() - 2);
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

// White space as ECMAScript's \s has it: the trimmed set without U+0085.
bool isPatternSpace(QChar c) { return c != QChar(0x85) && isTrimmableSpace(c); }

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

// The tokens of a grid row, or nothing when the text is no grid row.
std::optional<std::vector<GridTokenPtr>> parseGridRow(const QString& text) {
  static thread_local const EcmaRegex sectionMark(QStringLiteral("^\\s*\\|[Ss]"));
  if (sectionMark.hasMatch(text)) return std::nullopt;
  std::vector<GridTokenPtr> tokens;
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype length = gridTokenLength(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    QString token = text.mid(at, length);
    const bool bar = isBarSign(token);
    std::optional<Chord> chord;
    if (!bar) {
      Chord parsed = Chord::parse(token);
      if (parsed.root() && hasChordQualityShape(parsed.quality())) {
        chord = std::move(parsed);
      } else if (!isGridFiller(token)) {
        return std::nullopt;
      }
    }
    tokens.push_back(std::make_shared<const GridToken>(std::move(token), at, std::move(chord), bar));
    at += length;
  }
  if (tokens.empty() || !tokens.front()->isBar() || !tokens.back()->isBar()) return std::nullopt;
  return tokens;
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

  void readGridLine(QStringView line, const ChordProLineSpan& span, const QString& ending) {
    const auto directive = asDirective(line);
    if (directive && !commentStyle(directive->name)) {
      handleDirective(*directive, span);
    } else {
      addLine(std::make_shared<const GridTextLine>(line.toString(), ending), span);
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
    std::vector<std::vector<GridTokenPtr>> rows;
    rows.reserve(lines_.size());
    for (const auto& line : lines_) {
      auto row = parseGridRow(static_cast<const GridTextLine&>(*line).text());
      if (!row) return fallBackToRawGrid();
      rows.push_back(std::move(*row));
    }
    std::vector<GridTokenPtr> catalogue;
    QHash<QString, qsizetype> catalogueIndex;
    int cellCount = 0;
    for (const auto& row : rows) {
      int cells = 0;
      for (const auto& token : row) {
        const auto found = catalogueIndex.constFind(token->text());
        if (found == catalogueIndex.constEnd()) {
          catalogueIndex.insert(token->text(), static_cast<qsizetype>(catalogue.size()));
          catalogue.push_back(token);
        } else {
          catalogue[*found] = token;
        }
        if (!token->isBar()) ++cells;
      }
      cellCount = std::max(cellCount, cells);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
      const auto& text = static_cast<const GridTextLine&>(*lines_[i]);
      lines_[i] =
          std::make_shared<const GridLine>(std::move(rows[i]), catalogue, cellCount, text.text(), text.ending());
    }
    return std::nullopt;
  }

  QString fallBackToRawGrid() {
    QString body;
    const std::vector<LinePtr> collected = std::move(lines_);
    lines_.clear();
    const std::vector<ChordProLineSpan> spans(lineSpans_.begin() + sectionFirstLine_, lineSpans_.end());
    lineSpans_.resize(sectionFirstLine_);
    for (size_t i = 0; i < collected.size(); ++i) {
      const auto& text = static_cast<const GridTextLine&>(*collected[i]);
      body += text.text();
      body += text.ending();
      // Grid text lines are content lines or comment directives, so this
      // never opens or closes a section.
      readContentLine(text.text(), spans[i]);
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
