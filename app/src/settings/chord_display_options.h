#pragma once

// How chords are placed and shaded in a chart, and the stored texts of the
// chord display settings. Pure; any thread.

#include "chordpro/notation.h"

#include <QString>
#include <optional>

namespace qv {

// Chords drawn above the lyric line or inside it. Stored by value name under
// "chord_position".
enum class ChordPosition { above, inline_ };

// The background patch behind chord symbols. Stored under "chord_shading"
// as "off", "on" (soft) or "strong".
enum class ChordShading { off, soft, strong };

// "above", "inline".
QString valueName(ChordPosition position);
// "off", "soft", "strong" (the stored text of soft is "on").
QString valueName(ChordShading shading);

// The stored texts of the settings table; reading gives the default (above,
// off, standard) for no text and any unknown text. Shading also reads "on"
// as soft.
QString storedText(ChordPosition position);
ChordPosition readChordPosition(const std::optional<QString>& text);
QString storedText(ChordShading shading);
ChordShading readChordShading(const std::optional<QString>& text);
QString storedText(ChordNotation notation);
ChordNotation readChordNotation(const std::optional<QString>& text);

}  // namespace qv
