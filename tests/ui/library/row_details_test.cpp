/*
 * Checks how a library row spends its width on detail segments, and a few neighbouring sizing
 * rules. A fixed text measurer turns each expectation into arithmetic on character counts. The
 * fitting tests pass the same song details through rowDetailsNaturalWidth and fitRowDetails at
 * widths set just above or below a threshold, then compare which segments survive, the resulting
 * width and the overflow flag. The remaining tests pin row compactness, subtitles, section labels
 * and list row heights at their boundaries.
 */
#include "ui/library/row_details.h"
#include "ui/library/library_section_label.h"

#include "ui/tags/meta_text_width.h"

#include <gtest/gtest.h>
#include <QWidget>

#include "support/test_image.h"

namespace qv {
namespace {

// Six pixels per character, so that widths read off the texts.
class RowDetailsFit : public ::testing::Test {
 protected:
  // The font is ignored, so the size in style changes none of the expected widths.
  ScopedMetaTextMeasurer measurer{[](const QString& text, const QFont&) { return 6.0 * text.size(); }};
  QWidget context;
  TextStyle style = TextStyle().withSize(12);

  // One segment of each kind that the fit treats differently. The key carries both a song value
  // and its own text, so it can shrink without vanishing.
  static std::vector<RowDetailSegment> songDetails() {
    return {{.kind = RowDetailKind::badge, .text = u"PDF"_qs},
            {.kind = RowDetailKind::songKey, .text = u"Am"_qs, .songValue = u"G"_qs},
            {.kind = RowDetailKind::capo, .text = u"Capo 2"_qs},
            {.kind = RowDetailKind::tempo, .text = u"96 bpm"_qs},
            {.kind = RowDetailKind::time, .text = u"3:45"_qs}};
  }
  // Writes a key that still has its song value as "G>Am" and one that lost it as "Am", so a string
  // list comparison shows partial losses as well as dropped segments.
  static QStringList texts(const RowDetailsLayout& layout) {
    QStringList out;
    for (const RowDetailSegment& s : layout.segments)
      out << (s.songValue ? *s.songValue + u">"_qs : QString()) + s.text;
    return out;
  }
};

TEST_F(RowDetailsFit, GivesUpBpmThenTimesThenSongValuesThenTemposAndKeepsTheRest) {
  const std::vector<RowDetailSegment> all = songDetails();
  // 35 characters at 6 make 210. The cases below are derived from this number.
  const qreal natural = rowDetailsNaturalWidth(&context, all, style);
  // "PDF" "G Am" "Capo 2" "96 bpm" "3:45" and four separators of 3.
  EXPECT_EQ(natural, 6.0 * (3 + 4 + 6 + 6 + 4 + 4 * 3));
  struct Case {
    qreal available;
    QStringList kept;
    bool overflowing;
  };
  // Each width is 8 for the gap to the title plus the room left for details, and the +7 rows are
  // one pixel short. 218 leaves 210 and keeps everything. 217 drops " bpm", 24 less, giving 186.
  // 193 leaves 185, so the time and its separator go, giving 144. 151 leaves 143, so "G " goes,
  // giving 132. 139 leaves 131, so the tempo goes, giving 102. 40 leaves 32, less than the 102
  // that badge, key and capo need, so they stay and overflow.
  const Case cases[] = {
      {natural + 8, {u"PDF"_qs, u"G>Am"_qs, u"Capo 2"_qs, u"96 bpm"_qs, u"3:45"_qs}, false},
      {natural + 7, {u"PDF"_qs, u"G>Am"_qs, u"Capo 2"_qs, u"96"_qs, u"3:45"_qs}, false},
      {natural - 24 + 7, {u"PDF"_qs, u"G>Am"_qs, u"Capo 2"_qs, u"96"_qs}, false},
      {6.0 * (3 + 4 + 6 + 2 + 9) + 7, {u"PDF"_qs, u"Am"_qs, u"Capo 2"_qs, u"96"_qs}, false},
      {6.0 * (3 + 2 + 6 + 2 + 9) + 7, {u"PDF"_qs, u"Am"_qs, u"Capo 2"_qs}, false},
      {40, {u"PDF"_qs, u"Am"_qs, u"Capo 2"_qs}, true},
  };
  for (const Case& c : cases) {
    const RowDetailsLayout layout = fitRowDetails(&context, false, all, style, c.available, 0);
    EXPECT_EQ(texts(layout), c.kept) << c.available;
    EXPECT_EQ(layout.overflowing, c.overflowing) << c.available;
  }
  // Compact rows keep their units.
  const RowDetailsLayout compact = fitRowDetails(&context, true, all, style, natural - 24 + 7, 0);
  // 193 leaves 185. Dropping the time and its separator takes 210 to 168, which fits with the unit
  // still in place.
  EXPECT_TRUE(texts(compact).contains(u"96 bpm"_qs));
}

TEST_F(RowDetailsFit, TheTitleKeepsItsShareAndTinyRowsGetNothing) {
  const std::vector<RowDetailSegment> wide = {{.kind = RowDetailKind::songKey, .text = QString(30, u'x')}};
  // Thirty characters need 180, so the limit and not the text decides the width.
  const RowDetailsLayout shared = fitRowDetails(&context, false, wide, style, 100, 120);
  EXPECT_EQ(shared.width, 60) << "100 − 8 − min(120, 50, 32)";
  EXPECT_TRUE(shared.overflowing);
  const RowDetailsLayout none = fitRowDetails(&context, false, wide, style, 0, 0);
  EXPECT_EQ(none.width, 0);
  EXPECT_TRUE(none.overflowing);
  // A negative width is clamped to 0 and does not reach the layout.
  const RowDetailsLayout negative = fitRowDetails(&context, false, wide, style, -50, 0);
  EXPECT_EQ(negative.width, 0);
  // With nothing to show there is nothing to overflow, unlike the zero-width case above, which has
  // a segment it cannot place.
  const RowDetailsLayout empty = fitRowDetails(&context, false, {}, style, 100, 20);
  EXPECT_EQ(empty.width, 0);
  EXPECT_FALSE(empty.overflowing);
  EXPECT_TRUE(empty.segments.empty());

  // The widget takes the fitted 60, not the 180 its text would like.
  QWidget* text = shared.build(style, &context);
  EXPECT_EQ(text->objectName(), u"library-row-details"_qs);
  EXPECT_EQ(text->width(), 60);
}

// A row asks for its title's width only when the details do not fit
// beside the cap, and the fit is the one a measured title gives.
TEST_F(RowDetailsFit, TheTitleIsMeasuredOnlyWhenTheDetailsMightNotFit) {
  const std::vector<RowDetailSegment> all = songDetails();
  const qreal natural = rowDetailsNaturalWidth(&context, all, style);
  const qreal cap = 120;
  // Two titles below the cap of 120 and one above it, so both sides of std::min(title, cap) are
  // compared.
  for (const qreal title : {10.0, 90.0, 400.0}) {
    // With natural at 210 these are 339, 338, 238 and 105. 338 is the exact point where the
    // details fit beside a title as wide as the cap.
    for (const qreal available : {natural + 8 + cap + 1, natural + 8 + cap, natural + 8 + 20, natural / 2}) {
      int asked = 0;
      const RowDetailsLayout lazy = fitRowDetails(&context, false, all, style, available, cap, [&] {
        ++asked;
        return title;
      });
      // The reference result: the title width is known beforehand and capped by the caller, while
      // the lazy call receives the cap and a function to ask.
      const RowDetailsLayout measured = fitRowDetails(&context, false, all, style, available, std::min(title, cap));
      // At 338 and above no title width could change the outcome, so the function is not called.
      // Below that it is called once, not once per dropped segment.
      EXPECT_EQ(asked, available >= natural + 8 + cap ? 0 : 1) << available;
      EXPECT_EQ(texts(lazy), texts(measured)) << title << " " << available;
      EXPECT_DOUBLE_EQ(lazy.width, measured.width) << title << " " << available;
      EXPECT_EQ(lazy.overflowing, measured.overflowing);
    }
  }
}

TEST(ArtListRowRules, CompactnessSubtitleAndSectionLabels) {
  EXPECT_FALSE(artListRowIsCompact(1.0, 600));
  EXPECT_TRUE(artListRowIsCompact(1.0, 599.9));
  // A first argument of 1.2 makes the row compact even at 2000, while at 1.15 the width limit of
  // 600 still decides.
  EXPECT_TRUE(artListRowIsCompact(1.2, 2000));
  EXPECT_FALSE(artListRowIsCompact(1.15, 600));
  EXPECT_TRUE(artListRowIsCompact(1.15, 599));

  // 200 − 160 − 8 leaves 32, which is just enough, and one pixel more of details leaves 31. With
  // no details the 8 is not taken off, so 32 alone passes.
  EXPECT_TRUE(artListRowShowsSubtitle(true, 200, 160));
  EXPECT_FALSE(artListRowShowsSubtitle(true, 200, 161));
  EXPECT_TRUE(artListRowShowsSubtitle(true, 32, 0));
  EXPECT_FALSE(artListRowShowsSubtitle(false, 500, 0));

  const SectionLabelFit both = librarySectionLabelFit(100, 40, 50, 197);
  EXPECT_TRUE(both.count);
  EXPECT_FALSE(both.duration) << "100 + 8 + 40 + 50 > 197";
  EXPECT_TRUE(librarySectionLabelFit(100, 40, 50, 198).duration);
  EXPECT_TRUE(librarySectionLabelFit(100, 40, 50, 198).count);
  // The count needs 100 + 8 + 40 = 148. At 147 it goes, and the duration goes with it although its
  // width is 0.
  const SectionLabelFit narrow = librarySectionLabelFit(100, 40, 0, 147);
  EXPECT_FALSE(narrow.count);
  EXPECT_FALSE(narrow.duration) << "never the duration without the count";

  // No song key is given and none is listed, so the capo follows the badge at index 1.
  ArtListRowMetaParts parts{.badge = u"PDF"_qs, .capo = u"Capo 3"_qs, .tempo = u"120 bpm"_qs};
  ASSERT_EQ(parts.details().size(), 3u);
  EXPECT_EQ(parts.details()[1].kind, RowDetailKind::capo);
  EXPECT_EQ(parts.withoutTags(), (QStringList{u"PDF"_qs, u"Capo 3"_qs, u"120 bpm"_qs}));
}

TEST(LibrarySectionLabelView, DropsTheDurationBeforeTheCountAndNeverShowsItAlone) {
  ScopedMetaTextMeasurer measurer{[](const QString& text, const QFont&) { return 6.0 * text.size(); }};
  // Declared after the measurer, so the widget and its label are destroyed while the measurer is
  // still in place.
  QWidget parent;
  parent.setFont(test::testFont(14));
  auto* label = new LibrarySectionLabel(u"Encore"_qs, u"3 songs"_qs, u"12:30"_qs, TextStyle().withSize(14), &parent);
  // Starts empty, so the final comparison with false also fails if the loop never ran.
  std::optional<bool> lastCount;
  for (int width : {400, 120, 60}) {
    label->resize(width, 20);
    // This rule is checked at each width. At 120 it is the only check, while 400 and 60 also pin
    // which parts are shown.
    EXPECT_FALSE(label->fit().duration && !label->fit().count) << width;
    if (width == 400) {
      EXPECT_TRUE(label->fit().count);
      EXPECT_TRUE(label->fit().duration);
    }
    if (width == 60) {
      EXPECT_FALSE(label->fit().count);
    }
    lastCount = label->fit().count;
  }
  EXPECT_EQ(lastCount, false);
}

TEST(LibraryListMetrics, RowPitchIsTheCardAndItsGap) {
  QWidget context;
  const qreal card = libraryListCardHeight(&context);
  EXPECT_DOUBLE_EQ(card, libraryListLineHeight(&context, 14) + libraryListLineHeight(&context, 12) + 10);
  EXPECT_DOUBLE_EQ(libraryListRowHeight(&context), card + 4);
  // Shows that the line height follows the size. The sum above would also hold if both sizes gave
  // the same height.
  EXPECT_GT(libraryListLineHeight(&context, 14), libraryListLineHeight(&context, 12));
}

}  // namespace
}  // namespace qv
