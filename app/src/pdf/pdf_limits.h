#pragma once

#include <QtGlobal>
#include <chrono>

namespace qv {

// How long a job of the PDF engine may take before the engine ends its
// worker: opening a document (and listing its pages), one page's text, one
// page's image. A hostile file can hold the library forever.
inline constexpr std::chrono::milliseconds kPdfOpenLimit{20'000};
inline constexpr std::chrono::milliseconds kPdfPageTextLimit{20'000};
inline constexpr std::chrono::milliseconds kPdfRenderLimit{20'000};

struct PdfJobLimits {
  // open, pageCount and pagePointSizes
  std::chrono::milliseconds open = kPdfOpenLimit;
  // pageText
  std::chrono::milliseconds text = kPdfPageTextLimit;
  // render
  std::chrono::milliseconds render = kPdfRenderLimit;
};

// The worker's address space: a decompression bomb ends its job, not the
// machine. The worker itself takes about 100 MiB of it; a page of a chart
// needs a few more, a rendered page at most tens.
inline constexpr qint64 kPdfWorkerAddressSpace = qint64(512) << 20;

// The largest file openFile reads: what import stores at most.
inline constexpr qint64 kPdfMaxFileBytes = qint64(64) << 20;

// The longest side, in pixels, of an image the engine renders. A page of an
// extreme shape (3 by 14,400 points is a valid page) rendered 900 pixels
// wide would otherwise ask for gigabytes.
inline constexpr int kPdfMaxRenderSide = 16'384;

}  // namespace qv
