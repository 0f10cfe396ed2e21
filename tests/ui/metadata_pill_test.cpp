// The metadata pill: padding, cutting, colours, the value mark, the tag dot,
// the warning and remove marks, and the button form.
#include "ui/metadata_pill.h"

#include "controls_test_support.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/tooltip.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class Pills : public ControlWindow {
 protected:
  // The left alignment lets the pill keep its own width instead of stretching across the column.
  // The layout gives the pill a parent, so tests must not delete it.
  MetadataPill* add(MetadataPillOptions options) {
    auto* pill = new MetadataPill(std::move(options));
    column->addWidget(pill, 0, Qt::AlignLeft);
    return pill;
  }
  static MetadataPillOptions text(QString t) {
    MetadataPillOptions o;
    o.text = std::move(t);
    return o;
  }
};

TEST_F(Pills, Padding_ByIconAndRemoveButton_RadiusAndDefaultSize) {
  struct Case {
    bool icon;
    bool remove;
    QMargins padding;
  };
  // The margins read left, top, right, bottom. An icon cuts the left one from 8 to 6 and a remove
  // button cuts the right one from 8 to 4, each without affecting the other.
  for (const Case& c : {Case{false, false, {8, 3, 8, 3}}, Case{true, false, {6, 3, 8, 3}},
                        Case{false, true, {8, 3, 4, 3}}, Case{true, true, {6, 3, 4, 3}}}) {
    MetadataPillOptions o = text(u"Key G"_s);
    if (c.icon) o.icon = ViewIcon::editOutlined;
    // The callback does nothing; its being set is what calls for the button.
    if (c.remove) o.onRemove = [] {};
    EXPECT_EQ(MetadataPill(o).padding(), c.padding);
  }
  MetadataPill* plain = add(text(u"Key G"_s));
  show();
  EXPECT_EQ(plain->options().fontSize, 11.5);
  EXPECT_EQ(plain->textView()->x(), 8);
  // QRect::right() is the last pixel inside, so for a text box of width w the pill is w + 15 wide:
  // the box's spare pixel reaches into the right padding.
  EXPECT_EQ(plain->width() - plain->textView()->geometry().right(), 8) << "8 right, the text box 1 wider";
}

TEST_F(Pills, LongTextWithAMaximumWidth_OneLineWithAnEllipsis) {
  MetadataPillOptions o = text(u"An imported detail far too long for its pill"_s);
  o.maxWidth = 90;
  MetadataPill* pill = add(o);
  show();
  EXPECT_TRUE(pill->shownText().endsWith(u"…"_s)) << pill->shownText().toStdString();
  EXPECT_EQ(pill->textView()->height(),
            static_cast<int>(std::ceil(QFontMetricsF(styledFont(window->font(), 11.5, 400)).height())));
  // The maximum applies to the text and not to the whole pill, so 16 of padding and the spare
  // pixel come on top, 107 at most.
  EXPECT_LE(pill->width(), 90 + 16 + 1);
}

// The measured text is kept between layouts; what changes its width
// measures it again: the font, the text scale, and a place under another
// scale (also when none stood above the pill when it first measured).
TEST_F(Pills, KeptMeasure_FollowsFontTextScaleAndANewPlace) {
  // Narrow letters: far wider in a monospaced font.
  const QString label = u"Key iiiiii"_s;
  MetadataPill* pill = add(text(label));
  show();
  // These two widths are the yardstick for the rest of the test; their difference is the part of
  // the pill that is not text.
  const int plain = pill->sizeHint().width();
  const int textWidth = pill->textView()->width();

  QFont mono = testFont(14);
  mono.setFamily(u"DejaVu Sans Mono"_s);
  window->setFont(mono);
  QApplication::processEvents();
  // A quarter of the text width is far more than rounding could add, so only a new measurement
  // passes.
  EXPECT_GT(pill->sizeHint().width(), plain + textWidth / 4) << "a new font";
  window->setFont(testFont(14));
  QApplication::processEvents();
  EXPECT_EQ(pill->sizeHint().width(), plain);

  // The scope starts at 1 so that the new pill first measures and keeps a width at the plain
  // scale, which the change to 2 must then replace.
  auto* scope = new TextScaleScope(window.get(), TextScaler{1});
  MetadataPill* scaled = add(text(label));
  QApplication::processEvents();
  EXPECT_EQ(scaled->sizeHint().width(), plain);
  scope->setScaler(TextScaler{2});
  QApplication::processEvents();
  EXPECT_GT(scaled->sizeHint().width(), plain + textWidth / 2) << "a new scale";
  // Only the text grows with the scale. Taking the unscaled rest off the new hint leaves the width
  // the text box must have been given.
  EXPECT_EQ(scaled->textView()->width(), scaled->sizeHint().width() - (plain - textWidth)) << "placed again";

  // Measured where no scale stood, then moved under the window's; its own
  // font keeps the move from changing anything but the scale.
  auto* loose = new MetadataPill(text(label));
  loose->setFont(testFont(14));
  // This call matters beyond its check: it makes the pill keep a measure taken without a scale,
  // which the move must then discard.
  EXPECT_EQ(loose->sizeHint().width(), plain);
  column->addWidget(loose, 0, Qt::AlignLeft);
  QApplication::processEvents();
  EXPECT_EQ(loose->sizeHint().width(), scaled->sizeHint().width()) << "a new place";
}

