// The chart view's pure decisions: the control row's fold at its
// boundaries, the inline top-bar actions, the key texts and marks, the capo
// tooltips and the stored instrument names.

#include "screens/chart_view/chart_view_texts.h"

#include <gtest/gtest.h>
#include <limits>

namespace qv {
namespace {

// Calls the chart view's pure functions with plain values and compares what they return, with no
// screen or library involved. Widths are tried just below a boundary and exactly on it, so a
// comparison changed from "at least" to "more than" would be caught. Key texts, tooltips and
// instrument names are compared as exact strings.
TEST(ChartControlLayout, FoldsAtItsBoundaries) {
  // With arrows 96, save 100 and steppers 204 the need is 400. It fits at body 584; at 583 the
  // arrows fold and 304 remains, which fits down to 488; at 487 the fold becomes steppers. The
  // flag turns true with 32 to spare, at 616. A NaN width ends in the steppers fold as well.
  struct Case {
    double arrows, body, save, steppers;
    ChartControlLayout expected;
  };
  // Available = body - 184; Need = arrows + save + steppers.
  const Case cases[] = {
      {96, 184 + 400, 100, 204, {ChartControlFold::none, false}},  // Need == Available
      {96, 184 + 432, 100, 204, {ChartControlFold::none, true}},   // Need + 32 == Available
      {96, 184 + 431, 100, 204, {ChartControlFold::none, false}},
      {96, 184 + 399, 100, 204, {ChartControlFold::arrows, false}},  // only the arrows do not fit
      {96, 184 + 304, 100, 204, {ChartControlFold::arrows, false}},  // C + D == Available
      {96, 184 + 303, 100, 204, {ChartControlFold::steppers, false}},
      {0, 184 + 100, 100, 0, {ChartControlFold::none, false}},
      {96, std::numeric_limits<double>::quiet_NaN(), 100, 204, {ChartControlFold::steppers, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(chartControlLayout(c.arrows, c.body, c.save, c.steppers), c.expected);
  }
}

TEST(ChartInlineActions, JoinTheBarAtTheirWidths) {
  // The argument order differs from chartInlineActions, which takes chords before pdf and canEdit.
  // The defaults describe an editable, non-PDF chart with the chords flag set.
  const auto has = [](double width, const char* action, bool pdf = false, bool canEdit = true, bool chords = true) {
    return chartInlineActions(width, chords, pdf, canEdit).contains(QString::fromLatin1(action));
  };
  for (const char* always : {"perform", "metronome", "autoscroll"}) EXPECT_TRUE(has(100, always));
  EXPECT_FALSE(has(479, "edit"));
  EXPECT_TRUE(has(480, "edit"));
  EXPECT_FALSE(has(480, "edit", false, false));
  EXPECT_FALSE(has(479, "chords"));
  EXPECT_TRUE(has(480, "chords"));
  EXPECT_FALSE(has(900, "chords", false, true, false));
  EXPECT_FALSE(has(559, "reference"));
  EXPECT_TRUE(has(560, "reference"));
  EXPECT_FALSE(has(699, "comments"));
  EXPECT_TRUE(has(700, "comments"));
  EXPECT_TRUE(has(700, "notes"));
  EXPECT_FALSE(has(899, "help"));
  EXPECT_TRUE(has(900, "help"));
  // 1280 is above the widths tested before, so it is the PDF flag that keeps these actions out.
  for (const char* text : {"comments", "notes", "help"}) EXPECT_FALSE(has(1280, text, true)) << text;
}

TEST(ChartKeyTexts, ShowTheMoveAndTheSetlistMark) {
  EXPECT_EQ(chartKeyDisplay(QStringLiteral("G"), 2, ChordNotation::standard), QStringLiteral("Key G → A (+2)"));
  EXPECT_EQ(chartKeyDisplay(QStringLiteral("G"), -3, ChordNotation::standard), QStringLiteral("Key G → E (-3)"));
  EXPECT_EQ(chartKeyDisplay(QStringLiteral("G"), 0, ChordNotation::standard), QStringLiteral("Key G"));
  EXPECT_EQ(chartKeyDisplay(std::nullopt, 2, ChordNotation::standard), std::nullopt);
  EXPECT_EQ(chartKeyDisplay(QStringLiteral("<b>x</b>"), 0, ChordNotation::standard), QStringLiteral("Key <b>x</b>"));
  // The mark splits the text "Key G → A (+2)" into its prefix, the two keys and the suffix.
  const std::optional<SetlistValueMark> mark = chartSetlistKeyMark(QStringLiteral("G"), 2, ChordNotation::standard);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->songValue, QStringLiteral("G"));
  EXPECT_EQ(mark->setlistValue, QStringLiteral("A"));
  EXPECT_EQ(mark->prefix, QStringLiteral("Key "));
  EXPECT_EQ(mark->suffix, QStringLiteral(" (+2)"));
  // Twelve semitones lead back to G, so there is no second key to mark.
  EXPECT_FALSE(chartSetlistKeyMark(QStringLiteral("G"), 12, ChordNotation::standard));
  EXPECT_FALSE(chartSetlistKeyMark(QStringLiteral("G"), 0, ChordNotation::standard));
  EXPECT_FALSE(chartSetlistKeyMark(std::nullopt, 2, ChordNotation::standard));
}

// The guitar tooltip carries no "not saved", as the guitar's capo is the one that can be saved.
// Piano and bass have no capo and say so; the ukulele gives nullopt because its capo is usable.
TEST(ChartCapoTexts, NameTheInstrumentShown) {
  EXPECT_EQ(chartCapoTooltip(ChordDiagramInstrument::ukulele, QStringLiteral("up")),
            QStringLiteral("Ukulele capo up, not saved"));
  EXPECT_EQ(chartCapoTooltip(ChordDiagramInstrument::ukuleleBaritone, QStringLiteral("down")),
            QStringLiteral("Baritone uke capo down, not saved"));
  EXPECT_EQ(chartCapoTooltip(ChordDiagramInstrument::guitar, QStringLiteral("up")), QStringLiteral("Guitar capo up"));
  EXPECT_EQ(chartDisabledCapoTooltip(ChordDiagramInstrument::piano), QStringLiteral("No capo on piano"));
  EXPECT_EQ(chartDisabledCapoTooltip(ChordDiagramInstrument::bass5), QStringLiteral("No capo on bass"));
  EXPECT_EQ(chartDisabledCapoTooltip(ChordDiagramInstrument::ukulele), std::nullopt);
  // These strings go into the settings, so bass4 must keep the plain "bass" or values already
  // stored would no longer be read back.
  EXPECT_EQ(storedChordHelpInstrumentValue(ChordDiagramInstrument::bass4), QStringLiteral("bass"));
  EXPECT_EQ(storedChordHelpInstrumentValue(ChordDiagramInstrument::ukuleleBaritone),
            QStringLiteral("baritone_ukulele"));
  EXPECT_EQ(instrumentShortName(ChordDiagramInstrument::ukuleleBaritone), QStringLiteral("uke"));
}

}  // namespace
}  // namespace qv
