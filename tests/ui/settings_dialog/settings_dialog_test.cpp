// The settings dialog as a whole: its frame and pages, the keyboard model
// over its rows, the Appearance tab and the dialog-level behaviours of the
// other tabs, over the display-settings scopes of a root-like window.
#include "settings_dialog_window.h"

#include "fakes/recording_click_engine.h"
#include "scripted_settings.h"
#include "settings/metronome_settings_controller.h"
#include "ui/dialog_tab_bar.h"
#include "ui/setting_choice_row.h"
#include "ui/settings_dialog/about_tab.h"
#include "ui/settings_dialog/appearance_tab.h"
#include "ui/settings_dialog/settings_clipboard.h"
#include "ui/widgets/message_bar_host.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The labels of the shown rows of `tab`, in order.
QStringList rowLabels(SettingsDialog* dialog, SettingsTab tab) {
  QStringList labels;
  // The enum's value doubles as the page index, so the order of SettingsTab has to match the order
  // of the tabs.
  for (const auto& row : dialog->rowsFor(static_cast<int>(tab))) labels << row.label;
  return labels;
}

// Null means either that the row has no view or that its view holds no choice row, so callers
// assert on the result before using it.
SettingChoiceRow* choiceRowAt(SettingsDialog* dialog, int tab, int row) {
  QWidget* view = dialog->rowView(SettingsDialog::rowKey(tab, row));
  return view ? view->findChild<SettingChoiceRow*>() : nullptr;
}

// Adds nothing to the shared window fixture. The usual path is open(), then key(), keys() or
// click(), then a look at the dialog's state, at the setting objects or at the repository; where a
// write is checked in the repository, drainEvents() generally comes first, because storing is
// asynchronous.
class SettingsDialogTest : public SettingsDialogWindow {};

TEST_F(SettingsDialogTest, FloatingFrameHasHeaderTabBarAndFourPagesWithOnlyTheShownOneVisible) {
  open();
  QvDialog* view = frame();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->surface()->width(), 560);
  EXPECT_EQ(view->spec().title, u"Settings"_s);
  EXPECT_TRUE(view->spec().hideTitle);
  EXPECT_FALSE(view->spec().showActions);
  SettingsDialog* settings = dialog();
  // Tops and bottoms are compared in the dialog's own coordinates, since the three parts may have
  // different parents.
  EXPECT_TRUE(settings->header()->isVisible());
  // Header, divider, tab bar, divider, pages from top to bottom.
  const int headerBottom = settings->header()->mapTo(settings, QPoint(0, settings->header()->height())).y();
  const int barTop = settings->tabBar()->mapTo(settings, QPoint()).y();
  const int pagesTop = settings->scrollArea()->mapTo(settings, QPoint()).y();
  EXPECT_LT(headerBottom, barTop);
  EXPECT_LT(barTop, pagesTop);
  QStringList chips;
  for (DialogTabChip* chip : settings->tabBar()->chips()) chips << chip->objectName();
  EXPECT_EQ(chips, (QStringList{u"dialog-tab-Appearance"_s, u"dialog-tab-Chords"_s, u"dialog-tab-Metronome"_s,
                                u"dialog-tab-About"_s}));
  EXPECT_TRUE(settings->tabBar()->chips()[0]->isOutlined());
  for (const QString& name : {u"appearance"_s, u"chords"_s, u"metronome"_s, u"about"_s}) {
    EXPECT_NE(settings->findChild<QWidget*>(u"settings-tab-"_s + name), nullptr) << name.toStdString();
  }
  EXPECT_TRUE(settings->page(0)->isVisible());
  EXPECT_FALSE(settings->page(3)->isVisible());
  snapshot(u"settings_appearance_backstage"_s);
  for (int tab : {1, 2, 3}) {
    // Digits count from 1 and pages from 0, so digit 2 shows page 1 and digit 4 shows page 3.
    key(digit(tab + 1));
    EXPECT_EQ(settings->shownTab(), tab);
    EXPECT_TRUE(settings->page(tab)->isVisible());
    EXPECT_FALSE(settings->page(0)->isVisible());
    snapshot(u"settings_"_s + settingsTabName(static_cast<SettingsTab>(tab)) + u"_backstage"_s);
  }
  const QList<QLabel*> headings = settings->page(3)->findChildren<QLabel*>(u"settings-heading"_s);
  // Asserted, not expected, because the lines below index into the list.
  ASSERT_EQ(headings.size(), 2);
  EXPECT_EQ(headings[0]->text(), u"Privacy"_s);
  EXPECT_EQ(headings[1]->text(), u"Version"_s);
  EXPECT_EQ(headings[0]->font().weight(), QFont::Bold);
}

