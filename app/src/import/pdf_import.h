#pragma once

#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace qv {

class PdfEngine;
struct PdfPageText;

// The one failure of PDF text extraction; message() is for the user.
class PdfNoTextLayerException : public QvError {
 public:
  using QvError::QvError;
};

// The kind of PdfNoTextLayerException for a file that does not open as a
// PDF (or whose pages cannot be listed) within the engine's limit; its
// message is pdfUnreadableMessage(). The batch import refuses such a file
// instead of keeping it as a PDF chart.
class PdfUnreadableException : public PdfNoTextLayerException {
 public:
  using PdfNoTextLayerException::PdfNoTextLayerException;
};

// "Couldn't read this PDF - it may be corrupted or password-protected."
QString pdfUnreadableMessage();
// "This PDF doesn't have a text layer, so it can't be converted - it's likely
// a scanned or photographed chart, which Quorvella can't read yet."
QString pdfNoTextLayerMessage();

// What the importing screen does with a PDF.
enum class PdfImportDefault { choose, convert, keepPdf };

// The rebuilt text of a document (trimmed) and its number of pages, pages
// whose text was skipped included.
struct PdfTextExtraction {
  int pageCount = 0;
  QString text;
};

// Pages past this are counted but not read: a chart fills a few, and a
// hostile file of a million empty pages would hold the import for minutes.
inline constexpr int kMaxPdfTextPages = 2'000;

// How many pages extraction reads.
struct PdfTextLimits {
  int pages = kMaxPdfTextPages;
};

// The text layer of a PDF, page by page, each printed line one text line and
// each piece of text at its printed column. Fails with
// PdfUnreadableException when the bytes do not open or their pages cannot
// be listed within the engine's limits, and with PdfNoTextLayerException
// (pdfNoTextLayerMessage()) when fewer than 20 characters come out. A page
// that fails is left out; a page whose job the engine ended (its limit
// passed, or it brought the worker down) ends the extraction with the pages
// before it; pages past limits.pages are not read. The document is closed on
// every path. UI thread; `engine` must outlive the task.
QCoro::Task<PdfTextExtraction> extractPdfText(PdfEngine& engine, QByteArray bytes, PdfTextLimits limits = {});

// extractPdfText's text alone.
QCoro::Task<QString> extractPdfChartText(PdfEngine& engine, QByteArray bytes, PdfTextLimits limits = {});

// One page's structured text rebuilt as lines and columns; "" when the page
// shows no visible text.
QString reconstructPageText(const PdfPageText& page);

// The first page rendered 900 pixels wide, its height following the page's
// aspect ratio; a null image when the bytes do not open, the document has no
// pages or the render failed, each within the engine's limits. UI thread;
// `engine` must outlive the task.
QCoro::Task<QImage> renderPdfFirstPage(PdfEngine& engine, QByteArray bytes);

}  // namespace qv
