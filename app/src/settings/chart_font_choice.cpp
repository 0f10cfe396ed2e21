#include "settings/chart_font_choice.h"

#include "settings/enum_table.h"

#include <array>

namespace qv {

namespace {

struct FontEntry {
  ChartFontChoice value;
  const char16_t* name;
  const char16_t* label;
  const char16_t* family;  // none: the theme's font
};

const std::array<FontEntry, 4> kFonts = {{
    {ChartFontChoice::system, u"system", u"System", nullptr},
    {ChartFontChoice::atkinsonHyperlegible, u"atkinsonHyperlegible", u"Atkinson", u"Atkinson Hyperlegible"},
    {ChartFontChoice::bitter, u"bitter", u"Bitter", u"Bitter"},
    {ChartFontChoice::jetBrainsMono, u"jetBrainsMono", u"Mono", u"JetBrains Mono"},
}};

}  // namespace

QString valueName(ChartFontChoice choice) { return QStringView(entryOf(kFonts, choice).name).toString(); }

QString labelOf(ChartFontChoice choice) { return QStringView(entryOf(kFonts, choice).label).toString(); }

std::optional<QString> fontFamilyOf(ChartFontChoice choice) {
  const char16_t* family = entryOf(kFonts, choice).family;
  if (!family) return std::nullopt;
  return QStringView(family).toString();
}

QStringList fallbackFamiliesOf(ChartFontChoice choice) {
  if (choice != ChartFontChoice::jetBrainsMono) return {};
  return {QStringLiteral("Consolas"), QStringLiteral("Menlo"), QStringLiteral("Courier New"),
          QStringLiteral("monospace")};
}

ChartFontChoice parseChartFontChoice(const std::optional<QString>& text) {
  return valueNamed(kFonts, text).value_or(ChartFontChoice::system);
}

}  // namespace qv