// Pins both sides of the limit: 599 pixels wide is full screen without a header, 600 is the
// floating frame with one.
TEST_F(SettingsDialogTest, NarrowWindowShowsTheFrameFullScreenWithoutTheHeader) {
  open(SettingsTab::appearance, {599, 800});
  EXPECT_TRUE(frame()->isFullScreen());
  EXPECT_FALSE(dialog()->header()->isVisible());
  EXPECT_TRUE(dialog()->tabBar()->isVisible());
  key(kEscape);
  // Closing finishes asynchronously. The second open() has to wait for it, or the checks below
  // could still meet the first dialog.
  pumpUntil([this] { return *closed; });
  open(SettingsTab::appearance, {600, 800});
  EXPECT_FALSE(frame()->isFullScreen());
  EXPECT_TRUE(dialog()->header()->isVisible());
}

TEST_F(SettingsDialogTest, FullScreenAtFiveHundredIsDrawn) {
  open(SettingsTab::appearance, {500, 800});
  snapshot(u"settings_fullscreen_500"_s);
  EXPECT_TRUE(frame()->isFullScreen());
}

TEST_F(SettingsDialogTest, FullScreenThePagesReachTheWindowsBottomAndScrollThemselves) {
  // The taller window holds the whole page, the shorter one makes it overflow, so both outcomes of
  // the scroll check are covered.
  for (const QSize size : {QSize(500, 800), QSize(500, 300)}) {
    open(SettingsTab::appearance, size);
    ASSERT_TRUE(frame()->isFullScreen());
    QScrollArea* pages = dialog()->scrollArea();
    EXPECT_EQ(pages->mapTo(window.get(), QPoint(0, pages->height())).y(), size.height()) << size.height();
    // The frame's own view does not scroll: the pages do, when they overflow.
    auto* outer = frame()->findChild<QScrollArea*>(u"dialog-scroll"_s);
    ASSERT_NE(outer, nullptr);
    // A maximum of 0 means the outer view has nowhere to scroll.
    EXPECT_EQ(outer->verticalScrollBar()->maximum(), 0) << size.height();
    // The right side is the expected answer: false for the height of 800, true for 300.
    EXPECT_EQ(pages->verticalScrollBar()->maximum() > 0, size.height() < 500) << size.height();
    key(kEscape);
    pumpUntil([this] { return *closed; });
  }
}

TEST_F(SettingsDialogTest, EscAndEnterCloseTheDialogAndTheOpenerCompletes) {
  for (const Key& closing : {kEscape, Key{Qt::Key_Return, Qt::NoModifier, u"\r"_s}}) {
    open();
    // Must still be false here, otherwise the wait below would return at once and prove nothing
    // about the key.
    EXPECT_FALSE(*closed);
    key(closing);
    pumpUntil([this] { return *closed; });
    EXPECT_EQ(dialog(), nullptr);
  }
}

TEST_F(SettingsDialogTest, TabBarKeysSwitchTabsAndEveryChangeReturnsToTheTabBar) {
  open();
  SettingsDialog* d = dialog();
  struct Step {
    Key key;
    int tab;
  };
  // Starting on tab 0, Left wraps to 3 and Right wraps back to 0. Digits 5 and 9 are past the four
  // tabs and leave tab 2 shown.
  const std::vector<Step> steps = {
      {kLeft, 3}, {kRight, 0}, {digit(3), 2}, {digit(5), 2}, {digit(9), 2}, {digit(1), 0},
  };
  for (const Step& step : steps) {
    key(step.key);
    EXPECT_EQ(d->shownTab(), step.tab);
    // -1 stands for the tab bar; rows count from 0.
    EXPECT_EQ(d->focusedRow(), -1);
  }
  key(kDown);
  EXPECT_EQ(d->focusedRow(), 0);
  key(kRight);  // moves the highlight of the theme row, not the tab
  // On a row a digit picks one of that row's options instead of a tab: here the second theme,
  // while tab 0 stays shown.
  key(digit(2));
  EXPECT_EQ(d->shownTab(), 0);
  EXPECT_EQ(theme.value(), AppThemeChoice::reverb);
  // The highlight is on the grid's first line, so one Up leaves the row for the tab bar, where
  // digit 2 switches tabs again.
  key(kUp);
  key(digit(2));
  EXPECT_EQ(d->shownTab(), 1);
  EXPECT_EQ(d->focusedRow(), -1);
}

