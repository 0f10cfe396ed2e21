// Section headings on screen and the heading colours of every theme.
#include "ui/chart/section_heading.h"

#include "settings/app_theme_choice.h"
#include "settings/shared_preferences.h"
#include "settings/theme_mode_controller.h"
#include "support/qt_printers.h"
#include "support/test_image.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/theme/app_theme.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace qv::test {
namespace {

// Lays out and paints section headings into images and reads pixels back, then checks the colours
// that themes give them. Expected widths are measured with the same style that the heading gets,
// so they follow the font in use and only the paddings are fixed numbers. A heading is laid out
// before it is painted, since painting is given no size. Colours are tested apart from painting,
// by their contrast and by the address of the cached result, and the theme name by a lookup from a
// child widget.
ChartTextStyle headingStyle(const QColor& colour) {
  const QFont font = testFont(16);
  ChartTextStyle style;
  style.families = font.families();
  style.size = 16;
  style.weight = QFont::Bold;
  style.letterSpacing = 1.2;
  style.color = colour;
  return style;
}

TEST(ChartSectionHeading, HeightCountsBoxPaddingAndTheGapAboveUnlessFirst) {
  // The box and its padding take the line height plus 4, and 7 more stand above unless the heading
  // is first: 20 + 4 + 7 = 31. The third argument scales only that gap: 20 + 4 + 2 × 7 = 38.
  EXPECT_EQ(ChartSectionHeading::height(20), 31);
  EXPECT_EQ(ChartSectionHeading::height(20, true), 24);
  EXPECT_EQ(ChartSectionHeading::height(20, false, 2), 38);
}

TEST(ChartSectionHeading, LayoutFillsABoundedRowOrHugsItsLabelAndCutsALongLabel) {
  ChartSectionHeading heading(QStringLiteral("CHORUS"), headingStyle(Qt::black), Qt::white);
  const qreal label = chartTextWidth(QStringLiteral("CHORUS"), headingStyle(Qt::black));
  const qreal line = naturalLineHeight(headingStyle(Qt::black));
  EXPECT_EQ(heading.layout({0, 400, 0, kUnbounded}), QSizeF(400, line + 4));
  EXPECT_EQ(heading.layout({}), QSizeF(label + 12, line + 4));
  EXPECT_EQ(heading.maxIntrinsicWidth(), label + 12);
  // This relies on the unbounded layout above being the latest one, because size() would otherwise
  // still be 400 wide.
  EXPECT_EQ(heading.drySize({}), heading.size());

  ChartSectionHeading longOne(QStringLiteral("A VERY LONG SECTION HEADING LABEL"), headingStyle(Qt::black), Qt::white);
  longOne.layout({0, 120, 0, kUnbounded});
  EXPECT_TRUE(longOne.shownLabel().endsWith(QChar(0x2026)));
  // The row of 120 less the label's padding of 12 leaves 108, and the ellipsis has to fit in that
  // too.
  EXPECT_LE(chartTextWidth(longOne.shownLabel(), headingStyle(Qt::black)), 108);

  // Nothing of the row is drawn beyond it.
  QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    longOne.paint(painter);
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 121; x < 200; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
  }
}

TEST(ChartSectionHeading, PaintsOnePhysicalPixelOutlineAndRuleAtEachRatio) {
  const QColor ink(0xC0, 0x20, 0x40);
  const QColor background(Qt::white);
  for (qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ChartSectionHeading heading(QStringLiteral("VERSE 1"), headingStyle(ink), background);
    // Each channel lies halfway between ink and background: (0xC0 + 0xFF) / 2 is 223.5, rounded to
    // 0xE0.
    EXPECT_EQ(heading.outlineColour(), QColor(0xE0, 0x90, 0xA0));
    const QSizeF size = heading.layout({0, 300, 0, kUnbounded});
    // The image is sized in physical pixels, 600 across at ratio 2. Setting the ratio lets the
    // painter keep logical units; without it the heading would cover only half the width.
    QImage image((QSizeF(300, size.height()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      heading.paint(painter);
    }
    writeTestImage(image, u"chart", ratio == 1 ? u"heading-ratio-1" : u"heading-ratio-2");
    const qreal labelBox = chartTextWidth(QStringLiteral("VERSE 1"), headingStyle(ink)) + 12;
    // The heading's last 2 units lie below the box, so the rule, which runs through the box's
    // middle, sits above the middle of the whole. A box 21 high puts it in row 10 at ratio 1 and
    // row 21 at ratio 2.
    const qreal boxHeight = size.height() - 2;
    const int ruleRow = static_cast<int>(std::floor(boxHeight / 2 * ratio));
    const QRgb outline = heading.outlineColour().rgb();
    // Starts beyond the label box so that its right edge is not taken for the rule. Clear rows on
    // both sides show that the rule is exactly one pixel thick.
    for (int x = static_cast<int>(std::ceil(labelBox * ratio)) + 1; x < static_cast<int>(300 * ratio); ++x) {
      ASSERT_EQ(image.pixel(x, ruleRow), outline) << x;
      ASSERT_EQ(image.pixel(x, ruleRow - 1), background.rgb()) << x;
      ASSERT_EQ(image.pixel(x, ruleRow + 1), background.rgb()) << x;
    }
    // The outline's left edge: one full physical column, the next untouched.
    const int middle = static_cast<int>(boxHeight / 2 * ratio) + 1;
    EXPECT_EQ(image.pixel(0, middle), outline);
    EXPECT_EQ(image.pixel(1, middle), background.rgb());
  }
}

TEST(SectionHeadingColours, EveryThemeGetsReadableColoursCachedPerKey) {
  for (AppThemeChoice choice : kAppThemeChoices) {
    SCOPED_TRACE(valueName(choice).toStdString());
    const AppTheme theme = buildAppTheme(choice);
    const ColorScheme& s = theme.scheme;
    const SectionHeadingColours& colours = SectionHeadingColours::resolve(
        theme.chordAccent(), s.onSurface, s.onSurfaceVariant, s.surface, valueName(choice));
    EXPECT_GE(SectionHeadingColours::contrast(colours.chorus, s.surface), 4.5);
    EXPECT_GE(SectionHeadingColours::contrast(colours.bridge, s.surface), 4.5);
    // The standard colour may miss 4.5 only when it is the theme's own onSurface colour.
    EXPECT_TRUE(SectionHeadingColours::contrast(colours.standard, s.surface) >= 4.5 || colours.standard == s.onSurface);
    // Comparing addresses shows that the same arguments return the same stored object, not just
    // equal colours. The theme name is part of the key, so leaving it out gives another object
    // even though the colours passed in are the same.
    EXPECT_EQ(&colours, &SectionHeadingColours::resolve(theme.chordAccent(), s.onSurface, s.onSurfaceVariant, s.surface,
                                                        valueName(choice)));
    EXPECT_NE(&colours, &SectionHeadingColours::resolve(theme.chordAccent(), s.onSurface, s.onSurfaceVariant, s.surface,
                                                        std::nullopt));
  }
}

TEST(SectionHeadingThemeName, NamesTheScopedThemeOrNone) {
  ThemeModeController theme(AppThemeChoice::backstage, processPreferences());
  QWidget root;
  auto* view = new QWidget(&root);
  EXPECT_EQ(sectionHeadingThemeName(view), std::nullopt);
  // The scope is put on the parent after the view exists, so the second lookup must search upwards
  // again and not keep the earlier empty answer.
  new ThemeModeScope(&root, theme);
  EXPECT_EQ(sectionHeadingThemeName(view), QStringLiteral("backstage"));
}

}  // namespace
}  // namespace qv::test