TEST_F(Pills, Colours_PlainEmphasisedAndMuted) {
  const ColorScheme& s = theme().scheme;
  MetadataPill* plain = add(text(u"120 BPM"_s));
  MetadataPillOptions e = text(u"Capo 2"_s);
  e.emphasised = true;
  MetadataPill* emphasised = add(e);
  // Copied from the emphasised options, so this pill is both: it keeps the emphasised background,
  // while the muted foreground wins.
  MetadataPillOptions m = e;
  m.muted = true;
  m.icon = ViewIcon::editOutlined;
  MetadataPill* muted = add(m);
  show();
  EXPECT_EQ(plain->background(), s.surfaceContainerHigh);
  EXPECT_EQ(plain->foreground(), s.onSurfaceVariant);
  EXPECT_EQ(emphasised->background(), s.secondaryContainer);
  EXPECT_EQ(emphasised->foreground(), s.onSecondaryContainer);
  EXPECT_EQ(muted->background(), s.secondaryContainer);
  EXPECT_EQ(muted->foreground(), withAlpha(s.onSurface, 0.38));
  EXPECT_EQ(muted->findChild<IconView*>()->resolvedColor(), withAlpha(s.onSurface, 0.38)) << "icons too";
}

TEST_F(Pills, ValueMark_StruckSongValueSpaceAndTheSetlistValueInTheAccent) {
  // The mark replaces the plain text, so this word must not appear in the runs or in the shown
  // text.
  MetadataPillOptions o = text(u"unused"_s);
  o.valueMark = SetlistValueMark{u"A"_s, u"G"_s, {}, {}};
  MetadataPill* pill = add(o);
  show();
  const std::vector<StyledRun> runs = pill->runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, u"G"_s);
  EXPECT_TRUE(runs[0].struckOut);
  EXPECT_EQ(runs[1].text, u" "_s);
  EXPECT_FALSE(runs[1].struckOut);
  EXPECT_EQ(runs[2].text, u"A"_s);
  EXPECT_EQ(runs[2].style.color, theme().accent());
  EXPECT_EQ(runs[2].style.weight, 600);
  EXPECT_EQ(pill->shownText(), u"G A"_s);

  // Without a song value both the struck run and the space after it disappear; the three runs left
  // are the prefix, the value and the suffix.
  const std::vector<StyledRun> full =
      SetlistValueMark{u"A"_s, std::nullopt, u"Key "_s, u"!"_s}.span(TextStyle{}, Qt::red);
  ASSERT_EQ(full.size(), 3u) << "prefix, setlist value, suffix; no song value";
  EXPECT_EQ(full[0].text, u"Key "_s);
  EXPECT_EQ(full[2].text, u"!"_s);
}

TEST_F(Pills, TagColour_DotBeforeTheTextOnItsBaseline) {
  MetadataPillOptions o = text(u"Ballad"_s);
  o.tagColor = 3;
  MetadataPill* pill = add(o);
  show();
  TagNameDot* dot = pill->tagDot();
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->size(), QSize(8, 8));
  // The 1 taken off makes up for right() being the last pixel inside, so five free pixels lie
  // between dot and text.
  EXPECT_EQ(pill->textView()->x() - dot->geometry().right() - 1, 5);
  const qreal baseline = pill->textView()->y() + QFontMetricsF(styledFont(window->font(), 11.5, 400)).ascent();
  // The dot's centre, 4 below its top, lies a quarter of the font size above the baseline: 11.5 /
  // 4 is about 2.9. The tolerance allows for whole-pixel placement.
  EXPECT_NEAR(dot->y() + 4.0, baseline - 11.5 / 4, 0.6);
  // With no size given the dot reckons with 12, so its baseline is 3 + 4 = 7 below its top.
  EXPECT_DOUBLE_EQ(TagNameDot(1, std::nullopt).baseline(), 12.0 / 4 + 4);
  const QImage image = grab();
  // The centre pixel is read because it lies clear of the antialiased rim.
  EXPECT_TRUE(near(pixelOf(image, dot, {4, 4}), TagPalette::of(theme()).color(3), 8));
}

