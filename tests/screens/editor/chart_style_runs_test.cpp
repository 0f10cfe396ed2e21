/*
 * Checks how chart text is divided into styled runs, and that the highlighter in the editor gives
 * the same result. The first tests call chartStyleRuns on plain strings and compare the text, role
 * and underline of its runs. The later ones put text into a real document, read the formats back
 * from each block's layout and turn colours into roles again. A shared set of awkward texts feeds
 * both the coverage check and the comparison, so a text added there is tested both ways. Tab
 * blocks matter most, because their state reaches across lines.
 */
#include "screens/editor/chart_style_runs.h"
#include "screens/editor/chart_text_field.h"
#include "screens/editor/chord_pro_editing_controller.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace qv {
namespace {

using Role = ChartStyleRole;

// A run with its text in place of offsets, so that expected values can be read directly.
struct RunText {
  QString text;
  Role role;
  bool underline = false;
  friend bool operator==(const RunText&, const RunText&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it must
// stay in the namespace of RunText. The role prints as its number, and a trailing _ marks an
// underlined run.
void PrintTo(const RunText& run, std::ostream* out) {
  *out << '"' << run.text.toStdString() << "\":" << static_cast<int>(run.role) << (run.underline ? "_" : "");
}

std::vector<RunText> runTexts(const QString& text, std::optional<std::pair<int, int>> composing = {}) {
  std::vector<RunText> out;
  for (const ChartStyleRun& run : chartStyleRuns(text, composing)) {
    out.push_back({text.mid(run.start, run.length), run.role, run.underline});
  }
  return out;
}

struct LineCase {
  const char* line;
  Role role;
};

// Each line must come out as one run that includes its surrounding spaces, as "  {soc}  " shows.
// Similar spellings part ways: {start_of_intro} is a section marker but {start_of_abc} a
// directive, and [Chorus] is a comment but [Am7] a chord.
TEST(ChartStyleRuns, EachLineKindTakesItsStyle) {
  const LineCase cases[] = {
      {"{soc}", Role::sectionMarker},
      {"{start_of_chorus: Chorus 2}", Role::sectionMarker},
      {"{eov}", Role::sectionMarker},
      {"{start_of_intro: Intro}", Role::sectionMarker},
      {"{start_of_abc}", Role::directive},
      {"{title: Long Way Home}", Role::directive},
      {"{key: G}", Role::directive},
      {"{new_page}", Role::directive},
      {"{c: Drums only}", Role::comment},
      {"{comment_box: x}", Role::comment},
      {"[Chorus]", Role::comment},
      {"[Intro]", Role::comment},
      {"[Am7]", Role::chord},
      {"[N.C.]", Role::chord},
      {"[A|B]", Role::chord},
      {"  {soc}  ", Role::sectionMarker},
  };
  for (const LineCase& c : cases) {
    const QString line = QString::fromUtf8(c.line);
    const std::vector<RunText> expected{{line, c.role}};
    EXPECT_EQ(runTexts(line), expected) << c.line;
  }
}

TEST(ChartStyleRuns, TabBlocksArePlainUntilTheirEnd) {
  // Line breaks are runs of their own and are not merged with plain text beside them, hence the
  // neighbouring plain entries. [Am] is plain inside the block, while [G] after {eot} is a chord
  // again.
  EXPECT_EQ(runTexts(u"{sot}\n[Am] riff\n{eot}\n[G]la again"_qs),
            (std::vector<RunText>{{u"{sot}"_qs, Role::sectionMarker},
                                  {u"\n"_qs, Role::plain},
                                  {u"[Am] riff"_qs, Role::plain},
                                  {u"\n"_qs, Role::plain},
                                  {u"{eot}"_qs, Role::sectionMarker},
                                  {u"\n"_qs, Role::plain},
                                  {u"[G]"_qs, Role::chord},
                                  {u"la again"_qs, Role::plain}}));
  // Inside a tab block even a section marker such as {soc} is plain, but the end directive is
  // recognised with spaces around it.
  EXPECT_EQ(runTexts(u"{start_of_tab}\n{soc}\n {end_of_tab} \nx"_qs),
            (std::vector<RunText>{{u"{start_of_tab}"_qs, Role::sectionMarker},
                                  {u"\n"_qs, Role::plain},
                                  {u"{soc}"_qs, Role::plain},
                                  {u"\n"_qs, Role::plain},
                                  {u" {end_of_tab} "_qs, Role::sectionMarker},
                                  {u"\n"_qs, Role::plain},
                                  {u"x"_qs, Role::plain}}));
}

TEST(ChartStyleRuns, LyricLinesSplitAtClosedBracketsOnly) {
  EXPECT_EQ(runTexts(u"la [Am] la [G"_qs),
            (std::vector<RunText>{{u"la "_qs, Role::plain}, {u"[Am]"_qs, Role::chord}, {u" la [G"_qs, Role::plain}}));
  // A chord reaches from the first open bracket to the next closing one, so a second "[" in
  // between does not start a new run.
  EXPECT_EQ(runTexts(u"[A[B] x"_qs), (std::vector<RunText>{{u"[A[B]"_qs, Role::chord}, {u" x"_qs, Role::plain}}));
  // The empty line after a final line break adds no run; the break itself is the last one.
  const std::vector<RunText> trailing = runTexts(u"{soc}\n"_qs);
  ASSERT_EQ(trailing.size(), 2u);
  EXPECT_EQ(trailing.back(), (RunText{u"\n"_qs, Role::plain}));
  EXPECT_TRUE(chartStyleRuns(QString()).empty());
}

TEST(ChartStyleRuns, ComposingCharactersInAChordAreUnderlinedInItsStyle) {
  // "la [Am7] x": the input method composes "m7" inside the chord.
  EXPECT_EQ(runTexts(u"la [Am7] x"_qs, std::make_pair(5, 7)), (std::vector<RunText>{{u"la "_qs, Role::plain},
                                                                                    {u"[A"_qs, Role::chord},
                                                                                    {u"m7"_qs, Role::chord, true},
                                                                                    {u"]"_qs, Role::chord},
                                                                                    {u" x"_qs, Role::plain}}));
  // An empty or invalid range underlines nothing.
  EXPECT_EQ(runTexts(u"[Am]"_qs, std::make_pair(2, 2)), (std::vector<RunText>{{u"[Am]"_qs, Role::chord}}));
  EXPECT_EQ(runTexts(u"[Am]"_qs, std::make_pair(-1, 2)), (std::vector<RunText>{{u"[Am]"_qs, Role::chord}}));
}

const QStringList& corpus() {
  // Mixes ordinary charts with edge cases: a directive inside a tab block, a padded {eot}, a
  // "\r\n" break, unclosed brackets and braces, and a text of nothing but line breaks.
  static const QStringList texts{
      u"{title: Long Way Home}\n{key: G}\n\n{soc}\n[G]Home is [D/F#]where the [Em]heart is\n{eoc}\n"_qs,
      u"{sot}\ne|--0--|\n[Am] riff\n{soc}\n  {eot}  \n[C]after\r\n{c: Drums only}\n[Chorus]\n"_qs,
      u"la [Am] la [G\n[[x]]\n]\n[\n{\n}\n{start_of_grid shape=\"1+4x2\"}\n| Am . | C . |\n{eog}"_qs,
      u"\n\n\n"_qs,
      u"{start_of_verse: Verse 1}\n[N.C.]Spoken\n{comment_box: x}\n{new_page}\n{start_of_abc}\nX:1\n{end_of_abc}"_qs,
  };
  return texts;
}

// The runs cover the text once, in order, none empty.
TEST(ChartStyleRuns, RunsCoverEveryCorpusTextExactlyOnce) {
  for (const QString& text : corpus()) {
    // The position where the next run must start. A gap or an overlap shows as a wrong start, and
    // a missing tail as a final value short of the text's size.
    int at = 0;
    for (const ChartStyleRun& run : chartStyleRuns(text)) {
      EXPECT_EQ(run.start, at);
      EXPECT_GT(run.length, 0);
      at = run.start + run.length;
    }
    EXPECT_EQ(at, text.size());
  }
}

// The roles the highlighter left in a document, one per character ("\n"
// plain), merged into runs like chartStyleRuns' own merged runs.
std::vector<std::pair<int, Role>> mergedRoles(const std::vector<Role>& perChar) {
  // Holds the start and role of each merged run; a run ends where the next one starts. Merging is
  // needed because chartStyleRuns keeps line breaks apart from plain text, a split that
  // per-character roles do not show.
  std::vector<std::pair<int, Role>> out;
  for (size_t i = 0; i < perChar.size(); ++i) {
    if (out.empty() || out.back().second != perChar[i]) out.emplace_back(static_cast<int>(i), perChar[i]);
  }
  return out;
}

TEST(ChordProEditingController, AppliesTheSameRulesBlockByBlock) {
  // The four colours must differ, since a colour is the sole clue from which the role is recovered
  // below.
  const ChartStyleColours colours{Qt::red, Qt::green, Qt::blue, Qt::gray};
  for (const QString& source : corpus()) {
    QTextDocument document;
    ChordProEditingController controller(&document, colours);
    document.setPlainText(source);
    controller.rehighlight();
    // The document keeps its own line breaks ("\r\n" becomes one).
    const QString text = document.toPlainText();
    // Characters without a format range stay plain. A range in any colour other than the three
    // compared below counts as a directive, so a highlighter that formatted plain text would fail
    // the comparison.
    std::vector<Role> highlighted(static_cast<size_t>(text.size()), Role::plain);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const QColor colour = range.format.foreground().color();
        const Role role = colour == colours.chord           ? Role::chord
                          : colour == colours.sectionMarker ? Role::sectionMarker
                          : colour == colours.comment       ? Role::comment
                                                            : Role::directive;
        // A format range counts from the start of its block, so the block's position is added to
        // get an index into the whole text.
        for (int i = 0; i < range.length; ++i)
          highlighted[static_cast<size_t>(block.position() + range.start + i)] = role;
      }
    }
    // Built from the document's own text, not from `source`, so both vectors have the same length
    // and the same line breaks.
    std::vector<Role> pure(static_cast<size_t>(text.size()), Role::plain);
    for (const ChartStyleRun& run : chartStyleRuns(text)) {
      for (int i = 0; i < run.length; ++i) pure[static_cast<size_t>(run.start + i)] = run.role;
    }
    EXPECT_EQ(mergedRoles(highlighted), mergedRoles(pure)) << text.toStdString();
  }
}

// An edit that opens a tab block restyles the lines after it.
TEST(ChordProEditingController, ATabBlockOpenedByAnEditReachesTheFollowingLines) {
  const ChartStyleColours colours{Qt::red, Qt::green, Qt::blue, Qt::gray};
  ChartTextField field;
  ChordProEditingController controller(field.document(), colours);
  field.setPlainText(u"x\n[Am]riff"_qs);
  // Counts the format ranges on the second line. The block is looked up again at each call, so the
  // count reflects the document after the edit.
  auto chordFormats = [&] {
    const QTextBlock second = field.document()->findBlockByNumber(1);
    return second.layout()->formats().size();
  };
  // One range, for [Am]; "riff" is plain and has none.
  EXPECT_EQ(chordFormats(), 1);
  QTextCursor cursor(field.document());
  cursor.movePosition(QTextCursor::Start);
  // Selects the "x" without its line break, so the insertion turns the first line into {sot} and
  // leaves the second line's text untouched. The test does not call rehighlight() afterwards: the
  // edit alone must bring the restyling.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(u"{sot}"_qs);
  EXPECT_EQ(chordFormats(), 0);
}

// The field's input method composes "m7" inside "[A]": the composed text
// takes the chord's colour from the block's formats and Qt's preedit format
// underlines it; the chord's own characters keep no underline.
TEST(ChordProEditingController, ComposedTextInAChordTakesTheChordColourUnderlined) {
  const ChartStyleColours colours{Qt::red, Qt::green, Qt::blue, Qt::gray};
  ChartTextField field;
  ChordProEditingController controller(field.document(), colours);
  field.setPlainText(u"la [A] x"_qs);
  controller.rehighlight();
  QTextCursor cursor = field.textCursor();
  cursor.setPosition(5);  // before "]"
  field.setTextCursor(cursor);
  QTextCharFormat underline;
  underline.setFontUnderline(true);
  // The attribute's 0 and 2 count within the composed text, not within the document.
  QInputMethodEvent composing(u"m7"_qs, {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 2, underline)});
  QCoreApplication::sendEvent(&field, &composing);
  const QTextLayout* layout = field.document()->firstBlock().layout();
  // Composed text is not part of the document yet and lives in the block's layout. The ranges
  // below count it in, so "m7" occupies 5 to 7 and the "]" moves from 5 to 7.
  EXPECT_EQ(layout->preeditAreaText(), u"m7"_qs);
  bool chordOverPreedit = false;
  bool underlinedPreedit = false;
  bool underlinedOutside = false;
  for (const QTextLayout::FormatRange& range : layout->formats()) {
    const int end = range.start + range.length;
    // One chord-coloured range must span the whole composed text; two ranges covering half each
    // would not count.
    const bool coversPreedit = range.start <= 5 && end >= 7;
    if (coversPreedit && range.format.foreground().color() == colours.chord) chordOverPreedit = true;
    if (range.format.fontUnderline()) {
      // An underlined range that reaches even one character beyond 5 to 7 counts as outside, so
      // underlining part of "[A" or "]" fails the test.
      if (range.start >= 5 && end <= 7) {
        underlinedPreedit = true;
      } else {
        underlinedOutside = true;
      }
    }
  }
  EXPECT_TRUE(chordOverPreedit);
  EXPECT_TRUE(underlinedPreedit);
  EXPECT_FALSE(underlinedOutside);
}

}  // namespace
}  // namespace qv
