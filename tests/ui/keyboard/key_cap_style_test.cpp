// The look of a key cap as a pure function of the colour scheme.
#include "ui/keyboard/key_cap_style.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QPalette>
#include <QWidget>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Feeds colour schemes and a size flag to keyCapStyle() and its helpers and checks the numbers and
// colours that come out. Every role set here has a colour of its own, so a result tells which role
// it was taken from; only the dark flag and surfaceContainerHigh follow the argument. Later tests
// leave roles out to reach the fallbacks, measure a cap around its label, and read a scheme from a
// widget, either from the theme above it or from its palette.
KeyCapScheme fullScheme(bool dark) {
  KeyCapScheme s;
  s.dark = dark;
  s.surface = QColor(0xFF101010);
  s.onSurface = QColor(0xFF202020);
  s.onBackground = QColor(0xFF303030);
  s.onSurfaceVariant = QColor(0xFF404040);
  s.outlineVariant = QColor(0xFF505050);
  s.shadow = QColor(0xFF000080);
  s.surfaceContainerHigh = dark ? QColor(0xFF2B2B2B) : QColor(0xFFE0E0E0);
  s.surfaceContainerLow = QColor(0xFF606060);
  return s;
}

QColor alpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

}  // namespace

TEST(KeyCapStyle, SizesLargeAndSmall) {
  struct Case {
    bool large;
    qreal baseRadius, faceRadius, offset, blur, depth, minWidth, padX, padY, fontSize;
  };
  const Case cases[] = {
      {true, 6, 5, 2, 4, 2, 26, 9, 4, 12.5},
      {false, 5, 4, 1.5, 3, 1.5, 18, 6, 2, 10.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.large);
    const auto s = keyCapStyle(fullScheme(false), c.large);
    EXPECT_EQ(s.baseRadius, c.baseRadius);
    EXPECT_EQ(s.faceRadius, c.faceRadius);
    EXPECT_EQ(s.shadowOffsetY, c.offset);
    EXPECT_EQ(s.shadowBlur, c.blur);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_EQ(s.faceMinWidth, c.minWidth);
    EXPECT_EQ(s.facePaddingX, c.padX);
    EXPECT_EQ(s.facePaddingY, c.padY);
    EXPECT_EQ(s.fontSize, c.fontSize);
    // From here on the values are the same for both sizes, so they are not part of the table.
    EXPECT_EQ(s.borderWidth, 1);
    EXPECT_EQ(s.fontFamilies,
              (QStringList{u"JetBrains Mono"_s, u"Consolas"_s, u"Menlo"_s, u"Courier New"_s, u"monospace"_s}));
    EXPECT_EQ(s.fontWeight, 700);
    EXPECT_EQ(s.letterSpacing, 0);
    EXPECT_EQ(s.lineHeight, 1.2);
    // In Qt 6 QFont::Bold is 700, so this checks that font() passes the weight on.
    EXPECT_EQ(s.font().weight(), QFont::Bold);
  }
}

TEST(KeyCapStyle, ColoursDarkAndLight) {
  struct Case {
    bool dark;
    int shadowAlpha;
    QRgb top;
  };
  // 0.35 and 0.18 of 255; white at 0.08 over 0x2B and at 0.45 over 0xE0.
  const Case cases[] = {{true, 89, 0xFF3C3C3C}, {false, 46, 0xFFEEEEEE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dark);
    const KeyCapScheme scheme = fullScheme(c.dark);
    const auto s = keyCapStyle(scheme, true);
    EXPECT_EQ(s.baseColor, *scheme.outlineVariant);
    // Alphas are rounded, not cut off: 0.35 * 255 = 89.25 gives 89, while 0.18 * 255 = 45.9 gives
    // 46.
    EXPECT_EQ(s.shadowColor, alpha(*scheme.shadow, c.shadowAlpha));
    EXPECT_EQ(s.borderColor, alpha(*scheme.outlineVariant, 230));
    EXPECT_EQ(s.gradientStops, (std::array<qreal, 3>{0, 0.28, 1.0}));
    // The top colour is surfaceContainerHigh lightened with white. Dark: 0.92 * 43 + 0.08 * 255 =
    // 59.96, so 60 or 0x3C. Light: 0.55 * 224 + 0.45 * 255 = 237.95, so 238 or 0xEE.
    EXPECT_EQ(s.gradientColors[0].rgba(), c.top);
    EXPECT_EQ(s.gradientColors[1], *scheme.surfaceContainerHigh);
    EXPECT_EQ(s.gradientColors[2], *scheme.surfaceContainerLow);
    EXPECT_EQ(s.textColor, scheme.onSurface);
  }
}

