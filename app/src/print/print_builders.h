#pragma once

// What the print preview is handed: a builder of the document for a page
// format, or a rebuild that also takes the chart options the preview
// offers. The preview rasterises `PrintDocument::bytes` itself.

#include "print/print_document.h"
#include "settings/print_page_settings.h"

#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

namespace qv {

// The chart options the preview changes between builds.
struct PrintRebuildOptions {
  bool showChords = true;
  // None is automatic.
  std::optional<double> bodySize = std::nullopt;
  bool inlineChords = false;
  bool chordShading = false;
  // 0 automatic, 1 or 2.
  int columns = 1;
  PrintLineSpacing lineSpacing = PrintLineSpacing::compact;

  bool operator==(const PrintRebuildOptions& other) const = default;
};

// A document for a page format (PrintPageFormat::letter() or a4() through
// printPageFormat): the stage sheet, an imported PDF chart.
using PrintBuild = std::function<QCoro::Task<PrintDocument>(PrintPageFormat format)>;
// A document for a page format and chart options: a chart, a setlist's
// charts.
using PrintRebuild = std::function<QCoro::Task<PrintDocument>(PrintPageFormat format, PrintRebuildOptions options)>;

}  // namespace qv