TEST_F(SettingsDialogTest, RowsAreEnteredAndLeftWithoutWrapAndQtFocusStaysPut) {
  open(SettingsTab::chords);
  SettingsDialog* d = dialog();
  // Row focus is the dialog's own state. The widget with Qt's focus is remembered here to show at
  // the end that moving between rows did not shift it.
  QWidget* focus = QApplication::focusWidget();
  key(kUp);
  EXPECT_EQ(d->focusedRow(), -1);
  key(kDown);
  EXPECT_EQ(d->focusedRow(), 0);
  key(kUp);
  EXPECT_EQ(d->focusedRow(), -1);
  // Tab walks the same path as Down: from -1 to 0, then to 1.
  keys({kTab, kTab});
  EXPECT_EQ(d->focusedRow(), 1);
  key(kShiftTab);
  EXPECT_EQ(d->focusedRow(), 0);
  // Five Tabs from row 0 need only three to reach row 3, the last; the other two must stay there
  // instead of wrapping to the tab bar.
  keys({kTab, kTab, kTab, kTab, kTab});
  EXPECT_EQ(d->focusedRow(), 3);
  key(kDown);
  EXPECT_EQ(d->focusedRow(), 3);
  EXPECT_EQ(QApplication::focusWidget(), focus);
}

TEST_F(SettingsDialogTest, ChoiceRowsMoveTheHighlightAndApplyItWithSpaceOrADigit) {
  open(SettingsTab::chords);
  SettingsDialog* d = dialog();
  keys({kDown, kDown});  // "Chord shading"
  ASSERT_EQ(d->focusedRow(), 1);
  key(kRight);
  EXPECT_EQ(d->highlightedOption(), 1);
  // Moving the highlight alone stores nothing; the value changes on Space or a digit.
  EXPECT_EQ(shading.value(), ChordShading::off);
  key(kLeft);
  // From 1 the first Left gives 0 and the second wraps to 2, the last of three options.
  key(kLeft);
  EXPECT_EQ(d->highlightedOption(), 2);
  key(kSpace);
  EXPECT_EQ(shading.value(), ChordShading::strong);
  key(digit(2));
  EXPECT_EQ(shading.value(), ChordShading::soft);
  // There is no fourth option, so the value set by digit 2 has to survive.
  key(digit(4));
  EXPECT_EQ(shading.value(), ChordShading::soft);
}

TEST_F(SettingsDialogTest, PickingWithTheMouseFocusesTheRowAtTheChosenOption) {
  open(SettingsTab::chords);
  SettingsDialog* d = dialog();
  SettingChoiceRow* row = choiceRowAt(d, 1, 1);
  ASSERT_NE(row, nullptr);
  // The click both applies the option and moves the dialog's focus and highlight to it, so the
  // Right below continues from option 1 to option 2.
  click(row->pills()[1]);
  EXPECT_EQ(shading.value(), ChordShading::soft);
  EXPECT_EQ(d->focusedRow(), 1);
  EXPECT_EQ(d->highlightedOption(), 1);
  key(kRight);
  EXPECT_EQ(d->highlightedOption(), 2);
  key(kSpace);
  EXPECT_EQ(shading.value(), ChordShading::strong);
  // A missing key becomes an empty string, so the comparison fails with a message instead of
  // dereferencing null.
  EXPECT_EQ(repository->values().get(u"chord_shading"_s) ? *repository->values().get(u"chord_shading"_s) : QString(),
            u"strong"_s);
}

TEST_F(SettingsDialogTest, WithoutARepositoryOnlyThemeAndHintsShowAndMIsNotBound) {
  open(nullptr);
  SettingsDialog* d = dialog();
  EXPECT_EQ(rowLabels(d, SettingsTab::appearance), (QStringList{u"Theme"_s, u"Shortcut hints"_s}));
  EXPECT_TRUE(rowLabels(d, SettingsTab::chords).isEmpty());
  EXPECT_TRUE(rowLabels(d, SettingsTab::metronome).isEmpty());
  EXPECT_EQ(rowLabels(d, SettingsTab::about), (QStringList{u"Version"_s}));
  key(digit(2));
  key(kDown);
  // The Chords tab has no rows here, so Down has nowhere to go and the tab bar keeps the focus.
  EXPECT_EQ(d->focusedRow(), -1);
  // M is not bound: nobody takes the key.
  EXPECT_FALSE(press(QApplication::focusWidget(), Key{Qt::Key_M, Qt::NoModifier, u"m"_s}));
  // "Off" hides the hints for this run and stores nothing. Down crosses
  // the theme grid's second line first.
  key(digit(1));
  downTo(1);
  key(digit(2));
  EXPECT_TRUE(shortcutHintsOff().value());
  EXPECT_FALSE(d->header()->showsKeyHint());
  // The fixture's repository still exists but was not given to the dialog, so it has to stay
  // empty.
  EXPECT_TRUE(repository->values().isEmpty());
}

TEST_F(SettingsDialogTest, HintsOffIsStoredWithARepository) {
  open();
  // With a repository the hints row is the fourth, index 3; without one it was index 1.
  downTo(3);
  key(digit(2));
  drainEvents();
  // Asserted first, because the next line dereferences the pointer.
  ASSERT_NE(repository->values().get(u"shortcut_hints"_s), nullptr);
  EXPECT_EQ(*repository->values().get(u"shortcut_hints"_s), u"off"_s);
}

