// Chord patches: how one is chosen, where it is drawn and what it costs.
#include "ui/chart/chord_patch.h"

#include "support/test_image.h"
#include "ui/chart/section_heading.h"
#include "ui/chart/tab_block.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QTextCharFormat>
#include <cmath>

namespace qv::test {
namespace {

// Checks ChordPatch::resolve and textColor as plain functions of their arguments, then takes
// ChordPatchText rows through layout, patch rectangles and paint. A row's own counters and a
// counting host show when it shapes text or asks for a repaint. The cache tests create their rows
// between beginBuild and endBuild, because what survives depends on what was asked for in between.
// lyricStyle gives the rows one font and size, so their widths can be compared with
// chartTextWidth. Colours go through expectNear, which allows one step per channel for rounding
// and, on an empty colour, leaves the helper before it is read.
void expectNear(const std::optional<QColor>& actual, const QColor& expected) {
  ASSERT_TRUE(actual.has_value());
  EXPECT_LE(std::abs(actual->red() - expected.red()), 1) << actual->name(QColor::HexArgb).toStdString();
  EXPECT_LE(std::abs(actual->green() - expected.green()), 1) << actual->name(QColor::HexArgb).toStdString();
  EXPECT_LE(std::abs(actual->blue() - expected.blue()), 1) << actual->name(QColor::HexArgb).toStdString();
  EXPECT_NEAR(actual->alphaF(), expected.alphaF(), 1.0 / 255);
}

// Takes the colour by value, so the shared chord colour stays opaque however many expected values
// are built from it.
QColor alpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

TEST(ChordPatchResolve, ByShadingPositionAndBackground) {
  const QColor chord(0xFF3A43C4);
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  // Chords above the line with shading off get no patch at all, not an empty one; inline chords
  // still get an outline below.
  EXPECT_EQ(ChordPatch::resolve(chord, false, black, ChordShading::off, white, 20), std::nullopt);

  const auto off = ChordPatch::resolve(chord, true, black, ChordShading::off, white, 20);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->fill, std::nullopt);
  expectNear(off->border, QColor(0xFFBDBDBD));
  // The outline follows the third argument and the background: with black over white it is grey
  // 189, with the two swapped grey 82.
  expectNear(ChordPatch::resolve(chord, true, white, ChordShading::off, black, 20)->border, QColor(0xFF525252));

