// The tag views: dots, baseline boxes, row labels, the row's labels and
// dots, the tile's shared names, the names tooltip and the width cache.
#include "tag_test_support.h"
#include "ui/metadata_pill.h"
#include "ui/tags/baseline_row.h"
#include "ui/tags/ordered_row_tags.h"
#include "ui/tags/row_tag_label.h"
#include "ui/tags/tag_names_tooltip.h"
#include "ui/tags/tile_tag_names.h"
#include "ui/theme/theme_extensions.h"
#include "ui/widgets/tooltip.h"

#include <QFontMetricsF>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Checks the row strip, the single row label, the tile's names, the dots, the names tooltip and
// the width cache. Tests that assert exact pixels first install a measurer from the fixture, then
// build the view in the fixture's window, show it, and read its geometry back; the measurer has to
// come first because the views size themselves from it. The two baseline tests run on the real
// test font instead and allow a fraction of a pixel. Views given the window as parent die with it,
// so they are not deleted here.
TextStyle rowStyle() {
  TextStyle style;
  style.size = 12;
  return style;
}

class TagViews : public TagWindow {};

// With an empty table each one-letter name measures 6 px, so the arithmetic below needs nothing
// but the fixed insets, dots and gaps. Colour 9 is the grey.
TEST_F(TagViews, Row_RoomForAll_ThreeLabelsTheGreyOneWithoutDot) {
  exactWidths({});
  auto* tags = new OrderedRowTags({u"A"_s, u"B"_s, u"C"_s}, {1, 9, 6}, 400, rowStyle(), window.get());
  tags->move(8, 8);
  show();
  EXPECT_EQ(tags->namesFor(), 3);
  ASSERT_EQ(tags->placed().size(), 3u);
  const QStringList names{u"A"_s, u"B"_s, u"C"_s};
  for (size_t i = 0; i < 3; ++i) {
    const OrderedRowTags::Placed& shown = tags->placed()[i];
    ASSERT_TRUE(shown.label) << i;
    EXPECT_EQ(shown.label->name(), names[static_cast<qsizetype>(i)]);
    EXPECT_EQ(shown.geometry.dot.isEmpty(), i == 1) << "grey draws no dot";
  }
  // The labels in placed() are not child widgets, so a search for children finds nothing.
  EXPECT_TRUE(tags->findChildren<QWidget*>().isEmpty()) << "one view paints the strip";
  // A: 6 + 12 + 12, B: 6 + 12, C: 6 + 24, 4 apart.
  EXPECT_DOUBLE_EQ(OrderedRowTags::widthFor(tags, tags->names(), rowStyle(), 3, {1, 9, 6}), 30 + 4 + 18 + 4 + 30);
  // The first label is 30 wide and the gap is 4, so the second starts at 34.
  EXPECT_EQ(tags->placed()[1].rect.x(), 34);
  // 34 + 18 for the label without a dot + 4 gives 56.
  EXPECT_EQ(tags->placed()[2].rect.x(), 56);
  EXPECT_EQ(TagNamesTooltip::textFor(tags->names()), u"A, B, C"_s);
  ASSERT_TRUE(TagNamesTooltip::of(tags)->tooltip());
  EXPECT_EQ(TagNamesTooltip::of(tags)->tooltip()->lines().front().text, u"A, B, C"_s);
}