TEST_F(SettingsDialogTest, AppearanceRowsCarryTheirOptionsAndTheChartFontLabelsTheirFonts) {
  open();
  const std::vector<settings_dialog_detail::SettingRow> rows = dialog()->rowsFor(0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].options, (QStringList{u"Backstage"_s, u"Reverb"_s, u"Analog"_s, u"Green Room"_s, u"Backline"_s,
                                          u"Warm-Up"_s, u"Soundcheck"_s, u"Setlist"_s, u"Acoustic"_s}));
  EXPECT_EQ(rows[1].options, (QStringList{u"System"_s, u"Atkinson"_s, u"Bitter"_s, u"Mono"_s}));
  EXPECT_EQ(rows[2].options, (QStringList{u"Off"_s, u"Chorus + bridge"_s}));
  EXPECT_EQ(rows[3].options, (QStringList{u"Auto"_s, u"Off"_s}));
  SettingChoiceRow* font = choiceRowAt(dialog(), 0, 1);
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->pills().size(), 4u);
  EXPECT_FALSE(font->pills()[3]->font().families().isEmpty());
  // The "Mono" pill is compared with the "System" pill: differing families show that the labels
  // are drawn in the fonts they name, not in one shared font.
  EXPECT_NE(font->pills()[3]->font().families().first(), font->pills()[0]->font().family());
  // Two options: digit 3 does nothing on "Section colour".
  downTo(2);
  key(digit(3));
  EXPECT_FALSE(sectionColour.value());
}

TEST_F(SettingsDialogTest, ThemeSwatchesAreDrawnInEachThemesOwnColours) {
  // The swatches come from a static function, so no dialog has to be open.
  const std::vector<ChoiceSwatch>& swatches = ThemeSettingsRow::swatches();
  ASSERT_EQ(swatches.size(), 9u);
  const AppTheme acoustic = buildAppTheme(AppThemeChoice::acoustic);
  // Index 8 is the last of the nine, the same place "Acoustic" has in the row's options.
  EXPECT_EQ(swatches[8].fill, acoustic.scheme.surface);
  EXPECT_EQ(swatches[8].text, acoustic.chordAccent());
  EXPECT_EQ(swatches[8].bar, acoustic.scheme.primary);
}

TEST_F(SettingsDialogTest, ThemeGridMovesByLinesAndAppliesOnlyOnSpace) {
  open();
  SettingsDialog* d = dialog();
  key(kDown);
  // Lets pending layout work run, since the line counts read below depend on the measured width.
  drainEvents();
  // With the test font the widest theme label measures about 85 px: the
  // 520 px of the floating dialog's pages give (520 + 6) / (85 + 22.4 + 6),
  // four columns, balanced to three lines of three.
  ASSERT_TRUE(d->lineLayout().has_value());
  EXPECT_EQ(*d->lineLayout(), (std::vector<int>{3, 3, 3}));
  // The highlight goes from 0 to 2. Down then keeps the column and adds the three pills of a line,
  // giving 5 and 8.
  keys({kRight, kRight});  // the third pill
  key(kDown);
  EXPECT_EQ(d->highlightedOption(), 5);
  key(kDown);
  EXPECT_EQ(d->highlightedOption(), 8);
  // Five moves of the highlight so far, counting the first Down, and the theme is still the one
  // the dialog opened with.
  EXPECT_EQ(theme.value(), AppThemeChoice::backstage);
  key(kSpace);
  EXPECT_EQ(theme.value(), AppThemeChoice::acoustic);
  // Down on the last line leaves the grid; Up from the first line leaves
  // the dialog's focus on the tab bar.
  key(kDown);
  EXPECT_EQ(d->focusedRow(), 1);
  key(kUp);
  EXPECT_EQ(d->focusedRow(), 0);
  // Back on the row, the highlight starts at the chosen theme's line.
  keys({kUp, kUp});
  // The highlight came back in at 8, the chosen theme, and two Ups took it to 5 and 2: still
  // inside the grid, on its first line.
  EXPECT_EQ(d->focusedRow(), 0);
  EXPECT_EQ(d->highlightedOption(), 2);
  key(kUp);
  EXPECT_EQ(d->focusedRow(), -1);
  key(kDown);
  // A digit applies its theme directly, with no Space, and can reach a pill on another line: 9 is
  // the last pill of the third.
  key(digit(2));
  EXPECT_EQ(theme.value(), AppThemeChoice::reverb);
  key(digit(9));
  EXPECT_EQ(theme.value(), AppThemeChoice::acoustic);
  snapshot(u"settings_appearance_acoustic"_s);
}

