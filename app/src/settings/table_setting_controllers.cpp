/*
 * Supplies the key and the two text conversions for each display setting in the settings table.
 * The base class asks codec() for them in load and again in change, so a setting is read and
 * written under the same key.
 */
#include "settings/table_setting_controllers.h"

namespace qv {

namespace {

// Any text but "true", such as "TRUE", and a missing row read as false.
bool readSectionColours(const std::optional<QString>& stored) { return stored == QStringLiteral("true"); }
QString writeSectionColours(bool enabled) { return enabled ? QStringLiteral("true") : QStringLiteral("false"); }
// These wrappers give each conversion the exact signature the codec's write pointer needs.
QString writeChartFont(ChartFontChoice font) { return valueName(font); }
QString writeNotation(ChordNotation notation) { return storedText(notation); }
QString writePosition(ChordPosition position) { return storedText(position); }
QString writeShading(ChordShading shading) { return storedText(shading); }

}  // namespace

// Built on first use and shared from then on. The read function also receives the missing row, so
// it decides the default.
const TableSettingCodec<ChartFontChoice>& ChartFontController::codec() {
  static const TableSettingCodec<ChartFontChoice> codec{u"chart_font_family", parseChartFontChoice, writeChartFont};
  return codec;
}

const TableSettingCodec<ChordNotation>& ChordNotationController::codec() {
  static const TableSettingCodec<ChordNotation> codec{u"chord_notation", readChordNotation, writeNotation};
  return codec;
}

const TableSettingCodec<ChordPosition>& ChordPositionController::codec() {
  static const TableSettingCodec<ChordPosition> codec{u"chord_position", readChordPosition, writePosition};
  return codec;
}

const TableSettingCodec<ChordShading>& ChordShadingController::codec() {
  static const TableSettingCodec<ChordShading> codec{u"chord_shading", readChordShading, writeShading};
  return codec;
}

const TableSettingCodec<bool>& SectionColourController::codec() {
  static const TableSettingCodec<bool> codec{u"section_heading_colours", readSectionColours, writeSectionColours};
  return codec;
}

}  // namespace qv
