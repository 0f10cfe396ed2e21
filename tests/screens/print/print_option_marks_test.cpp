// The six print option marks drawn into images: what each value shows, the
// paper letters centred, the line-spacing gaps, the shading background and
// where the ink comes from.
#include "screens/print/print_option_marks.h"

#include "print_preview_fixture.h"

#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qreal kMarkTestSize = 180;
const QColor kMarkTestInk(200, 30, 30);

// The drawing grid of a mark in its own units, and the share of the mark's size that the grid's
// height takes up.
struct MarkGrid {
  QSizeF grid;
  qreal keyline;
};

// Takes ownership of the mark and deletes it after drawing. DrawChildren without the window
// background leaves unpainted pixels transparent, so the alpha alone tells ink from no ink.
QImage markImage(KeylineMark* mark) {
  std::unique_ptr<KeylineMark> owned(mark);
  QImage image(mark->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  mark->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The pixel of grid point (x, y) in a mark of `frame` at the test size.
QPoint pixelOf(const MarkGrid& frame, qreal x, qreal y) {
  // The height sets the scale and the grid is centred both ways. For kPageGrid at 180 the height
  // is 150, the width 125 and the scale 8.33, so point (7.5, 9) lands at 27.5 + 62.5 and 15 + 75,
  // the pixel (90, 90).
  const qreal height = kMarkTestSize * frame.keyline;
  const qreal width = height * frame.grid.width() / frame.grid.height();
  const qreal scale = height / frame.grid.height();
  return QPointF((kMarkTestSize - width) / 2 + x * scale, (kMarkTestSize - height) / 2 + y * scale).toPoint();
}

// Asks for more than half opacity, so a faint antialiased edge does not count as ink.
bool inked(const QImage& image, const MarkGrid& frame, qreal x, qreal y) {
  return qAlpha(image.pixel(pixelOf(frame, x, y))) > 128;
}

const MarkGrid kPageGrid{QSizeF(15, 18), 5.0 / 6.0};

TEST(PrintOptionMarks, TheThreeColumnMarksDiffer) {
  const QImage one = markImage(columnsMark(PrintColumns::one, kMarkTestSize, kMarkTestInk));
  const QImage two = markImage(columnsMark(PrintColumns::two, kMarkTestSize, kMarkTestInk));
  const QImage automatic = markImage(columnsMark(PrintColumns::auto_, kMarkTestSize, kMarkTestInk));
  // The same four heights are probed in the three marks, so the marks differ by columns and not by
  // where their lines lie.
  for (const qreal line : {4.5, 7.5, 10.5, 13.5}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(inked(one, kPageGrid, 7.5, line)) << "one column: full lines";
    EXPECT_TRUE(inked(one, kPageGrid, 11, line));
    EXPECT_FALSE(inked(two, kPageGrid, 7.5, line)) << "two columns: a gap between two stacks";
    EXPECT_TRUE(inked(two, kPageGrid, 4, line));
    EXPECT_TRUE(inked(two, kPageGrid, 11, line));
    EXPECT_TRUE(inked(automatic, kPageGrid, 4, line)) << "auto: one stack";
  }
  EXPECT_FALSE(inked(automatic, kPageGrid, 11, 4.5)) << "no right-hand lines above the letter";
  EXPECT_TRUE(inked(automatic, kPageGrid, 10.2, 7.5)) << "the letter A";
  EXPECT_FALSE(inked(automatic, kPageGrid, 10.2, 10.2)) << "the A's hole";
  EXPECT_TRUE(inked(automatic, kPageGrid, 0.6, 9)) << "the page outline";
}

// The leftmost and rightmost inked columns between the letters' top and
// bottom, in grid units.
std::pair<qreal, qreal> letterExtent(const QImage& image) {
  // Pixels per grid unit, 180 × 5/6 / 18 = 8.33, as in pixelOf.
  const qreal scale = kMarkTestSize * kPageGrid.keyline / 18;
  // The band runs from 2 to 13 across, which keeps the page outline near the edges out of the
  // measurement.
  const QPoint top = pixelOf(kPageGrid, 2, 7.3);
  const QPoint bottom = pixelOf(kPageGrid, 13, 10.7);
  // The start values are crossed on purpose, so the first inked pixel replaces both. With no ink
  // the left end stays greater than the right.
  int left = image.width();
  int right = -1;
  for (int y = top.y(); y <= bottom.y(); ++y) {
    for (int x = top.x(); x <= bottom.x(); ++x) {
      // A lower bar than inked() uses, so that soft letter edges count towards the width.
      if (qAlpha(image.pixel(x, y)) > 60) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  const qreal origin = pixelOf(kPageGrid, 0, 0).x();
  // `right` is the index of the last inked pixel; adding one gives its outer edge, so the middle
  // of the two ends is not pulled half a pixel to the left.
  return {(left - origin) / scale, (right + 1 - origin) / scale};
}

TEST(PrintOptionMarks, ThePaperMarkWritesLtrAndA4Centred) {
  EXPECT_EQ(paperMarkLetters(PrintPaper::letter), u"LTR"_s);
  EXPECT_EQ(paperMarkLetters(PrintPaper::a4), u"A4"_s);
  const auto [ltrLeft, ltrRight] = letterExtent(markImage(paperMark(PrintPaper::letter, kMarkTestSize, kMarkTestInk)));
  const auto [a4Left, a4Right] = letterExtent(markImage(paperMark(PrintPaper::a4, kMarkTestSize, kMarkTestInk)));
  // The page is 15 units wide, so 7.5 is its middle. The tolerance of 0.4 units is about 3 pixels
  // at this size.
  EXPECT_NEAR((ltrLeft + ltrRight) / 2, 7.5, 0.4);
  EXPECT_NEAR((a4Left + a4Right) / 2, 7.5, 0.4);
  EXPECT_GT(ltrRight - ltrLeft, a4Right - a4Left + 2.5) << "three letters take one advance more";
}

TEST(PrintOptionMarks, LineSpacingGapsGrowByHalfAThird) {
  // At 180 this grid is 135 high and 180 wide, so it fills the width, starts 22.5 down and has 7.5
  // pixels to a unit.
  const MarkGrid grid{QSizeF(24, 18), 0.75};
  const qreal scale = kMarkTestSize * grid.keyline / 18;
  struct Case {
    PrintLineSpacing spacing;
    qreal gap;
  };
  // Each step adds 1.5 units: 3 to 4.5 is half more, 4.5 to 6 a third more. These values are exact
  // in binary, which allows the plain equality check on the gap.
  for (const Case& c : {Case{PrintLineSpacing::compact, 3}, Case{PrintLineSpacing::normal, 4.5},
                        Case{PrintLineSpacing::relaxed, 6}, Case{PrintLineSpacing::doubleSpaced, 7.5}}) {
    SCOPED_TRACE(labelOf(c.spacing).toStdString());
    EXPECT_EQ(lineSpacingMarkGap(c.spacing), c.gap);
    const QImage image = markImage(lineSpacingMark(c.spacing, kMarkTestSize, kMarkTestInk));
    // The centres of the inked runs down the text lines' middle.
    std::vector<qreal> centres;
    // A single pixel column is enough, because the text lines cross it one above the other.
    const int x = pixelOf(grid, 15, 0).x();
    int runStart = -1;
    // Runs one row past the image and treats that row as blank, so a run touching the bottom edge
    // is still closed and counted.
    for (int y = 0; y <= image.height(); ++y) {
      const bool ink = y < image.height() && qAlpha(image.pixel(x, y)) > 128;
      if (ink && runStart < 0) runStart = y;
      if (!ink && runStart >= 0) {
        // `y` is the first blank row after the run, so the mean with runStart is the run's centre.
        // Inked rows 88 to 91 give (88 + 92) / 2 = 90, and (90 - 23) / 7.5 = 8.93 units, close to
        // the middle line at 9.
        centres.push_back(((runStart + y) / 2.0 - pixelOf(grid, 0, 0).y()) / scale);
        runStart = -1;
      }
    }
    // Three lines are drawn with the middle one fixed at half the grid height, so a wider gap
    // moves the outer two apart. At a gap of 6 they sit at 3, 9 and 15.
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_NEAR(centres[1], 9, 0.2);
    EXPECT_NEAR(centres[1] - centres[0], c.gap, 0.2);
    EXPECT_NEAR(centres[2] - centres[1], c.gap, 0.2);
  }
}

TEST(PrintOptionMarks, AShadedChordShadingMarkHasTheQuarterInkBackground_UnshadedNone) {
  const QColor accent(40, 120, 220);
  const QImage shaded = markImage(chordShadingMark(true, 40, accent));
  const QImage plain = markImage(chordShadingMark(false, 40, accent));
  const MarkGrid grid{QSizeF(20, 18), 0.75};
  // Worked out here because pixelOf assumes the size 180. At 40 the height is 30 and the scale
  // 1.67, so grid point (19, 1.5), near the top right corner, is pixel (35, 8).
  const QPoint background = [&] {
    const qreal height = 40 * 0.75;
    const qreal scale = height / 18;
    return QPointF((40 - height * 20 / 18) / 2 + 19 * scale, (40 - height) / 2 + 1.5 * scale).toPoint();
  }();
  // A quarter of 255 is 63.75, which rounds to 64; the margin of 3 allows for rounding in the
  // blend.
  EXPECT_NEAR(qAlpha(shaded.pixel(background)), 64, 3) << "25 % of the ink";
  EXPECT_EQ(qAlpha(plain.pixel(background)), 0);
  // The body is filled only when shaded.
  const QImage bigShaded = markImage(chordShadingMark(true, kMarkTestSize, accent));
  const QImage bigPlain = markImage(chordShadingMark(false, kMarkTestSize, accent));
  // QColor built from a pixel drops its alpha, so this compares colour alone. The plain mark is
  // checked by alpha instead.
  EXPECT_EQ(QColor(bigShaded.pixel(pixelOf(grid, 8, 7.8))).rgb(), accent.rgb());
  EXPECT_EQ(qAlpha(bigPlain.pixel(pixelOf(grid, 8, 7.8))), 0) << "an outlined bucket";
}

TEST(PrintOptionMarks, InkIsTheGivenColourElseTheIconColourAroundElseTheThemeText) {
  QWidget host;
  const AppTheme theme = buildAppTheme(AppThemeChoice::warmUp);
  new ThemeScope(&host, theme);
  auto* iconArea = new QWidget(&host);
  const QColor iconColour(10, 160, 90);
  // The icon colour is set on iconArea and not on host, so a mark placed directly in host falls
  // through to the theme.
  new IconThemeScope(iconArea, IconTheme{.size = std::nullopt, .color = iconColour});
  // Gets both a colour and an area with an icon colour, which proves that the given colour wins.
  auto* given = marginsMark(PrintMargins::standard, kMarkTestSize, kMarkTestInk, iconArea);
  auto* inIcon = marginsMark(PrintMargins::standard, kMarkTestSize, std::nullopt, iconArea);
  auto* plain = marginsMark(PrintMargins::standard, kMarkTestSize, std::nullopt, &host);
  // Draws like markImage but leaves the mark alive, as `plain` is asked for its ink again at the
  // end.
  const auto centre = [](KeylineMark* mark) {
    QImage image(mark->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    mark->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return QColor(image.pixel(pixelOf(kPageGrid, 7.5, 9))).rgb();
  };
  EXPECT_EQ(centre(given), kMarkTestInk.rgb());
  EXPECT_EQ(centre(inIcon), iconColour.rgb());
  EXPECT_EQ(centre(plain), theme.scheme.onSurface.rgb());
  EXPECT_EQ(printMarkInk(plain, std::nullopt), theme.scheme.onSurface);
}

// Makes no assertion about the pictures; it draws the marks on each look's surface and writes one
// image per look for viewing.
TEST(PrintOptionMarks, ImagesOfEveryMarkInEveryValueDarkAndLight) {
  for (const PrintLook& look : printLooks()) {
    QWidget host;
    const AppTheme theme = buildAppTheme(look.choice);
    new ThemeScope(&host, theme);
    // The grab includes the host's background, so it is filled with the theme's surface colour;
    // otherwise the theme's ink would stand on the default palette.
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, theme.scheme.surface);
    host.setPalette(palette);
    auto* row = new QHBoxLayout(&host);
    const QColor accent = theme.accent();
    for (const bool inlineChords : {false, true})
      row->addWidget(chordPositionMark(inlineChords, 40, std::nullopt, accent, &host));
    for (const bool shaded : {false, true}) row->addWidget(chordShadingMark(shaded, 40, std::nullopt, &host));
    for (const PrintColumns columns : {PrintColumns::one, PrintColumns::two, PrintColumns::auto_}) {
      row->addWidget(columnsMark(columns, 40, std::nullopt, &host));
    }
    for (const PrintMargins margins : {PrintMargins::standard, PrintMargins::narrow}) {
      row->addWidget(marginsMark(margins, 40, std::nullopt, &host));
    }
    for (const PrintPaper paper : {PrintPaper::letter, PrintPaper::a4})
      row->addWidget(paperMark(paper, 40, std::nullopt, &host));
    for (const PrintLineSpacing spacing : {PrintLineSpacing::compact, PrintLineSpacing::normal,
                                           PrintLineSpacing::relaxed, PrintLineSpacing::doubleSpaced}) {
      row->addWidget(lineSpacingMark(spacing, 40, std::nullopt, &host));
    }
    // The host is not shown, so it is sized to its layout by hand before the grab.
    host.adjustSize();
    writeTestImage(host.grab().toImage(), u"print_preview", u"marks_"_s + look.name);
  }
}

}  // namespace