// By the sum in the test above, three columns need about 334 px, four about 448 and five about
// 561. A window of 500 cannot hold five, and nine pills take three lines with three or with four
// columns.
TEST_F(SettingsDialogTest, ThemeGridReportsThreeLinesFullScreenAtFiveHundred) {
  open(SettingsTab::appearance, {500, 800});
  key(kDown);
  drainEvents();
  ASSERT_TRUE(dialog()->lineLayout().has_value());
  EXPECT_EQ(*dialog()->lineLayout(), (std::vector<int>{3, 3, 3}));
}

TEST_F(SettingsDialogTest, AThemePickedWithTheMouseRedrawsTheDialogAndFocusesTheRow) {
  open();
  SettingsDialog* d = dialog();
  auto* row = d->findChild<ThemeSettingsRow*>();
  ASSERT_NE(row, nullptr);
  click(row->choiceRow()->pills()[8]);
  EXPECT_EQ(theme.value(), AppThemeChoice::acoustic);
  EXPECT_EQ(d->focusedRow(), 0);
  EXPECT_EQ(d->highlightedOption(), 8);
  // Compares the colour the dialog would paint with against a freshly built theme, which shows
  // that the open dialog took the change over and not just the setting.
  EXPECT_EQ(themeForPainting(d).scheme.surface, buildAppTheme(AppThemeChoice::acoustic).scheme.surface);
  // The click put the focus in the row: its own digits answer.
  EXPECT_TRUE(row->digits()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == row->digits());
  key(digit(2));
  EXPECT_EQ(theme.value(), AppThemeChoice::reverb);
}

TEST_F(SettingsDialogTest, RowKeysAreTabTimesSixtyFourPlusRowAndOutliveRebuilds) {
  open();
  SettingsDialog* d = dialog();
  EXPECT_EQ(SettingsDialog::rowKey(0, 1), 1);
  // 1 * 64 + 1. The scheme keeps keys unique as long as a tab has fewer than 64 rows.
  EXPECT_EQ(SettingsDialog::rowKey(1, 1), 65);
  // Raw keys on purpose: 1 is row 1 of tab 0, and 65 is row 1 of tab 1, whose view exists although
  // its page is not shown.
  QWidget* font = d->rowView(1);
  QWidget* position = d->rowView(65);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(position, nullptr);
  EXPECT_NE(font, position);
  downTo(1);
  keys({kRight, kSpace});
  EXPECT_EQ(chartFont.value(), ChartFontChoice::atkinsonHyperlegible);
  // Pointer equality: after the font change the row must still be the same widget, not a new one
  // under the same key.
  EXPECT_EQ(d->rowView(1), font);
}

TEST_F(SettingsDialogTest, DownToALastRowOutOfSightScrollsItIntoViewAfterTheNextFrame) {
  open(SettingsTab::appearance, {1280, 300});
  SettingsDialog* d = dialog();
  downTo(3);
  QWidget* viewport = d->scrollArea()->viewport();
  // Looks the view up on each call and gives a null rectangle while there is none, so the wait
  // below can start before the row is in place.
  const auto shownRect = [&] {
    QWidget* last = d->rowView(3);
    return last ? QRect(last->mapTo(viewport, QPoint()), last->size()) : QRect();
  };
  // The scroll follows the key press with a delay, so the position is polled while events run
  // instead of being read once.
  pumpUntil([&] { return !shownRect().isNull() && viewport->rect().contains(shownRect()); });
  const QRect shown = shownRect();
  ASSERT_FALSE(shown.isNull());
  EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << " " << viewport->height();
}

