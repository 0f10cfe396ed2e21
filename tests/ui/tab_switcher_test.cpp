// The tab switcher's segment: looks by selection and label, cutting, the
// fade, taps and keys.
#include "ui/tab_switcher.h"

#include "controls_test_support.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/tooltip.h"

#include <QTest>
#include <QVariantAnimation>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using qv::tab_switcher_detail::Segment;

namespace {

// Checks one pair of tab segments through their fonts, colours, padding, tooltips, clicks and
// painted pixels. strip() builds the Songs and Setlists segments with exactly one selected and
// points songs and setlists at the newest pair. Their callbacks append 0 for Songs and 1 for
// Setlists to taps, so the vector keeps the order of the clicks. Changes of state go through
// setState(), and the fade it starts is paused and moved by hand, so no test waits on the clock.
class Segments : public ControlWindow {
 protected:
  // The switcher's two segments in a 44-high strip.
  void strip(bool songsSelected, bool songsLabel, bool setlistsLabel, std::optional<qreal> maxWidth = std::nullopt) {
    auto* bar = new QWidget;
    bar->setFixedHeight(44);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    songs = new Segment(
        u"Songs"_s, ViewIcon::libraryMusicOutlined, songsSelected, [this] { taps.push_back(0); }, songsLabel, maxWidth);
    setlists = new Segment(
        u"Setlists"_s, ViewIcon::queueMusicOutlined, !songsSelected, [this] { taps.push_back(1); }, setlistsLabel,
        maxWidth);
    row->addWidget(songs);
    row->addWidget(setlists);
    // Takes up the spare width, so each segment keeps its natural one and its width can be checked
    // exactly.
    row->addStretch(1);
    column->addWidget(bar);
  }
  Segment* songs = nullptr;
  Segment* setlists = nullptr;
  std::vector<int> taps;
};

TEST_F(Segments, SelectedWithLabel_AccentIconAndBoldLabelOnTheTintedPill) {
  strip(true, true, true);
  column->addStretch(1);
  show(400, 120);
  EXPECT_EQ(songs->iconView()->resolvedSize(), 26);
  EXPECT_EQ(songs->iconView()->icon(), ViewIcon::libraryMusicOutlined);
  EXPECT_EQ(songs->iconView()->resolvedColor(), theme().accent());
  EXPECT_EQ(songs->labelFont().weight(), 700);
  EXPECT_EQ(songs->labelFont().pointSizeF(), styledFont(window->font(), 13, 700).pointSizeF());
  EXPECT_EQ(songs->contentColor(), theme().accent());
  EXPECT_EQ(songs->padding(), 12);
  EXPECT_DOUBLE_EQ(songs->tintOpacity(), 0.16);
  // The pill is 4 pixels lower than the 44-high segment, which leaves a margin that still belongs
  // to the click area.
  EXPECT_EQ(songs->pillRect().height(), 40);
  EXPECT_EQ(songs->height(), 44) << "the whole strip takes taps";
  EXPECT_FALSE(HoverTooltip::of(songs)) << "no tooltip with the label";
  EXPECT_EQ(setlists->labelFont().weight(), 500);
  EXPECT_EQ(setlists->iconView()->icon(), ViewIcon::queueMusicOutlined);
  QApplication::focusWidget()->clearFocus();  // the focus highlight would lie over the tint
  const QImage image = grab();
  // The pixel at x 3 lies inside the 12 of padding, clear of icon and label, and y 22 is half of
  // 44. The expected colour is the primary laid at 0.16 over the page background.
  EXPECT_TRUE(near(pixelOf(image, songs, {3, 22}), layOver(theme().scheme.primary, 0.16, theme().pageBackground), 3));
}

TEST_F(Segments, WithoutLabel_Icon36_Padding8_TooltipOfTheLabel) {
  strip(false, false, false);
  show(400, 120);
  EXPECT_EQ(songs->iconView()->resolvedSize(), 36);
  EXPECT_EQ(songs->iconView()->resolvedColor(), theme().scheme.onSurfaceVariant);
  EXPECT_EQ(songs->padding(), 8);
  EXPECT_EQ(songs->tintOpacity(), 0);
  // With the label hidden, the tooltip is what still names the segment.
  ASSERT_TRUE(HoverTooltip::of(songs));
  EXPECT_EQ(HoverTooltip::of(songs)->lines()[0].text, u"Songs"_s);
  EXPECT_EQ(HoverTooltip::of(songs)->wait().count(), theme().looks.tooltip.waitMs);
  // The icon's 36 plus a padding of 8 on both sides, 52 in all.
  EXPECT_EQ(songs->width(), 36 + 16);
  EXPECT_EQ(setlists->iconView()->resolvedColor(), theme().accent()) << "selected without label";
  EXPECT_DOUBLE_EQ(setlists->tintOpacity(), 0.16);
  ASSERT_TRUE(HoverTooltip::of(setlists));
}

TEST_F(Segments, LabelPastTheMaximumEndsInAnEllipsis_WholeWithoutOne) {
  // The limit of 30 is too narrow for "Setlists", so its text is cut; the second strip passes no
  // limit and shows the whole word.
  strip(true, true, true, 30.0);
  show(400, 120);
  EXPECT_TRUE(setlists->shownLabel().endsWith(u"…"_s)) << setlists->shownLabel().toStdString();
  build(AppThemeChoice::backstage);
  strip(true, true, true);
  show(400, 120);
  EXPECT_EQ(setlists->shownLabel(), u"Setlists"_s);
}

TEST_F(Segments, WithoutAccents_PrimaryStandsIn) {
  AppTheme plain = buildAppTheme(AppThemeChoice::backstage);
  // The accents are optional in a theme, so a segment has to cope without them. The window is put
  // together by hand here because build() takes a theme choice, not a changed theme.
  plain.accents.reset();
  window = std::make_unique<RecordingWindow>();
  window->setFont(testFont(14));
  new ThemeScope(window.get(), plain);
  column = new QVBoxLayout(window.get());
  strip(true, true, true);
  show(400, 120);
  EXPECT_EQ(songs->contentColor(), plain.scheme.primary);
  EXPECT_DOUBLE_EQ(songs->tintOpacity(), 0.16);
}

TEST_F(Segments, SelectionMove_FadesTintsLinearlyOver150ms_WeightsAtOnce) {
  strip(true, true, true);
  show(400, 120);
  // The first argument is the selection and the second the label. Both segments are told, since
  // neither knows of the other.
  songs->setState(false, true);
  setlists->setState(true, true);
  EXPECT_EQ(songs->labelFont().weight(), 500) << "at once";
  EXPECT_EQ(setlists->labelFont().weight(), 700);
  EXPECT_EQ(songs->animation()->duration(), kTabSegmentAnimationMs);
  // Pins the constant itself, because the times 75 and 150 below are written as plain numbers.
  EXPECT_EQ(kTabSegmentAnimationMs, 150);
  for (Segment* s : {songs, setlists}) {
    // Pausing stops the clock from moving the fade on; setCurrentTime() then sets the value for
    // that moment at once.
    s->animation()->pause();
    s->animation()->setCurrentTime(75);
  }
  // Half way, one tint has fallen from 0.16 and the other has risen from 0, so both stand at 0.16
  // * 75 / 150 = 0.08.
  EXPECT_NEAR(songs->tintOpacity(), 0.08, 1e-6);
  EXPECT_NEAR(setlists->tintOpacity(), 0.08, 1e-6);
  setlists->animation()->setCurrentTime(150);
  EXPECT_NEAR(setlists->tintOpacity(), 0.16, 1e-6);
  // Hiding the label fades the padding too.
  songs->setState(false, false);
  songs->animation()->pause();
  songs->animation()->setCurrentTime(75);
  // Padding runs from 12 with the label to 8 without it, so half way it is 12 - 4 * 0.5 = 10.
  EXPECT_NEAR(songs->padding(), 10, 1e-6);
}

TEST_F(Segments, TapsAboveThePill_OnTheSelected_AndByKeyboard) {
  strip(true, true, true);
  show(400, 120);
  // At y 1 the click lands above the 40-high pill but still inside the 44-high segment.
  QTest::mouseClick(setlists, Qt::LeftButton, {}, QPoint(setlists->width() / 2, 1));
  // Songs is already selected, and its tap is reported all the same.
  QTest::mouseClick(songs, Qt::LeftButton);
  EXPECT_EQ(taps, (std::vector<int>{1, 0}));
  EXPECT_EQ(songs->focusPolicy(), Qt::StrongFocus);
  songs->setFocus(Qt::TabFocusReason);
  QTest::keyClick(songs, Qt::Key_Space);
  QTest::keyClick(songs, Qt::Key_Return);
  // Space and Return each add one more 0 for Songs.
  EXPECT_EQ(taps, (std::vector<int>{1, 0, 0, 0}));
}

TEST_F(Segments, Gallery_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    // The three strips show both labels, the selected segment's label alone, and no labels.
    strip(true, true, true);
    strip(false, false, true);
    strip(true, false, false);
    column->addStretch(1);
    show(320, 180);
    writeTestImage(grab(), u"ui", choice == AppThemeChoice::backstage ? u"tab_segments_dark" : u"tab_segments_light");
  }
}

}  // namespace
