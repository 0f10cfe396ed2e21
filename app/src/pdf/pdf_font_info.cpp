#include "pdf/pdf_font_info.h"

namespace qv {

void restorePlatformPdfiumFontInfo() {}

}  // namespace qv
