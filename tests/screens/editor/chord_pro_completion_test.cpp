/*
 * Pins down the text functions that decide what the chart editor can suggest or explain at a caret
 * position, and the geometry of the popup that shows it. Text goes in as a string with a caret
 * index, so no widget is needed. The chord list taken from a chart is passed on to the matcher,
 * which puts its fitting chords ahead of the general qualities. The notation decides how a
 * spelling is read and shown.
 */
#include "screens/editor/chord_pro_completion.h"

#include "screens/editor/intellisense_placement.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The result is the index of the bracket or brace that opens the entry being typed, or -1. In "la
// [Am" with the caret at 6 it is 3.
TEST(ChordProCompletionTrigger, FindsTheOpenBracketBeforeTheCaret) {
  const QString hundred = QString(100, u'x');
  struct Case {
    QString text;
    int caret;
    int trigger;
  };
  // The limit is 48 characters from the bracket to the caret: 47 letters with the caret at 48
  // still give 0, and 48 letters with the caret at 49 give -1. The scan ahead for a closing
  // bracket is limited too: with 60 letters behind the caret it reaches neither a bracket nor a
  // line end, and the answer is -1.
  for (const Case& c : std::vector<Case>{
           {u"["_s, 1, 0},
           {u"la [Am"_s, 6, 3},
           {u"{so"_s, 3, 0},
           {u"[A m"_s, 4, -1},           // a blank between
           {u"{title: x"_s, 9, -1},      // a colon between
           {u"[A] x"_s, 5, -1},          // closed before the caret
           {u"[A"_s, 0, -1},             // caret at the start
           {u"[A"_s, 3, -1},             // beyond the end
           {u"[Am] la [ Am]"_s, 9, -1},  // the line closes it
           {u"[ x\n]"_s, 1, 0},          // a line break first
           {u"[ x\r]"_s, 1, 0},          // "\r" ends the line as well
           {u"[\rA"_s, 3, -1},           // no trigger across "\r"
           {u"[A [B"_s, 2, 0},           // the next bracket confirms
           {u"["_s + hundred, 101, -1},  // more than 48 characters back
           {hundred, 100, -1},           // no bracket at all
           {u"["_s + QString(46, u'x'), 47, 0},
           {u"["_s + QString(47, u'x'), 48, 0},
           {u"["_s + QString(48, u'x'), 49, -1},
           {u"[xx"_s + QString(60, u'y'), 3, -1},  // the forward scan runs out
       }) {
    SCOPED_TRACE(c.text.left(20).toStdString() + " @" + std::to_string(c.caret));
    EXPECT_EQ(chordProCompletionTrigger(c.text, c.caret), c.trigger);
  }
}

// Both ends count as inside: "{key: G}" is 8 characters long, so the carets from key to key + 8
// find it, while key - 1 and key + 9 do not. A name without a reference entry, such as foo, finds
// nothing.
TEST(ChordProDirectiveAtCaret, NeedsADirectiveLineAndTheCaretWithinItsBraces) {
  const QString text = u"la\n  {key: G}  \n{start_of_intro}\n{foo}"_s;
  const qsizetype key = text.indexOf(u"{key"_s);
  ASSERT_TRUE(chordProDirectiveAtCaret(text, key));
  EXPECT_EQ(chordProDirectiveAtCaret(text, key)->info.name, u"key"_s);
  EXPECT_EQ(chordProDirectiveAtCaret(text, key)->start, key);
  EXPECT_EQ(chordProDirectiveAtCaret(text, key)->end, key + 8);
  EXPECT_TRUE(chordProDirectiveAtCaret(text, key + 8));
  EXPECT_FALSE(chordProDirectiveAtCaret(text, key - 1));
  EXPECT_FALSE(chordProDirectiveAtCaret(text, key + 9));
  EXPECT_EQ(chordProDirectiveAtCaret(text, text.indexOf(u"intro"_s))->info.name, u"start_of_intro"_s);
  EXPECT_FALSE(chordProDirectiveAtCaret(text, text.indexOf(u"foo"_s)));
  EXPECT_FALSE(chordProDirectiveAtCaret(text, 1));
}

std::vector<QString> textsOf(const QList<ChordSuggestion>& chords) {
  std::vector<QString> out;
  for (const ChordSuggestion& chord : chords) out.push_back(chord.text());
  return out;
}

// Blanks inside the brackets are dropped, so [Am7] and [ Am7 ] make two uses, while Amin7 is a
// spelling of its own. The [C] inside the tab counts as well: it brings C to two uses and so ahead
// of Amin7, which appears earlier but once. Section names and unknown chords are left out.
TEST(ChartChordSuggestions, CountsEachSpellingMostUsedFirstTiesInOrderOfAppearance) {
  const QString chart =
      u"[Intro]\n[Am7]la [Amin7] [G/B] [ Am7 ] [C] [G/B]\n{start_of_tab}\n[C]\n{end_of_tab}\n[Xyz] [Chorus]"_s;
  EXPECT_EQ(textsOf(chartChordSuggestions(chart, ChordNotation::standard)),
            (std::vector<QString>{u"Am7"_s, u"G/B"_s, u"C"_s, u"Amin7"_s}));
  // German charts are read before counting: [B] is B flat, [H] B.
  EXPECT_EQ(textsOf(chartChordSuggestions(u"[B] [H] [H]"_s, ChordNotation::german)),
            (std::vector<QString>{u"H"_s, u"B"_s}));
}

