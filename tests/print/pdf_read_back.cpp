/*
 * Turns finished PDF bytes back into things a test can compare: text, sizes and text edges,
 * pixels, or font names. The functions based on QtPdf put the bytes into a temporary file and load
 * that, while the font lookup lets libqpdf read them from memory. Each call parses the document
 * anew, and nothing is shared between calls.
 */
#include "print/pdf_read_back.h"

#include "support/temp_dir.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <gtest/gtest.h>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>

namespace qv::test {

namespace {

// The file lies in the caller's folder, which has to outlive the document. Both callers therefore
// declare the folder first, so it is removed last.
bool load(QPdfDocument& document, TempDir& dir, const QByteArray& bytes) {
  return document.load(dir.write(QStringLiteral("read-back.pdf"), bytes)) == QPdfDocument::Error::None;
}

}  // namespace

ReadBack readBack(const QByteArray& bytes) {
  TempDir dir;
  QPdfDocument document;
  ReadBack out;
  // A failed load is recorded and the function goes on, since a gtest ASSERT cannot leave a
  // function that returns a value.
  EXPECT_TRUE(load(document, dir, bytes));
  out.pageCount = document.pageCount();
  for (int i = 0; i < out.pageCount; ++i) {
    const QPdfSelection selection = document.getAllText(i);
    out.pageTexts << selection.text();
    out.pageSizes.push_back(document.pagePointSize(i));
    out.textRight.push_back(selection.boundingRectangle().right());
  }
  return out;
}

QImage renderPage(const QByteArray& bytes, int page, int dpi) {
  TempDir dir;
  QPdfDocument document;
  EXPECT_TRUE(load(document, dir, bytes));
  // Page sizes are in points, 72 to the inch: Letter at 144 dpi becomes 1224 x 1584 pixels.
  const QSizeF size = document.pagePointSize(page) * dpi / 72.0;
  QImage image = document.render(page, size.toSize());
  // Pages render on a transparent ground; paper is white.
  QImage paper(image.size(), QImage::Format_ARGB32);
  paper.fill(Qt::white);
  QPainter painter(&paper);
  painter.drawImage(0, 0, image);
  return paper;
}

std::set<std::string> embeddedFonts(const QByteArray& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("printed", bytes.constData(), size_t(bytes.size()));
  std::set<std::string> names;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    // The lookup also finds resources inherited from a parent node. Passing false leaves shared
    // ones uncopied, as they are just read.
    auto fonts = page.getAttribute("/Resources", false).getKey("/Font");
    // A page without text may have no font dictionary.
    if (!fonts.isDictionary()) continue;
    for (const auto& key : fonts.getKeys()) {
      std::string name = fonts.getKey(key).getKey("/BaseFont").getName();
      const auto plus = name.find('+');
      // PDF names start with a slash, and a subset adds a tag: "/ABCDEF+Some-Bold" becomes
      // "Some-Bold", and so does "/Some-Bold".
      names.insert(plus == std::string::npos ? name.substr(1) : name.substr(plus + 1));
    }
  }
  return names;
}

}  // namespace qv::test
