// The Chords tab's chord-help row: toggle labels, the caption, the seven
// tiles, their accessible texts and the row's layout.
#include "ui/settings_dialog/chords_tab.h"

#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "settings_widget_window.h"
#include "ui/dialog_text.h"
#include "ui/setting_choice_row.h"
#include "ui/widgets/focus_ring.h"

#include <QAccessible>
#include <QTest>

namespace qv {
namespace {

using I = ChordDiagramInstrument;
using namespace Qt::StringLiterals;

// Checks the chord-help texts first as plain functions and then as they appear on a shown row of
// tiles. The text tests pass instrument sets and compare labels, captions and descriptions. The
// row tests share a fixture that collects the toggled indexes but never changes the enabled set,
// so a tile changes only when a test hands the row new options. Instruments are addressed by their
// index in kChordDiagramInstruments, and the digit shown for a tile is that index plus one.
TEST(InstrumentTexts, ToggleLabelsCarryTheirTunings) {
  // Listed in the order of kChordDiagramInstruments and read by the same index, so an instrument
  // added or moved there needs the same change here.
  const QString expected[] = {u"Guitar"_s,
                              u"Piano"_s,
                              u"4-string bass, EADG"_s,
                              u"5-string bass, BEADG"_s,
                              u"6-string bass, BEADGC"_s,
                              u"Ukulele, GCEA"_s,
                              u"Baritone uke, DGBE"_s};
  for (std::size_t i = 0; i < kChordDiagramInstruments.size(); ++i) {
    EXPECT_EQ(instrumentToggleLabel(kChordDiagramInstruments[i]), expected[i]);
  }
}

TEST(InstrumentTexts, SelectionLabels) {
  // Basses are merged into one part: bass4 and bass6 give \"4, 6-string bass\", a single bass5
  // gives \"5-string bass\". The parts are joined by a middle dot, and the full set has a text of
  // its own.
  const std::pair<ChordDiagramInstrumentSet, QString> cases[] = {
      {{I::guitar, I::piano, I::bass4, I::bass5, I::bass6, I::ukulele, I::ukuleleBaritone}, u"All 7 instruments"_s},
      {{I::guitar, I::bass4, I::bass6}, u"Guitar · 4, 6-string bass"_s},
      {{I::piano, I::ukulele, I::ukuleleBaritone}, u"Piano · Ukulele · Baritone uke"_s},
      {{I::bass5}, u"5-string bass"_s},
      {{I::guitar, I::piano, I::bass4}, u"Guitar · Piano · 4-string bass"_s},
  };
  for (const auto& [set, label] : cases) EXPECT_EQ(instrumentSelectionLabel(set), label);
}

TEST(InstrumentTexts, TheCaptionCountsWhenTheLabelIsTooWide) {
  // The caption is chosen by measured text width, so the font must be the caption style's; a fixed
  // test font keeps the result from depending on the platform.
  const QFont caption = dialogCaptionStyle(ColorScheme{}).font(test::testFont(14));
  const ChordDiagramInstrumentSet six{I::guitar, I::piano, I::bass4, I::bass5, I::bass6, I::ukulele};
  // Six names do not fit into 120 pixels, so the count replaces them; at 1000 the same set is
  // spelled out.
  EXPECT_EQ(instrumentSelectionCaption(six, caption, 120), u"6 of 7 instruments"_s);
  EXPECT_EQ(instrumentSelectionCaption(six, caption, 1000), instrumentSelectionLabel(six));
  const ChordDiagramInstrumentSet all{I::guitar, I::piano,   I::bass4,          I::bass5,
                                      I::bass6,  I::ukulele, I::ukuleleBaritone};
  // Even 10 pixels, too few for any of these texts, must not turn the full set into \"7 of 7\".
  EXPECT_EQ(instrumentSelectionCaption(all, caption, 10), u"All 7 instruments"_s) << "never counted";
}

TEST(InstrumentTexts, TheLastInstrumentSaysItStaysOn) {
  // Index 1 is the piano, which gives the key label 2. As the only instrument in the set it
  // carries the note in both its description and its spoken label; only the spoken one includes
  // the digit.
  const InstrumentToggleOptions piano = instrumentToggleOptions(1, {I::piano}, false, {});
  EXPECT_TRUE(piano.on);
  EXPECT_EQ(piano.description, u"Piano - At least one instrument stays enabled"_s);
  EXPECT_EQ(piano.spokenLabel, u"Piano (2) - At least one instrument stays enabled"_s);
  EXPECT_EQ(piano.keyLabel, u"2"_s);

  // The set has one member here too, but the guitar is not that member, so the note stays away
  // from a tile that is off.
  const InstrumentToggleOptions guitar = instrumentToggleOptions(0, {I::piano}, false, {});
  EXPECT_FALSE(guitar.on);
  EXPECT_EQ(guitar.description, u"Guitar"_s);
  EXPECT_EQ(guitar.spokenLabel, u"Guitar (1)"_s);

  const InstrumentToggleOptions two = instrumentToggleOptions(1, {I::piano, I::bass4}, false, {});
  EXPECT_EQ(two.description, u"Piano"_s) << "only the one left carries the note";
}

class InstrumentRows : public test::SettingsWidgetWindow {
 protected:
  void SetUp() override {
    SettingsWidgetWindow::SetUp();
    window->setObjectName(u"chords-window"_s);
  }
  // Sets onToggle itself, replacing one passed in the options; a test that wants its own callback
  // has to go through setOptions.
  InstrumentsSettingsRow* add(InstrumentsSettingsRowOptions options) {
    options.onToggle = [this](int index) { toggled.push_back(index); };
    row = new InstrumentsSettingsRow(std::move(options));
    column->addWidget(row);
    column->addStretch(1);
    return row;
  }
  // Looks the tile up in the row on every call, so it also finds a tile the row may have replaced.
  InstrumentEnabledToggle* tile(int i) const { return row->toggles()[static_cast<std::size_t>(i)]; }
  static QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

