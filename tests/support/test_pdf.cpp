/*
 * Builds PDF files as plain bytes. Each page description becomes three objects (page, content
 * stream, font) behind a catalog and a page tree, and writePdfObjects joins the objects and works
 * out the byte offsets for the cross-reference table. Objects refer to each other by number, and a
 * number is nothing but the position in the list, so the order of appending and the number
 * arithmetic must change together.
 */
#include "support/test_pdf.h"

#include <QList>

namespace qv::test {
namespace {

// Fixed notation, since PDF numbers have no exponent form: 12 becomes 12.000.
QByteArray number(double value) { return QByteArray::number(value, 'f', 3); }

// A PDF string literal in the font's single-byte encoding.
QByteArray literal(const QString& text) {
  QByteArray out = "(";
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const char byte = u < 256 ? static_cast<char>(u) : '?';
    if (byte == '(' || byte == ')' || byte == '\\') out += '\\';
    out += byte;
  }
  return out + ")";
}

QByteArray contentOf(const TestPdfPage& page) {
  QByteArray out;
  for (const TestPdfText& t : page.texts) {
    // Each text has its own BT/ET pair, which resets the text position, so Td takes x and y as
    // absolute page coordinates.
    out += "BT /F1 " + number(page.fontSize) + " Tf " + number(t.x) + " " + number(t.y) + " Td " + literal(t.text) +
           " Tj ET\n";
  }
  return out;
}

QByteArray baseFont(TestPdfFont font) { return font == TestPdfFont::courier ? "/Courier" : "/Helvetica"; }

}  // namespace

QByteArray writeTestPdf(const QList<TestPdfPage>& pages) {
  // Objects: 1 catalog, 2 page tree, then per page: page, content, font.
  QList<QByteArray> objects;
  QByteArray kids;
  for (int i = 0; i < pages.size(); ++i) {
    // Page 0 takes objects 3 to 5, page 1 takes 6 to 8.
    const int pageObject = 3 + i * 3;
    kids += QByteArray::number(pageObject) + " 0 R ";
  }
  objects << "<< /Type /Catalog /Pages 2 0 R >>";
  objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
  for (int i = 0; i < pages.size(); ++i) {
    const TestPdfPage& page = pages[i];
    const int pageObject = 3 + i * 3;
    const QByteArray content = contentOf(page);
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width) + " " + number(page.height) +
                   "] /Resources << /Font << /F1 " + QByteArray::number(pageObject + 2) + " 0 R >> >> /Contents " +
                   QByteArray::number(pageObject + 1) + " 0 R >>";
    objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont " + baseFont(page.font) + " /Encoding /WinAnsiEncoding >>";
  }
  return writePdfObjects(objects);
}

QByteArray writePdfObjects(const QList<QByteArray>& objects) {
  QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number; the first is 15,
    // the length of the header.
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  // Cross-reference entries must be exactly 20 bytes, hence the padding to ten digits and the
  // space before the newline.
  for (const qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

TestPdfPage testPdfPageOfLines(const QStringList& lines, TestPdfFont font, double fontSize, double leading) {
  TestPdfPage page;
  page.font = font;
  page.fontSize = fontSize;
  // With the default height of 792 the baselines are 720, then 706 at leading 14; nothing starts a
  // new page.
  double y = page.height - 72;
  for (const QString& line : lines) {
    page.texts.append({.x = 72, .y = y, .text = line});
    y -= leading;
  }
  return page;
}

}  // namespace qv::test
