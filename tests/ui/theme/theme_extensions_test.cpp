/*
 * Checks the optional parts of a theme, the tag palette and the accents: their built-in values,
 * what a theme falls back to once they are reset, and how they interpolate. Where a result must be
 * the shared or stored object itself and not an equal copy, the tests compare addresses.
 */
#include "ui/theme/app_theme.h"

#include "theme_test_support.h"

using namespace qv;

namespace {

// Slot n sits at index n - 1, here and in kLight.
const std::array<QRgb, 18> kDark = {
    0xFFFF8A8A, 0xFFFB923C, 0xFFFACC15, 0xFF4ADE80, 0xFF2DD4BF, 0xFF74B3FF, 0xFFB4A0FF, 0xFFF78BC4, 0xFFA9B0BC,
    0xFFFF4D4D, 0xFFC08457, 0xFFA3E635, 0xFFB5B04A, 0xFF22D3EE, 0xFF818CF8, 0xFFE879F9, 0xFFFB7185, 0xFFF3F4F6,
};
const std::array<QRgb, 18> kLight = {
    0xFFC81E1E, 0xFFA84A07, 0xFF7A5E00, 0xFF137338, 0xFF0E6F68, 0xFF1D4ED8, 0xFF7C3AED, 0xFFBE185D, 0xFF5B6270,
    0xFFB00020, 0xFF7A4A21, 0xFF4D7C0F, 0xFF666600, 0xFF0E7490, 0xFF4338CA, 0xFFA21CAF, 0xFFBE123C, 0xFF1F2937,
};

}  // namespace

TEST(TagPalette, NumbersTheEighteenSlotsOfEachBrightness) {
  for (const auto& [brightness, table] : {std::pair{ThemeBrightness::dark, kDark}, {ThemeBrightness::light, kLight}}) {
    const TagPalette& palette = TagPalette::builtIn(brightness);
    for (int n = 1; n <= 18; ++n) EXPECT_EQ(palette.color(n).rgba(), table[n - 1]) << "slot " << n;
    // Numbers outside 1 to 18 give slot 9, which is index 8.
    for (int n : {0, -3, 19}) EXPECT_EQ(palette.color(n).rgba(), table[8]) << "number " << n;
  }
}

TEST(TagPalette, ThemesCarryTheirBrightnessPaletteAndFallBackToIt) {
  AppTheme light = buildAppTheme(AppThemeChoice::setlist);
  ASSERT_TRUE(light.tags.has_value());
  EXPECT_EQ(*light.tags, TagPalette::builtIn(ThemeBrightness::light));
  // With its own tags a theme hands out that very palette; after the reset, the built-in one of
  // its brightness.
  EXPECT_EQ(&TagPalette::of(light), &*light.tags);
  light.tags.reset();
  EXPECT_EQ(&TagPalette::of(light), &TagPalette::builtIn(ThemeBrightness::light));
  AppTheme dark = buildAppTheme(AppThemeChoice::greenRoom);
  dark.tags.reset();
  EXPECT_EQ(&TagPalette::of(dark), &TagPalette::builtIn(ThemeBrightness::dark));
}

TEST(ThemeExtensions, InterpolateColourByColourOrKeepThemselves) {
  const TagPalette& dark = TagPalette::builtIn(ThemeBrightness::dark);
  const TagPalette& light = TagPalette::builtIn(ThemeBrightness::light);
  const TagPalette half = dark.lerp(light, 0.5);
  // Slot 1: 0xFFFF8A8A halfway to 0xFFC81E1E.
  EXPECT_TRUE(colorNear(half.color(1), 0xFFE45454));
  // At 1 the result must hit the target exactly, so no rounding tolerance is given.
  EXPECT_EQ(dark.lerp(light, 1).color(18), light.color(18));
  // With nothing to interpolate towards, the palette stays as it is.
  EXPECT_EQ(dark.lerp(std::nullopt, 0.5), dark);

  // The second colour differs only in alpha, so it shows that alpha is interpolated too: a quarter
  // of 255 is 63.75, or 0x40, the same step as the red of the first colour.
  const AppAccents a{QColor::fromRgba(0xFF000000), QColor::fromRgba(0x00FFFFFF)};
  const AppAccents b{QColor::fromRgba(0xFFFF0000), QColor::fromRgba(0xFFFFFFFF)};
  const AppAccents mid = a.lerp(b, 0.25);
  EXPECT_TRUE(colorNear(mid.accent, 0xFF400000));
  EXPECT_TRUE(colorNear(mid.chordAccent, 0x40FFFFFF));
  EXPECT_EQ(a.lerp(std::nullopt, 0.25), a);
}

TEST(AppAccents, ThemesWithoutThemUsePrimary) {
  AppTheme t = buildAppTheme(AppThemeChoice::backline);
  EXPECT_EQ(t.accent().rgba(), 0xFFA2C2F0);
  EXPECT_EQ(t.chordAccent().rgba(), 0xFF6A9FEE);
  t.accents.reset();
  EXPECT_EQ(t.accent(), t.scheme.primary);
  EXPECT_EQ(t.chordAccent(), t.scheme.primary);
}
