/*
 * Builds whole themes with buildAppTheme and checks them against literal values, so a changed
 * table entry, blend or look shows up as a failed comparison. Colours taken straight from the
 * theme table are compared exactly through rgba(); most blended ones go through colorNear, which
 * forgives one step of rounding per channel. kRows drives the first test over its nine choices,
 * while the other tests that build a theme use one or two choices that suit the rule at hand. The
 * last test follows a theme into the QPalette that stock widgets read.
 */
#include "ui/theme/app_theme.h"

#include "theme_test_support.h"

#include <QPalette>

using namespace qv;

namespace {

// One row of the theme table: seed and primary, secondary and tertiary, the
// five surfaces, the four stage colours and the two accents.
struct Row {
  AppThemeChoice choice;
  // The position carries the meaning, so the order must match `applied` in the first test. Index 0
  // is checked as both seed and primary and index 1 as both secondary and tertiary; 2 to 6 are
  // surface, lowest, low, high and highest container; 7 to 10 are highlight and comment on dark,
  // then on light.
  std::array<QRgb, 13> colors;
};

// The table test loops over these rows only, so a new choice is covered once it has a row here.
const Row kRows[] = {
    {AppThemeChoice::backstage,
     {0xFF4650E8, 0xFF8A90A4, 0xFF0A0B0E, 0xFF060708, 0xFF101116, 0xFF16171D, 0xFF1F2026, 0xFFB7BEFF, 0xFFD3A968,
      0xFF3A43C4, 0xFF8A5A12, 0xFF929CFF, 0xFF7A82F7}},
    {AppThemeChoice::reverb,
     {0xFF45BEB0, 0xFFAFCCCA, 0xFF0D1213, 0xFF080C0D, 0xFF12181A, 0xFF171E20, 0xFF222A2C, 0xFF7BE7DD, 0xFF8E9FE8,
      0xFF105D57, 0xFF3F4FA8, 0xFF72DFCF, 0xFF26BDAE}},
    {AppThemeChoice::analog,
     {0xFFC69465, 0xFFB9AA94, 0xFF171411, 0xFF100D0A, 0xFF1C1815, 0xFF211D19, 0xFF2C2722, 0xFFFFB38E, 0xFF7FA6C9,
      0xFF8B3A19, 0xFF2F5F8A, 0xFFDEB489, 0xFFD7935A}},
    {AppThemeChoice::greenRoom,
     {0xFF75BD8B, 0xFFB5C9BA, 0xFF0F1410, 0xFF090D0A, 0xFF141B16, 0xFF19211B, 0xFF242D26, 0xFF98E0A0, 0xFFCFA75F,
      0xFF2E5C38, 0xFF86601A, 0xFF96DBA7, 0xFF62BB78}},
    {AppThemeChoice::backline,
     {0xFF79A7DF, 0xFF95B8C7, 0xFF121416, 0xFF0B0D0F, 0xFF17191C, 0xFF1C1F22, 0xFF282B2F, 0xFFA2C2FF, 0xFFD3A968,
      0xFF1F4DAE, 0xFF8A5A12, 0xFFA2C2F0, 0xFF6A9FEE}},
    {AppThemeChoice::warmUp,
     {0xFF4853CB, 0xFF606A80, 0xFFFAFAFC, 0xFFFFFFFF, 0xFFF5F5F8, 0xFFF0F1F5, 0xFFE5E7EE, 0xFFC1B9FF, 0xFFD3A968,
      0xFF4532DB, 0xFF8A5A12, 0xFF4149B9, 0xFF4149B9}},
    {AppThemeChoice::soundcheck,
     {0xFF386783, 0xFF60676C, 0xFFF7FAFC, 0xFFFFFFFF, 0xFFF2F6F9, 0xFFEDF2F6, 0xFFE1E8EF, 0xFF46D0FF, 0xFFD3A968,
      0xFF165972, 0xFF8A5A12, 0xFF2B5C7A, 0xFF1C6391}},
    {AppThemeChoice::setlist,
     {0xFF735F3E, 0xFF706754, 0xFFFAF8F2, 0xFFFFFDF8, 0xFFF5F2EB, 0xFFF0EDE4, 0xFFE5E0D5, 0xFFFFB23F, 0xFF7FA6C9,
      0xFF644F34, 0xFF2F5F8A, 0xFF6F5937, 0xFF844F1E}},
    {AppThemeChoice::acoustic,
     {0xFF4E6C51, 0xFF626C56, 0xFFF8F9F5, 0xFFFFFFFF, 0xFFF3F5EF, 0xFFEEF1E9, 0xFFE2E8DB, 0xFF73D77C, 0xFFCFA75F,
      0xFF2E5D32, 0xFF86601A, 0xFF436247, 0xFF2D6E35}},
};

// Comparing the 32-bit ARGB value sidesteps QColor's own equality, which also looks at the colour
// spec and at 16-bit channels.
QRgb rgba(const QColor& c) { return c.rgba(); }

}  // namespace

