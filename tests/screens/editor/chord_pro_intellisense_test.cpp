/*
 * Drives the suggestion list and the help box through a real chart field in a shown window, with
 * key events as input and a hand-moved clock for the help's delay. Each test opens a window on a
 * chart text, types or moves the caret, and then reads the state, the entries, the popup and the
 * resulting text. The list opens on typing, while the help opens when the caret rests inside a
 * known chord or directive. Some tests also write pictures of the popup.
 */
#include "screens/editor/chord_pro_intellisense.h"

#include "chordpro/directive_reference.h"
#include "fakes/fake_timers.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/editor/chart_text_field.h"
#include "screens/editor/intellisense_popup.h"
#include "settings/app_theme_choice.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeTimers;
using test::pumpUntil;

using Ui = ChordProIntellisense::State;

// The limit lets a test check the first rows without fixing the rest of a long list.
std::vector<QString> labelsOf(const QList<IntellisenseEntry>& entries, qsizetype limit = 1000) {
  std::vector<QString> out;
  for (const IntellisenseEntry& entry : entries) {
    if (qsizetype(out.size()) == limit) break;
    out.push_back(entry.label());
  }
  return out;
}

// The chart field in a window of its own, focused, with the suggestions
// over it.
class Suggestions : public ::testing::Test {
 protected:
  // May be called several times in one test. Each call replaces the window and with it the field,
  // so pointers taken from the one before are no longer valid.
  void open(const QString& text, ChordNotation notation = ChordNotation::standard,
            AppThemeChoice theme = AppThemeChoice::backstage, QSize size = {900, 600}) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(theme));
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(20, 20, 20, 20);
    field = new ChartTextField();
    // With this set, a Tab that the suggestions leave alone moves the focus away, so the focus
    // checks after Tab show whether they took the key.
    field->setTabChangesFocus(true);
    column->addWidget(field);
    // The text goes in before the suggestions are attached, so filling the field is not an edit
    // they see.
    field->setPlainText(text);
    intellisense = new ChordProIntellisense(field, timers, {.notation = notation, .bottomInset = {}});
    window->resize(size);
    window->show();
    window->activateWindow();
    field->setFocus();
    // Focus arrives through the event loop, and the suggestions close without it.
    pumpUntil([&] { return field->hasFocus(); });
    caretAt(int(text.size()));
  }
  void caretAt(int position) {
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position);
    field->setTextCursor(cursor);
  }
  int caret() const { return field->textCursor().position(); }
  // Sends a key event for each character. Text put in with insertPlainText does not open the list.
  void type(const QString& text) { QTest::keyClicks(field, text); }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(field, k, modifiers); }
  std::vector<QString> labels(qsizetype limit = 1000) const { return labelsOf(intellisense->entries(), limit); }
  void snapshot(const QString& name) {
    // Lets pending layout and painting finish before the window is grabbed.
    QApplication::processEvents();
    test::writeTestImage(window->grab().toImage(), u"screens_editor", name);
  }

  // Declared before the window and so destroyed after it, because the suggestions over the
  // window's field use these timers.
  FakeTimers timers;
  std::unique_ptr<QWidget> window;
  // Belongs to the window through its layout and is never deleted here.
  ChartTextField* field = nullptr;
  ChordProIntellisense* intellisense = nullptr;
};

