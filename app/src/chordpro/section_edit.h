#pragma once

// Changing a chart's sections in place through the spans of
// parseChordProWithOffsets: relabel, retag, remove the delimiters, move the
// end, wrap lines in a new section. Only delimiter lines are written (in the
// writer's long form); every other character stays as it was. The spans must
// come from parsing the very text being edited; after one edit parse again.
// A kind without delimiter lines (none, a custom kind without a name), or
// spans and indexes that do not fit the text, leave the text unchanged.
// Pure; any thread.

#include "chordpro/chart_model.h"
#include "chordpro/chordpro_parser.h"

#include <QString>
#include <optional>
#include <vector>

namespace qv {

// Replaces the section's opener line ("\r" included, the break kept) by the
// opener of the given kind, label and custom name. A section without an
// opener is left alone.
QString setSectionLabel(const QString& text, const ChordProSectionSpan& sectionSpan, SectionKind kind,
                        const std::optional<QString>& label, const std::optional<QString>& customName);

// Rewrites the section's opener and closer for another kind, label and custom
// name; a missing opener or closer stays missing.
QString retagSection(const QString& text, const ChordProSectionSpan& sectionSpan, SectionKind kind,
                     const std::optional<QString>& label, const std::optional<QString>& customName);

// Deletes the section's closer and opener lines; its lines stay as loose
// lines.
QString removeSection(const QString& text, const ChordProSectionSpan& sectionSpan);

// Makes the section end after `newLineCount` of the chart's model lines from
// its first one: writes its closer there (after the opener for 0) and deletes
// the old closer, if it had one.
QString resizeSection(const QString& text, const Section& section, const ChordProSectionSpan& sectionSpan,
                      const std::vector<ChordProLineSpan>& lineSpans, int newLineCount);

// Puts an opener before the model line `firstLineIndex` and a closer after
// the `lineCount` lines from it.
QString wrapLinesInSection(const QString& text, const std::vector<ChordProLineSpan>& lineSpans, int firstLineIndex,
                           int lineCount, SectionKind kind, const std::optional<QString>& label);

// The index of the first section holding model line `lineIndex`; the last
// index when none holds it, 0 for no sections.
int sectionIndexForLine(const std::vector<ChordProSectionSpan>& sectionSpans, int lineIndex);

}  // namespace qv