TEST(BuildAppTheme, AppliesTheThirteenColoursOfEveryChoice) {
  for (const Row& row : kRows) {
    const AppTheme t = buildAppTheme(row.choice);
    const ColorScheme& s = t.scheme;
    // Same order as Row::colors. The middle surfaceContainer is left out because it is a blend,
    // checked in the next test.
    const std::array<QRgb, 13> applied = {
        rgba(s.primary),
        rgba(s.secondary),
        rgba(s.surface),
        rgba(s.surfaceContainerLowest),
        rgba(s.surfaceContainerLow),
        rgba(s.surfaceContainerHigh),
        rgba(s.surfaceContainerHighest),
        rgba(t.stage.highlightOnDark),
        rgba(t.stage.commentOnDark),
        rgba(t.stage.highlightOnLight),
        rgba(t.stage.commentOnLight),
        rgba(t.accents->accent),
        rgba(t.accents->chordAccent),
    };
    EXPECT_EQ(applied, row.colors) << valueName(row.choice).toStdString();
    EXPECT_EQ(rgba(t.seed), row.colors[0]);
    EXPECT_EQ(rgba(s.tertiary), row.colors[1]);
    // These roles repeat another role of the same theme, so they are compared with that role and
    // need no column in the table.
    EXPECT_EQ(s.surfaceTint, s.primary);
    EXPECT_EQ(s.inversePrimary, s.secondary);
    EXPECT_EQ(t.pageBackground, s.surface);
    EXPECT_EQ(t.card, s.surfaceContainerHigh);
    EXPECT_EQ(t.isDark(), brightnessOf(row.choice) == ThemeBrightness::dark);
    // The dark themes share one fixed pair of text colours; for light themes this test sets no
    // expectation.
    if (t.isDark()) {
      EXPECT_EQ(rgba(s.onSurface), 0xFFEFEEF3);
      EXPECT_EQ(rgba(s.onSurfaceVariant), 0xFFB9B8C0);
    }
  }
}

// Hand-computed blends, p·A + (1 − p)·B rounded per channel, for a dark and
// a light theme.
TEST(BuildAppTheme, BlendsUseTheDarkOrLightOpacity) {
  struct Case {
    AppThemeChoice choice;
    QRgb topBar, dialog, popupMenu, surfaceContainer, primaryContainer, secondaryContainer, tertiaryContainer;
  };
  // The top bar values equal primary over surface at 0.03 for backstage and at 0.05 for warmUp.
  // Red, for example: 0.03·70 + 0.97·10 = 11.8, which rounds to 0x0C, and 0.05·72 + 0.95·250 =
  // 241.1, which rounds to 0xF1.
  const Case cases[] = {
      {AppThemeChoice::backstage, 0xFF0C0D15, 0xFF171923, 0xFF191B21, 0xFF16192F, 0xFF232756, 0xFF30323B, 0xFF32343D},
      {AppThemeChoice::warmUp, 0xFFF1F2FA, 0xFFE4E6F2, 0xFFE9EAEF, 0xFFE7E8F4, 0xFFD2D5ED, 0xFFDCDEE5, 0xFFD9DBE2},
  };
  for (const Case& c : cases) {
    const AppTheme t = buildAppTheme(c.choice);
    SCOPED_TRACE(valueName(c.choice).toStdString());
    EXPECT_TRUE(colorNear(t.colors.topBar, c.topBar));
    // The top bar look must carry the same blend as the colour set, or the painted bar would drift
    // from t.colors.
    EXPECT_TRUE(colorNear(t.looks.topBar.background, c.topBar));
    EXPECT_TRUE(colorNear(t.colors.dialog, c.dialog));
    EXPECT_TRUE(colorNear(t.colors.popupMenu, c.popupMenu));
    EXPECT_TRUE(colorNear(t.scheme.surfaceContainer, c.surfaceContainer));
    EXPECT_TRUE(colorNear(t.scheme.primaryContainer, c.primaryContainer));
    EXPECT_TRUE(colorNear(t.scheme.secondaryContainer, c.secondaryContainer));
    EXPECT_TRUE(colorNear(t.scheme.tertiaryContainer, c.tertiaryContainer));
  }
}

