#include "pdf/pdf_fragments.h"

#include <gtest/gtest.h>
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
  // character; the library keeps one space of a run of spaces, and the
  // others only move the next character on. One run rectangle unless
  // `runsPerChar`.
  FakePage& show(const QString& shown, double x, double top, bool runsPerChar = false) {
    const int first = static_cast<int>(text_.size());
    bool lastWasSpace = false;
    for (int column = 0; column < shown.size(); ++column) {
      const QChar c = shown[column];
      const double left = x + column * kAdvance;
      if (c == u' ') {
        if (!lastWasSpace) add(c, QRectF(left, top + 8.99, kAdvance, 0.01));
        lastWasSpace = true;
        continue;
      }
      lastWasSpace = false;
      add(c, QRectF(left + 0.6, top, kAdvance - 1.2, 8));
      if (runsPerChar) runs_.append(boxes_.last().value());
    }
    if (!runsPerChar) runs_.append(inkOf(first, static_cast<int>(text_.size()) - first).value());
    return *this;
  }

  // A character the library put in: a line break or a space.
  FakePage& generated(QChar c) {
    add(c, std::nullopt);
    return *this;
  }

  PdfRawPageText raw() const { return {.text = text_, .runs = runs_, .pageHeight = kHeight}; }

  PdfBoxProbe probe() {
    return [this](int start, int length) {
      ++probes;
      return inkOf(start, length);
    };
  }

  int probes = 0;

 private:
  void add(QChar c, std::optional<QRectF> box) {
    text_ += c;
    boxes_.append(box);
  }

  std::optional<QRectF> inkOf(int start, int length) const {
    std::optional<QRectF> ink;
    for (int i = start; i < start + length && i < boxes_.size(); ++i) {
      if (boxes_[i]) ink = ink ? ink->united(*boxes_[i]) : *boxes_[i];
    }
    return ink;
  }

  QString text_;
  QList<std::optional<QRectF>> boxes_;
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
  FakePage page;
  page.show("Walking down", 72, 100, true);
  const PdfRawPageText withSpace = page.raw();
  PdfRawPageText withoutSpace = withSpace;
  withoutSpace.text.remove(7, 1);
  const PdfBoxProbe probe = [&page, &withSpace](int start, int length) {
    // Indexes of the page without the space map past it.
    const int from = start >= 7 ? start + 1 : start;
    return page.probe()(from, length);
  };
  for (const auto& [name, raw, textProbe] : {std::tuple{"with the library's space", withSpace, page.probe()},
                                             std::tuple{"without any space", withoutSpace, probe}}) {
    const QList<Shown> shown = shownOf(buildPageFragments(raw, textProbe));
    ASSERT_EQ(shown.size(), 1) << name;
    EXPECT_EQ(shown[0].text, "Walking down") << name;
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

TEST(PdfFragments, EmptyPage_GivesNoFragments) {
  const PdfPageText text = buildPageFragments({.text = " \r\n ", .runs = {}, .pageHeight = 792},
                                              [](int, int) { return std::optional<QRectF>(); });
  EXPECT_TRUE(text.fragments.isEmpty());
  EXPECT_EQ(text.fullText, "");
}

}  // namespace
}  // namespace qv
