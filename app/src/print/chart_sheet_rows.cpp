/*
 * Turns a parsed chart into the flat list of rows that is later wrapped, measured and drawn.
 * buildChartSheetRows expands the metadata references, walks the sections and makes a row of each
 * line through the ChartSheetItem factories, with pairFor setting chords against lyrics; spacing
 * and the trimming of blank ends come last, on the finished list. The flags the factories set
 * steer both height and chartSheetRowsText, so a row's kind, chords, isInline, chordsOnly and
 * summary have to agree with one another.
 */
#include "print/chart_sheet_rows.h"

#include "chordpro/chart_geometry.h"
#include "chordpro/chart_rows.h"
#include "chordpro/metadata_edit.h"
#include "print/printable_text.h"

#include <algorithm>

namespace qv {

namespace {

// Empty for none, which gets no label row, and for custom, whose heading labelText makes from the
// section's name.
QString defaultLabel(SectionKind kind) {
  switch (kind) {
    case SectionKind::verse: return QStringLiteral("Verse");
    case SectionKind::chorus: return QStringLiteral("Chorus");
    case SectionKind::bridge: return QStringLiteral("Bridge");
    case SectionKind::tab: return QStringLiteral("Tab");
    case SectionKind::grid: return QStringLiteral("Grid");
    case SectionKind::none:
    case SectionKind::custom: break;
  }
  return QString();
}

// A custom section falls back to its name when the label is absent or blank; for the other kinds a
// label that is present is used even when blank. Upper-casing comes before printableLatin1 because
// it can lead out of Latin-1: "ÿ" becomes U+0178.
QString labelText(const Section& section) {
  QString text;
  if (section.kind() == SectionKind::custom) {
    const auto& label = section.label();
    text =
        label && !label->trimmed().isEmpty() ? *label : customSectionHeading(section.customName().value_or(QString()));
  } else {
    text = section.label().value_or(defaultLabel(section.kind()));
  }
  return printableLatin1(text.toUpper());
}

QString printedChord(const Chord& shape, ChordNotation notation) {
  return printableLatin1(displayChord(shape, notation));
}

bool isWhiteSpaceOnly(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Picks one of four forms: lyrics alone, one bracketed line with its mask, chords alone, or a
// chord line padded to stand over the lyrics. Lyrics alone carry no chords value at all, which is
// what makes height count one line instead of two.
ChartSheetItem pairFor(const LyricLine& line, const ChartSheetRowOptions& options) {
  const auto& segments = line.segments();
  const bool anyChord =
      std::any_of(segments.begin(), segments.end(), [](const ChordSegment& s) { return s.chord.has_value(); });
  if (!options.showChords || !anyChord) return ChartSheetItem::pair(std::nullopt, printableLatin1(lyricOnlyText(line)));

  const int shift = options.shapeShift;
  const auto shaped = [&](const Chord& chord) { return printedChord(chord.forCapo(shift), options.notation); };
  if (options.inlineChords) {
    QString text;
    QString mask;
    for (const auto& segment : segments) {
      if (segment.chord) {
        const QString bracketed = u'[' + shaped(*segment.chord) + u']';
        text += bracketed;
        mask += bracketed;
      }
      const QString lyric = printableLatin1(segment.lyric);
      text += lyric;
      // One blank per lyric character keeps the mask as long as the text, so one column means the
      // same place in both when the row is wrapped: "[C]Hi [G]you" has the mask "[C]   [G]   ".
      mask += QString(lyric.size(), u' ');
    }
    return ChartSheetItem::pair(mask, text, true);
  }
  if (line.isChordsOnly()) {
    return ChartSheetItem::pair(printableLatin1(chordsOnlyText(line, shaped)), QString(), false, true);
  }
  // Chords above the lyrics keep the chart's own spelling when nothing moves.
  QString chordLine;
  QString lyrics;
  // `column` is where the current segment starts in the lyrics, `end` the length of the chord line
  // so far; `end` is 0 only until something is written. Cmaj7 over "Hi " followed by G over
  // "there" gives column 3 and end 5, so G moves right to column 6 and the line reads "Cmaj7 G".
  qsizetype column = 0;
  qsizetype end = 0;
  for (const auto& segment : segments) {
    const QString lyric = printableLatin1(segment.lyric);
    if (segment.chord) {
      const QString name = shift == 0 ? printedChord(*segment.chord, options.notation) : shaped(*segment.chord);
      // A chord never touches the one before it.
      const qsizetype start = end == 0 || column > end ? column : end + 1;
      chordLine += QString(start - end, u' ');
      chordLine += name;
      end = start + name.size();
      // Blanks written between two chords are kept as a gap after the first name. C with two
      // blanks and then G gives end 3 and column 2, so G starts at 4, where it would start at 2
      // without this step.
      if (isWhiteSpaceOnly(lyric)) {
        chordLine += lyric;
        end += lyric.size();
      }
    }
    lyrics += lyric;
    column += lyric.size();
  }
  return ChartSheetItem::pair(chordLine, lyrics);
}

}  // namespace

ChartSheetItem ChartSheetItem::blank() { return ChartSheetItem{}; }

ChartSheetItem ChartSheetItem::tab(QString text, bool spans) {
  ChartSheetItem row;
  row.kind = ChartSheetKind::tab;
  row.text = std::move(text);
  row.spans = spans;
  return row;
}

ChartSheetItem ChartSheetItem::comment(QString text, CommentStyle style) {
  ChartSheetItem row;
  row.kind = ChartSheetKind::comment;
  row.text = std::move(text);
  row.commentStyle = style;
  return row;
}

ChartSheetItem ChartSheetItem::label(bool first, SectionKind kind, QString text) {
  ChartSheetItem row;
  row.kind = ChartSheetKind::label;
  row.first = first;
  row.sectionKind = kind;
  row.text = std::move(text);
  return row;
}

ChartSheetItem ChartSheetItem::pair(std::optional<QString> chords, QString lyrics, bool isInline, bool chordsOnly,
                                    bool summary) {
  ChartSheetItem row;
  row.kind = ChartSheetKind::pair;
  row.chords = std::move(chords);
  row.text = std::move(lyrics);
  row.isInline = isInline;
  row.chordsOnly = chordsOnly;
  row.summary = summary;
  return row;
}

ChartSheetItem ChartSheetItem::gridRow(std::shared_ptr<const GridLine> line, int shapeShift, ChordNotation notation,
                                       bool showChords) {
  ChartSheetItem row;
  row.kind = ChartSheetKind::grid;
  // The text is read before the pointer is moved from on the next line; `line` must not be null.
  row.text = line->raw();
  row.grid = std::move(line);
  row.shapeShift = shapeShift;
  row.notation = notation;
  row.showChords = showChords;
  return row;
}

// Kinds measured in text lines scale with the line-height factor f; blanks, boxed comments and
// grids have their own sizes and scale with f relative to kCompactFactor. At body size 10 and f =
// 1.16 a tab is 11.6 high, a two-line pair 23.2, a blank 6, a boxed comment 15 and a grid 19.
double ChartSheetItem::height(double bodySize) const {
  const double f = lineHeightFactor(spacing);
  const double spacingScale = f / kCompactFactor;
  switch (kind) {
    case ChartSheetKind::blank: return 0.6 * bodySize * spacingScale;
    case ChartSheetKind::tab: return bodySize * f;
    case ChartSheetKind::comment:
      return commentStyle == CommentStyle::box ? bodySize * spacingScale * 1.5 : bodySize * f;
    case ChartSheetKind::label: return sectionHeadingHeight(0.75 * bodySize * f, first, spacingScale);
    case ChartSheetKind::pair:
      // Tested first, since a summary has no chords and would otherwise get a full line.
      if (summary) return bodySize * f * 0.6;
      // An inline pair does have chords, but they are only the mask of its single printed line, so
      // the flag has to be tested as well.
      if (!chords || isInline || chordsOnly) return bodySize * f;
      return bodySize * f * 2;
    case ChartSheetKind::grid: return 1.9 * bodySize * spacingScale;
  }
  return 0;
}

ChartSheetItem ChartSheetItem::withSpacing(PrintLineSpacing lineSpacing) const {
  ChartSheetItem copy = *this;
  copy.spacing = lineSpacing;
  return copy;
}

bool ChartSheetItem::allowsBreakAfter() const { return kind != ChartSheetKind::label && kind != ChartSheetKind::blank; }

// Worked out on demand from the shift and notation that gridRow stored, so the row keeps the grid
// line itself unchanged.
QString ChartSheetItem::gridText(const GridToken& token) const {
  return printableLatin1(gridTokenText(token, shapeShift, notation));
}

std::vector<ChartSheetItem> buildChartSheetRows(const ChordProSongPtr& chart, const ChartSheetRowOptions& options) {
  const auto expanded = expandMetadataReferences(chart, options.title, options.artist, options.key, options.tempo);
  std::vector<ChartSheetItem> rows;
  for (const auto& item : expanded->items()) {
    switch (item->itemKind()) {
      // Continues the loop over the items; the break below leaves only the switch and goes on to
      // the section.
      case SongItemKind::metaDirective: continue;
      case SongItemKind::section: break;
    }
    const auto& section = static_cast<const Section&>(*item);
    if (section.kind() != SectionKind::none) {
      // Blank rows made earlier count here too, because they are dropped only at the end.
      rows.push_back(ChartSheetItem::label(rows.empty(), section.kind(), labelText(section)));
    }
    for (const auto& run : chartLineRuns(section.lines(), options.showChords)) {
      // A run with a count stands for that many chord-only lines and becomes one note; `run.line`
      // is read only for the other runs.
      if (run.chordLineCount >= 1) {
        rows.push_back(ChartSheetItem::pair(std::nullopt, chordsMarkerText(run.chordLineCount), false, false, true));
        continue;
      }
      const Line& line = *run.line;
      switch (line.kind()) {
        case LineKind::grid:
          // The row shares ownership of the grid line, so it stays valid after `expanded` is gone.
          rows.push_back(ChartSheetItem::gridRow(std::static_pointer_cast<const GridLine>(run.line), options.shapeShift,
                                                 options.notation, options.showChords));
          break;
        case LineKind::lyric:
        // Lines of kind gridText are read as lyric lines too and become ordinary pairs, not grid
        // rows.
        case LineKind::gridText: rows.push_back(pairFor(static_cast<const LyricLine&>(line), options)); break;
        case LineKind::comment:
          if (options.showComments) {
            const auto& comment = static_cast<const CommentLine&>(line);
            rows.push_back(ChartSheetItem::comment(printableLatin1(comment.text()), comment.style()));
          }
          break;
        case LineKind::tab:
          rows.push_back(ChartSheetItem::tab(printableLatin1(static_cast<const TabLine&>(line).text())));
          break;
        case LineKind::empty: rows.push_back(ChartSheetItem::blank()); break;
      }
    }
  }
  if (options.lineSpacing != PrintLineSpacing::compact) {
    for (auto& row : rows) row = row.withSpacing(options.lineSpacing);
  }
  // Only the ends are trimmed; blanks between other rows stay. A chart of nothing but blanks gives
  // an empty list.
  const auto isBlank = [](const ChartSheetItem& row) { return row.kind == ChartSheetKind::blank; };
  const auto firstKept = std::find_if_not(rows.begin(), rows.end(), isBlank);
  rows.erase(rows.begin(), firstKept);
  while (!rows.empty() && isBlank(rows.back())) rows.pop_back();
  return rows;
}

QString chartSheetRowsText(const std::vector<ChartSheetItem>& rows) {
  QString out;
  for (const auto& row : rows) {
    if (row.isPair()) {
      // The mask of an inline pair is left out because its chords already stand in the text. Grids
      // come through here as well and, having no chords value, give just their source line.
      if (row.chords && !row.isInline) out += *row.chords + u'\n';
      if (!row.chordsOnly) out += row.text + u'\n';
    } else {
      out += row.text + u'\n';
    }
  }
  return out;
}

}  // namespace qv
