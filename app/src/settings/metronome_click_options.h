#pragma once

// When metronome clicks sound and which sample they use. Pure; any thread.

#include <QString>
#include <optional>

namespace qv {

// Stored as "off", "count_in", "always".
enum class MetronomeClickMode { off, countIn, always };
// Stored by value name.
enum class MetronomeClickSound { click, wood, beep };

// "off", "count_in", "always".
QString storedText(MetronomeClickMode mode);
// "Off", "Count-in", "Always".
QString labelOf(MetronomeClickMode mode);
// "click", "wood", "beep".
QString valueName(MetronomeClickSound sound);
// "Click", "Wood", "Beep".
QString labelOf(MetronomeClickSound sound);

// The sound whose name equals `stored` exactly; click otherwise.
MetronomeClickSound resolveMetronomeClickSound(const std::optional<QString>& stored);

// The mode whose stored text equals `stored`; otherwise off when the older
// count-in flag is false, count-in when it is true or absent.
MetronomeClickMode resolveMetronomeClickMode(const std::optional<QString>& stored, std::optional<bool> countInClick);

}  // namespace qv
