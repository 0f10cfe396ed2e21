#include "import/pdf_import.h"

#include "import/spatial_text.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_errors.h"
#include "pdf/pdf_font_info.h"
#include "pdf/pdf_page_text.h"
#include "pdf/pdfium_chart_renderer.h"

#include <qcoro/qcorofuture.h>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

namespace qv {
namespace {

constexpr int kMinTextLength = 20;
constexpr double kDefaultCharWidth = 6.0;
constexpr int kPreviewWidth = 900;

// Opens `bytes` within the engine's limit; nothing when they do not open.
// Restores the font information after the attempt, whatever came of it.
QCoro::Task<std::optional<PdfDocumentId>> openPdfBytes(PdfEngine& engine, QByteArray bytes) {
  std::optional<PdfDocumentId> document;
  try {
    auto opening = engine.open(std::move(bytes));
    document = co_await opening;
  } catch (const std::exception&) {
    document.reset();
  }
  restorePlatformPdfiumFontInfo();
  co_return document;
}

// The page loop of an open document. A document whose pages cannot be
// listed counts as one that did not open.
QCoro::Task<PdfTextExtraction> readPages(PdfEngine& engine, PdfDocumentId document, PdfTextLimits limits) {
  int pageCount = 0;
  try {
    auto counting = engine.pageCount(document);
    pageCount = co_await counting;
  } catch (const std::exception&) {
    throw PdfUnreadableException(pdfUnreadableMessage());
  }
  const int pagesToRead = std::min(pageCount, limits.pages);
  QString text;
  for (int page = 0; page < pagesToRead; ++page) {
    PdfPageText structured;
    try {
      auto reading = engine.pageText(document, page);
      structured = co_await reading;
    } catch (const PdfJobEndedError&) {
      // Past its limit, or it brought the worker down: the pages before it
      // make the result, rather than a restart per hostile page.
      break;
    } catch (const std::exception&) {
      continue;  // a page that cannot be read is left out
    }
    QString pageText;
    try {
      pageText = reconstructPageText(structured);
    } catch (const std::exception&) {
      continue;
    }
    if (pageText.isEmpty()) continue;
    // Hostile pages, each within its own bound, still must not add up without end.
    if (text.size() + 1 + pageText.size() > kMaxPositionedTextLength) break;
    if (!text.isEmpty()) text += u'\n';
    text += pageText;
  }
  PdfTextExtraction result{.pageCount = pageCount, .text = text.trimmed()};
  co_return result;
}

// Queues the release of `document`; a failure of it is ignored, as nothing
// could be done about it.
void closeQuietly(PdfEngine& engine, PdfDocumentId document) { engine.close(document); }

}  // namespace

QString pdfUnreadableMessage() {
  return QStringLiteral("Couldn't read this PDF - it may be corrupted or password-protected.");
}

QString pdfNoTextLayerMessage() {
  return QStringLiteral(
      "This PDF doesn't have a text layer, so it can't be converted - it's likely a scanned or photographed chart, "
      "which Quorvella can't read yet.");
}

QCoro::Task<PdfTextExtraction> extractPdfText(PdfEngine& engine, QByteArray bytes, PdfTextLimits limits) {
  auto opening = openPdfBytes(engine, std::move(bytes));
  const std::optional<PdfDocumentId> document = co_await opening;
  if (!document) throw PdfUnreadableException(pdfUnreadableMessage());
  std::exception_ptr failure;
  PdfTextExtraction result;
  try {
    auto reading = readPages(engine, *document, limits);
    result = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  // Not awaited: the engine runs it before any later job anyway.
  closeQuietly(engine, *document);
  if (failure) std::rethrow_exception(failure);
  if (result.text.size() < kMinTextLength) throw PdfNoTextLayerException(pdfNoTextLayerMessage());
  co_return result;
}

QCoro::Task<QString> extractPdfChartText(PdfEngine& engine, QByteArray bytes, PdfTextLimits limits) {
  auto extracting = extractPdfText(engine, std::move(bytes), limits);
  const PdfTextExtraction extraction = co_await extracting;
  co_return extraction.text;
}

QString reconstructPageText(const PdfPageText& page) {
  std::vector<double> distances;
  QList<PositionedToken> tokens;
  for (const PdfTextFragment& fragment : page.fragments) {
    const QString text = page.fullText.mid(fragment.start, fragment.length);
    if (text.trimmed().isEmpty()) continue;
    for (qsizetype i = 1; i < fragment.charBoxes.size(); ++i) {
      const auto& earlier = fragment.charBoxes[i - 1];
      const auto& later = fragment.charBoxes[i];
      if (!earlier || !later) continue;
      const double d = later->left - earlier->left;
      if (std::isfinite(d) && d > 0) distances.push_back(d);
    }
    tokens.append({.text = text, .x = fragment.bounds.left, .y = -fragment.bounds.top});
  }
  if (tokens.isEmpty()) return QString();
  const double charWidth = median(distances).value_or(kDefaultCharWidth);
  return reconstructPositionedText(tokens, charWidth);
}

QCoro::Task<QImage> renderPdfFirstPage(PdfEngine& engine, QByteArray bytes) {
  auto opening = openPdfBytes(engine, std::move(bytes));
  const std::optional<PdfDocumentId> document = co_await opening;
  if (!document) co_return QImage();
  std::shared_ptr<PdfiumChartRenderer> renderer;
  try {
    auto wrapping = PdfiumChartRenderer::over(engine, *document);
    renderer = co_await wrapping;
  } catch (const std::exception&) {
    co_return QImage();  // the document could not be read; it was closed
  }
  QImage image;
  std::exception_ptr failure;
  try {
    if (renderer->pageCount() > 0) {
      auto rendering = renderer->renderPage(0, kPreviewWidth);
      image = co_await rendering;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  auto disposing = renderer->dispose();
  co_await disposing;
  if (failure) std::rethrow_exception(failure);
  co_return image;
}

}  // namespace qv
