/*
 * Maps the metronome's click mode and sound to stored names and display labels through two tables,
 * and turns stored text back into a value. Text that matches no name leads to a default, not an
 * error.
 */
#include "settings/metronome_click_options.h"

#include "settings/enum_table.h"

#include <array>

namespace qv {

namespace {

// The name is matched against stored text, so changing one makes earlier stored choices
// unrecognised; the label can change freely.
struct ModeEntry {
  MetronomeClickMode value;
  const char16_t* name;
  const char16_t* label;
};
const std::array<ModeEntry, 3> kModes = {{
    {MetronomeClickMode::off, u"off", u"Off"},
    {MetronomeClickMode::countIn, u"count_in", u"Count-in"},
    {MetronomeClickMode::always, u"always", u"Always"},
}};

struct SoundEntry {
  MetronomeClickSound value;
  const char16_t* name;
  const char16_t* label;
};
const std::array<SoundEntry, 3> kSounds = {{
    {MetronomeClickSound::click, u"click", u"Click"},
    {MetronomeClickSound::wood, u"wood", u"Wood"},
    {MetronomeClickSound::beep, u"beep", u"Beep"},
}};

}  // namespace

QString storedText(MetronomeClickMode mode) { return QStringView(entryOf(kModes, mode).name).toString(); }

QString labelOf(MetronomeClickMode mode) { return QStringView(entryOf(kModes, mode).label).toString(); }

QString valueName(MetronomeClickSound sound) { return QStringView(entryOf(kSounds, sound).name).toString(); }

QString labelOf(MetronomeClickSound sound) { return QStringView(entryOf(kSounds, sound).label).toString(); }

MetronomeClickSound resolveMetronomeClickSound(const std::optional<QString>& stored) {
  return valueNamed(kSounds, stored).value_or(MetronomeClickSound::click);
}

MetronomeClickMode resolveMetronomeClickMode(const std::optional<QString>& stored, std::optional<bool> countInClick) {
  // A recognised mode wins over the older flag: "always" with a false flag still gives always.
  if (const auto mode = valueNamed(kModes, stored)) return *mode;
  // An absent flag doesn't compare equal to false, so it lands on count-in as true does.
  return countInClick == false ? MetronomeClickMode::off : MetronomeClickMode::countIn;
}

}  // namespace qv