TEST_F(TagViews, Row_PlansByWidth_LabelsThenDotsUntilOneDoesNotFit) {
  // Names 6 px each: a label is 30 with a dot, 18 without; a dot 8.
  const QList<qreal> widths{6, 6, 6, 6};
  // The fields `tags` and `labels` run in parallel: tags[i] is the index of the i-th shown tag,
  // labels[i] whether it is written out or reduced to a dot. `names` counts the written ones.
  struct Case {
    const char* what;
    QList<int> colors;
    qreal max;
    int names;
    QList<qsizetype> tags;  // shown, in order
    QList<bool> labels;     // per shown tag
  };
  // In the first case two labels alone would take 30 + 4 + 18 = 52 of the 54 px, yet one is
  // expected, because the dots of C and D would then have no room. B is grey, so once it is not a
  // label it vanishes. In the third case 23 px hold two dots (20), and a third would need 12 more.
  // The fourth is one pixel short of a single dot.
  const Case cases[] = {
      {"one label: A, B skipped, C and D as dots",
       {1, 9, 6, 2},
       30 + 4 + 8 + 4 + 8,
       1,
       {0, 2, 3},
       {true, false, false}},
      {"a missing colour counts as grey", {1}, 30, 1, {0}, {true}},
      {"no label fits: dots until the width runs out", {1, 2, 3, 4}, 8 + 4 + 8 + 3, 0, {0, 1}, {false, false}},
      {"nothing fits at all", {1, 2}, 7, 0, {}, {}},
      {"everything", {1, 9, 6, 2}, 500, 4, {0, 1, 2, 3}, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    const RowTagsPlan plan = planRowTags(widths, c.colors, c.max);
    EXPECT_EQ(plan.names, c.names) << c.what;
    // The count on its own has to agree with the full plan, for the same widths, colours and
    // maximum.
    EXPECT_EQ(rowTagsNamesFor(widths, c.colors, c.max), c.names) << c.what;
    // Fatal on purpose: the loop indexes both expected lists by the plan's size.
    ASSERT_EQ(plan.items.size(), c.tags.size()) << c.what;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
      EXPECT_EQ(plan.items[i].tag, c.tags[i]) << c.what;
      EXPECT_EQ(plan.items[i].label, c.labels[i]) << c.what;
    }
  }
}

// 42 px is exactly one label, a gap and a dot. A second label would bring the labels to 52, so B
// drops out as grey and C becomes a dot.
TEST_F(TagViews, Row_RoomForOneLabel_ViewShowsALabelThenTheColouredDot) {
  exactWidths({});
  auto* tags = new OrderedRowTags({u"A"_s, u"B"_s, u"C"_s}, {1, 9, 6}, 30 + 4 + 8, rowStyle(), window.get());
  tags->move(8, 8);
  show();
  EXPECT_EQ(tags->namesFor(), 1);
  ASSERT_EQ(tags->placed().size(), 2u);
  ASSERT_TRUE(tags->placed()[0].label);
  EXPECT_EQ(tags->placed()[0].label->name(), u"A"_s);
  const OrderedRowTags::Placed& dot = tags->placed()[1];
  EXPECT_FALSE(dot.label);
  EXPECT_EQ(dot.color, 6);
  // The dot starts after the 30 px label and the 4 px gap, and is centred in the strip's height.
  EXPECT_EQ(dot.rect, QRect(34, (tags->sizeHint().height() - 8) / 2, 8, 8));

  // The same view is given new colours and a new maximum, and must plan again. At 22 px no label
  // fits; two dots take 20 and the third would need 12 more.
  tags->setTags({u"A"_s, u"B"_s, u"C"_s}, {1, 2, 6}, 8 + 4 + 8 + 2);
  EXPECT_EQ(tags->namesFor(), 0);
  ASSERT_EQ(tags->placed().size(), 2u) << "dots until the width runs out";
  EXPECT_FALSE(tags->placed()[0].label || tags->placed()[1].label);
  // With no label left the strip is just as high as a dot.
  EXPECT_EQ(tags->sizeHint(), QSize(20, 8));
}

TEST_F(TagViews, RowTagLabel_DotPointOnTheVerticalCentre) {
  // The second factor shows that the alignment follows the scaled font size, while the insets and
  // the dot's gap stay at their fixed pixels.
  for (const qreal factor : {1.0, 1.3}) {
    scale->setScaler({factor});
    const RowTagLabel label(u"Ballad"_s, 3, rowStyle());
    const RowTagLabel::Geometry geometry = label.layout(window.get());
    const qreal ascent = QFontMetricsF(metaTextFont(window.get(), rowStyle())).ascent();
    // The tolerance leaves room for the rounding of boxes to whole pixels.
    EXPECT_NEAR(geometry.baseline, geometry.nameBox.top() + ascent, 0.75) << "the label reports its name's baseline";
    // The point a quarter of the font size above the baseline is the centre.
    const qreal point = geometry.nameBox.top() + ascent - factor * 12 / 4;
    EXPECT_NEAR(point, geometry.size.height() / 2.0, 0.75) << factor;
    // The dot sits on the same baseline: its centre at that point too.
    ASSERT_FALSE(geometry.dot.isEmpty());
    // The dot is 8 px high, so 4 below its top is its centre.
    EXPECT_NEAR(geometry.dot.top() + 4.0, point, 0.75) << factor;
    // QRect::right() is the last pixel inside the box, hence the extra 1 here and in the width
    // below.
    EXPECT_EQ(geometry.nameBox.left() - geometry.dot.right() - 1, 4) << "4 px from dot to name";
    EXPECT_EQ(geometry.dot.left(), 6) << "border and padding";
    EXPECT_EQ(geometry.size.width(), geometry.nameBox.right() + 1 + 6);
  }
  const RowTagLabel grey(u"Ballad"_s, 9, rowStyle());
  const RowTagLabel::Geometry geometry = grey.layout(window.get());
  EXPECT_TRUE(geometry.dot.isEmpty());
  EXPECT_EQ(geometry.nameBox.left(), 6) << "the name starts where the dot would";
}

