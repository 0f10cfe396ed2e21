#pragma once

// Writing a chart model back to ChordPro text, and transposing it. The
// operations are members of the model (chart_model.h: writeChordPro,
// ChordProSong::toChordPro, transpose, transposeInKey); they live in this
// family's source. What a parse followed by a write gives back:
// - grid sections read from text come back byte for byte (opener, rows with
//   their own line breaks, closer), also when their rows were not grid rows;
// - every other line ends in "\n"; directives come back with their long,
//   lower-case names and the value after ": "; bracket labels become comments;
//   "#" lines outside tabs and grids are gone; chords are written in their
//   text form, and the text around them is kept exactly;
// - sections get their own closer; stray closers vanish;
// - writing is stable: writing the parse of the output gives the same text.
//   A line whose text ends in "\r" gets one more before its "\n" (the parser
//   takes one for the line break), and a chord alone on its line that would
//   read back as a bracket label ('[ A x]') keeps a blank after its "[".
// All of it is pure and may run on any thread.

#include "chordpro/chart_model.h"

#include <QString>
#include <optional>

namespace qv {

// The word of a section's delimiters, "{start_of_" + word + "}" and
// "{end_of_" + word + "}": "verse", "chorus", "bridge", "tab", "grid", or the
// custom name; absent for `none` and for a custom section without a name,
// which are written as bare lines.
std::optional<QString> sectionWord(SectionKind kind, const std::optional<QString>& customName);

}  // namespace qv
