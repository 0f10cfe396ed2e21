/*
 * Turns the chord settings into their stored texts and back through one small name table per
 * enumeration. Writing indexes the table by value; reading searches it by name and falls back to a
 * default, so a read always gives a usable value.
 */
#include "settings/chord_display_options.h"

#include "settings/enum_table.h"

#include <array>

namespace qv {

namespace {

struct PositionEntry {
  ChordPosition value;
  const char16_t* name;
};
// As in the tables below, rows must follow the declaration order of the enumeration, which entryOf
// uses as index.
const std::array<PositionEntry, 2> kPositions = {
    {{ChordPosition::above, u"above"}, {ChordPosition::inline_, u"inline"}}};

struct ShadingEntry {
  ChordShading value;
  const char16_t* name;
};
const std::array<ShadingEntry, 3> kShadings = {
    {{ChordShading::off, u"off"}, {ChordShading::soft, u"soft"}, {ChordShading::strong, u"strong"}}};

struct NotationEntry {
  ChordNotation value;
  const char16_t* name;
};
const std::array<NotationEntry, 2> kNotations = {
    {{ChordNotation::standard, u"standard"}, {ChordNotation::german, u"german"}}};

}  // namespace

QString valueName(ChordPosition position) { return QStringView(entryOf(kPositions, position).name).toString(); }

QString valueName(ChordShading shading) { return QStringView(entryOf(kShadings, shading).name).toString(); }

QString storedText(ChordPosition position) { return valueName(position); }

ChordPosition readChordPosition(const std::optional<QString>& text) {
  return valueNamed(kPositions, text).value_or(ChordPosition::above);
}

QString storedText(ChordShading shading) {
  // Soft keeps the stored text of the older on/off switch.
  return shading == ChordShading::soft ? QStringLiteral("on") : valueName(shading);
}

ChordShading readChordShading(const std::optional<QString>& text) {
  // "on" is in no table row, so without this test it would read as off. A missing text compares
  // unequal and falls through to the default. The text "soft" also reads as soft, through the
  // table.
  if (text == QStringLiteral("on")) return ChordShading::soft;
  return valueNamed(kShadings, text).value_or(ChordShading::off);
}

QString storedText(ChordNotation notation) { return QStringView(entryOf(kNotations, notation).name).toString(); }

ChordNotation readChordNotation(const std::optional<QString>& text) {
  return valueNamed(kNotations, text).value_or(ChordNotation::standard);
}

}  // namespace qv