// The dot reports a baseline below its own centre: half its 8 px plus a quarter of the font size,
// which is 4 + 4 = 8 at 16 px. Lined up with the text's baseline in the row, its centre ends up a
// quarter of the font size above that line.
TEST_F(TagViews, TagNameDot_CentreAQuarterOfTheFontSizeAboveTheBaseline) {
  TextStyle style;
  style.size = 16;
  auto* row = new BaselineRow(window.get());
  auto* dot = new TagNameDot(5, 16.0);
  row->addItem(dot);
  auto* text = new BaselineText(u"Teal"_s, style);
  row->addItem(text, 4);
  row->resize(row->sizeHint());
  show();
  EXPECT_DOUBLE_EQ(dot->baseline(), 16.0 / 4 + 4);
  const qreal baseline = text->y() + text->baseline();
  EXPECT_NEAR(dot->y() + 4.0, baseline - 16.0 / 4, 0.5);
  EXPECT_NEAR(row->baseline(), baseline, 0.5);

  // At 1.5 the font counts as 24 px, so the baseline becomes 6 + 4 = 10.
  scale->setScaler({1.5});
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(dot->baseline(), 1.5 * 16 / 4 + 4) << "the scaled font size";

  auto* box = new TagDotBaseline(3, new TagDot(1, 8));
  EXPECT_EQ(box->sizeHint(), QSize(8, 8)) << "sizes like its child";
  EXPECT_EQ(box->measuredBaseline(), 3) << "measured without layout";
  box->setBaseline(5);
  EXPECT_EQ(box->baseline(), 5);
  // The box was made without a parent, so the test has to free it.
  delete box;
}

// Each name asks for its width plus 4 px: 24, 44 and 204. The first two are under an equal third
// of 150 and get all they ask for; the long one gets the remaining 150 - 68 = 82.
TEST_F(TagViews, Tile_SharesTheFreeWidth_LongNameCutInWhatIsLeft) {
  const QString longName = u"An extraordinarily long tag name"_s;
  measureWith([longName](const QString& text, const QFont&) -> qreal {
    if (text == u"Rock"_s) return 20;
    if (text == u"Live"_s) return 40;
    if (text == longName) return 200;
    return 30;
  });
  EXPECT_EQ(shareTileTagWidths({20, 40, 200}, 150), (QList<qreal>{24, 44, 82}));
  auto* tile = new TileTagNames({u"Rock"_s, u"Live"_s, longName}, {1, 5, 6}, false, window.get());
  // On top of the 150 px for names come three dots of 8 and two gaps of 4, so the tile has exactly
  // that much to share.
  tile->setGeometry(4, 10, 150 + 3 * 8 + 2 * 4, 20);
  show();
  EXPECT_EQ(tile->plan().allocations, (QList<qreal>{24, 44, 82}));
  auto* cut = tile->findChild<BaselineText*>(u"tile-tag-name-"_s + longName);
  ASSERT_TRUE(cut);
  // The allocation of 82 includes the 4 px beside the name, which leaves 78 for the text.
  EXPECT_EQ(cut->width(), 78);
  EXPECT_TRUE(cut->shownText().endsWith(u"…"_s)) << cut->shownText().toStdString();
  EXPECT_EQ(tile->findChild<BaselineText*>(u"tile-tag-name-Rock"_s)->width(), 20);
  EXPECT_EQ(TagNamesTooltip::of(tile)->tooltip()->lines().front().text, u"Rock, Live, "_s + longName);
  // Each name sits on its dot's baseline line.
  const QList<TagNameDot*> dots = tile->findChildren<TagNameDot*>();
  ASSERT_EQ(dots.size(), 3);
  // The first dot is compared with the last name, so this covers the whole line and not just one
  // pair.
  EXPECT_NEAR(dots[0]->y() + dots[0]->baseline(), cut->y() + cut->baseline(), 0.5);
}