TEST_F(SettingsDialogTest, EnteringTheThemeRowScrollsItsHighlightedPillIntoView) {
  // Chosen before the dialog opens, so that the highlight starts on pill 8, on the grid's last
  // line.
  runTask(theme.setTheme(AppThemeChoice::acoustic));
  open(SettingsTab::appearance, {1280, 300});
  SettingsDialog* d = dialog();
  auto* row = d->findChild<ThemeSettingsRow*>();
  ASSERT_NE(row, nullptr);
  QScrollArea* pages = d->scrollArea();
  // If the grid fitted in the view, the pill would be visible without any scrolling and the test
  // would show nothing.
  ASSERT_GT(row->height(), pages->viewport()->height()) << "the grid must be taller than its view";
  const auto acousticShown = [&] {
    QWidget* pill = row->choiceRow()->pills()[8];
    return pages->viewport()->rect().contains(QRect(pill->mapTo(pages->viewport(), QPoint()), pill->size()));
  };
  // Entered from the tab bar, and again from the row below with the
  // pages scrolled back to their top: each entry is a new generation.
  for (const Key& entering : {kDown, kUp}) {
    // The second round starts where the first ended, on the theme row with pill 8 highlighted.
    // That is the last line, so a single Down is enough to leave the grid.
    if (entering.key == Qt::Key_Up) {
      key(kDown);  // the last line: on to "Chart font"
      ASSERT_EQ(d->focusedRow(), 1);
      // Its own reveal first, so that it cannot undo the scroll below.
      pumpUntil([&] {
        QWidget* font = d->rowView(1);
        return font &&
               pages->viewport()->rect().contains(QRect(font->mapTo(pages->viewport(), QPoint()), font->size()));
      });
      // Back at the top, pill 8 is out of view again, and the coming Up has real scrolling to do.
      pages->verticalScrollBar()->setValue(0);
      drainEvents();
    }
    // Read right before the key, so the rise checked below belongs to this entry and not to the
    // Down or its reveal.
    const int generation = d->revealGeneration();
    key(entering);
    ASSERT_EQ(d->focusedRow(), 0);
    EXPECT_GT(d->revealGeneration(), generation);
    // Having no highlight also passes; one that is set has to be on pill 8.
    EXPECT_EQ(d->highlightedOption().value_or(8), 8);
    pumpUntil(acousticShown);
    EXPECT_TRUE(acousticShown()) << entering.key;
  }
}

TEST_F(SettingsDialogTest, MetronomeRowsStoreTheirChoicesAndDimTheSoundWhileTheClickIsOff) {
  RecordingClickEngineInPlace engine;
  open(SettingsTab::metronome);
  SettingsDialog* d = dialog();
  EXPECT_EQ(rowLabels(d, SettingsTab::metronome),
            (QStringList{u"Count-in"_s, u"Click"_s, u"Click sound"_s, u"Beat flash"_s}));
  EXPECT_TRUE(engine.engine.holds(d->clickPreview()));
  key(kDown);
  // The count-in row is a stepper: Right changes the value by one and stores it at once, with no
  // Space, giving "3".
  key(kRight);
  drainEvents();
  ASSERT_NE(repository->values().get(u"metronome_count_in_measures"_s), nullptr);
  EXPECT_EQ(*repository->values().get(u"metronome_count_in_measures"_s), u"3"_s);
  // A stepper has no numbered options, so a digit must leave the stored count as it is.
  key(digit(5));
  EXPECT_EQ(*repository->values().get(u"metronome_count_in_measures"_s), u"3"_s);
  key(kDown);
  key(digit(1));  // click off
  drainEvents();
  EXPECT_EQ(*repository->values().get(u"metronome_click_mode"_s), u"off"_s);
  // Tab 2, row 2: the click sound, which depends on the click row just set to off.
  QWidget* sound = d->rowView(SettingsDialog::rowKey(2, 2));
  ASSERT_NE(sound, nullptr);
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(sound->graphicsEffect());
  ASSERT_NE(dim, nullptr);
  EXPECT_DOUBLE_EQ(dim->opacity(), 0.38);
  key(kDown);
  // While the row is dimmed, moving, Space and a digit are all ignored, so the key below is still
  // missing from the repository.
  keys({kRight, kSpace, digit(2)});
  EXPECT_EQ(repository->values().get(u"metronome_click_sound"_s), nullptr);
  key(kUp);
  key(digit(2));  // count-in
  drainEvents();
  EXPECT_EQ(*repository->values().get(u"metronome_click_mode"_s), u"count_in"_s);
  // QWidget deletes an effect that is replaced or cleared, so dim must not be used from here on.
  EXPECT_EQ(sound->graphicsEffect(), nullptr);
  key(kDown);
  key(digit(2));  // wood
  drainEvents();
  EXPECT_EQ(*repository->values().get(u"metronome_click_sound"_s), u"wood"_s);
  // Picking a sound also plays it through the engine, now that the click is on again.
  EXPECT_TRUE(engine.engine.calls.contains(u"play wood"_s));
  key(kDown);
  // The third choice turns on both the flash and the edge pulse, which are stored under separate
  // keys.
  key(digit(3));
  drainEvents();
  EXPECT_EQ(*repository->values().get(u"metronome_flash_enabled"_s), u"true"_s);
  EXPECT_EQ(*repository->values().get(u"metronome_edge_pulse_enabled"_s), u"true"_s);
  key(digit(1));
  drainEvents();
  EXPECT_EQ(*repository->values().get(u"metronome_flash_enabled"_s), u"false"_s);
  // Choosing off writes the flash key alone; the edge pulse keeps its "true".
  EXPECT_EQ(*repository->values().get(u"metronome_edge_pulse_enabled"_s), u"true"_s);
  key(kEscape);
  // The engine is a local object, so the dialog has to be gone, and its hold released, before the
  // test ends.
  pumpUntil([this] { return *closed; });
  drainEvents();
  EXPECT_FALSE(engine.engine.heldByAnyone());
}