  InstrumentsSettingsRow* row = nullptr;
  std::vector<int> toggled;
};

TEST_F(InstrumentRows, SevenTilesInEqualSharesSixPixelsApart) {
  add({.enabled = defaultChordDiagramInstruments()});
  show(700, 300);
  const int width = tile(0)->width();
  EXPECT_GT(width, 30);
  for (int i = 1; i < 7; ++i) {
    // The width left after the gaps rarely divides by seven, so neighbours may differ by the odd
    // pixel.
    EXPECT_NEAR(tile(i)->width(), width, 1) << i;
    EXPECT_EQ(tile(i)->x() - (tile(i - 1)->x() + tile(i - 1)->width()), 6) << i;
    EXPECT_EQ(tile(i)->y(), tile(0)->y());
  }
  EXPECT_EQ(row->choiceRow()->layoutKind(), SettingChoiceLayout::custom);
  EXPECT_EQ(row->choiceRow()->labelView()->text(), u"Chord help"_s);
  const QRectF glyph = tile(0)->glyphRect();
  EXPECT_LE(glyph.width(), 42);
  // The glyph keeps a ratio of 42 to 30 when it shrinks: at a width of 35 its height is 25.
  EXPECT_NEAR(glyph.height(), glyph.width() * 30 / 42, 0.01);
  EXPECT_EQ(row->selectionLine()->shownText(), u"Guitar · Piano · 4-string bass"_s);
  // The tile and the caption need not share a parent, so the tile's origin is mapped into the
  // caption's coordinates before the two are compared.
  EXPECT_GE(row->selectionLine()->y(),
            tile(0)->mapTo(row->selectionLine()->parentWidget(), QPoint(0, 0)).y() + tile(0)->height());
}

TEST_F(InstrumentRows, EachTileHasItsDigitAndAnAccessibleToggle) {
  add({.enabled = defaultChordDiagramInstruments()});
  show(700, 300);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const auto spec = shortcutTooltipOf(tile(i));
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->shortcut, QString::number(i + 1));
    EXPECT_EQ(spec->message, instrumentToggleLabel(kChordDiagramInstruments[static_cast<std::size_t>(i)]));
    EXPECT_TRUE(spec->preferBelow);
    QAccessibleInterface* a = accessible(tile(i));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_TRUE(a->state().checkable);
    // The default set is guitar, piano and bass4, the first three tiles, so indexes 0 to 2 are
    // checked and 3 to 6 are not.
    EXPECT_EQ(a->state().checked, i < 3);
  }
  // The accessible name adds the digit in brackets because the tooltip's separate shortcut field
  // is not part of that name.
  EXPECT_EQ(accessible(tile(0))->text(QAccessible::Name), u"Guitar (1)"_s);
  EXPECT_EQ(accessible(tile(6))->text(QAccessible::Name), u"Baritone uke, DGBE (7)"_s);
}

