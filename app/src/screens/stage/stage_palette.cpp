/*
 * Maps the paper switch and the chosen theme to one set of page, text and accent colours, and
 * derives a light variant of a whole theme from its seed.
 */
#include "screens/stage/stage_palette.h"

#include "ui/theme/seed_scheme.h"

namespace qv::detail {
namespace {

QColor stageWhiteAt(int alpha) { return QColor(255, 255, 255, alpha); }

}  // namespace

ResolvedStagePalette ResolvedStagePalette::resolve(bool paperStage, AppThemeChoice choice) {
  const ThemeColors& colors = colorsOf(choice);
  ResolvedStagePalette p;
  p.paper = paperStage;
  if (paperStage) {
    p.background = QColor::fromRgba(0xFFFAF9F6);
    p.ink = QColor::fromRgba(0xFF1A1A1A);
    p.accent = QColor::fromRgba(colors.highlightOnLight);
    p.commentAccent = QColor::fromRgba(colors.commentOnLight);
    p.text = QColor::fromRgba(0xFF1A1A1A);
    p.muted = QColor::fromRgba(0xFF2A2A2A);
    p.soft = QColor::fromRgba(0xFF4A4A4A);
    p.faint = QColor::fromRgba(0xFF6A6A6A);
    p.hairline = QColor::fromRgba(0xFF8A8A8A);
    return p;
  }
  p.background = Qt::black;
  p.ink = Qt::white;
  p.accent = QColor::fromRgba(colors.highlightOnDark);
  p.commentAccent = QColor::fromRgba(colors.commentOnDark);
  p.text = Qt::white;
  // On black, the weaker text steps are white at falling opacity: 0xB3 is 179 of 255, about 70%,
  // then about 54%, 38% and 24%. The paper branch uses opaque greys for the same steps.
  p.muted = stageWhiteAt(0xB3);
  p.soft = stageWhiteAt(0x8A);
  p.faint = stageWhiteAt(0x62);
  p.hairline = stageWhiteAt(0x3D);
  return p;
}

AppTheme paperStageTheme(const AppTheme& theme) {
  AppTheme paper = theme;
  paper.scheme = schemeFromSeed(theme.seed.rgba(), ThemeBrightness::light);
  return paper;
}

}  // namespace qv::detail
