#pragma once

// Reading ChordPro chart text into the chart model, and the directive
// vocabulary the other chart operations share. Nothing here fails: any text
// gives a chart, and what cannot be read as anything else is lyric text.
// Every function is pure and may run on several threads at once.

#include "chordpro/chart_model.h"

#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace qv {

// Where one model line stands in the source. Offsets and lengths count UTF-16
// code units.
struct ChordProLineSpan {
  qsizetype offset = 0;
  // The source line without its "\n", a "\r" before the "\n" included.
  qsizetype length = 0;
  // Whether a "\n" follows the line.
  bool hasNewline = false;

  qsizetype endIncludingNewline() const { return offset + length + (hasNewline ? 1 : 0); }
  bool operator==(const ChordProLineSpan& other) const = default;
};

// Where one section stands in the source.
struct ChordProSectionSpan {
  // The opening directive's line; absent for `none` sections.
  std::optional<ChordProLineSpan> opener;
  // The closing directive's line; absent for `none` sections and for sections
  // ended by the end of the text, another opener or a metadata directive.
  std::optional<ChordProLineSpan> closer;
  // Index of the section's first line in the line-span list.
  int firstLine = 0;
  // The number of model lines in the section.
  int lineCount = 0;

  bool operator==(const ChordProSectionSpan& other) const = default;
};

// A parsed chart with the source positions of its lines and sections.
struct ChordProParseResult {
  // One span per model line, sections in order and lines in order within
  // each; delimiters, other directives and "#" lines have none.
  std::vector<ChordProLineSpan> lineSpans;
  // One span per Section item, in order.
  std::vector<ChordProSectionSpan> sectionSpans;
  ChordProSongPtr song;
};

// Reads a chart. The empty text gives a song without items.
ChordProSongPtr parseChordPro(const QString& text);
// Reads a chart and reports where each line and section stands.
ChordProParseResult parseChordProWithOffsets(const QString& text);

// A short directive name and the canonical name it stands for.
struct DirectiveAlias {
  QStringView alias;
  QStringView name;
};
// Every short alias, lower case, with at most one alias per name: the one
// vocabulary that canonicalDirectiveName resolves and the directive reference
// lists. A constant table that lives as long as the program.
std::span<const DirectiveAlias> directiveAliases();
// The name trimmed and lower-cased, then a short alias ('soc', 't', ...; see
// directiveAliases) replaced by its long form.
QString canonicalDirectiveName(const QString& name);
// Whether the name (canonicalised here) opens or closes a section: the five
// built-in openers and closers, and "start_of_"/"end_of_" with a custom name
// (non-empty, no blank or tab, not abc, ly, svg or textblock).
bool isStructuralDirective(const QString& name);
// The name of a whole-line directive as written ('{T: x}' gives 'T',
// '{sog 4x4 Intro}' gives 'sog'); absent when the line is no directive. The
// line is not trimmed here.
std::optional<QString> directiveRawName(const QString& line);
// Whether the text reads as a chord of a chart: it has a root and a quality
// made of the usual chord marks (m, min, maj, M, dim, aug, sus, add, digits,
// # b ( ) + - , ° ø).
bool isLikelyChord(const QString& text);
// The label of a bracketed word standing alone on a line ('[Intro]' gives
// 'Intro'); absent for chords ('[Am]'), no-chord marks ('[N.C.]') and
// anything else. `trimmedLine` is the whole line, trimmed.
std::optional<QString> standaloneNonChordBracketLabel(const QString& trimmedLine);

}  // namespace qv
