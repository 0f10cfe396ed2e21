#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::test {

// The standard fonts a test PDF can show text in (no font file embedded).
enum class TestPdfFont { courier, helvetica };

// One string shown with one text-show, its baseline starting at (x, y) in
// points from the page's bottom-left corner. Characters outside Latin-1
// are written as '?'.
struct TestPdfText {
  double x = 0;
  double y = 0;
  QString text;
};

struct TestPdfPage {
  QList<TestPdfText> texts;
  TestPdfFont font = TestPdfFont::courier;
  double fontSize = 12;
  double width = 612;
  double height = 792;
};

// A small, valid PDF of these pages, written by hand (objects, cross-reference
// table and trailer). No pages gives a document without any page.
QByteArray writeTestPdf(const QList<TestPdfPage>& pages);

// A PDF of these objects, numbered from 1 (the first is the catalog), with
// its cross-reference table and trailer.
QByteArray writePdfObjects(const QList<QByteArray>& objects);

// A page showing each line as one string, left-aligned at x = 72, the first
// baseline 72 points below the top and each next one `leading` points lower.
TestPdfPage testPdfPageOfLines(const QStringList& lines, TestPdfFont font = TestPdfFont::courier, double fontSize = 12,
                               double leading = 14);

}  // namespace qv::test
