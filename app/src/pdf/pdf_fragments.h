#pragma once

#include "pdf/pdf_page_text.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// What the PDF library hands over for a whole page in one call: the page's
// text (with the line breaks and spaces the library put in) and its text
// rectangles, one per run of printed characters, in text order but without
// saying which characters each covers. Rectangles are y down, in points.
struct PdfRawPageText {
  QString text;
  QList<QRectF> runs;
  double pageHeight = 0;
};

// The run rectangles (y down) of the characters [start, start + length) of
// the page text, one per run they touch; empty when none of them was printed
// (characters the library put in). Each call costs a reload of the page, so
// the builder asks sparingly.
using PdfRunProbe = std::function<QList<QRectF>(int start, int length)>;

// How many neighbouring character pairs a page's character width is measured
// on: those of the longest lines printed as one run first. The boxes are
// tight around the ink, so one pair's distance strays from the advance by
// the glyphs' side bearings; the median needs this many to settle.
inline constexpr int kPdfSampledCharPairs = 32;

// How much measuring one page may cost, in probes times the page's
// characters (a probe reloads the whole page, so its cost grows with the
// page). A page of 40 chord-chart lines needs well under a tenth of it; a
// hostile page with glyphs placed one by one by the hundred thousand would
// otherwise hold the engine's thread for hours. Lines left when it runs out
// are laid out from their runs without measuring.
inline constexpr qsizetype kPdfProbeBudget = 4'000'000;

// The page's fragments, built so that each one is a piece of one printed line
// at its place:
// - a printed line is a stretch of the page text between line breaks; its
//   runs are found by their order and vertical overlap, else asked for;
// - a run whose width is more than its characters need had a run of spaces
//   collapsed into one by the library: its words are measured and it is
//   split where a gap is wider than one space;
// - neighbouring pieces of a line are joined directly when they touch and
//   with one space when a word gap apart, and split when further apart;
// - every fragment's top is the smallest top of its printed line.
// Character boxes come only from the sampled pairs and from lines that had
// to be measured character by character, within kPdfProbeBudget.
PdfPageText buildPageFragments(const PdfRawPageText& raw, const PdfRunProbe& probe);

}  // namespace qv