// With nothing typed after the bracket, the list holds just the chart's chords, G with two uses
// before D with one. Once a root is typed, the qualities of that root fill the list, as the chart
// has no chord on A. Tab writes the chord with its closing bracket and leaves the caret behind it.
TEST_F(Suggestions, BracketOffersTheChartsChordsThenTheTypedRootsQualitiesAndTabInserts) {
  open(u"[G]la [D]la [G]"_s);
  type(u"["_s);
  EXPECT_EQ(intellisense->state(), Ui::listOpen);
  EXPECT_EQ(labels(), (std::vector<QString>{u"G"_s, u"D"_s}));
  ASSERT_TRUE(intellisense->popup()->isVisible());
  EXPECT_EQ(intellisense->popup()->list()->shownLabels(), (QStringList{u"G"_s, u"D"_s}));
  type(u"A"_s);
  EXPECT_EQ(labels(6), (std::vector<QString>{u"A"_s, u"Am"_s, u"A7"_s, u"Amaj7"_s, u"Am7"_s, u"Adim"_s}));
  EXPECT_GT(labels().size(), 20u);
  key(Qt::Key_Tab);
  EXPECT_EQ(field->toPlainText(), u"[G]la [D]la [G][A]"_s);
  EXPECT_EQ(caret(), field->toPlainText().size());
  EXPECT_EQ(intellisense->state(), Ui::closed);
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(Suggestions, ABracketClosedLaterASlashOrAValueSeparatorOpensOrKeepsNothing) {
  open(u"la  Am] la"_s);
  caretAt(3);
  // The new bracket is closed by the one after Am on the same line, so it edits an existing entry
  // and offers nothing.
  type(u"["_s);
  EXPECT_EQ(intellisense->state(), Ui::closed);

  open(u"[G] "_s);
  type(u"[A"_s);
  EXPECT_EQ(intellisense->state(), Ui::listOpen);
  type(u"/"_s);
  EXPECT_EQ(intellisense->state(), Ui::closed);

  open(u""_s);
  type(u"{title"_s);
  EXPECT_EQ(intellisense->state(), Ui::listOpen);
  type(u":"_s);
  EXPECT_EQ(intellisense->state(), Ui::closed);
}

// Return or Tab replaces the typed part with the whole directive. One without a value leaves the
// caret behind the brace; one with a value leaves it in front of the brace, ready for the value.
TEST_F(Suggestions, BraceOffersTheDirectivesNarrowsAndInsertsWithTheCaretInPlace) {
  open(u"[G]la\n"_s);
  type(u"{"_s);
  // An empty query matches the whole reference, which gives the rows expected after a bare brace.
  const std::vector<QString> all = labelsOf([] {
    QList<IntellisenseEntry> rows;
    for (ChordProDirectiveInfo& row : matchChordProDirectives(QString())) rows.push_back({std::move(row)});
    return rows;
  }());
  ASSERT_EQ(all.size(), 26u);
  EXPECT_EQ(labels(), all);
  snapshot(u"directive_list"_s);
  type(u"s"_s);
  for (const IntellisenseEntry& entry : intellisense->entries()) {
    const ChordProDirectiveInfo& row = *entry.directive();
    // A row may stay because of its alias alone, so both are checked.
    EXPECT_TRUE(row.name.startsWith(u's') || row.alias.value_or(QString()).startsWith(u's')) << row.name.toStdString();
  }
  // The name start_of_verse does not begin with "so"; the row is found through its short form sov.
  type(u"o"_s);
  key(Qt::Key_Return);
  EXPECT_EQ(field->toPlainText(), u"[G]la\n{start_of_verse}"_s);
  EXPECT_EQ(caret(), field->toPlainText().size());

  // The list is closed by now, so this Return breaks the line.
  key(Qt::Key_Return);
  type(u"{ti"_s);
  EXPECT_EQ(labels(2), (std::vector<QString>{u"title"_s, u"time"_s}));
  key(Qt::Key_Tab);
  EXPECT_EQ(field->toPlainText(), u"[G]la\n{start_of_verse}\n{title: }"_s);
  EXPECT_EQ(caret(), field->toPlainText().size() - 1);
}

TEST_F(Suggestions, GermanNotationReadsAndInsertsGermanRoots) {
  open(u""_s, ChordNotation::german);
  type(u"[h"_s);
  EXPECT_EQ(labels(2), (std::vector<QString>{u"H"_s, u"Hm"_s}));
  // Escape closes the list, and the two Backspaces then remove "h" and "[" so that the next
  // bracket starts afresh.
  key(Qt::Key_Escape);
  key(Qt::Key_Backspace);
  key(Qt::Key_Backspace);
  type(u"[b"_s);
  EXPECT_EQ(labels(2), (std::vector<QString>{u"B"_s, u"Bm"_s}));
  // The row is labelled B but carries the standard chord Bb. What gets inserted is the German
  // label.
  EXPECT_EQ(intellisense->entries().front().chord()->chord.text(), u"Bb"_s);
  key(Qt::Key_Down);
  key(Qt::Key_Tab);
  EXPECT_EQ(field->toPlainText(), u"[Bm]"_s);
}

TEST_F(Suggestions, APasteOpensNothingUntilCtrlSpaceAndEnterOrTabRightAfterTheBracket) {
  open(u"[G]la "_s);
  // Stands for a paste: the text arrives in one piece without key events.
  field->insertPlainText(u"[Am"_s);
  EXPECT_EQ(intellisense->state(), Ui::closed);
  key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(intellisense->state(), Ui::listOpen);
  EXPECT_EQ(labels(3), (std::vector<QString>{u"Am"_s, u"Amaj7"_s, u"Am7"_s}));
  EXPECT_EQ(field->toPlainText(), u"[G]la [Am"_s);  // the key typed no blank

  open(u"[G]la [D]"_s);
  type(u"["_s);
  // Right behind the bracket, Return breaks the line although G and D are on offer. Tab in the
  // same place takes the first entry, as the next part shows.
  key(Qt::Key_Return);
  EXPECT_EQ(field->toPlainText(), u"[G]la [D][\n"_s);
  EXPECT_EQ(intellisense->state(), Ui::closed);

  open(u"[G]la [D]"_s);
  type(u"["_s);
  key(Qt::Key_Tab);
  EXPECT_EQ(field->toPlainText(), u"[G]la [D][G]"_s);
}

// Ten chords with one use each keep their order in the chart. Up on the first row and Down on the
// last leave the highlight where it is.
TEST_F(Suggestions, UpAndDownStayInsideTheListAndTenEntriesScrollByOneRow) {
  open(u"[A][B][C][D][E][F][G][Am][Bm][Cm] "_s);
  type(u"["_s);
  ASSERT_EQ(intellisense->entries().size(), 10);
  key(Qt::Key_Up);
  EXPECT_EQ(intellisense->highlighted(), 0);
  ASSERT_TRUE(intellisense->popup()->placement());
  // Seven steps reach row 7, the last of the eight rows that fit, so nothing scrolls yet. The
  // eighth step reaches row 8 and scrolls by one row of 20.
  for (int i = 0; i < 7; ++i) key(Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(intellisense->popup()->list()->scrollOffset(), 0);
  key(Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(intellisense->highlighted(), 8);
  EXPECT_EQ(intellisense->popup()->list()->scrollOffset(), 20);
  // Only one row is left below row 8, so five more steps end on row 9, which is Cm.
  for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
  EXPECT_EQ(intellisense->highlighted(), 9);
  key(Qt::Key_Tab);
  EXPECT_TRUE(field->toPlainText().endsWith(u" [Cm]"_s));
}

// The highlighted first row stays inside the list's rounded corner: its
// corner pixel is the same as with the highlight on the second row.
TEST_F(Suggestions, TheHighlightedRowKeepsToTheRoundedCorners) {
  open(u"[G]la [D]la "_s);
  type(u"["_s);
  ASSERT_TRUE(intellisense->popup()->isVisible());
  // The list's frame is placed in the popup's own coordinates, which are also those of the grabbed
  // picture. One pixel in from its top left lies in the rounded corner.
  const QPoint corner = intellisense->popup()->list()->parentWidget()->geometry().topLeft() + QPoint(1, 1);
  const auto cornerPixel = [&] {
    QApplication::processEvents();
    return intellisense->popup()->grab().toImage().pixelColor(corner);
  };
  const QColor onFirst = cornerPixel();
  key(Qt::Key_Down);
  ASSERT_EQ(intellisense->highlighted(), 1);
  const QColor onSecond = cornerPixel();
  for (const auto& [first, second] :
       {std::pair{onFirst.red(), onSecond.red()}, std::pair{onFirst.green(), onSecond.green()},
        std::pair{onFirst.blue(), onSecond.blue()}, std::pair{onFirst.alpha(), onSecond.alpha()}}) {
    // A difference of up to 3 in a channel is taken as rendering noise; a highlight painted over
    // the corner would change it more.
    EXPECT_LE(std::abs(first - second), 3);
  }
}

// The wait is 300 ms: after 299 the help is still closed, and one more millisecond shows it.
// Moving from 5 to 7 stays inside [Am7] and keeps it open.
TEST_F(Suggestions, HelpWaitsForTheCaretToRestAndStaysWhileItMovesInside) {
  open(u"la [Am7] la\n{key: G}\n{start_of_intro}\n{foo}\n"_s);
  caretAt(5);
  timers.advance(299ms);
  EXPECT_EQ(intellisense->state(), Ui::closed);
  timers.advance(1ms);
  ASSERT_EQ(intellisense->state(), Ui::helpShown);
  EXPECT_EQ(intellisense->helpTarget()->chord()->chord.text(), u"Am7"_s);
  EXPECT_TRUE(intellisense->popup()->helpBox()->lines().contains(u"Esc to dismiss"_s));
  snapshot(u"help_alone"_s);
  caretAt(7);
  EXPECT_EQ(intellisense->state(), Ui::helpShown);
  // The caret is in front of the closing bracket, so the text becomes [Am7x]. Typing closes the
  // help, and it does not come back after a further second.
  type(u"x"_s);
  EXPECT_EQ(intellisense->state(), Ui::closed);
  timers.advance(1s);
  EXPECT_EQ(intellisense->state(), Ui::closed);

  // Read after the edit above, so that the positions found in it fit the field.
  const QString text = field->toPlainText();
  // Gives the name of the directive whose help appears, or nothing if none does. Escape first
  // dismisses the help of the call before, and the offset of 2 puts the caret inside the braces.
  const auto helpAt = [&](const QString& line) -> std::optional<QString> {
    key(Qt::Key_Escape);
    caretAt(int(text.indexOf(line)) + 2);
    timers.advance(300ms);
    if (intellisense->state() != Ui::helpShown) return std::nullopt;
    return intellisense->helpTarget()->directive()->name;
  };
  EXPECT_EQ(helpAt(u"{key"_s), u"key"_s);
  EXPECT_TRUE(helpAt(u"{start_of_intro"_s));  // the generic section row
  EXPECT_EQ(helpAt(u"{foo"_s), std::nullopt);
}

// The list counts as open though it has no rows and the popup stays hidden. It therefore still
// takes Tab: no text changes, and the focus does not leave the field.
TEST_F(Suggestions, ChordsOfUnknownQualitiesOpenAnEmptyListThatShowsNothingAndTakesTab) {
  open(u"[Xyz] la "_s);
  type(u"["_s);
  EXPECT_EQ(intellisense->state(), Ui::listOpen);
  EXPECT_TRUE(intellisense->entries().isEmpty());
  EXPECT_FALSE(intellisense->popup()->isVisible());
  key(Qt::Key_Escape);
  EXPECT_EQ(intellisense->state(), Ui::closed);
  EXPECT_TRUE(field->hasFocus());
  key(Qt::Key_Backspace);
  type(u"["_s);
  key(Qt::Key_Tab);
  EXPECT_EQ(field->toPlainText(), u"[Xyz] la ["_s);
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(Suggestions, FocusLossAndAScrollClose) {
  // Sixty lines are more than the window shows, so setting the scroll bar to 0 really moves the
  // view away from the caret at the end.
  open(QString(u"[G]la\n"_s).repeated(60));
  type(u"["_s);
  ASSERT_EQ(intellisense->state(), Ui::listOpen);
  QApplication::processEvents();
  field->verticalScrollBar()->setValue(0);
  EXPECT_EQ(intellisense->state(), Ui::closed);
  // Finishes the earlier bracket as [G] first, so that the last one starts a new entry.
  type(u"G]["_s);
  ASSERT_EQ(intellisense->state(), Ui::listOpen);
  field->clearFocus();
  EXPECT_EQ(intellisense->state(), Ui::closed);
}

// The popup in dark and light with the help box on each side of the list.
TEST_F(Suggestions, ThePopupPlacesItsHelpBoxBesideOrBelowTheList) {
  for (AppThemeChoice theme : {AppThemeChoice::backstage, AppThemeChoice::warmUp}) {
    const QString look = theme == AppThemeChoice::backstage ? u"dark"_s : u"light"_s;
    struct Case {
      QString name;
      int width;
      int caretX;
      IntellisenseHelpSide side;
    };
    // Side by side, the list and the help need more width than the 420 of the last window has, so
    // the help goes below. In the wide window the caret's x decides between right and left.
    for (const Case& c :
         {Case{u"right"_s, 900, 0, IntellisenseHelpSide::right}, Case{u"left"_s, 900, 600, IntellisenseHelpSide::left},
          Case{u"below"_s, 420, 150, IntellisenseHelpSide::below}}) {
      SCOPED_TRACE(c.name.toStdString());
      open(u"{title: Blue}\n[G]la [D]la [Am7]la [G/B]\n"_s, ChordNotation::standard, theme, {c.width, 400});
      // The caret is brought to the wanted x by typing. The bound of 200 ends the loop if wrapping
      // keeps it from getting there.
      for (int i = 0; i < 200 && field->cursorRect().left() < c.caretX; ++i) type(u"x"_s);
      type(u"["_s);
      ASSERT_TRUE(intellisense->popup()->placement());
      EXPECT_EQ(intellisense->popup()->placement()->side, c.side);
      snapshot(u"chord_list_help_"_s + c.name + u'_' + look);
    }
  }
}

TEST_F(Suggestions, HelpRowsNameTheStandardSpellingAndTheSlash) {
  // Opens a new window for each chart and rests the caret behind the first letter of the chord.
  // Gives no lines if the help does not appear.
  const auto helpLines = [&](const QString& chart, ChordNotation notation) {
    open(chart, notation);
    caretAt(2);
    timers.advance(300ms);
    return intellisense->state() == Ui::helpShown ? intellisense->popup()->helpBox()->lines() : QStringList();
  };
  // The German B7 is the standard Bb7, so the help names that spelling; under standard notation
  // there is nothing to translate and the row is absent.
  EXPECT_TRUE(helpLines(u"[B7]"_s, ChordNotation::german).contains(u"Standard notation  Bb7"_s));
  for (const QString& line : helpLines(u"[B7]"_s, ChordNotation::standard)) {
    EXPECT_FALSE(line.startsWith(u"Standard notation"_s));
  }
  const QStringList slash = helpLines(u"[G/B]"_s, ChordNotation::standard);
  EXPECT_TRUE(slash.contains(u"quality  major · slash /B"_s)) << slash.join(u'|').toStdString();
  EXPECT_TRUE(slash.contains(u"Suggested spelling  bare root"_s));
  // The popup is that of the last chart opened, [G/B].
  EXPECT_EQ(intellisense->popup()->helpBox()->link()->address(), QString::fromLatin1(kChordProChordsPage));
}

TEST_F(Suggestions, RowsSayWhatTheyInsertAndTheKeys) {
  open(u"[Am] "_s);
  type(u"["_s);
  // Collects the tooltip of each visible row as message and keys. Child widgets without a tooltip
  // and hidden ones are skipped.
  const auto tooltips = [&] {
    QStringList out;
    for (QWidget* row : intellisense->popup()->list()->findChildren<QWidget*>()) {
      if (std::optional<ShortcutTooltipSpec> spec = shortcutTooltipOf(row); spec && row->isVisible()) {
        out.push_back(spec->message + u" / "_s + spec->shortcut);
      }
    }
    return out;
  };
  EXPECT_EQ(tooltips(), (QStringList{u"Insert [Am] / Tab / Enter"_s}));
  // The list has to close first, or Return would not be sure to break the line.
  key(Qt::Key_Escape);
  key(Qt::Key_Return);
  type(u"{titl"_s);
  EXPECT_EQ(tooltips(), (QStringList{u"Insert {title} / Tab / Enter"_s}));
}

}  // namespace
}  // namespace qv
