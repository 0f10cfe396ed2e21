// The heading colours of sections: readable defaults and chorus and bridge
// hues that keep away from the accent, cached per key.
#include "print/section_heading_colours.h"

#include <gtest/gtest.h>
#include <cmath>

namespace qv {
namespace {

// Compares channel by channel, because colours blended or converted from HSL are rounded to whole
// channel values and may differ by one.
void expectNear(const QColor& actual, const QColor& expected, int tolerance = 1) {
  EXPECT_LE(std::abs(actual.red() - expected.red()), tolerance)
      << actual.name().toStdString() << " vs " << expected.name().toStdString();
  EXPECT_LE(std::abs(actual.green() - expected.green()), tolerance)
      << actual.name().toStdString() << " vs " << expected.name().toStdString();
  EXPECT_LE(std::abs(actual.blue() - expected.blue()), tolerance)
      << actual.name().toStdString() << " vs " << expected.name().toStdString();
}

TEST(SectionHeadingColours, StandardColourStepsTowardsTheTextUntilReadable) {
  const QColor white(Qt::white);
  const QColor text(0xFF1B1B1F);
  const QColor readable(0xFF595959);
  // The muted colour already reaches the contrast on white, so it comes back untouched.
  EXPECT_EQ(SectionHeadingColours::resolve(QColor(0xFF3A43C4), text, readable, white, std::nullopt).standard, readable);

  const QColor muted(0xFF9E9E9E);
  const QColor standard = SectionHeadingColours::resolve(QColor(0xFF3A43C4), text, muted, white, std::nullopt).standard;
  expectNear(standard, QColor(0xFF757577));
  EXPECT_GE(SectionHeadingColours::contrast(standard, white), 4.5);
  // Finds again how many hundredths of the way to the text colour were taken; the cap at 100 ends
  // the search if no step matches. At 31 the red channel goes from 158 to 158 - 0.31 × 131, about
  // 117 or 0x75.
  int step = 1;
  while (lerpColour(muted, text, step / 100.0) != standard && step < 100) ++step;
  EXPECT_NEAR(step, 31, 1);
  // One step less is still unreadable, so the colour moved no further than it had to.
  EXPECT_LT(SectionHeadingColours::contrast(lerpColour(muted, text, (step - 1) / 100.0), white), 4.5);
}

TEST(SectionHeadingColours, ChorusAndBridgeHuesAvoidTheChordColour) {
  struct Case {
    QColor chord;
    qreal chorus;
    qreal bridge;
  };
  // The chord hues are 25, 200 and 10. A wanted hue is replaced by 320 when the chord is too
  // close: 25 is 15 away from 40, and 200 is 10 away from 190. Hue 10 lies exactly 30 from 40 and
  // still counts as a collision.
  for (const Case& c :
       {Case{QColor(240, 100, 0), 320, 190}, Case{QColor(0, 170, 255), 40, 320}, Case{QColor(246, 41, 0), 320, 190}}) {
    SCOPED_TRACE(hueOf(c.chord));
    EXPECT_EQ(SectionHeadingColours::collisionHue(c.chord, 40), c.chorus);
    EXPECT_EQ(SectionHeadingColours::collisionHue(c.chord, 190), c.bridge);
  }
  EXPECT_NEAR(hueOf(QColor(246, 41, 0)), 10, 1e-9);

  const QColor background(0xFF121212);
  const SectionHeadingColours& colours =
      SectionHeadingColours::resolve(QColor(0xFFFF8A00), Qt::white, QColor(0xFFB0B0B0), background, std::nullopt);
  // The chord's hue is about 32, too near to 40, so the chorus takes 320. On this dark background
  // it also needs more lightness: 0.536 still misses the contrast, 0.538 reaches it, while the
  // bridge is readable at 0.5.
  expectNear(colours.chorus, colourFromHsl(320, 0.65, 0.538));
  expectNear(colours.bridge, colourFromHsl(190, 0.65, 0.5));
  EXPECT_GE(SectionHeadingColours::contrast(colours.chorus, background), 4.5);
  EXPECT_LT(SectionHeadingColours::contrast(colourFromHsl(320, 0.65, 0.536), background), 4.5);
  EXPECT_GE(SectionHeadingColours::contrast(colours.bridge, background), 4.5);
}

TEST(SectionHeadingColours, PaperGetsTheDefaultInkAndReadableChorusAndBridgeHues) {
  const QColor white(Qt::white);
  const SectionHeadingColours& paper =
      SectionHeadingColours::resolve(Qt::black, QColor(0xFF222222), QColor(0xFF444444), white);
  EXPECT_EQ(paper.standard, QColor(0xFF444444));
  // Black is a grey: its hue counts as 0, far from both wanted hues.
  EXPECT_EQ(hueOf(QColor(Qt::black)), 0);
  EXPECT_NEAR(hueOf(paper.chorus), 40, 1.5);
  EXPECT_NEAR(hueOf(paper.bridge), 190, 1.5);
  EXPECT_GE(SectionHeadingColours::contrast(paper.chorus, white), 4.5);
  EXPECT_GE(SectionHeadingColours::contrast(paper.bridge, white), 4.5);
  // Equal addresses show that the same colours give the cached entry, not an equal copy.
  EXPECT_EQ(&paper, &SectionHeadingColours::resolve(Qt::black, QColor(0xFF222222), QColor(0xFF444444), white));
}

}  // namespace
}  // namespace qv