TEST(BuildAppTheme, TooltipsAndMessageBarsSitOnTheirBackgrounds) {
  const AppTheme dark = buildAppTheme(AppThemeChoice::backstage);
  // Tertiary 0xFF8A90A4 at 0.24 over the highest container 0xFF1F2026.
  EXPECT_TRUE(colorNear(dark.colors.tooltip, 0xFF393B44));
  // The text colour is chosen against the finished blend, not against either of the two colours
  // that went into it.
  EXPECT_EQ(dark.colors.tooltipText, onColorFor(dark.colors.tooltip));
  // This is backstage's highlightOnLight, index 9 of its row. The light theme below uses
  // highlightOnDark, index 7, since its message bar is dark.
  EXPECT_EQ(rgba(dark.colors.messageBarAction), 0xFF3A43C4);

  const AppTheme light = buildAppTheme(AppThemeChoice::warmUp);
  // The inverse surface is generated and has no column in the table, so the expected blends below
  // start from the theme's own value.
  const QColor& inverse = light.scheme.inverseSurface;
  EXPECT_LT(inverse.lightness(), 80) << "the generated inverse surface is dark in a light theme";
  // Lays `a` at opacity `p` over `b`, rounding each channel. The alpha of `a` is ignored and qRgb
  // makes the result opaque.
  const auto over = [](QRgb a, qreal p, const QColor& b) {
    const QColor c = QColor::fromRgba(a);
    return qRgb(qRound(p * c.red() + (1 - p) * b.red()), qRound(p * c.green() + (1 - p) * b.green()),
                qRound(p * c.blue() + (1 - p) * b.blue()));
  };
  // Tertiary at 0.16 for the tooltip and primary at 0.12 for the message bar, both over the
  // inverse surface.
  EXPECT_TRUE(colorNear(light.colors.tooltip, over(0xFF606A80, 0.16, inverse)));
  EXPECT_TRUE(colorNear(light.colors.messageBar, over(0xFF4853CB, 0.12, inverse)));
  EXPECT_EQ(light.colors.messageBarText, onColorFor(light.colors.messageBar));
  EXPECT_EQ(rgba(light.colors.messageBarAction), 0xFFC1B9FF);
  EXPECT_EQ(light.looks.messageBar.text.color, light.colors.messageBarText);
}

TEST(BuildAppTheme, OnlyDarkThemesDrawTheTopBarLineAndTheDialogBorder) {
  const AppTheme dark = buildAppTheme(AppThemeChoice::reverb);
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(dark.looks.topBar.bottomLine.has_value());
  // Alpha is 0.13·255 = 33.15, rounded to 33. For the dialog border below, 0.12·255 = 30.6 rounds
  // up to 31.
  EXPECT_EQ(rgba(*dark.looks.topBar.bottomLine), qRgba(0xEF, 0xEE, 0xF3, 33));  // on-surface at 0.13
  EXPECT_EQ(dark.looks.divider.color, *dark.looks.topBar.bottomLine);
  ASSERT_TRUE(dark.looks.dialog.border.has_value());
  EXPECT_EQ(dark.looks.dialog.border->width, 1);
  EXPECT_EQ(rgba(dark.looks.dialog.border->color), qRgba(0xEF, 0xEE, 0xF3, 31));  // on-surface at 0.12

  const AppTheme light = buildAppTheme(AppThemeChoice::acoustic);
  // A light theme leaves these optionals empty, so there is no line or border at all, as opposed
  // to a transparent one.
  EXPECT_FALSE(light.looks.topBar.bottomLine.has_value());
  EXPECT_FALSE(light.looks.dialog.border.has_value());
  QColor outlineAt40 = light.scheme.outlineVariant;
  // An opacity of 0.4 is 0.4·255 = 102. Without a top bar line to share, the light divider comes
  // from outlineVariant.
  outlineAt40.setAlpha(102);
  EXPECT_EQ(light.looks.divider.color, outlineAt40);
}

TEST(OnColorFor, PicksWhiteUpToTheEqualContrastPoint) {
  // The two greys straddle the switch. By the WCAG ratio, white on 0x787878 reaches about 4.42
  // against 4.34 for 0x0F0F0F; one step lighter, on 0x797979, it is about 4.35 against 4.40, so
  // the dark ink wins.
  const struct {
    QRgb background;
    QRgb on;
  } cases[] = {
      {0xFFFFFFFF, 0xFF0F0F0F},
      {0xFF000000, 0xFFFFFFFF},
      {0xFF787878, 0xFFFFFFFF},  // white still at least as strong
      {0xFF797979, 0xFF0F0F0F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rgba(onColorFor(QColor::fromRgba(c.background))), c.on) << std::hex << c.background;
  }
  // Both themes are dark, yet their onPrimary differs: the choice follows how light the primary
  // colour is, not the brightness of the theme.
  EXPECT_EQ(rgba(buildAppTheme(AppThemeChoice::backstage).scheme.onPrimary), 0xFFFFFFFF);
  EXPECT_EQ(rgba(buildAppTheme(AppThemeChoice::reverb).scheme.onPrimary), 0xFF0F0F0F);
}

