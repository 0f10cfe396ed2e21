#pragma once

// libqpdf behind the PDF module: opening a PDF file (a file libqpdf repairs
// is accepted, its warnings make one debug line) and joining the pages of
// opened files into a new one. Blocking; any thread, one document at a time.

#include "print/pdf_module.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace qv {

// Throws StateError with libqpdf's message when it cannot open `bytes`;
// `description` names the file in that message.
PrintPdfPtr openWithQpdf(const QByteArray& bytes, const QString& description);
// `documents` come from openWithQpdf.
QByteArray joinWithQpdf(const std::vector<PrintPdfPtr>& documents);
// How many libqpdf documents are open.
int liveQpdfDocuments();

}  // namespace qv
