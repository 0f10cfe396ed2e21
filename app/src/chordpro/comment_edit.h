#pragma once

// Adding, rewriting and deleting single lines of a chart's source text in
// place, through the line spans of parseChordProWithOffsets: every other
// character of the text stays as it was. A span or offset that does not fit
// the text (taken from another text, or stale after an edit) leaves the text
// unchanged. Pure; any thread.

#include "chordpro/chart_model.h"
#include "chordpro/chordpro_parser.h"

#include <QString>

namespace qv {

// Whether the span stands for one whole line of `text`: it starts a line,
// holds no "\n", and is followed by "\n" exactly when `hasNewline` says so
// (else it ends the text).
bool lineSpanFits(const QString& text, const ChordProLineSpan& span);

// Inserts the written comment ('{comment: x}' or its italic or box form, with
// its "\n") at `offset`, which must be the start of a line (or the end of a
// text that ends with "\n").
QString insertComment(const QString& text, qsizetype offset, const CommentLine& commentLine);

// Replaces the line's text, a "\r" before its break included, by the written
// comment; the line break stays.
QString replaceCommentLine(const QString& text, const ChordProLineSpan& lineSpan, const CommentLine& commentLine);

// Removes any one line with its line break; the last line of a text without
// a final break leaves the preceding "\n" in place.
QString deleteCommentLine(const QString& text, const ChordProLineSpan& lineSpan);

}  // namespace qv