TEST_F(InstrumentRows, AccessibleNamesFollowTheHintsSwitchAtOnce) {
  add({.enabled = {I::piano}});
  show(700, 300);
  EXPECT_EQ(accessible(tile(0))->text(QAccessible::Name), u"Guitar (1)"_s);
  EXPECT_EQ(accessible(tile(1))->text(QAccessible::Name), u"Piano (2) - At least one instrument stays enabled"_s);
  // The row gets no new options here, so the names can only change because the tiles follow the
  // switch. The note about the last instrument stays; only the digit goes.
  shortcutHintsOff().setValue(true);
  EXPECT_EQ(accessible(tile(0))->text(QAccessible::Name), u"Guitar"_s);
  EXPECT_EQ(accessible(tile(1))->text(QAccessible::Name), u"Piano - At least one instrument stays enabled"_s);
  // Besides checking the way back, this leaves the shared switch off for the tests that run
  // afterwards.
  shortcutHintsOff().setValue(false);
  EXPECT_EQ(accessible(tile(0))->text(QAccessible::Name), u"Guitar (1)"_s);
}

TEST_F(InstrumentRows, AClickTakesTheFocusThenReportsTheTile) {
  add({.enabled = defaultChordDiagramInstruments()});
  show(700, 300);
  QTest::mouseClick(tile(5), Qt::LeftButton);
  EXPECT_EQ(toggled, std::vector<int>{5});
  EXPECT_TRUE(tile(5)->hasFocus());
  // The fixture only records the index, so tile 5, the ukulele, stays off although its click was
  // reported.
  EXPECT_FALSE(tile(5)->isOn()) << "the owner holds the value";
}

TEST_F(InstrumentRows, NewOptionsShowInPlaceAndKeepTheFocus) {
  add({.enabled = defaultChordDiagramInstruments()});
  show(700, 300);
  QTest::mouseClick(tile(5), Qt::LeftButton);
  // Kept to compare addresses: a rebuilt tile would show the same state but would have lost the
  // keyboard focus.
  InstrumentEnabledToggle* const before = tile(5);
  // These options go straight to the row, so they must bring their own onToggle; without it the
  // second click below would not be recorded.
  row->setOptions({.enabled = {I::guitar, I::piano, I::bass4, I::ukulele},
                   .onToggle = [this](int i) { toggled.push_back(i); },
                   .focused = true,
                   .highlightedIndex = 5});
  EXPECT_EQ(tile(5), before);
  EXPECT_TRUE(tile(5)->hasFocus());
  EXPECT_TRUE(tile(5)->isOn());
  EXPECT_TRUE(accessible(tile(5))->state().checked);
  EXPECT_TRUE(tile(5)->ring()->isFocused()) << "highlighted";
  EXPECT_FALSE(tile(4)->ring()->isFocused());
  EXPECT_TRUE(row->choiceRow()->ring()->isFocused());
  EXPECT_EQ(row->selectionLine()->shownText(), u"Guitar · Piano · 4-string bass · Ukulele"_s);
  QTest::mouseClick(tile(5), Qt::LeftButton);
  // The first 5 came through the callback set in add(), the second through the one passed to
  // setOptions.
  EXPECT_EQ(toggled, (std::vector<int>{5, 5})) << "the tile reports through the new options";
}

TEST_F(InstrumentRows, Images) {
  add({.enabled = {I::guitar, I::piano, I::bass4, I::ukulele}, .focused = true, .highlightedIndex = 2});
  show(560, 260);
  test::writeTestImage(settledGrab(), u"ui/settings", u"chord_help_row_backstage");
  // A second window is built for the other theme, and add() points row at the new widget, so the
  // caption check below reads the narrow row.
  build(AppThemeChoice::acoustic);
  add({.enabled = {I::piano}, .focused = false});
  show(420, 260);
  EXPECT_EQ(row->selectionLine()->shownText(), u"Piano"_s);
  test::writeTestImage(settledGrab(), u"ui/settings", u"chord_help_row_acoustic_narrow");
}

}  // namespace
}  // namespace qv
