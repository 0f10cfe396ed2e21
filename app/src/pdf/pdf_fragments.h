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
// on: those of the longest lines printed as one run first.
inline constexpr int kPdfSampledCharPairs = 32;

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
// to be measured character by character.
PdfPageText buildPageFragments(const PdfRawPageText& raw, const PdfRunProbe& probe);

}  // namespace qv
