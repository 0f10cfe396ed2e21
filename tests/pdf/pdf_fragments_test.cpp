#include "pdf/pdf_fragments.h"

#include <gtest/gtest.h>
#include <functional>
#include <optional>

namespace qv {
namespace {

// A page as the PDF library reports it: the text with the characters it put
// in (line breaks, spaces, which have no box), each printed character's ink
// box and the run rectangles. Boxes are y down.
class FakePage {
 public:
  static constexpr double kAdvance = 7.2;  // a 12-point monospaced font
  static constexpr double kHeight = 792;

  // Characters of one printed string starting at `x`, a cell per
  // character; the library keeps one space of a run of spaces (none at all
  // when `dropSpaces`), and the others only move the next character on. One
  // run rectangle unless `runsPerChar`.
  FakePage& show(const QString& shown, double x, double top, bool runsPerChar = false, bool dropSpaces = false) {
    const int first = static_cast<int>(text_.size());
    ++run_;
    bool lastWasSpace = false;
    for (int column = 0; column < shown.size(); ++column) {
      const QChar c = shown[column];
      const double left = x + column * kAdvance;
      if (c == u' ') {
        if (!lastWasSpace && !dropSpaces) add(c, QRectF(left, top + 8.99, kAdvance, 0.01));
        lastWasSpace = true;
        continue;
      }
      lastWasSpace = false;
      if (runsPerChar && column > 0) ++run_;
      add(c, QRectF(left + 0.6, top, kAdvance - 1.2, 8));
    }
    runs_.append(runsOf(first, static_cast<int>(text_.size()) - first));
    return *this;
  }

  // A character the library put in: a line break or a space.
  FakePage& generated(QChar c) {
    add(c, std::nullopt);
    return *this;
  }

  PdfRawPageText raw() const { return {.text = text_, .runs = runs_, .pageHeight = kHeight}; }

  PdfRunProbe probe() {
    return [this](int start, int length) {
      ++probes;
      return runsOf(start, length);
    };
  }

  int probes = 0;

 private:
  void add(QChar c, std::optional<QRectF> box) {
    text_ += c;
    boxes_.append(box);
    runOfChar_.append(run_);
  }

  // One rectangle per run over the printed characters of the range, as the
  // library gives them.
  QList<QRectF> runsOf(int start, int length) const {
    QList<QRectF> runs;
    int current = -1;
    for (int i = start; i < start + length && i < boxes_.size(); ++i) {
      if (!boxes_[i]) continue;
      if (runOfChar_[i] != current) {
        runs.append(*boxes_[i]);
        current = runOfChar_[i];
      } else {
        runs.last() = runs.last().united(*boxes_[i]);
      }
    }
    return runs;
  }

  QString text_;
  QList<std::optional<QRectF>> boxes_;
  QList<int> runOfChar_;
  int run_ = 0;
  QList<QRectF> runs_;
};

struct Shown {
  QString text;
  double left;
  double top;  // y up, as the fragments give it
};

QList<Shown> shownOf(const PdfPageText& page) {
  QList<Shown> out;
  for (const PdfTextFragment& f : page.fragments) {
    out.append({page.fullText.mid(f.start, f.length), f.bounds.left, f.bounds.top});
  }
  return out;
}

TEST(PdfFragments, CollapsedRunOfSpaces_SplitsAtTheGap_SingleSpacesStay) {
  FakePage page;
  page.show("G       C D", 72, 100).generated(u'\r').generated(u'\n').show("Walking down", 72, 114);
  const QList<Shown> shown = shownOf(buildPageFragments(page.raw(), page.probe()));
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].text, "G");
  EXPECT_EQ(shown[1].text, "C D");
  EXPECT_NEAR(shown[1].left, 72 + 8 * FakePage::kAdvance + 0.6, 1e-9);
  EXPECT_EQ(shown[2].text, "Walking down");
  EXPECT_EQ(shown[0].top, shown[1].top);
}

// Glyphs placed one by one come back split at odd places, without spaces.
TEST(PdfFragments, GlyphPieces_TouchingJoinDirectly_WordGapsGetOneSpace) {
  for (const bool dropSpaces : {false, true}) {
    FakePage page;
    page.show("Walking down", 72, 100, true, dropSpaces);
    const QList<Shown> shown = shownOf(buildPageFragments(page.raw(), page.probe()));
    ASSERT_EQ(shown.size(), 1) << dropSpaces;
    EXPECT_EQ(shown[0].text, "Walking down") << dropSpaces;
  }
}

