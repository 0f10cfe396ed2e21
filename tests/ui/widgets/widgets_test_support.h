#pragma once

// A window holding the backstage theme, as every screen sits below one.

#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace qv::test {

class ThemedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.resize(800, 600);
  }
  const AppTheme& theme() { return themeOf(&window); }

  QWidget window;
};

}  // namespace qv::test
