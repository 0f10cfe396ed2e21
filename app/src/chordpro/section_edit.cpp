/*
 * Rewrites section delimiter lines in chart text by character offset. The mutating functions check
 * the spans and the generated opener and closer first, and return the text unchanged when
 * something doesn't fit. The delimiter wording comes from serializing an empty section, so it
 * matches what the writer produces. Where two places change, the later one in the text is edited
 * first, because all offsets refer to the text as it was parsed.
 */
#include "chordpro/section_edit.h"

#include "chordpro/comment_edit.h"

#include <QStringList>

namespace qv {
namespace {

// Both lines are held without a line break; the insertion helpers add it, while a replacement
// keeps the break already in the text.
struct DelimiterLines {
  QString opener;
  QString closer;
};

// The writer's opener and closer of an empty section of that kind.
std::optional<DelimiterLines> directiveLines(SectionKind kind, const std::optional<QString>& label,
                                             const std::optional<QString>& customName) {
  QString buffer;
  Section(kind, label, {}, customName).writeChordPro(buffer);
  const QStringList lines = buffer.split(u'\n', Qt::SkipEmptyParts);
  // A kind without delimiters writes no lines. Any count other than two can't be split into one
  // opener and one closer, so it is refused.
  if (lines.size() != 2) return std::nullopt;
  return DelimiterLines{lines[0], lines[1]};
}

// A line to insert: `insertion` goes in at `position`.
struct LineInsertion {
  // An offset into the text before the insertion; it goes stale once something above it changes.
  qsizetype position;
  QString insertion;
};

LineInsertion lineBefore(const ChordProLineSpan& span, const QString& line) { return {span.offset, line + u'\n'}; }

LineInsertion lineAfter(const ChordProLineSpan& span, const QString& line) {
  // The end including the break is the start of the next line, so the new line needs a break only
  // behind it.
  if (span.hasNewline) return {span.endIncludingNewline(), line + u'\n'};
  // The last line may lack a break, so one goes in front too: "abc" becomes "abc", the new line
  // and a final break.
  return {span.offset + span.length, u'\n' + line + u'\n'};
}

QString inserted(const QString& text, const LineInsertion& line) {
  // Works on a copy. QString pads with blanks when the position lies past the end, so callers
  // check the spans first.
  return QString(text).insert(line.position, line.insertion);
}

QString replaceLine(const QString& text, const ChordProLineSpan& span, const QString& line) {
  return QString(text).replace(span.offset, span.length, line);
}

bool fits(const QString& text, const std::optional<ChordProLineSpan>& span) {
  return !span || lineSpanFits(text, *span);
}

// Opener and closer that fit the text, the opener before the closer.
bool delimitersFit(const QString& text, const ChordProSectionSpan& span) {
  if (!fits(text, span.opener) || !fits(text, span.closer)) return false;
  // Touching lines are allowed: an opener ending at 12 and a closer starting at 12 pass.
  return !span.opener || !span.closer || span.opener->endIncludingNewline() <= span.closer->offset;
}

// Returns a pointer into `lineSpans`, valid only while that vector is unchanged. The index is 64
// bits wide so that a sum of two ints can't overflow before the range check.
const ChordProLineSpan* fittingLine(const QString& text, const std::vector<ChordProLineSpan>& lineSpans, qint64 index) {
  if (index < 0 || index >= static_cast<qint64>(lineSpans.size())) return nullptr;
  const ChordProLineSpan& span = lineSpans[static_cast<size_t>(index)];
  return lineSpanFits(text, span) ? &span : nullptr;
}

}  // namespace

QString setSectionLabel(const QString& text, const ChordProSectionSpan& sectionSpan, SectionKind kind,
                        const std::optional<QString>& label, const std::optional<QString>& customName) {
  if (!sectionSpan.opener || !lineSpanFits(text, *sectionSpan.opener)) return text;
  const auto lines = directiveLines(kind, label, customName);
  if (!lines) return text;
  // The closer isn't touched, so passing another kind here would leave the old kind's closer in
  // place; retagSection rewrites both.
  return replaceLine(text, *sectionSpan.opener, lines->opener);
}

QString retagSection(const QString& text, const ChordProSectionSpan& sectionSpan, SectionKind kind,
                     const std::optional<QString>& label, const std::optional<QString>& customName) {
  const auto lines = directiveLines(kind, label, customName);
  if (!lines || !delimitersFit(text, sectionSpan)) return text;
  // The closer comes later in the text: replacing it first keeps the
  // opener's offset valid.
  QString out = text;
  if (sectionSpan.closer) out = replaceLine(out, *sectionSpan.closer, lines->closer);
  if (sectionSpan.opener) out = replaceLine(out, *sectionSpan.opener, lines->opener);
  return out;
}

QString removeSection(const QString& text, const ChordProSectionSpan& sectionSpan) {
  if (!delimitersFit(text, sectionSpan)) return text;
  QString out = text;
  if (sectionSpan.closer) out = deleteCommentLine(out, *sectionSpan.closer);
  if (sectionSpan.opener) out = deleteCommentLine(out, *sectionSpan.opener);
  return out;
}

QString resizeSection(const QString& text, const Section& section, const ChordProSectionSpan& sectionSpan,
                      const std::vector<ChordProLineSpan>& lineSpans, int newLineCount) {
  if (newLineCount == sectionSpan.lineCount || newLineCount < 0 || !delimitersFit(text, sectionSpan)) return text;
  const auto lines = directiveLines(section.kind(), section.label(), section.customName());
  if (!lines) return text;

  std::optional<LineInsertion> closer;
  if (newLineCount > 0) {
    const auto* last = fittingLine(text, lineSpans, qint64{sectionSpan.firstLine} + newLineCount - 1);
    if (last) closer = lineAfter(*last, lines->closer);
  } else if (sectionSpan.opener) {
    closer = lineAfter(*sectionSpan.opener, lines->closer);
  } else if (const auto* first = fittingLine(text, lineSpans, sectionSpan.firstLine)) {
    closer = lineBefore(*first, lines->closer);
  }
  if (!closer) return text;
  if (!sectionSpan.closer) return inserted(text, *closer);

  // The edit further down goes first, so the offsets of the other stay valid.
  const ChordProLineSpan& old = *sectionSpan.closer;
  // Growing: the new closer lands below the old one, so inserting it leaves the old span valid for
  // the deletion.
  if (closer->position >= old.endIncludingNewline()) return deleteCommentLine(inserted(text, *closer), old);
  // Shrinking: the old closer is below, so it is deleted first.
  if (closer->position <= old.offset) return inserted(deleteCommentLine(text, old), *closer);
  return text;
}

QString wrapLinesInSection(const QString& text, const std::vector<ChordProLineSpan>& lineSpans, int firstLineIndex,
                           int lineCount, SectionKind kind, const std::optional<QString>& label) {
  if (lineCount < 1) return text;
  const auto lines = directiveLines(kind, label, std::nullopt);
  const auto* first = fittingLine(text, lineSpans, firstLineIndex);
  const auto* last = fittingLine(text, lineSpans, qint64{firstLineIndex} + lineCount - 1);
  if (!lines || !first || !last || last->offset < first->offset) return text;
  // The closer goes in first, being further down. Wrapping "a" and "b" gives opener, a, b, closer.
  return inserted(inserted(text, lineAfter(*last, lines->closer)), lineBefore(*first, lines->opener));
}

int sectionIndexForLine(const std::vector<ChordProSectionSpan>& sectionSpans, int lineIndex) {
  for (size_t i = 0; i < sectionSpans.size(); ++i) {
    const auto& span = sectionSpans[i];
    if (span.firstLine <= lineIndex && lineIndex < span.firstLine + span.lineCount) return static_cast<int>(i);
  }
  return sectionSpans.empty() ? 0 : static_cast<int>(sectionSpans.size()) - 1;
}

}  // namespace qv