TEST_F(SettingsDialogTest, WithASlowRepositoryAChosenOptionShowsAsSelectedBeforeTheStoreAnswers) {
  auto slow = std::make_shared<ScriptedSettings>();
  // Holding reads as well means that the selection seen first is the one the dialog shows before
  // its settings arrive.
  slow->holdReads = true;
  slow->holdWrites = true;
  open(slow, SettingsTab::metronome);
  SettingChoiceRow* sound = choiceRowAt(dialog(), 2, 2);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->pills().size(), 3u);
  EXPECT_TRUE(sound->pills()[0]->isSelected());
  click(sound->pills()[1]);  // "Wood"
  // Neither the load nor the write has answered.
  EXPECT_TRUE(slow->finished.isEmpty());
  // A write is listed here when it is issued and in finished once it is through, so this pair of
  // checks proves the click was sent on but is still waiting.
  EXPECT_EQ(slow->writes, QStringList{u"metronome_click_sound=wood"_s});
  EXPECT_TRUE(sound->pills()[1]->isSelected());
  EXPECT_FALSE(sound->pills()[0]->isSelected());
  EXPECT_EQ(dialog()->rowsFor(2)[2].selectedIndex, 1);
  // The late load and write keep the choice.
  slow->holdReads = false;
  slow->holdWrites = false;
  slow->release();
  drainEvents();
  EXPECT_EQ(slow->finished, QStringList{u"metronome_click_sound=wood"_s});
  // The store's late answers must not put the row back to its first option.
  EXPECT_TRUE(sound->pills()[1]->isSelected());
}

TEST_F(SettingsDialogTest, PreviewIsToldWhetherTheMetronomeTabShows) {
  RecordingClickEngineInPlace engine;
  open();
  // Used purely as an identity to ask the engine who holds it; it is not dereferenced.
  const void* preview = dialog()->clickPreview();
  EXPECT_FALSE(engine.engine.holds(preview));
  key(digit(3));
  EXPECT_TRUE(engine.engine.holds(preview));
  key(digit(4));
  EXPECT_FALSE(engine.engine.holds(preview));
  // The dialog goes before the engine does.
  key(kEscape);
  pumpUntil([this] { return *closed; });
  drainEvents();
}

TEST_F(SettingsDialogTest, MRunsTheActiveMetronomeToggle) {
  int toggled = 0;
  MetronomeSettingsController& metronome = MetronomeSettingsController::of(repository);
  // The second callback reports the toggle as active, which is the case in which M has something
  // to run.
  const auto id = metronome.addToggle([&toggled] { ++toggled; }, [] { return true; });
  open();
  key(Key{Qt::Key_M, Qt::NoModifier, u"m"_s});
  EXPECT_EQ(toggled, 1);
  key(kEscape);
  pumpUntil([this] { return *closed; });
  // The callback refers to the local counter, so it has to be taken out before the counter goes
  // out of scope.
  metronome.removeToggle(id);
}

TEST_F(SettingsDialogTest, TheChordHelpRowTogglesByDigitAndByTheHighlight) {
  open(SettingsTab::chords);
  SettingsDialog* d = dialog();
  keys({kDown, kDown, kDown, kDown});
  ASSERT_EQ(d->focusedRow(), 3);
  // The highlight enters at 0, and Left wraps to 6, the last of seven options.
  key(kLeft);
  EXPECT_EQ(d->highlightedOption(), 6);
  key(kSpace);
  drainEvents();
  ASSERT_NE(repository->values().get(u"chord_help_instruments_enabled"_s), nullptr);
  // The enabled instruments are stored together under one key, as a list joined by commas.
  EXPECT_EQ(*repository->values().get(u"chord_help_instruments_enabled"_s), u"guitar,piano,bass4,baritone_ukulele"_s);
  const QString before = *repository->values().get(u"chord_help_instruments_enabled"_s);
  // One past the seven options: the stored list must stay exactly as it was.
  key(digit(8));
  drainEvents();
  EXPECT_EQ(*repository->values().get(u"chord_help_instruments_enabled"_s), before);
  key(digit(1));  // guitar off
  drainEvents();
  EXPECT_FALSE(repository->values().get(u"chord_help_instruments_enabled"_s)->startsWith(u"guitar"_s));
  // A digit also moves the highlight, here from 6 to the option it toggled.
  EXPECT_EQ(d->highlightedOption(), 0);
}

