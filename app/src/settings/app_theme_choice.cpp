/*
 * Holds the data of every theme in one constant table and answers all questions about a theme from
 * it. A choice finds its row by its numeric value, while a stored text is compared with each row's
 * name in turn. The mode and the chart comment colour are derived from the row's brightness, so a
 * theme's brightness is set in one place. Only the softened comment colour is computed, from two
 * colours the caller passes in.
 */
#include "settings/app_theme_choice.h"

#include "settings/enum_table.h"

#include <cmath>

namespace qv {

namespace {

// The lookups of enum_table.h need the members `value` and `name`; the others are read only by the
// accessors below.
struct ThemeEntry {
  AppThemeChoice value;
  const char16_t* name;
  const char16_t* label;
  ThemeBrightness brightness;
  ThemeColors colors;
};

using B = ThemeBrightness;

// Seed equals primary and tertiary equals secondary in every theme.
constexpr ThemeColors colors(QRgb primary, QRgb secondary, QRgb surface, QRgb lowest, QRgb low, QRgb high, QRgb highest,
                             QRgb highlightOnDark, QRgb commentOnDark, QRgb highlightOnLight, QRgb commentOnLight,
                             QRgb accent, QRgb chordAccent) {
  // The braces fill ThemeColors by position, so this order must follow its declaration. All fields
  // are QRgb, so the compiler would accept two swapped colours. Thirteen arguments give fifteen
  // fields because `primary` and `secondary` are each used twice.
  return ThemeColors{primary,    primary, secondary,       secondary,     surface,          lowest,         low,
                     high,       highest, highlightOnDark, commentOnDark, highlightOnLight, commentOnLight, accent,
                     chordAccent};
}

// Rows must stand in the order of the enumeration, as entryOf uses the value as index: greenRoom
// is 3 and must be the fourth row.
const std::array<ThemeEntry, 9> kThemes = {{
    {AppThemeChoice::backstage, u"backstage", u"Backstage", B::dark,
     colors(0xFF4650E8, 0xFF8A90A4, 0xFF0A0B0E, 0xFF060708, 0xFF101116, 0xFF16171D, 0xFF1F2026, 0xFFB7BEFF, 0xFFD3A968,
            0xFF3A43C4, 0xFF8A5A12, 0xFF929CFF, 0xFF7A82F7)},
    {AppThemeChoice::reverb, u"reverb", u"Reverb", B::dark,
     colors(0xFF45BEB0, 0xFFAFCCCA, 0xFF0D1213, 0xFF080C0D, 0xFF12181A, 0xFF171E20, 0xFF222A2C, 0xFF7BE7DD, 0xFF8E9FE8,
            0xFF105D57, 0xFF3F4FA8, 0xFF72DFCF, 0xFF26BDAE)},
    {AppThemeChoice::analog, u"analog", u"Analog", B::dark,
     colors(0xFFC69465, 0xFFB9AA94, 0xFF171411, 0xFF100D0A, 0xFF1C1815, 0xFF211D19, 0xFF2C2722, 0xFFFFB38E, 0xFF7FA6C9,
            0xFF8B3A19, 0xFF2F5F8A, 0xFFDEB489, 0xFFD7935A)},
    {AppThemeChoice::greenRoom, u"greenRoom", u"Green Room", B::dark,
     colors(0xFF75BD8B, 0xFFB5C9BA, 0xFF0F1410, 0xFF090D0A, 0xFF141B16, 0xFF19211B, 0xFF242D26, 0xFF98E0A0, 0xFFCFA75F,
            0xFF2E5C38, 0xFF86601A, 0xFF96DBA7, 0xFF62BB78)},
    {AppThemeChoice::backline, u"backline", u"Backline", B::dark,
     colors(0xFF79A7DF, 0xFF95B8C7, 0xFF121416, 0xFF0B0D0F, 0xFF17191C, 0xFF1C1F22, 0xFF282B2F, 0xFFA2C2FF, 0xFFD3A968,
            0xFF1F4DAE, 0xFF8A5A12, 0xFFA2C2F0, 0xFF6A9FEE)},
    {AppThemeChoice::warmUp, u"warmUp", u"Warm-Up", B::light,
     colors(0xFF4853CB, 0xFF606A80, 0xFFFAFAFC, 0xFFFFFFFF, 0xFFF5F5F8, 0xFFF0F1F5, 0xFFE5E7EE, 0xFFC1B9FF, 0xFFD3A968,
            0xFF4532DB, 0xFF8A5A12, 0xFF4149B9, 0xFF4149B9)},
    {AppThemeChoice::soundcheck, u"soundcheck", u"Soundcheck", B::light,
     colors(0xFF386783, 0xFF60676C, 0xFFF7FAFC, 0xFFFFFFFF, 0xFFF2F6F9, 0xFFEDF2F6, 0xFFE1E8EF, 0xFF46D0FF, 0xFFD3A968,
            0xFF165972, 0xFF8A5A12, 0xFF2B5C7A, 0xFF1C6391)},
    {AppThemeChoice::setlist, u"setlist", u"Setlist", B::light,
     colors(0xFF735F3E, 0xFF706754, 0xFFFAF8F2, 0xFFFFFDF8, 0xFFF5F2EB, 0xFFF0EDE4, 0xFFE5E0D5, 0xFFFFB23F, 0xFF7FA6C9,
            0xFF644F34, 0xFF2F5F8A, 0xFF6F5937, 0xFF844F1E)},
    {AppThemeChoice::acoustic, u"acoustic", u"Acoustic", B::light,
     colors(0xFF4E6C51, 0xFF626C56, 0xFFF8F9F5, 0xFFFFFFFF, 0xFFF3F5EF, 0xFFEEF1E9, 0xFFE2E8DB, 0xFF73D77C, 0xFFCFA75F,
            0xFF2E5D32, 0xFF86601A, 0xFF436247, 0xFF2D6E35)},
}};

// Works for a falling channel too, as the difference may be negative: 200 towards 100 gives 170.
// 211 towards 230 is 216.7 and rounds to 217.
int lerpChannel(int from, int to) { return static_cast<int>(std::lround(from + (to - from) * 0.3)); }

}  // namespace

QString valueName(AppThemeChoice choice) { return QStringView(entryOf(kThemes, choice).name).toString(); }

std::optional<AppThemeChoice> appThemeChoiceNamed(const std::optional<QString>& text) {
  return valueNamed(kThemes, text);
}

QString labelOf(AppThemeChoice choice) { return QStringView(entryOf(kThemes, choice).label).toString(); }

ThemeBrightness brightnessOf(AppThemeChoice choice) { return entryOf(kThemes, choice).brightness; }

// The reference points into the constant table, so callers may keep it.
const ThemeColors& colorsOf(AppThemeChoice choice) { return entryOf(kThemes, choice).colors; }

ThemeMode themeModeOf(AppThemeChoice choice) {
  return brightnessOf(choice) == ThemeBrightness::dark ? ThemeMode::dark : ThemeMode::light;
}

// Backstage is dark and gives 0xFFD3A968; Warm-Up is light and gives 0xFF8A5A12.
QRgb chartCommentColor(AppThemeChoice choice) {
  const ThemeColors& c = colorsOf(choice);
  return brightnessOf(choice) == ThemeBrightness::dark ? c.commentOnDark : c.commentOnLight;
}

QRgb softenedCommentColor(QRgb comment, QRgb onSurface) {
  // qRgba takes alpha last, although the packed value holds it in the top byte. Two opaque colours
  // give an opaque one.
  return qRgba(lerpChannel(qRed(comment), qRed(onSurface)), lerpChannel(qGreen(comment), qGreen(onSurface)),
               lerpChannel(qBlue(comment), qBlue(onSurface)), lerpChannel(qAlpha(comment), qAlpha(onSurface)));
}

}  // namespace qv