// The packed tile has room to spare and pushes its content to the right edge. The narrow one has
// 10 px where three dots with gaps need 32, so it drops the names but keeps the dots at their
// spacing.
TEST_F(TagViews, Tile_PackedToTheEndOrTooNarrowForItsDots) {
  measureWith([](const QString& text, const QFont&) -> qreal {
    return text == u"Rock"_s ? 20 : text == u"Live"_s ? 40 : 30;
  });
  auto* packed = new TileTagNames({u"Rock"_s, u"Live"_s}, {1, 5}, true, window.get());
  packed->setGeometry(0, 0, 200, 20);
  auto* narrow = new TileTagNames({u"Rock"_s, u"Live"_s, u"Jazz"_s}, {1, 5, 6}, false, window.get());
  narrow->setGeometry(0, 40, 10, 20);
  show();
  // 2 dots + 1 gap = 20; names 24 and 44: the content is 88 wide.
  const QList<TagNameDot*> packedDots = packed->findChildren<TagNameDot*>();
  ASSERT_EQ(packedDots.size(), 2);
  // The 88 px of content end at 200, so the first dot starts at 112.
  EXPECT_EQ(packedDots[0]->x(), 200 - 88);
  EXPECT_EQ(packed->findChild<BaselineText*>(u"tile-tag-name-Live"_s)->geometry().right() + 1, 200);

  EXPECT_TRUE(narrow->findChildren<BaselineText*>().isEmpty()) << "no names";
  const QList<TagNameDot*> dots = narrow->findChildren<TagNameDot*>();
  ASSERT_EQ(dots.size(), 3);
  EXPECT_EQ(dots[0]->x(), 0);
  EXPECT_EQ(dots[1]->x(), 12) << "full spacing";
  EXPECT_EQ(dots[2]->x(), 24);
  EXPECT_EQ(narrow->width(), 10) << "clipped at the tile's edge";
  // The inner row keeps its full width; the tile does not squeeze it.
  EXPECT_GT(narrow->row()->width(), narrow->width());
}

// Without tags the tile builds no inner row and neither view gets a tooltip. Names set later must
// bring the tooltip, and an empty list must take it away again.
TEST_F(TagViews, NoTags_EmptyTileAreaAndNoTooltip) {
  auto* tile = new TileTagNames({}, {}, false, window.get());
  auto* row = new OrderedRowTags({}, {}, 200, rowStyle(), window.get());
  show();
  EXPECT_EQ(tile->sizeHint().height(), 0);
  EXPECT_FALSE(tile->row());
  EXPECT_FALSE(TagNamesTooltip::of(tile)->tooltip());
  EXPECT_FALSE(TagNamesTooltip::of(row)->tooltip());
  EXPECT_EQ(row->sizeHint(), QSize(0, 0));
  EXPECT_TRUE(row->placed().empty());
  EXPECT_EQ(TagNamesTooltip::textFor({}), QString());

  // Markup in a tag name has to come out as typed.
  TagNamesTooltip::of(row)->setNames({u"<b>Live</b>"_s});
  EXPECT_EQ(TagNamesTooltip::of(row)->tooltip()->lines().front().text, u"<b>Live</b>"_s) << "plain text";
  TagNamesTooltip::of(row)->setNames({});
  EXPECT_FALSE(TagNamesTooltip::of(row)->tooltip());
}