TEST_F(SettingsDialogTest, CopyingPutsTheSupportLineOnTheClipboardAndSaysSo) {
  // Drops build info an earlier test may have loaded, so that the loader set below is the one
  // asked. The same call at the end keeps this made-up version from later tests.
  resetBuildInfoForTesting();
  buildInfoLoader() = []() -> QCoro::Task<BuildInfo> {
    co_return BuildInfo{
        .version = u"1.2.3"_s, .buildNumber = u"417"_s, .commit = u"abc1234"_s, .date = u"2026-03-07"_s};
  };
  buildInfoEnvProvider() = [] { return Env::Stg; };
  QStringList copied;
  settingsClipboardWriter() = [&copied](QString text) -> QCoro::Task<> {
    copied << text;
    co_return;
  };
  open(SettingsTab::about);
  snapshot(u"settings_about_stg"_s);
  // The first Down enters the reports row, the second the version row, which is the one that
  // copies.
  keys({kDown, kDown});
  key(kSpace);
  drainEvents();
  ASSERT_EQ(copied.size(), 1);
  EXPECT_TRUE(copied[0].startsWith(u"Quorvella 1.2.3 (abc1234, 2026-03-07, CI 417, STG, "_s))
      << copied[0].toStdString();
  EXPECT_EQ(MessageBarHost::of(dialog())->currentMessage(), u"Version info copied"_s);
  // A failing write shows nothing.
  MessageBarHost::of(dialog())->removeCurrentMessage();
  settingsClipboardWriter() = [](QString) -> QCoro::Task<> {
    throw std::runtime_error("clipboard refused");
    // Not reached, but its presence makes the lambda a coroutine: the exception is then kept in
    // the task and appears when that is awaited, instead of being thrown by the call itself.
    co_return;
  };
  key(kSpace);
  drainEvents();
  EXPECT_TRUE(MessageBarHost::of(dialog())->currentMessage().isEmpty());
  // The writer, the environment and the build info are global to the test program, so they are put
  // back for the tests that follow.
  resetSettingsClipboardWriter();
  buildInfoEnvProvider() = [] { return buildEnv(); };
  resetBuildInfoForTesting();
}

TEST_F(SettingsDialogTest, AClickedReportsSwitchLeavesSpaceAndTheArrowsToTheDialog) {
  QStringList copied;
  settingsClipboardWriter() = [&copied](QString text) -> QCoro::Task<> {
    copied << text;
    co_return;
  };
  open(SettingsTab::about);
  drainEvents();
  auto* row = dialog()->findChild<ReportsSettingsRow*>();
  ASSERT_NE(row, nullptr);
  auto* box = row->findChild<QCheckBox*>();
  ASSERT_NE(box, nullptr);
  click(box);
  drainEvents();
  // Makes sure the click really flipped the switch, so that an unwanted second flip by Space would
  // show up as true below.
  ASSERT_FALSE(reports->value());
  EXPECT_EQ(dialog()->focusedRow(), 0);
  // The click left Qt's focus near the check box, which would normally take Space for itself. Down
  // has to move the dialog to row 1, and Space has to act there.
  keys({kDown, kSpace});
  drainEvents();
  EXPECT_EQ(dialog()->focusedRow(), 1);
  EXPECT_FALSE(reports->value()) << "Space on the version row copies; it does not flip the switch";
  EXPECT_EQ(copied.size(), 1);
}

TEST_F(SettingsDialogTest, AFailingBuildInfoLoadLeavesNothingToCopy) {
  resetBuildInfoForTesting();
  buildInfoLoader() = []() -> QCoro::Task<BuildInfo> {
    throw std::runtime_error("no build info");
    // As with the failing clipboard writer, the statement after the throw turns the lambda into a
    // coroutine, so that the load fails as a task.
    co_return BuildInfo{};
  };
  QStringList copied;
  settingsClipboardWriter() = [&copied](QString text) -> QCoro::Task<> {
    copied << text;
    co_return;
  };
  open(SettingsTab::about);
  // The same keys that copy the support line when the info has loaded; here they must not call the
  // writer at all.
  keys({kDown, kDown, kSpace});
  drainEvents();
  EXPECT_TRUE(copied.isEmpty());
  resetSettingsClipboardWriter();
  resetBuildInfoForTesting();
}

TEST_F(SettingsDialogTest, LateNotificationsAfterTheCloseChangeNothing) {
  open();
  key(kEscape);
  pumpUntil([this] { return *closed; });
  // Lets work left over from closing, such as deferred deletion, finish before the notifications
  // are sent.
  drainEvents();
  // A metronome notification and a theme change after the close.
  MetronomeSettingsController& metronome = MetronomeSettingsController::of(repository);
  QCoro::Task<> setting = metronome.set(u"metronome_count_in_measures"_s, u"4"_s);
  runTask(std::move(setting));
  // The theme and the hints flag outlive the dialog just as the metronome controller does. A
  // connection left behind by the dialog would be called by one of these three changes.
  runTask(theme.setTheme(AppThemeChoice::analog));
  shortcutHintsOff().setValue(true);
  drainEvents();
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace
