#include "ui/theme/seed_scheme.h"
#include "ui/theme/hct.h"

#include "theme_test_support.h"

#include <algorithm>

using namespace qv;

namespace {

constexpr QRgb kSeed = 0xFF6750A4;

struct Role {
  const char* name;
  QColor ColorScheme::*member;
  QRgb light;
  QRgb dark;
};

}  // namespace

// The published Material 3 baseline primary tonal palette (seed 0xFF6750A4
// at the chroma it was built with, max(seed chroma, 48)): tones 20, 40, 80
// and 90 are 0xFF381E72, 0xFF6750A4, 0xFFD0BCFF and 0xFFEADDFF. They check the
// colour of a hue, chroma and tone on its own.
TEST(Hct, ReproducesTheBaselinePrimaryTones) {
  const color::Hct seed = color::Hct::of(kSeed);
  EXPECT_NEAR(seed.tone, 40.0, 0.5);
  const color::TonalPalette primary{seed.hue, std::max(seed.chroma, 48.0)};
  EXPECT_TRUE(colorNear(QColor::fromRgba(primary.tone(20)), 0xFF381E72));
  EXPECT_TRUE(colorNear(QColor::fromRgba(primary.tone(40)), 0xFF6750A4));
  EXPECT_TRUE(colorNear(QColor::fromRgba(primary.tone(80)), 0xFFD0BCFF));
  EXPECT_TRUE(colorNear(QColor::fromRgba(primary.tone(90)), 0xFFEADDFF));
  EXPECT_EQ(primary.tone(0), 0xFF000000);
  EXPECT_EQ(primary.tone(100), 0xFFFFFFFF);
}

// Reference: the Material 3 colour system (Material Color Utilities), tonal
// spot scheme at standard contrast for seed 0xFF6750A4, light and dark, the
// scheme that the Material Theme Builder and the toolkit's seeded colour
// scheme give for that seed. The error roles come from the fixed error
// palette (hue 25, chroma 84), whose high tones lie outside the sRGB gamut.
TEST(SeedScheme, MatchesTheTonalSpotReferenceInLightAndDark) {
  const Role roles[] = {
      {"primary", &ColorScheme::primary, 0xFF65558F, 0xFFCFBDFE},
      {"onPrimary", &ColorScheme::onPrimary, 0xFFFFFFFF, 0xFF36265D},
      {"primaryContainer", &ColorScheme::primaryContainer, 0xFFE9DDFF, 0xFF4D3D75},
      {"secondary", &ColorScheme::secondary, 0xFF625B71, 0xFFCBC2DB},
      {"secondaryContainer", &ColorScheme::secondaryContainer, 0xFFE8DEF8, 0xFF4A4458},
      {"tertiary", &ColorScheme::tertiary, 0xFF7E5260, 0xFFEFB8C8},
      {"tertiaryContainer", &ColorScheme::tertiaryContainer, 0xFFFFD9E3, 0xFF633B48},
      {"error", &ColorScheme::error, 0xFFBA1A1A, 0xFFFFB4AB},
      {"errorContainer", &ColorScheme::errorContainer, 0xFFFFDAD6, 0xFF93000A},
      {"surface", &ColorScheme::surface, 0xFFFDF7FF, 0xFF141218},
      {"onSurface", &ColorScheme::onSurface, 0xFF1D1B20, 0xFFE6E0E9},
      {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, 0xFFFFFFFF, 0xFF0F0D13},
      {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, 0xFFF7F2FA, 0xFF1D1B20},
      {"surfaceContainer", &ColorScheme::surfaceContainer, 0xFFF2ECF4, 0xFF211F24},
      {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, 0xFFECE6EE, 0xFF2B292F},
      {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 0xFFE6E0E9, 0xFF36343A},
      {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 0xFF49454E, 0xFFCAC4CF},
      {"outline", &ColorScheme::outline, 0xFF7A757F, 0xFF948F99},
      {"outlineVariant", &ColorScheme::outlineVariant, 0xFFCAC4CF, 0xFF49454E},
      {"inverseSurface", &ColorScheme::inverseSurface, 0xFF322F35, 0xFFE6E0E9},
      {"inversePrimary", &ColorScheme::inversePrimary, 0xFFCFBDFE, 0xFF65558F},
  };
  const ColorScheme light = schemeFromSeed(kSeed, ThemeBrightness::light);
  const ColorScheme dark = schemeFromSeed(kSeed, ThemeBrightness::dark);
  EXPECT_FALSE(light.isDark());
  EXPECT_TRUE(dark.isDark());
  for (const Role& r : roles) {
    EXPECT_TRUE(colorNear(light.*r.member, r.light)) << "light " << r.name;
    EXPECT_TRUE(colorNear(dark.*r.member, r.dark)) << "dark " << r.name;
  }
}