TEST_F(TagViews, MeasuredWidth_CachedByTextStyleAndScale_EmptiedWholePast512) {
  exactWidths({{u"Rock"_s, 20.4}});
  const TextStyle style = rowStyle();
  EXPECT_EQ(measuredMetaTextWidth(window.get(), style, u"Rock"_s), 21) << "rounded up";
  // The exact width is served from the entry that gave 21 above, so the cache holds the unrounded
  // value and rounding happens on the way out.
  EXPECT_DOUBLE_EQ(measuredMetaTextWidth(window.get(), style, u"Rock"_s, false), 20.4);
  EXPECT_EQ(measured, 1) << "the repeat came from the cache";
  measuredMetaTextWidth(window.get(), style.withSize(13), u"Rock"_s);
  EXPECT_EQ(measured, 2) << "another style";
  scale->setScaler({1.5});
  // The same style and text at a new scale is a new entry: 20.4 at 12 px becomes 30.6 at 18 px.
  EXPECT_DOUBLE_EQ(measuredMetaTextWidth(window.get(), style, u"Rock"_s, false), 20.4 * 1.5);
  EXPECT_EQ(measured, 3) << "measured again at the new scale";

  // Starting at the current size adds just the entries still missing, each under a text of its
  // own, so the cache lands on 512 exactly.
  for (int i = metaTextWidthCacheSizeForTesting(); i < 512; ++i) {
    measuredMetaTextWidth(window.get(), style, u"t"_s + QString::number(i));
  }
  EXPECT_EQ(metaTextWidthCacheSizeForTesting(), 512);
  // This text was measured at the present scale above, so it is a hit even in a full cache.
  measuredMetaTextWidth(window.get(), style, u"Rock"_s);
  EXPECT_EQ(metaTextWidthCacheSizeForTesting(), 512) << "a hit stores nothing";
  measuredMetaTextWidth(window.get(), style, u"one more"_s);
  EXPECT_EQ(metaTextWidthCacheSizeForTesting(), 1) << "emptied whole, then stored";
}

// 0 and 19 lie just outside the palette's 1 to 18; both must fall back to colour 9 rather than
// read past the palette.
TEST_F(TagViews, TagDot_IndexOutsideThePaletteDrawsTheNeutralGrey) {
  const TagPalette& palette = TagPalette::of(themeOf(window.get()));
  auto* inside = new TagDot(5, 12, window.get());
  auto* below = new TagDot(0, 12, window.get());
  auto* above = new TagDot(19, 12, window.get());
  inside->setGeometry(0, 0, 12, 12);
  below->setGeometry(20, 0, 12, 12);
  above->setGeometry(40, 0, 12, 12);
  show(60, 20);
  const QImage image = grab();
  // The samples are taken at the dots' centres, for example 20 + 6 = 26 for the second, away from
  // their rims.
  EXPECT_EQ(image.pixelColor(6, 6), palette.color(5));
  EXPECT_EQ(image.pixelColor(26, 6), palette.color(9));
  EXPECT_EQ(image.pixelColor(46, 6), palette.color(9));
}

TEST_F(TagViews, Images_RowAndTileWithTags_LightAndDark) {
  for (const AppThemeChoice choice : {kTagDarkTheme, kTagLightTheme}) {
    // Replaces the window that SetUp or the previous round made, along with the views in it.
    build(choice);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(10, 10, 10, 10);
    const QStringList names{u"Ballad"_s, u"<i>Live</i>"_s, u"Acoustic"_s, u"Wedding"_s, u"Slow"_s};
    const QList<int> colors{1, 9, 6, 4, 8};
    // The same tags at 380 and at 120 px show a roomy and a tight strip. The views need no parent
    // here, since the window's layout adopts them.
    column->addWidget(new OrderedRowTags(names, colors, 380, rowStyle()), 0, Qt::AlignLeft);
    column->addWidget(new OrderedRowTags(names, colors, 120, rowStyle()), 0, Qt::AlignLeft);
    auto* tile = new TileTagNames(names, colors, false);
    tile->setFixedWidth(220);
    column->addWidget(tile);
    // Two names are passed with all five colours, so the list of colours may be longer than the
    // names.
    auto* packed = new TileTagNames(names.mid(0, 2), colors, true);
    packed->setFixedWidth(220);
    column->addWidget(packed);
    show(400, 140);
    writeTestImage(grab(), u"ui/tags", choice == kTagDarkTheme ? u"row_and_tile_dark" : u"row_and_tile_light");
  }
}

}  // namespace
