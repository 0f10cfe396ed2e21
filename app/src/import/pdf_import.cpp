#include "import/pdf_import.h"

#include "import/spatial_text.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_font_info.h"
#include "pdf/pdf_page_text.h"
#include "pdf/pdf_wait.h"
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

// Opens `bytes`, within `limit` when there is one; a document whose open
// finishes later is closed then, by the engine. Nothing when the bytes do
// not open (in time). Restores the font information after the attempt,
// whatever came of it.
QCoro::Task<std::optional<PdfDocumentId>> openWithin(PdfEngine& engine, QByteArray bytes,
                                                     std::optional<std::chrono::milliseconds> limit) {
  std::optional<PdfDocumentId> document;
  try {
    QFuture<PdfDocumentId> job = engine.open(std::move(bytes));
    if (limit) {
      auto opening = awaitPdfJob(job, *limit);
      document = co_await opening;
      if (!document) engine.abandonOpen(job);
    } else {
      document = co_await job;
    }
  } catch (const std::exception&) {
    document.reset();
  }
  restorePlatformPdfiumFontInfo();
  co_return document;
}

// The page loop of an open document.
QCoro::Task<PdfTextExtraction> readPages(PdfEngine& engine, PdfDocumentId document, PdfTextLimits limits) {
  const std::chrono::milliseconds limit = limits.page;
  auto counting = awaitPdfJob(engine.pageCount(document), limit);
  const std::optional<int> counted = co_await counting;
  const int pageCount = counted.value_or(0);
  const int pagesToRead = std::min(pageCount, limits.pages);
  QString text;
  for (int page = 0; page < pagesToRead; ++page) {
    std::optional<PdfPageText> structured;
    try {
      auto reading = awaitPdfJob(engine.pageText(document, page), limit);
      structured = co_await reading;
      if (!structured) break;  // a slow page ends the extraction with the pages before it
    } catch (const std::exception&) {
      continue;  // a page that cannot be read is left out
    }
    QString pageText;
    try {
      pageText = reconstructPageText(*structured);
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
  auto opening = openWithin(engine, std::move(bytes), limits.open);
  const std::optional<PdfDocumentId> document = co_await opening;
  if (!document) throw PdfNoTextLayerException(pdfUnreadableMessage());
  std::exception_ptr failure;
  PdfTextExtraction result;
  try {
    auto reading = readPages(engine, *document, limits);
    result = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  // Not awaited: behind a page past its limit the close waits for the
  // engine's thread, and the queue runs it before any later job anyway.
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
  auto opening = openWithin(engine, std::move(bytes), std::nullopt);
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
