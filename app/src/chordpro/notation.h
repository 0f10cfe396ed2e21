#pragma once

// Standard and German chord notation. Charts, keys and chords are stored in
// standard notation (B is B natural, B flat is "Bb"); in German notation "H"
// is B natural and "B" is B flat. These functions convert at the edges: what
// is shown, and how typed or imported text is read. Only B (with or without a
// flat sign) and H are ever rewritten; text without either letter comes back
// as the same string. Pure, never failing, callable from any thread.

#include "chordpro/chord.h"

#include <QString>

namespace qv {

// The display setting; stored by the value's name ("standard", "german").
enum class ChordNotation { standard, german };

// "ChordNotation." followed by the value's name.
QString toString(ChordNotation notation);

// What readImportSource found and made of a source text.
struct ImportSourceReading {
  // A note written exactly "B" was read.
  bool hasBareB = false;
  // A note written "H" was read.
  bool hasH = false;
  // The text in standard notation.
  QString text;
};

// The stored chart as shown in `notation`: bracketed chords and {key} values
// are re-spelled, lyrics, other directives, "#" lines and tab and grid blocks
// are not. For standard notation, and whenever nothing changes, the text
// itself (the same string, not a copy).
QString displayChart(const QString& chart, ChordNotation notation);

// The text to store for a chart edited in `notation`: readChart for German,
// the text itself for standard.
QString storageChart(const QString& chart, ChordNotation notation);

// A chart written in German notation in standard notation ('[H]' to '[B]',
// '[B]' to '[Bb]'). Display followed by read gives back every chord the
// display changed.
QString readChart(const QString& chart);

// Reads an imported source: bracketed chords, whole chord-over-lyrics lines
// (keeping the columns of the chords that follow), {key} directives and plain
// 'Key: X' lines. With `ugSource` the source spells B natural "B" (only "H"
// is converted); otherwise it is read as German notation.
ImportSourceReading readImportSource(const QString& text, bool ugSource = false);

// A key name as shown in `notation` ('Bb' is 'B', 'B' is 'H' in German);
// blanks around it are kept. The text itself for standard.
QString displayKey(const QString& key, ChordNotation notation);

// A key name typed in `notation`, in standard notation ('H' is 'B', 'B' is
// 'Bb' in German); blanks around it are kept. The text itself for standard.
QString readKey(const QString& key, ChordNotation notation);

// The chord's text in `notation`: its text() for standard notation, its raw
// text when unparsed, and unchanged when its quality is no plain chord
// quality ('B7alt').
QString displayChord(const Chord& chord, ChordNotation notation);

// Whether the token, trimmed, is a chord symbol in either notation ('H7',
// 'A/H', 'Bb'; not 'Hb7', 'Bridge' or 'Bm7alt').
bool isChordToken(const QString& token);

}  // namespace qv
