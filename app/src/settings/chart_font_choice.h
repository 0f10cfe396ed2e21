#pragma once

// The chart font a user can choose. Any thread.

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Stored by value name under the setting "chart_font_family".
enum class ChartFontChoice { system, atkinsonHyperlegible, bitter, jetBrainsMono };

QString valueName(ChartFontChoice choice);
// "System", "Atkinson", "Bitter", "Mono".
QString labelOf(ChartFontChoice choice);
// The font family to draw charts in; none for system (the theme's font).
// The first call for a family registers its bundled files with Qt's font
// database (from the compiled-in resources, needs the QGuiApplication), so
// that the family draws whether or not the system has it installed.
std::optional<QString> fontFamilyOf(ChartFontChoice choice);
// The families tried after it; empty but for the monospaced choice.
QStringList fallbackFamiliesOf(ChartFontChoice choice);

// The first choice whose value name equals `text` exactly; system for no
// text and for any other text (another letter case too).
ChartFontChoice parseChartFontChoice(const std::optional<QString>& text);

}  // namespace qv
