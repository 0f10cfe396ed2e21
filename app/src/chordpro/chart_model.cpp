/*
 * Builds the immutable nodes of a chart and the facts derived from them. A song's constructor
 * picks the sections out of its items, collects the metadata from the directives and searches the
 * sections' lines for a chord, so its getters only return stored results. Comparisons go through
 * virtual equals(), which checks the kind tag before casting to a concrete class. Bar signs become
 * lists of marks, independent of the chart nodes.
 */
#include "chordpro/chart_model.h"

#include "core/ecma_regex.h"

#include <QStringList>
#include <algorithm>

namespace qv {
namespace {

QString optionalText(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

// Bars and fillers get a segment too, without a chord, so segment i belongs to token i. That
// matters to equals(), which compares grid rows by segments alone.
std::vector<ChordSegment> tokenSegments(const std::vector<GridTokenPtr>& tokens) {
  std::vector<ChordSegment> out;
  out.reserve(tokens.size());
  for (const auto& token : tokens) out.push_back(ChordSegment{token->chord(), QString()});
  return out;
}

std::vector<SectionPtr> sectionsOf(const std::vector<SongItemPtr>& items) {
  std::vector<SectionPtr> out;
  for (const auto& item : items) {
    switch (item->itemKind()) {
      case SongItemKind::metaDirective: break;
      case SongItemKind::section: out.push_back(std::static_pointer_cast<const Section>(item)); break;
    }
  }
  return out;
}

bool lineHasChords(const Line& line) {
  switch (line.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText: return static_cast<const LyricLine&>(line).hasChords();
    case LineKind::comment:
    case LineKind::tab:
    case LineKind::empty: return false;
  }
  return false;
}

bool anyLineHasChords(const std::vector<SectionPtr>& sections) {
  for (const auto& section : sections) {
    if (std::any_of(section->lines().begin(), section->lines().end(),
                    [](const LinePtr& line) { return lineHasChords(*line); }))
      return true;
  }
  return false;
}

// '{meta: capo 3}' counts as 'capo'; the first value of a name wins.
void addMetadata(OrderedMap<QString, QString>& out, const MetaDirective& directive) {
  if (!directive.value()) return;
  if (directive.name() != u"meta") {
    out.putIfAbsent(directive.name(), *directive.value());
    return;
  }
  // '{meta: Capo 3}' has the value 'Capo 3' and is stored as 'capo' with '3'. A value of one word,
  // such as 'capo', does not match and adds nothing; dotAll lets the second part run over line
  // breaks.
  static thread_local const EcmaRegex metaEntry(QStringLiteral("^(\\S+)\\s+(.+)$"), {.dotAll = true});
  const auto m = metaEntry.match(*directive.value());
  if (m.hasMatch()) out.putIfAbsent(m.captured(1).toLower(), m.captured(2));
}

OrderedMap<QString, QString> metadataOf(const std::vector<SongItemPtr>& items) {
  OrderedMap<QString, QString> out;
  for (const auto& item : items) {
    switch (item->itemKind()) {
      case SongItemKind::metaDirective: addMetadata(out, static_cast<const MetaDirective&>(*item)); break;
      case SongItemKind::section: break;
    }
  }
  return out;
}

}  // namespace

QString toString(SectionKind kind) {
  static const char* const names[] = {"none", "verse", "chorus", "bridge", "tab", "grid", "custom"};
  return QStringLiteral("SectionKind.") + QLatin1String(names[static_cast<int>(kind)]);
}

QString toString(CommentStyle style) {
  static const char* const names[] = {"plain", "italic", "box"};
  return QStringLiteral("CommentStyle.") + QLatin1String(names[static_cast<int>(style)]);
}

QString ChordSegment::toString() const {
  return QStringLiteral("ChordSegment(%1, \"%2\")").arg(chord ? chord->toString() : QStringLiteral("null"), lyric);
}

bool operator==(const Line& a, const Line& b) { return a.equals(b); }

bool linesEqual(const std::vector<LinePtr>& a, const std::vector<LinePtr>& b) {
  // The pointer test spares the deep comparison for lines that both lists share; the four-iterator
  // form makes lists of different length unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const LinePtr& x, const LinePtr& y) { return x == y || *x == *y; });
}

LyricLine::LyricLine(std::vector<ChordSegment> segments) : LyricLine(LineKind::lyric, std::move(segments)) {}

// hasChords_ reads the member segments_, as the parameter is already moved from by then; this
// needs segments_ to be declared before hasChords_.
LyricLine::LyricLine(LineKind kind, std::vector<ChordSegment> segments)
    : Line(kind),
      segments_(std::move(segments)),
      hasChords_(std::any_of(segments_.begin(), segments_.end(), [](const ChordSegment& s) { return s.chord; })) {}

bool LyricLine::isChordsOnly() const {
  // Without this test a line with no segments would pass, as the pattern also matches an empty
  // text.
  if (!hasChords_) return false;
  QString lyrics;
  for (const auto& segment : segments_) lyrics += segment.lyric;
  // The lyrics are tested joined, so a repeat count split by a chord still counts: 'x' and '2'
  // make 'x2'. A bare 'x' or a word such as 'Hello' fails the match.
  static thread_local const EcmaRegex chordsOnly(QStringLiteral("^(?:[ |\\t]|x[ \\t]*\\d+|\\(x[ \\t]*\\d+\\))*$"),
                                                 {.caseInsensitive = true});
  return chordsOnly.hasMatch(lyrics);
}

// A grid row's raw text and line ending play no part: two rows spaced differently are equal when
// their tokens give the same chords in the same places.
bool LyricLine::equals(const Line& other) const {
  switch (other.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText: return static_cast<const LyricLine&>(other).segments_ == segments_;
    case LineKind::comment:
    case LineKind::tab:
    case LineKind::empty: return false;
  }
  return false;
}

QString LyricLine::toString() const {
  QStringList parts;
  for (const auto& segment : segments_) parts << segment.toString();
  return QStringLiteral("LyricLine([") + parts.join(QStringLiteral(", ")) + QStringLiteral("])");
}

GridToken::GridToken(QString text, qsizetype offset, std::optional<Chord> chord, bool isBar)
    : text_(std::move(text)), offset_(offset), chord_(std::move(chord)), isBar_(isBar) {}

// The base class is built first, so tokenSegments() reads the tokens before they move into
// tokens_.
GridLine::GridLine(std::vector<GridTokenPtr> tokens, GridCataloguePtr catalogue, int cellCount, QString raw,
                   QString ending)
    : LyricLine(LineKind::grid, tokenSegments(tokens)),
      tokens_(std::move(tokens)),
      catalogue_(std::move(catalogue)),
      cellCount_(cellCount),
      raw_(std::move(raw)),
      ending_(std::move(ending)) {}

bool GridLine::isChordsOnly() const { return hasChords(); }

QString GridLine::toString() const { return QStringLiteral("GridLine(") + raw_ + u')'; }

// The text is copied into the base's segment first and only then moved into text_; moving it into
// the segment would leave nothing dependable for text_.
GridTextLine::GridTextLine(QString text, QString ending)
    : LyricLine(LineKind::gridText, {ChordSegment{std::nullopt, text}}),
      text_(std::move(text)),
      ending_(std::move(ending)) {}

QString GridTextLine::toString() const { return QStringLiteral("GridTextLine(") + text_ + u')'; }

CommentLine::CommentLine(QString text, CommentStyle style)
    : Line(LineKind::comment), text_(std::move(text)), style_(style) {}

bool CommentLine::equals(const Line& other) const {
  if (other.kind() != LineKind::comment) return false;
  const auto& comment = static_cast<const CommentLine&>(other);
  return comment.text_ == text_ && comment.style_ == style_;
}

QString CommentLine::toString() const { return QStringLiteral("CommentLine(") + text_ + u')'; }

TabLine::TabLine(QString text) : Line(LineKind::tab), text_(std::move(text)) {}

bool TabLine::equals(const Line& other) const {
  return other.kind() == LineKind::tab && static_cast<const TabLine&>(other).text_ == text_;
}

QString TabLine::toString() const { return QStringLiteral("TabLine(") + text_ + u')'; }

const std::shared_ptr<const EmptyLine>& EmptyLine::instance() {
  // Built with new because std::make_shared cannot reach the private constructor; the language
  // runs this initialisation once even when several threads arrive together.
  static const std::shared_ptr<const EmptyLine> line(new EmptyLine);
  return line;
}

bool EmptyLine::equals(const Line& other) const { return other.kind() == LineKind::empty; }

QString EmptyLine::toString() const { return QStringLiteral("EmptyLine()"); }

bool operator==(const SongItem& a, const SongItem& b) { return a.equals(b); }

MetaDirective::MetaDirective(QString name, std::optional<QString> value)
    : SongItem(SongItemKind::metaDirective), name_(std::move(name)), value_(std::move(value)) {}

bool MetaDirective::equals(const SongItem& other) const {
  if (other.itemKind() != SongItemKind::metaDirective) return false;
  const auto& directive = static_cast<const MetaDirective&>(other);
  // An absent value differs from an empty one: '{title}' does not equal '{title:}'.
  return directive.name_ == name_ && directive.value_ == value_;
}

QString MetaDirective::toString() const {
  return QStringLiteral("MetaDirective(") + name_ + QStringLiteral(", ") + optionalText(value_) + u')';
}

Section::Section(SectionKind kind, std::optional<QString> label, std::vector<LinePtr> lines,
                 std::optional<QString> customName, std::optional<QString> rawOpener, std::optional<QString> rawCloser,
                 std::optional<QString> rawGridBody)
    : SongItem(SongItemKind::section),
      kind_(kind),
      label_(std::move(label)),
      lines_(std::move(lines)),
      customName_(std::move(customName)),
      rawOpener_(std::move(rawOpener)),
      rawCloser_(std::move(rawCloser)),
      rawGridBody_(std::move(rawGridBody)) {}

SectionPtr Section::withLines(std::vector<LinePtr> lines) const {
  // Decided before `lines` is moved from below. A kept body would be written in place of the new
  // lines, so a changed row has to drop it.
  std::optional<QString> body = linesEqual(lines, lines_) ? rawGridBody_ : std::nullopt;
  return std::make_shared<const Section>(kind_, label_, std::move(lines), customName_, rawOpener_, rawCloser_,
                                         std::move(body));
}

bool Section::equals(const SongItem& other) const { return &other == this; }

QString Section::toString() const {
  QStringList lines;
  for (const auto& line : lines_) lines << line->toString();
  // The three-argument arg() fills the places in one pass, so a '%1' in a label or lyric stays as
  // it is. The qv:: is needed because the member toString() hides the free functions.
  return QStringLiteral("Section(%1, %2, [%3])")
      .arg(qv::toString(kind_), optionalText(label_), lines.join(QStringLiteral(", ")));
}

// The members are set in declaration order and build on each other: items_ feeds sections_ and
// metadata_, and sections_ feeds hasChords_.
ChordProSong::ChordProSong(std::vector<SongItemPtr> items)
    : items_(std::move(items)),
      sections_(sectionsOf(items_)),
      metadata_(metadataOf(items_)),
      hasChords_(anyLineHasChords(sections_)) {}

QString customSectionHeading(const QString& name) {
  QString out = name;
  return out.replace(u'_', u' ');
}

std::vector<GridBarMark> gridBarMarks(const QString& barText) {
  const bool heavyEnd = barText == u"|.";
  // The first stroke is there for any text, and '|.' makes it heavy. '||' and '|.' add a thin
  // stroke at 0.18.
  std::vector<GridBarMark> marks{{false, 0.7, heavyEnd ? 0.17 : 0.08, 0.45, 0.0}};
  if (heavyEnd || barText == u"||") marks.push_back({false, 0.7, 0.08, 0.18, 0.0});
  const auto dots = [&marks](double x) {
    marks.push_back({true, 0.085, 0.13, x, 0.25});
    marks.push_back({true, 0.085, 0.13, x, 0.45});
  };
  // ':|:' passes both tests and gives five marks: the stroke, two dots at 0.05 and two at 0.75.
  // '|:' gets only the pair at 0.75.
  if (barText.startsWith(u':')) dots(0.05);
  if (barText.endsWith(u':')) dots(0.75);
  return marks;
}

}  // namespace qv
