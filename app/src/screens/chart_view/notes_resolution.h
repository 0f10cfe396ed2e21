#pragma once

// The members' notes of one song resolved against the chart on screen: which
// line each line note sits on now, which lost its line, which are the
// user's own. Pure; any thread.

#include "chordpro/chart_model.h"
#include "ui/chart/resolved_note.h"

#include <QList>
#include <QString>
#include <vector>

namespace qv {

// One ResolvedNote per note, in the order of `notes`. The chart's line
// fingerprints are computed once for all notes; an empty list returns at
// once without reading the chart. Fingerprints leave chords out, so a
// transposed chart resolves every note to the same line.
std::vector<ResolvedNote> resolveNotesForSong(const QList<Note>& notes, const ChordProSong& chart,
                                              const QString& userId);

}  // namespace qv
