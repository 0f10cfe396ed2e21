#include "settings/table_setting_controllers.h"

namespace qv {

namespace {

bool readSectionColours(const std::optional<QString>& stored) { return stored == QStringLiteral("true"); }
QString writeSectionColours(bool enabled) { return enabled ? QStringLiteral("true") : QStringLiteral("false"); }
QString writeChartFont(ChartFontChoice font) { return valueName(font); }
QString writeNotation(ChordNotation notation) { return storedText(notation); }
QString writePosition(ChordPosition position) { return storedText(position); }
QString writeShading(ChordShading shading) { return storedText(shading); }

const TableSettingCodec<ChartFontChoice> kChartFont{u"chart_font_family", parseChartFontChoice, writeChartFont};
const TableSettingCodec<ChordNotation> kNotation{u"chord_notation", readChordNotation, writeNotation};
const TableSettingCodec<ChordPosition> kPosition{u"chord_position", readChordPosition, writePosition};
const TableSettingCodec<ChordShading> kShading{u"chord_shading", readChordShading, writeShading};
const TableSettingCodec<bool> kSectionColours{u"section_heading_colours", readSectionColours, writeSectionColours};

// A free coroutine: its parameters stay in the frame until it ends.
template <class Controller, class T>
QCoro::Task<std::unique_ptr<Controller>> loadController(TableSettingCodec<T> codec,
                                                        std::shared_ptr<const SettingsRepository> repository) {
  const std::optional<QString> stored = co_await repository->get(QStringView(codec.key).toString());
  co_return std::make_unique<Controller>(std::move(repository), codec.read(stored));
}

}  // namespace

ChartFontController::ChartFontController(std::shared_ptr<const SettingsRepository> repository, ChartFontChoice value)
    : TableSettingController(kChartFont, std::move(repository), value) {}

QCoro::Task<std::unique_ptr<ChartFontController>> ChartFontController::load(
    std::shared_ptr<const SettingsRepository> repository) {
  return loadController<ChartFontController>(kChartFont, std::move(repository));
}

ChordNotationController::ChordNotationController(std::shared_ptr<const SettingsRepository> repository,
                                                 ChordNotation value)
    : TableSettingController(kNotation, std::move(repository), value) {}

QCoro::Task<std::unique_ptr<ChordNotationController>> ChordNotationController::load(
    std::shared_ptr<const SettingsRepository> repository) {
  return loadController<ChordNotationController>(kNotation, std::move(repository));
}

ChordPositionController::ChordPositionController(std::shared_ptr<const SettingsRepository> repository,
                                                 ChordPosition value)
    : TableSettingController(kPosition, std::move(repository), value) {}

QCoro::Task<std::unique_ptr<ChordPositionController>> ChordPositionController::load(
    std::shared_ptr<const SettingsRepository> repository) {
  return loadController<ChordPositionController>(kPosition, std::move(repository));
}

ChordShadingController::ChordShadingController(std::shared_ptr<const SettingsRepository> repository, ChordShading value)
    : TableSettingController(kShading, std::move(repository), value) {}

QCoro::Task<std::unique_ptr<ChordShadingController>> ChordShadingController::load(
    std::shared_ptr<const SettingsRepository> repository) {
  return loadController<ChordShadingController>(kShading, std::move(repository));
}

SectionColourController::SectionColourController(std::shared_ptr<const SettingsRepository> repository, bool value)
    : TableSettingController(kSectionColours, std::move(repository), value) {}

QCoro::Task<std::unique_ptr<SectionColourController>> SectionColourController::load(
    std::shared_ptr<const SettingsRepository> repository) {
  return loadController<SectionColourController>(kSectionColours, std::move(repository));
}

}  // namespace qv