TEST(PdfFragments, PiecesOfOneLine_ShareTheSmallestTop_FarPiecesSplit) {
  FakePage page;
  page.show("Walking", 72, 100).generated(u' ').show("on", 72 + 10 * FakePage::kAdvance, 102.16);
  const QList<Shown> shown = shownOf(buildPageFragments(page.raw(), page.probe()));
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].text, "Walking");
  EXPECT_EQ(shown[1].text, "on");
  EXPECT_EQ(shown[0].top, FakePage::kHeight - 100);
  EXPECT_EQ(shown[1].top, FakePage::kHeight - 100);
}

// When the rectangles do not group into the text's lines, each line's runs
// are asked for once, not character by character.
TEST(PdfFragments, UngroupedRuns_AreAskedForOncePerLine) {
  FakePage page;
  for (int line = 0; line < 3; ++line) {
    if (line > 0) page.generated(u'\r').generated(u'\n');
    const double top = 100 + line * 7;  // lines so tight that their boxes overlap
    page.show("Am", 72, top).generated(u' ').show("F", 72 + 8 * FakePage::kAdvance, top);
  }
  const QList<Shown> shown = shownOf(buildPageFragments(page.raw(), page.probe()));
  ASSERT_EQ(shown.size(), 6);
  for (int i = 0; i < 6; i += 2) {
    EXPECT_EQ(shown[i].text, "Am");
    EXPECT_EQ(shown[i + 1].text, "F");
    EXPECT_EQ(shown[i].top, shown[i + 1].top);
  }
  const int characters = 3 * 4;
  EXPECT_LE(page.probes, characters + 3);
}

TEST(PdfFragments, CharacterBoxes_AreSampledOnTheFirstPairsOnly) {
  FakePage page;
  for (int line = 0; line < 40; ++line) {
    if (line > 0) page.generated(u'\r').generated(u'\n');
    page.show("Singing all the way home again and again", 72, 100 + line * 14);
  }
  const PdfPageText text = buildPageFragments(page.raw(), page.probe());
  EXPECT_EQ(text.fragments.size(), 40);
  EXPECT_LE(page.probes, kPdfSampledCharPairs + 2);
  qsizetype measured = 0;
  for (const PdfTextFragment& f : text.fragments) measured += f.charBoxes.size();
  EXPECT_GE(measured, kPdfSampledCharPairs);
}

// A hostile page must not hold the engine's thread: every probe reloads the
// page, so the probes times the page's size stay within the budget, and the
// lines the budget no longer covers still come out where their runs are.
TEST(PdfFragments, HostilePages_StayWithinTheProbeBudget) {
  struct Case {
    const char* name;
    std::function<void(FakePage&, int line)> showLine;
    int lines;
    int keptLines;  // lines that still give a fragment
  };
  const QList<Case> cases{
      // Runs that match neither the words nor the characters: measured one
      // character at a time.
      {"glyphs split at odd places",
       [](FakePage& page, int line) {
         const double top = 100 + line * 14.0;
         page.show("Wa", 72, top).show("lking down the road", 72 + 2 * FakePage::kAdvance, top, true);
       },
       600, 600},
      {"characters without boxes",
       [](FakePage& page, int) {
         for (const QChar c : QStringLiteral("abcdefghij")) page.generated(c);
       },
       2000, 0}};
  for (const Case& c : cases) {
    FakePage page;
    for (int line = 0; line < c.lines; ++line) {
      if (line > 0) page.generated(u'\r').generated(u'\n');
      c.showLine(page, line);
    }
    const PdfRawPageText raw = page.raw();
    const PdfPageText text = buildPageFragments(raw, page.probe());
    EXPECT_LE(page.probes * raw.text.size(), kPdfProbeBudget) << c.name << ": " << page.probes << " probes";
    EXPECT_EQ(text.fragments.size(), c.keptLines) << c.name;
    const QStringList lines = text.fullText.split(u'\n');
    EXPECT_EQ(lines.first(), c.keptLines ? "Walking down the road" : "") << c.name;
    EXPECT_EQ(QString(lines.last()).remove(u' '), c.keptLines ? "Walkingdowntheroad" : "") << c.name;
  }
}

TEST(PdfFragments, EmptyPage_GivesNoFragments) {
  const PdfPageText text =
      buildPageFragments({.text = " \r\n ", .runs = {}, .pageHeight = 792}, [](int, int) { return QList<QRectF>(); });
  EXPECT_TRUE(text.fragments.isEmpty());
  EXPECT_EQ(text.fullText, "");
}

}  // namespace
}  // namespace qv