TEST(KeyCapStyle, MissingRolesFallBack) {
  // Sets just the three roles that are not optional and leaves dark at its default; the shadow
  // alpha of 46 expected below is the one for a light scheme.
  KeyCapScheme scheme;
  scheme.surface = QColor(0xFF111111);
  scheme.onSurface = QColor(0xFF222222);
  scheme.onBackground = QColor(0xFF333333);
  const auto s = keyCapStyle(scheme, false);
  // Each missing role has its own substitute: onBackground for outlineVariant, black for the
  // shadow, surface for both container colours and onSurface for onSurfaceVariant.
  EXPECT_EQ(s.baseColor, scheme.onBackground);
  EXPECT_EQ(s.borderColor, alpha(scheme.onBackground, 230));
  EXPECT_EQ(s.shadowColor, alpha(Qt::black, 46));
  EXPECT_EQ(s.gradientColors[1], scheme.surface);
  EXPECT_EQ(s.gradientColors[2], scheme.surface);
  EXPECT_EQ(keyCapsTextStyle(scheme, false).color, scheme.onSurface);
}

TEST(KeyCapStyle, SeparatorTextIsItalicInOnSurfaceVariant) {
  const KeyCapScheme scheme = fullScheme(false);
  // The text between caps is a little smaller than the labels on them: 11.5 against 12.5 when
  // large, 10 against 10.5 when small.
  EXPECT_EQ(keyCapsTextStyle(scheme, true).fontSize, 11.5);
  EXPECT_EQ(keyCapsTextStyle(scheme, false).fontSize, 10);
  EXPECT_EQ(keyCapsTextStyle(scheme, true).color, *scheme.onSurfaceVariant);
  EXPECT_TRUE(keyCapsTextStyle(scheme, true).font().italic());
}

TEST(KeyCapStyle, CapSizeHoldsTheLabelAndTheMinimumWidth) {
  const auto style = keyCapStyle(fullScheme(false), true);
  const QSizeF narrow = keyCapSize(QString(), style);
  // The minimum applies to the whole cap. Padding and border alone would need 2 * (9 + 1) = 20, so
  // 26 wins.
  EXPECT_EQ(narrow.width(), 26);
  // An empty label still takes a full line: 15 for the text, 10 for padding and border above and
  // below, and 2 more, 27 in all.
  EXPECT_DOUBLE_EQ(narrow.height(), 12.5 * 1.2 + 2 * (4 + 1) + 2);
  const QSizeF wide = keyCapSize(u"Backspace"_s, style);
  // Past the minimum, the width is the label's advance plus 20 for padding and border.
  EXPECT_DOUBLE_EQ(wide.width(), QFontMetricsF(style.font()).horizontalAdvance(u"Backspace"_s) + 2 * (9 + 1));
}

TEST(KeyCapScheme, OutsideEveryThemeComesFromThePalette) {
  QWidget widget;
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0xFF202020));
  palette.setColor(QPalette::WindowText, QColor(0xFFF0F0F0));
  widget.setPalette(palette);
  const KeyCapScheme fromPalette = keyCapSchemeOf(widget);
  // A palette has no dark flag, so it has to be worked out from the colours: here a dark window
  // under light text.
  EXPECT_TRUE(fromPalette.dark);
  EXPECT_EQ(fromPalette.onSurface, QColor(0xFFF0F0F0));
}

TEST(KeyCapScheme, CapsReadTheThemeAboveThemAndThePaletteOutsideEveryTheme) {
  QWidget root;
  auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::warmUp));
  auto* cap = new QWidget(&root);
  QWidget outside;
  QPalette own;
  // Red marks this widget's own palette, so the fallback cannot have come from the application's
  // palette.
  own.setColor(QPalette::WindowText, Qt::red);
  outside.setPalette(own);

  const KeyCapScheme themed = keyCapSchemeOf(*cap);
  const KeyCapScheme fallback = keyCapSchemeOf(outside);

  EXPECT_FALSE(themed.dark);
  EXPECT_EQ(themed.surface, scope->theme().scheme.surface);
  EXPECT_EQ(themed.onSurface, scope->theme().scheme.onSurface);
  EXPECT_EQ(themed.outlineVariant, scope->theme().scheme.outlineVariant);
  EXPECT_EQ(themed.surfaceContainerHigh, scope->theme().scheme.surfaceContainerHigh);
  EXPECT_EQ(fallback.onSurface, QColor(Qt::red));
}
