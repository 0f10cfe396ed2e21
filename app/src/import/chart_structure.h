#pragma once

#include <QString>
#include <optional>

namespace qv {

// Structure for plain text that is a chart but carries little of it (a
// lyric sheet, a typed chart, an OnSong body, ChordPro without sections).
// Pure; any thread.

// The text as ChordPro: page furniture stripped (the light pass when no
// site header is found), one or two title-like leading lines made title and
// artist, unbracketed headings ('Chorus:', "Verse 2") outside sections made
// labels, chord lines merged into their lyrics, and unlabelled lyric blocks
// that occur twice or more marked as choruses.
QString structureChart(const QString& text, bool stripWebBoundaries = true);

// A bracket label ('[Verse 1]') of the trimmed line, else its plain section
// heading ('Chorus:' gives "Chorus"); none otherwise.
std::optional<QString> structureLabelOf(const QString& line);

// The text (as the chord-over-lyrics converter writes it) with
// "{start_of_chorus: Chorus}" and "{end_of_chorus}" around every block of
// lyric lines outside sections whose words occur in another such block.
QString inferChoruses(const QString& text);

}  // namespace qv
