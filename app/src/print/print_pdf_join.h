#pragma once

// Opening PDF files and joining the pages of several into one, through
// libqpdf in the PDF module: the page count of an imported PDF chart, and
// the setlist charts sheet made of printed pieces and imported files. Only
// pages travel (their content, resources and annotations, with the size and
// rotation they inherit); an imported file's outline, forms and scripts
// stay behind. Blocking calls: run them on a worker. While the module
// cannot be loaded they throw StateError "Couldn't load the PDF module:
// <reason>".

#include "print/pdf_module.h"
#include "print/print_document.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

// How long one open may take before the build gives up on it.
inline constexpr std::chrono::milliseconds kPrintPdfOpenLimit{20'000};

// Opens `bytes`; `description` names the file in libqpdf's messages. A file
// libqpdf repairs is accepted (its warnings make one debug line); one it
// cannot open throws StateError with libqpdf's message. Blocking.
using PrintPdfOpener = std::function<PrintPdfPtr(const QByteArray& bytes, const QString& description)>;

// The libqpdf opener of the process's PDF module.
PrintPdfPtr openPrintPdfWithQpdf(const QByteArray& bytes, const QString& description);

// How documents are opened: the opener and its time limit. Tests inject a
// short limit and an opener that blocks.
struct PrintPdfJoining {
  std::chrono::milliseconds openLimit = kPrintPdfOpenLimit;
  PrintPdfOpener opener = openPrintPdfWithQpdf;
};

// Opens `bytes` on a worker of its own and waits at most the limit: a late
// open fails with `The PDF chart "<title>" did not open within <n>
// seconds.`, and the document it opens later is closed on its worker.
// Blocking; the description is `title` + ".pdf".
PrintPdfPtr openPrintPdf(const QByteArray& bytes, const QString& title, const PrintPdfJoining& joining = {});

int printPdfPageCount(const PrintPdf& pdf);

// The pages of every document in order, as one new PDF file. Blocking.
QByteArray joinPrintPdfs(const std::vector<PrintPdfPtr>& documents);

// How many libqpdf documents are open in the process. Tests only.
int printPdfLiveDocuments();

// One piece alone as it is; several opened in order and joined: the result
// has `bytes` and `pageCount` only. `titles` name the pieces in messages
// ("piece <n>" without). Every document opened or made is closed before the
// result or the failure leaves. Blocking.
PrintDocument mergeChartDocumentsNow(const std::vector<PrintDocument>& pieces, const PrintPdfJoining& joining = {},
                                     const std::vector<QString>& titles = {});

// mergeChartDocumentsNow on a worker.
QCoro::Task<PrintDocument> mergeChartDocuments(std::vector<PrintDocument> pieces, PrintPdfJoining joining = {});

// An imported PDF chart as a print: its bytes and page count, no text and
// no body sizes. Opened on a worker; `title` names it in messages.
QCoro::Task<PrintDocument> printDocumentOfPdf(QByteArray bytes, QString title = QStringLiteral("PDF chart"),
                                              PrintPdfJoining joining = {});

}  // namespace qv
