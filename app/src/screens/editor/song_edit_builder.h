#pragma once

// The song editor as the program builds it: the real write steps, the tags
// work's dialog and colour steps, and the seams of later work left inert.
//
// Thread: the UI thread.

#include "screens/editor/chart_lookup.h"
#include "ui/library_screens.h"

#include <memory>

namespace qv {

class PdfEngine;

// `pdfEngine` reads imported PDFs; none: each editor makes its own.
SongEditScreenBuilder songEditScreenBuilder(ChartLookupOptions lookup = {}, std::shared_ptr<PdfEngine> pdfEngine = {});

}  // namespace qv
