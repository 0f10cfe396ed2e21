#pragma once

#include <functional>

namespace qv {

// Hands the PDF library the platform's default system-font lookup once per
// process. Called after every attempt to open a document (successful or
// not), wherever one is opened. The Qt PDF build reaches no font-info call
// of the library, so there is nothing to install here: fonts resolve
// through the build's own lookup, and this stays the one place where an
// engine that can install it does so. Never fails.
void restorePlatformPdfiumFontInfo();

// Tests: called by every restorePlatformPdfiumFontInfo, so that a test can
// count them; empty by default and after the process state reset.
std::function<void()>& pdfFontInfoRestoreHookForTesting();

}  // namespace qv
