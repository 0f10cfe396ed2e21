#pragma once

// Finding a note's chart line again after the chart was edited. A note is
// pinned by the fingerprint of its line's words (chords, brackets, spacing and
// letter case left out) and the number of earlier lines sharing it, not by a
// line number. Pure; any thread.

#include "chordpro/chart_model.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Where a note is pinned: `text` is the line's fingerprint, `occurrence` the
// number of earlier lines with exactly that fingerprint.
struct NoteAnchor {
  int occurrence = 0;
  QString text;

  bool operator==(const NoteAnchor& other) const = default;
};

// The plain text of a model line: the lyrics without chords for lyric lines,
// grid rows (empty) and grid text lines, the text of a comment or tab line,
// the empty text for an empty line.
QString lineText(const Line& line);

// Every run of white space replaced by one blank, then trimmed.
QString collapseWhiteSpace(const QString& text);

// Every bracketed run ("[" through the next "]") replaced by a blank, runs of
// white space collapsed to one blank, trimmed.
QString stripChordBrackets(const QString& text);

// One fingerprint per model line, sections and lines in order, aligned with
// the line spans of parseChordProWithOffsets.
QStringList songLineFingerprints(const ChordProSong& song);

// The anchor of the line at `lineIndex`; (0, "") for an index outside the
// list.
NoteAnchor anchorForLine(const QStringList& fingerprints, qsizetype lineIndex);

// The line a note now belongs to: among the lines with the anchor's text, the
// one at position `occurrence`; when there are fewer, the one nearest to
// `pinnedLine` (the earlier on a tie), or the last without a pinned line.
// Absent when no line has the text.
std::optional<qsizetype> resolveNoteAnchor(int occurrence, const QString& text, const QStringList& fingerprints,
                                           std::optional<qsizetype> pinnedLine);

}  // namespace qv
