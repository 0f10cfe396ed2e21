/*
 * Pairs each note with the chart line that its anchor text matches now. Notes without anchor text
 * skip the search; the others are looked up in one shared list of line fingerprints.
 */
#include "screens/chart_view/notes_resolution.h"

#include "chordpro/note_anchor.h"

namespace qv {
namespace {

// Needs note.anchorText to hold a value, as it is dereferenced unchecked; resolveNotesForSong
// sends a note here after testing that.
ResolvedNote resolveLineNote(const Note& note, bool isOwn, const QStringList& fingerprints) {
  std::optional<qsizetype> pinned;
  if (note.lineAnchor) pinned = static_cast<qsizetype>(*note.lineAnchor);
  const std::optional<qsizetype> line =
      resolveNoteAnchor(static_cast<int>(note.anchorOccurrence), *note.anchorText, fingerprints, pinned);
  // The last flag tells a note whose line was not found from one that never had an anchor, since
  // neither has a line.
  if (!line) return ResolvedNote{note, isOwn, std::nullopt, true};
  return ResolvedNote{note, isOwn, static_cast<int>(*line), false};
}

}  // namespace

std::vector<ResolvedNote> resolveNotesForSong(const QList<Note>& notes, const ChordProSong& chart,
                                              const QString& userId) {
  std::vector<ResolvedNote> resolved;
  if (notes.isEmpty()) return resolved;
  const QStringList fingerprints = songLineFingerprints(chart);
  resolved.reserve(static_cast<size_t>(notes.size()));
  for (const Note& note : notes) {
    const bool isOwn = note.memberId == userId;
    if (!note.anchorText || note.anchorText->isEmpty()) {
      resolved.push_back(ResolvedNote{note, isOwn, std::nullopt, false});
    } else {
      resolved.push_back(resolveLineNote(note, isOwn, fingerprints));
    }
  }
  return resolved;
}

}  // namespace qv