TEST(BuildAppTheme, ControlLooksCarryTheThemeColours) {
  // In analog the accent 0xFFDEB489 differs from primary 0xFFC69465, so a look that took one for
  // the other fails below.
  const AppTheme t = buildAppTheme(AppThemeChoice::analog);
  const ComponentLooks& l = t.looks;
  EXPECT_EQ(l.topBar.title.size, 16);
  EXPECT_EQ(l.topBar.title.weight, 600);
  EXPECT_EQ(l.topBar.title.letterSpacing, 0.1);
  EXPECT_EQ(l.topBar.title.color, t.scheme.onSurface);
  EXPECT_EQ(l.textField.fill, t.scheme.surfaceContainerHighest);
  EXPECT_EQ(l.textField.focusedBorder, t.scheme.primary);
  EXPECT_EQ(l.textField.focusedErrorBorder, t.scheme.error);
  EXPECT_EQ(l.textField.floatingLabel.color, t.accent());
  // 0.85·255 = 216.75, rounded to 217.
  EXPECT_EQ(l.textField.hint.color.alpha(), 217);  // on-surface-variant at 0.85
  EXPECT_EQ(l.textField.supporting.size, 11);
  EXPECT_EQ(l.outlinedButton.foreground, t.accent());
  EXPECT_EQ(l.textButton.foreground, t.scheme.onSurfaceVariant);
  // The filled button look leaves its foreground unset, unlike the outlined and text buttons
  // above.
  EXPECT_FALSE(l.filledButton.foreground.has_value());
  EXPECT_EQ(l.popupMenu.background, t.colors.popupMenu);
  EXPECT_EQ(l.tooltip.text.size, 11);
  EXPECT_EQ(l.tooltip.waitMs, 500);
  EXPECT_EQ(t.text.titleMedium.size, 16);
  EXPECT_EQ(t.text.titleMedium.weight, QFont::Medium);
  EXPECT_EQ(t.text.bodySmall.size, 12);
  EXPECT_EQ(t.text.bodySmall.color, t.scheme.onSurface);
  EXPECT_EQ(t.density.horizontal, -2);
  EXPECT_EQ(t.density.vertical, -2);
}

TEST(CompactButtonStyle, IsAFixedHeightOutlineWithSmallCorners) {
  EXPECT_EQ(kCompactButtonStyle.fixedHeight, 34);
  // Only the height is pinned. With a minimum of 0 and no fixed width, the style sets no width of
  // its own.
  EXPECT_EQ(kCompactButtonStyle.minimumWidth, 0);
  EXPECT_FALSE(kCompactButtonStyle.fixedWidth.has_value());
  EXPECT_EQ(kCompactButtonStyle.horizontalPadding, 10);
  EXPECT_FALSE(kCompactButtonStyle.enlargedTapTarget);
  EXPECT_EQ(kCompactButtonStyle.cornerRadius, 4);
}

TEST(PaletteOf, GivesStockWidgetsTheSchemeColours) {
  const AppTheme t = buildAppTheme(AppThemeChoice::soundcheck);
  const QPalette p = paletteOf(t);
  // color() without a group reads the palette's current group, which is Active by default; the
  // last two checks name the other groups.
  EXPECT_EQ(p.color(QPalette::Window), t.scheme.surface);
  EXPECT_EQ(p.color(QPalette::WindowText), t.scheme.onSurface);
  EXPECT_EQ(p.color(QPalette::Base), t.scheme.surfaceContainerHighest);
  EXPECT_EQ(p.color(QPalette::Highlight), t.scheme.primary);
  EXPECT_EQ(p.color(QPalette::HighlightedText), t.scheme.onPrimary);
  EXPECT_EQ(p.color(QPalette::Link), t.accent());
  EXPECT_EQ(p.color(QPalette::ToolTipBase), t.colors.tooltip);
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Text), t.scheme.onSurface);
  // Disabled text only has to be translucent; the exact alpha is left open.
  EXPECT_LT(p.color(QPalette::Disabled, QPalette::Text).alpha(), 255);
}
