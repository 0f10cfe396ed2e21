#pragma once

// The stage view's two colour schemes: the dark stage (black page) and the
// paper stage (a white page for daylight), with the theme's accent and
// comment colours for that background.
//
// Thread: any (pure).

#include "settings/app_theme_choice.h"
#include "ui/theme/app_theme.h"

#include <QColor>

namespace qv::detail {

struct ResolvedStagePalette {
  bool paper = false;
  QColor background;
  QColor ink;
  QColor accent;
  QColor commentAccent;
  QColor text;
  QColor muted;
  QColor soft;
  QColor faint;
  QColor hairline;

  static ResolvedStagePalette resolve(bool paperStage, AppThemeChoice choice);
};

// The paper theme: `theme` with its colour scheme generated from the
// choice's seed with light brightness; the pill and the empty state are
// drawn in it while paper stage is on.
AppTheme paperStageTheme(const AppTheme& theme);

}  // namespace qv::detail