// Typed "am" matches without regard to case. Am7 and Am come from the chart in its order, G drops
// out, and Amaj7 is the first of the general qualities.
TEST(MatchChordSuggestions, ChartChordsFirstThenEveryQualityOfTheTypedRoot) {
  const QList<ChordSuggestion> chart = chartChordSuggestions(u"[Am7] [G] [Am]"_s, ChordNotation::standard);
  const std::vector<QString> am = textsOf(matchChordSuggestions(u"am"_s, chart, ChordNotation::standard));
  ASSERT_GE(am.size(), 3u);
  EXPECT_EQ(std::vector<QString>(am.begin(), am.begin() + 3), (std::vector<QString>{u"Am7"_s, u"Am"_s, u"Amaj7"_s}));
  // Am7 is both in the chart and among the qualities, yet it must be listed once.
  EXPECT_EQ(std::count(am.begin(), am.end(), u"Am7"_s), 1);
  EXPECT_EQ(textsOf(matchChordSuggestions(u"F♯m"_s, {}, ChordNotation::standard)).front(), u"F#m"_s);
  for (const QString& typed : {u""_s, u"A/"_s, u"A m"_s, u"x"_s, u"1"_s}) {
    EXPECT_TRUE(matchChordSuggestions(typed, chart, ChordNotation::standard).isEmpty()) << typed.toStdString();
  }
}

// Here only positions between the brackets count: [Am7] spans 3 to 8, so the carets 4 and 7 find
// it and 3 and 8 do not. This is stricter than for directives, where the caret right behind the
// brace still counts.
TEST(ChordAtCaret, NeedsTheCaretInsideTheBracketsOfAKnownChord) {
  const QString text = u"la [Am7] [Xyz] [H7]"_s;
  EXPECT_EQ(chordAtCaret(text, 4, ChordNotation::standard)->chord.text(), u"Am7"_s);
  EXPECT_EQ(chordAtCaret(text, 7, ChordNotation::standard)->end, 8);
  EXPECT_FALSE(chordAtCaret(text, 3, ChordNotation::standard));
  EXPECT_FALSE(chordAtCaret(text, 8, ChordNotation::standard));
  EXPECT_FALSE(chordAtCaret(text, 11, ChordNotation::standard));
  // The outer text would be the German H7; the inner chord holds the standard spelling B7.
  EXPECT_EQ(chordAtCaret(text, 17, ChordNotation::german)->chord.chord.text(), u"B7"_s);
  EXPECT_FALSE(chordAtCaret(u"[A\nm]"_s, 2, ChordNotation::standard));
}

TEST(ComputeIntellisensePlacement, PutsTheHelpBoxRightLeftOrBelowAndKeepsInsideTheBounds) {
  const QSizeF three = suggestionListSize(3);
  EXPECT_EQ(three, QSizeF(196, 79));
  // Three rows take 79 and ten take 179. The difference of 100 is five rows of 20, so the list
  // stops growing at eight rows.
  EXPECT_EQ(suggestionListSize(10).height(), 179);
  const QRectF wide(0, 0, 1000, 800);
  const auto caretAt = [](qreal x, qreal y = 100) { return QRectF(x, y, 2, 20); };
  struct Case {
    const char* name;
    QRectF bounds;
    QRectF caret;
    QSizeF list;
    IntellisenseHelpSide side;
    QPointF offset;
    QSizeF size;
  };
  // List, gap and help box are 196 + 4 + 250 = 450 wide. At x = 600 that would end at 1050, beyond
  // 1000, so the help goes left and the popup starts at 600 - 254 = 346. The top is the caret's
  // bottom plus 4, here 124. At y = 750 there is no room below, so it ends 4 above the line: 750 -
  // 4 - 94 = 652. Where neither fits, it is pushed inside the bounds: 200 - 94 = 106.
  for (const Case& c : std::vector<Case>{
           {"left", wide, caretAt(600), three, IntellisenseHelpSide::left, {346, 124}, {450, 94}},
           {"right", wide, caretAt(100), three, IntellisenseHelpSide::right, {100, 124}, {450, 94}},
           {"below", QRectF(0, 0, 500, 800), caretAt(200), three, IntellisenseHelpSide::below, {200, 124}, {250, 177}},
           {"above the line", wide, caretAt(100, 750), three, IntellisenseHelpSide::right, {100, 652}, {450, 94}},
           {"pinned to the bottom",
            QRectF(0, 0, 1000, 200),
            caretAt(100, 90),
            three,
            IntellisenseHelpSide::right,
            {100, 106},
            {450, 94}},
           {"pinned to the top",
            QRectF(0, 0, 500, 150),
            caretAt(200, 60),
            three,
            IntellisenseHelpSide::below,
            {200, 0},
            {250, 177}},
           {"help alone at the right edge",
            wide,
            caretAt(900),
            QSizeF(0, 0),
            IntellisenseHelpSide::below,
            {750, 124},
            {250, 94}},
           {"help alone", wide, caretAt(100), QSizeF(0, 0), IntellisenseHelpSide::right, {100, 124}, {250, 94}},
       }) {
    SCOPED_TRACE(c.name);
    const IntellisensePlacement placement = computeIntellisensePlacement(c.bounds, c.caret, c.list);
    EXPECT_EQ(placement.side, c.side);
    EXPECT_EQ(placement.offset, c.offset);
    EXPECT_EQ(placement.size, c.size);
  }
}

}  // namespace
}  // namespace qv
