#pragma once

// Reading printed PDFs back in tests: QtPdf for text, sizes and pixels,
// libqpdf for the embedded fonts.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <set>
#include <string>

namespace qv::test {

struct ReadBack {
  int pageCount = 0;
  QStringList pageTexts;
  std::vector<QSizeF> pageSizes;
  // The right edge of each page's text selection, in points.
  std::vector<double> textRight;
};

// Loads `bytes` with QtPdf; a document that does not load fails the test.
ReadBack readBack(const QByteArray& bytes);
// Page `page` rendered at `dpi`.
QImage renderPage(const QByteArray& bytes, int page, int dpi);
// The base font names of every page's fonts without their subset prefix.
std::set<std::string> embeddedFonts(const QByteArray& bytes);

}  // namespace qv::test
