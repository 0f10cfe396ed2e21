#pragma once

// Imported-PDF fixtures made by other producers than the print writer:
// QPdfWriter pages, and libqpdf rewrites (object streams, passwords).

#include <QByteArray>
#include <QString>

namespace qv::test {

// `pages` pages from QPdfWriter, Letter but the second A5 when there are
// two or more; page i reads "<label> page <i+1>".
QByteArray qpdfWriterPdf(const QString& label, int pages);
// `bytes` rewritten by libqpdf with object streams.
QByteArray objectStreamPdf(const QByteArray& bytes);
// `bytes` encrypted by libqpdf with the passwords (AES-256).
QByteArray encryptedPdf(const QByteArray& bytes, const QString& userPassword, const QString& ownerPassword);
// `bytes` with its cross-reference offset broken, which libqpdf repairs.
QByteArray damagedPdf(const QByteArray& bytes);

}  // namespace qv::test
