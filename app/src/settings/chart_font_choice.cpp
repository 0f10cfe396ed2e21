#include "settings/chart_font_choice.h"

#include "core/log.h"
#include "settings/enum_table.h"

#include <QFontDatabase>
#include <array>
#include <mutex>

namespace qv {

namespace {

struct FontEntry {
  ChartFontChoice value;
  const char16_t* name;
  const char16_t* label;
  const char16_t* family;  // none: the theme's font
  // The family's files below ":/assets/fonts/": the regular, bold and
  // italic that charts draw in, as far as they are bundled.
  std::array<const char16_t*, 3> files;
};

const std::array<FontEntry, 4> kFonts = {{
    {ChartFontChoice::system, u"system", u"System", nullptr, {}},
    {ChartFontChoice::atkinsonHyperlegible,
     u"atkinsonHyperlegible",
     u"Atkinson",
     u"Atkinson Hyperlegible",
     {u"AtkinsonHyperlegible-Regular.ttf", u"AtkinsonHyperlegible-Bold.ttf"}},
    {ChartFontChoice::bitter,
     u"bitter",
     u"Bitter",
     u"Bitter",
     {u"Bitter-Regular.ttf", u"Bitter-Bold.ttf", u"Bitter-Italic.ttf"}},
    {ChartFontChoice::jetBrainsMono,
     u"jetBrainsMono",
     u"Mono",
     u"JetBrains Mono",
     {u"JetBrainsMono-Regular.ttf", u"JetBrainsMono-Bold.ttf", u"JetBrainsMono-Italic.ttf"}},
}};

// The bundled files go into Qt's font database only when a chart first asks
// for their family, so that start-up never pays for them.
void registerBundledFiles(const FontEntry& entry) {
  static std::array<std::once_flag, kFonts.size()> registered;
  std::call_once(registered[static_cast<std::size_t>(entry.value)], [&entry] {
    for (const char16_t* file : entry.files) {
      if (!file) continue;
      const QString path = QStringLiteral(":/assets/fonts/") + QStringView(file).toString();
      if (QFontDatabase::addApplicationFont(path) < 0) debugLog(QStringLiteral("Failed to register the font ") + path);
    }
  });
}

}  // namespace

QString valueName(ChartFontChoice choice) { return QStringView(entryOf(kFonts, choice).name).toString(); }

QString labelOf(ChartFontChoice choice) { return QStringView(entryOf(kFonts, choice).label).toString(); }

std::optional<QString> fontFamilyOf(ChartFontChoice choice) {
  const FontEntry& entry = entryOf(kFonts, choice);
  if (!entry.family) return std::nullopt;
  registerBundledFiles(entry);
  return QStringView(entry.family).toString();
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
