/*
 * Each edit tests its position against the text and then splices a copy, so a refused edit returns
 * the caller's text as it came. The new text comes from the comment line's own writer, which ends
 * it with "\n"; insertion keeps that break and replacement drops it.
 */
#include "chordpro/comment_edit.h"

namespace qv {
namespace {

bool startsLine(const QString& text, qsizetype offset) {
  // The range test has to come before the index, which would otherwise read outside the text.
  return offset >= 0 && offset <= text.size() && (offset == 0 || text[offset - 1] == u'\n');
}

QString written(const CommentLine& commentLine) {
  QString buffer;
  commentLine.writeChordPro(buffer);
  return buffer;
}

}  // namespace

bool lineSpanFits(const QString& text, const ChordProLineSpan& span) {
  if (span.length < 0 || !startsLine(text, span.offset)) return false;
  const qsizetype end = span.offset + span.length;
  if (end > text.size() || QStringView(text).mid(span.offset, span.length).contains(u'\n')) return false;
  return span.hasNewline ? end < text.size() && text[end] == u'\n' : end == text.size();
}

QString insertComment(const QString& text, qsizetype offset, const CommentLine& commentLine) {
  if (!startsLine(text, offset)) return text;
  return QString(text).insert(offset, written(commentLine));
}

QString replaceCommentLine(const QString& text, const ChordProLineSpan& lineSpan, const CommentLine& commentLine) {
  if (!lineSpanFits(text, lineSpan)) return text;
  QString line = written(commentLine);
  // The span ends before the old line break, so keeping the writer's "\n" as well would leave a
  // blank line behind.
  line.chop(1);
  return QString(text).replace(lineSpan.offset, lineSpan.length, line);
}

QString deleteCommentLine(const QString& text, const ChordProLineSpan& lineSpan) {
  if (!lineSpanFits(text, lineSpan)) return text;
  return QString(text).remove(lineSpan.offset, lineSpan.endIncludingNewline() - lineSpan.offset);
}

}  // namespace qv