TEST_F(Pills, WarningAndRemove) {
  int removed = 0;
  MetadataPillOptions o = text(u"Tempo"_s);
  o.warning = u"No tempo in the chart"_s;
  o.onRemove = [&removed] { ++removed; };
  MetadataPill* pill = add(o);
  show();
  ASSERT_TRUE(pill->warningIcon());
  EXPECT_EQ(pill->warningIcon()->icon(), ViewIcon::errorOutline);
  // A gap of 4, plus 1 because right() is the last pixel inside, minus 1 for the text box's spare
  // pixel.
  EXPECT_EQ(pill->warningIcon()->x() - pill->textView()->geometry().right(), 4 + 1 - 1);
  ASSERT_TRUE(HoverTooltip::of(pill->warningIcon()));
  EXPECT_EQ(HoverTooltip::of(pill->warningIcon())->lines()[0].text, u"No tempo in the chart"_s);
  QAbstractButton* remove = pill->removeButton();
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->size(), QSize(19, 19)) << "13 and 3 of padding";
  EXPECT_EQ(remove->x() - pill->warningIcon()->geometry().right() - 1, 2);
  // The cast is unchecked and holds only as long as the pill builds its remove button as an
  // IconButton.
  EXPECT_EQ(static_cast<IconButton*>(remove)->iconView()->icon(), ViewIcon::cancel);
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(removed, 1);
}

TEST_F(Pills, OnTap_AFocusStopWithRingAndTooltip_WithoutNeither) {
  int taps = 0;
  MetadataPillOptions button = text(u"Key G"_s);
  button.onTap = [&taps] { ++taps; };
  button.tooltip = u"Change the key"_s;
  button.tooltipShortcut = u"K"_s;
  MetadataPill* tappable = add(button);
  MetadataPillOptions still = text(u"<b>x</b>"_s);
  // A tooltip alone does not make a pill interactive: without onTap it gets no tooltip, ring or
  // focus.
  still.tooltip = u"never shown"_s;
  MetadataPill* plain = add(still);
  show();
  EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(shortcutTooltipOf(plain));
  EXPECT_FALSE(plain->focusRing());
  EXPECT_EQ(plain->shownText(), u"<b>x</b>"_s) << "drawn literally";

  EXPECT_EQ(shortcutTooltipOf(tappable), std::optional(ShortcutTooltipSpec{u"Change the key"_s, u"K"_s, true}));
  ASSERT_TRUE(tappable->focusRing());
  EXPECT_EQ(tappable->focusRing()->cornerRadius(), 8);
  tappable->clearFocus();  // the window's activation focused its one stop
  EXPECT_FALSE(tappable->focusRing()->isFocused());
  tappable->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(tappable->focusRing()->isFocused());
  QTest::keyClick(tappable, Qt::Key_Return);
  QTest::keyClick(tappable, Qt::Key_Space);
  QTest::mouseClick(tappable, Qt::LeftButton);
  // One tap each from Return, Space and the mouse click.
  EXPECT_EQ(taps, 3);
  tappable->clearFocus();
  EXPECT_FALSE(tappable->focusRing()->isFocused());
}

TEST_F(Pills, Gallery_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    auto* row = new QHBoxLayout;
    MetadataPillOptions key = text(u"Key G"_s);
    key.onTap = [] {};
    key.icon = ViewIcon::editOutlined;
    row->addWidget(new MetadataPill(key));
    // The text can stay empty because the value mark supplies what is shown.
    MetadataPillOptions mark = text({});
    mark.valueMark = SetlistValueMark{u"A"_s, u"G"_s, u"Key "_s, {}};
    row->addWidget(new MetadataPill(mark));
    MetadataPillOptions tag = text(u"Ballad"_s);
    tag.tagColor = 5;
    tag.onRemove = [] {};
    row->addWidget(new MetadataPill(tag));
    MetadataPillOptions warn = text(u"Tempo ?"_s);
    warn.warning = u"No tempo"_s;
    warn.emphasised = true;
    row->addWidget(new MetadataPill(warn));
    MetadataPillOptions muted = text(u"3:40"_s);
    muted.muted = true;
    row->addWidget(new MetadataPill(muted));
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    show(460, 60);
    MetadataPill* first = window->findChildren<MetadataPill*>().front();
    // Setting the focus on a widget that already has it does nothing in Qt, so it is cleared first
    // for the Tab reason to take effect.
    first->clearFocus();
    first->setFocus(Qt::TabFocusReason);
    // Waits a little longer than the ring's animation so that the picture shows its final state.
    QTest::qWait(kFocusRingAnimationMs + 40);
    writeTestImage(grab(), u"ui",
                   choice == AppThemeChoice::backstage ? u"metadata_pills_dark" : u"metadata_pills_light");
  }
}

}  // namespace
