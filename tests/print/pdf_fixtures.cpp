/*
 * Builds PDF bytes in memory that tests can feed to code reading foreign documents. QPdfWriter
 * draws the plain pages; the object-stream and encrypted variants take existing bytes through one
 * shared libqpdf rewrite and differ in the writer setting they pass to it. The damaged variant
 * edits the bytes directly, since a rewrite would produce a valid cross-reference offset again.
 */
#include "print/pdf_fixtures.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace qv::test {

namespace {

QByteArray rewrite(const QByteArray& bytes, const std::function<void(QPDFWriter&)>& configure) {
  QPDF pdf;
  // libqpdf reads from this memory without taking a copy, so `bytes` has to live until the writer
  // is done.
  pdf.processMemoryFile("fixture", bytes.constData(), size_t(bytes.size()));
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // The settings must be made before write(), which produces the whole output.
  configure(writer);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  // Copies the data, because the buffer is freed when this function returns.
  return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

}  // namespace

QByteArray qpdfWriterPdf(const QString& label, int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner scope ends the painter first and then the writer, which completes the PDF in
    // `bytes` before it is returned.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
      if (i > 0) {
        // The size applies to the page that newPage() starts, so it is set first. From the third
        // page on it is Letter again.
        writer.setPageSize(QPageSize(i == 1 ? QPageSize::A5 : QPageSize::Letter));
        writer.newPage();
      }
      QFont font = painter.font();
      font.setPointSize(20);
      painter.setFont(font);
      painter.drawText(QPointF(72, 144), QStringLiteral("%1 page %2").arg(label).arg(i + 1));
    }
  }
  return bytes;
}

QByteArray objectStreamPdf(const QByteArray& bytes) {
  return rewrite(bytes, [](QPDFWriter& writer) { writer.setObjectStreamMode(qpdf_o_generate); });
}

QByteArray encryptedPdf(const QByteArray& bytes, const QString& userPassword, const QString& ownerPassword) {
  const std::string user = userPassword.toStdString();
  const std::string owner = ownerPassword.toStdString();
  return rewrite(bytes, [&](QPDFWriter& writer) {
    // The passwords are followed by the permissions, all granted, and the last flag encrypts the
    // metadata too.
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, true, true, true, true, true, qpdf_r3p_full,
                                     true);
  });
}

QByteArray damagedPdf(const QByteArray& bytes) {
  QByteArray out = bytes;
  // Readers start from the last startxref, so that is the one to break. The offset is the line
  // after the keyword, and both line ends must be there.
  const qsizetype at = out.lastIndexOf("startxref");
  const qsizetype number = out.indexOf('\n', at) + 1;
  const qsizetype end = out.indexOf('\n', number);
  out.replace(number, end - number, "999");
  return out;
}

}  // namespace qv::test
