#pragma once

#include <QString>

namespace qv {

// Chord-over-lyrics text (each chord line above the lyric line it belongs
// to, '[Verse 1]' labels between the parts, tab staffs) as ChordPro: chords
// move into their lyric lines at their columns, labels open sections, tab
// blocks are fenced. Directive lines, lines with inline chords and the
// contents of tab and grid blocks are copied, so ChordPro without chord-only
// lines and bracket labels comes back as it was. Every line of the result,
// the last included, ends with "\n"; an empty text gives an empty text; a
// final "\n" on the input changes nothing. Pure; any thread.
QString convertChordOverLyricsToChordPro(const QString& text);

// The lyric with the chords of the chord line inserted as "[C]" at their
// columns (UTF-16 units of the untrimmed lines; a tab is one column); chords
// past the lyric's end follow it one after the other.
QString mergeChordLineIntoLyric(const QString& chordLine, const QString& lyric);

}  // namespace qv