  // An empty border means resolve must leave it unset. The loop reads fill without a check, so
  // each row has to give one.
  struct Case {
    ChordShading shading;
    bool inlineChords;
    QColor background;
    std::optional<QColor> fill;
    std::optional<QColor> border;
  };
  const std::vector<Case> cases = {
      {ChordShading::soft, false, white, alpha(chord, 0.14), std::nullopt},
      {ChordShading::soft, false, black, alpha(chord, 0.24), std::nullopt},
      {ChordShading::soft, true, white, alpha(chord, 0.14), alpha(chord, 0.28)},
      {ChordShading::soft, true, black, alpha(chord, 0.24), alpha(chord, 0.38)},
      {ChordShading::strong, false, white, alpha(chord, 1), std::nullopt},
      {ChordShading::strong, true, black, alpha(chord, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    // The last digit of the trace is 1 for inline chords and 0 for chords above; the digits before
    // it are the shading's enum value.
    SCOPED_TRACE(static_cast<int>(c.shading) * 10 + c.inlineChords);
    const auto patch = ChordPatch::resolve(chord, c.inlineChords, black, c.shading, c.background, 20);
    ASSERT_TRUE(patch);
    expectNear(patch->fill, *c.fill);
    EXPECT_EQ(patch->border.has_value(), c.border.has_value());
    if (c.border) {
      expectNear(patch->border, *c.border);
    }
    EXPECT_EQ(patch->borderWidth, 1);
    // Only patches above the line are widened. Inline ones sit between lyrics, so they get no side
    // padding and a height cap, 26 at size 20.
    EXPECT_DOUBLE_EQ(patch->horizontalPadding, c.inlineChords ? 0 : 2);
    EXPECT_EQ(patch->maxHeight.has_value(), c.inlineChords);
    if (c.inlineChords) {
      EXPECT_DOUBLE_EQ(*patch->maxHeight, 26);
    }
  }

  // The radius is not proportional to the size: 2.4 at 20 would mean 1.2 at 10 and 3.6 at 30, but
  // 1.5 and 3.0 are expected.
  for (auto [size, radius] : std::vector<std::pair<qreal, qreal>>{{10, 1.5}, {20, 2.4}, {30, 3.0}}) {
    EXPECT_DOUBLE_EQ(ChordPatch::resolve(chord, true, black, ChordShading::soft, white, size)->radius, radius);
  }
  // Grey 118 still counts as dark and grey 170 no longer does, so the boundary lies between them.
  EXPECT_TRUE(isDarkBackground(QColor(0xFF767676)));
  EXPECT_FALSE(isDarkBackground(QColor(0xFFAAAAAA)));

  // An inline soft patch has a fill, a border and a maxHeight, so each reset below really changes
  // something.
  ChordPatch a = *ChordPatch::resolve(chord, true, black, ChordShading::soft, white, 20);
  ChordPatch b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  for (auto change : std::vector<void (*)(ChordPatch&)>{
           [](ChordPatch& p) { p.fill.reset(); }, [](ChordPatch& p) { p.border = QColor(Qt::red); },
           [](ChordPatch& p) { p.borderWidth = 2; }, [](ChordPatch& p) { p.radius = 1; },
           [](ChordPatch& p) { p.horizontalPadding = 4; }, [](ChordPatch& p) { p.maxHeight.reset(); }}) {
    // Starting again from a leaves one field different per round, so a field that operator==
    // ignored would fail here.
    b = a;
    change(b);
    EXPECT_NE(a, b);
  }
}

TEST(ChordPatchTextColor, ReadableOnAStrongPatchTiesToBlack) {
  const QColor dark(0xFF101010);
  EXPECT_EQ(ChordPatch::textColor(QColor(0xFFB7BEFF), ChordShading::soft, dark), QColor(0xFFB7BEFF));
  // On a strong patch the text must stand out from the chord colour: the pale one takes the dark
  // background's colour, the deep blue takes white. With a white background the pale patch falls
  // back to black.
  EXPECT_EQ(ChordPatch::textColor(QColor(0xFFB7BEFF), ChordShading::strong, dark), dark);
  EXPECT_EQ(ChordPatch::textColor(QColor(0xFF3A43C4), ChordShading::strong, dark), QColor(Qt::white));
  EXPECT_EQ(ChordPatch::textColor(QColor(0xFFB7BEFF), ChordShading::strong, Qt::white), QColor(Qt::black));
}

TEST(NonSpaceRanges, OnlyTheSpaceSeparates) {
  using R = std::vector<TextRange>;
  // Ranges are half open: Am7 covers 3 up to but not including 6, and the double space before it
  // gives no empty range.
  EXPECT_EQ(nonSpaceRanges(QStringLiteral("G  Am7 D")), (R{{0, 1}, {3, 6}, {7, 8}}));
  EXPECT_EQ(nonSpaceRanges(QStringLiteral("   ")), R{});
  EXPECT_EQ(nonSpaceRanges(QStringLiteral("Am7")), (R{{0, 3}}));
  // A tab belongs to the word, so G, tab and C form one range of three characters.
  EXPECT_EQ(nonSpaceRanges(QStringLiteral("G\tC")), (R{{0, 3}}));
}

ChartTextStyle lyricStyle() {
  ChartTextStyle style;
  style.families = testFont(20).families();
  style.size = 20;
  style.color = Qt::black;
  return style;
}

// Counts a row's requests instead of acting on them, so a test can show that setting an equal
// value asks for nothing.
class CountingHost final : public ChartItemHost {
 public:
  void itemNeedsPaint(const ChartRowItem&) override { ++paints; }
  void itemNeedsLayout(const ChartRowItem&) override { ++layouts; }
  int paints = 0;
  int layouts = 0;
};

TEST(ChordPatchText, OnePatchPerLineWidenedAndCappedWithBadRangesSkipped) {
  ChordPatch patch;
  patch.fill = QColor(Qt::yellow);
  patch.radius = 2;
  patch.horizontalPadding = 3;
  const QString text = QStringLiteral("aaaa bbbb cccc dddd");
  // 5 to 14 covers bbbb cccc, 3 to 3 is empty and -1 starts before the text. The rectangles follow
  // the order of the ranges, not of the text, so aaaa comes last.
  ChordPatchText row(text, lyricStyle(), {}, {{5, 14}, {3, 3}, {-1, 2}, {0, 4}}, patch);
  const qreal natural = row.maxIntrinsicWidth();
  // Two words are 9 of the 19 characters and three are 14, so six tenths of the width breaks the
  // line inside the first range.
  row.layout({0, natural * 0.6, 0, kUnbounded});  // "bbbb" ends the first line
  const std::vector<QRectF>& rects = row.patchRects();
  ASSERT_EQ(rects.size(), 3u);  // bbbb, cccc on two lines; aaaa
  EXPECT_LT(rects[0].top(), rects[1].top());
  const qreal four = chartTextWidth(QStringLiteral("aaaa"), lyricStyle());
  // The padding of 3 goes on both sides: 6 more in width, and a left edge at -3, outside the text.
  EXPECT_NEAR(rects[2].width(), four + 6, 0.5);
  EXPECT_NEAR(rects[2].left(), -3, 0.5);

  patch.maxHeight = 10;
  // A copy, so the comparison does not depend on what setPatch does to the row's list.
  const QRectF tall = rects[2];
  row.setPatch(patch);
  const QRectF capped = row.patchRects()[2];
  // The cap shrinks the patch about its middle, so it stays centred on the text.
  EXPECT_DOUBLE_EQ(capped.height(), 10);
  EXPECT_NEAR(capped.center().y(), tall.center().y(), 1e-9);
}

TEST(ChordPatchText, FillThenInnerStrokeThenTextAndEqualValuesCostNothing) {
  ChordPatch patch;
  patch.fill = QColor(255, 220, 0);
  patch.border = QColor(0, 0, 255);
  // Square corners keep the probed pixels free of curve blending.
  patch.radius = 0;
  const QString text = QStringLiteral("G  Am7 D");
  ChordPatchText row(text, lyricStyle(), {}, nonSpaceRanges(text), patch);
  CountingHost host;
  row.setHost(&host);
  const QSizeF size = row.layout({0, 400, 0, kUnbounded});
  // The image is 20 wider and 10 taller than the row and the painter moves by half of that, so
  // there are pixels outside the patches to check.
  QImage image(size.toSize() + QSize(20, 10), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    // The painter has its own block so that it has finished before the image is saved and read.
    QPainter painter(&image);
    painter.translate(10, 5);
    row.paint(painter);
  }
  writeTestImage(image, u"chart", u"chord-patches");
  // Index 1 is Am7; the shift matches the painter's, which turns row coordinates into image ones.
  const QRectF r = row.patchRects()[1].translated(10, 5);
  const int top = static_cast<int>(std::round(r.top()));
  const int middleX = static_cast<int>(r.center().x());
  EXPECT_EQ(image.pixel(middleX, top), qRgb(0, 0, 255));          // the stroke's row, inside the patch
  EXPECT_EQ(image.pixel(middleX, top - 1), qRgb(255, 255, 255));  // nothing outside it
  EXPECT_EQ(image.pixel(static_cast<int>(r.left()) + 2, top + 2), qRgb(255, 220, 0));
  bool inked = false;  // the glyphs are drawn over the fill
  // The search stays inside the stroke, because its blue has a grey value of 39 and would pass for
  // ink; the yellow fill is about 197.
  for (int x = static_cast<int>(r.left()) + 1; x < r.right() - 1; ++x) {
    for (int y = top + 1; y < r.bottom() - 1; ++y) inked |= qGray(image.pixel(x, y)) < 60;
  }
  EXPECT_TRUE(inked);

  EXPECT_TRUE(row.hasPatchRects());
  // Equal values must neither ask for a repaint nor drop the rectangles already worked out; a real
  // change of chords does both.
  row.setPatch(patch);
  row.setChords(nonSpaceRanges(text));
  EXPECT_EQ(host.paints, 0);
  EXPECT_TRUE(row.hasPatchRects());
  row.setChords({{0, 1}});
  EXPECT_EQ(host.paints, 1);
  EXPECT_FALSE(row.hasPatchRects());

  ChordPatchText bare(text, lyricStyle(), {}, {}, patch);
  bare.layout({0, 400, 0, kUnbounded});
  EXPECT_TRUE(bare.patchRects().empty());
}

TEST(ChordPatchText, FittingTextIsMeasuredWithoutLineBreaking) {
  const QString text = QStringLiteral("Down the morning road we go");
  ChordPatchText row(text, lyricStyle(), {}, {}, std::nullopt);
  const qreal natural = row.maxIntrinsicWidth();
  // Text that fits takes its height from the font alone, so no shaping is counted yet.
  EXPECT_EQ(row.drySize({0, natural + 50, 0, kUnbounded}).height(), naturalLineHeight(lyricStyle()));
  EXPECT_EQ(row.shapings(), 0);
  const qreal wrapped = row.drySize({0, natural / 2, 0, kUnbounded}).height();
  EXPECT_GT(wrapped, naturalLineHeight(lyricStyle()) * 1.5);
  EXPECT_GT(row.drySize({0, natural / 3, 0, kUnbounded}).height(), wrapped);
  EXPECT_EQ(row.shapings(), 1);  // one layout measures every width
  EXPECT_EQ(row.layout({0, natural / 2, 0, kUnbounded}).height(), wrapped);
  // The same constraints a second time must not shape again.
  row.layout({0, natural / 2, 0, kUnbounded});
  EXPECT_EQ(row.shapings(), 2);  // and one is kept for the width laid out
}

// The row must be laid out first, since the image takes its size from it. The same ground and
// hints for each row make two images comparable pixel by pixel.
QImage paintedRow(const ChordPatchText& row) {
  QImage image(row.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  row.paint(painter);
  return image;
}

TEST(ChartShapingCache, RowsOfOneFontShareAShapingThatDrawsAsTheirOwn) {
  const std::optional<ChordPatch> patch =
      ChordPatch::resolve(Qt::darkRed, false, Qt::black, ChordShading::soft, Qt::white, 20);
  const ChartTextStyle style = lyricStyle();
  ChartShapingCache cache;
  cache.beginBuild();
  ChordPatchText first(QStringLiteral("Gsus4"), style, {}, {{0, 5}}, patch, &cache);
  const ChartShapingCache::Shaped shared = cache.find(QStringLiteral("Gsus4"), style);
  ASSERT_TRUE(shared);
  // Another colour or patch shares it; another weight, or formats, do not.
  ChordPatchText second(QStringLiteral("Gsus4"), style.withColor(Qt::blue), {}, {}, std::nullopt, &cache);
  EXPECT_EQ(cache.find(QStringLiteral("Gsus4"), style.withColor(Qt::green)), shared);
  ChartTextStyle bold = style;
  bold.weight = QFont::Bold;
  ChordPatchText third(QStringLiteral("Gsus4"), bold, {}, {}, std::nullopt, &cache);
  EXPECT_NE(cache.find(QStringLiteral("Gsus4"), bold), shared);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  ChordPatchText formatted(QStringLiteral("Am"), style, {{0, 1, italic}}, {}, std::nullopt, &cache);
  // A row with its own formats must stay out of the cache, or a plain Am would be drawn with the
  // italic.
  EXPECT_FALSE(cache.find(QStringLiteral("Am"), style));
  cache.endBuild();

  // A shared shaping draws exactly what a row shaped alone draws.
  ChordPatchText alone(QStringLiteral("Gsus4"), style, {}, {{0, 5}}, patch);
  for (ChordPatchText* row : {&first, &alone}) row->layout({0, 400, 0, kUnbounded});
  EXPECT_EQ(first.maxIntrinsicWidth(), alone.maxIntrinsicWidth());
  EXPECT_EQ(paintedRow(first), paintedRow(alone));
}

TEST(ChartShapingCache, ABuildKeepsOnlyTheShapingsItAskedFor) {
  const ChartTextStyle style = lyricStyle();
  ChartShapingCache cache;
  cache.beginBuild();
  ChordPatchText g(QStringLiteral("G"), style, {}, {}, std::nullopt, &cache);
  ChordPatchText d(QStringLiteral("D"), style, {}, {}, std::nullopt, &cache);
  const ChartShapingCache::Shaped kept = cache.find(QStringLiteral("G"), style);
  cache.endBuild();
  cache.beginBuild();
  // This build asks for G alone, so ending it lets go of D, which only the first build used.
  ChordPatchText again(QStringLiteral("G"), style, {}, {}, std::nullopt, &cache);
  cache.endBuild();
  cache.beginBuild();
  EXPECT_EQ(cache.find(QStringLiteral("G"), style), kept);
  EXPECT_FALSE(cache.find(QStringLiteral("D"), style));
  cache.endBuild();
}

TEST(ChartText, MarkupInLabelsLinesAndTabsIsPaintedLiterally) {
  const QString markup = QStringLiteral("<b>x</b><img src=\"x.png\">");
  const qreal literal = chartTextWidth(markup, lyricStyle());
  // Read as markup, the string would show little more than an x. Being ten times wider proves that
  // the reference width is the literal text's.
  ASSERT_GT(literal, chartTextWidth(QStringLiteral("x"), lyricStyle()) * 10);

  ChordPatchText line(markup, lyricStyle(), {}, nonSpaceRanges(markup), ChordPatch{});
  EXPECT_EQ(line.maxIntrinsicWidth(), literal);
  EXPECT_EQ(line.layout({0, 2000, 0, kUnbounded}).width(), literal);

  ChartSectionHeading heading(markup, lyricStyle(), Qt::white);
  heading.layout({});
  EXPECT_EQ(heading.shownLabel(), markup);
  // The heading adds 12 to its text's width, and the tab block below adds 20.
  EXPECT_EQ(heading.size().width(), literal + 12);

  QString joined;
  for (const TabInkRun& run : tabInkSpan(markup, Qt::black)) joined += run.text;
  EXPECT_EQ(joined, markup);
  TabBlock tab({markup}, 20, Qt::black);
  EXPECT_EQ(tab.maxIntrinsicWidth(), chartTextWidth(markup, TabBlock::textStyle(20, Qt::black)) + 20);
}

}  // namespace
}  // namespace qv::test
