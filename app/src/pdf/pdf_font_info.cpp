/*
 * Runs the installed hook, or does nothing while it is empty; the process state reset empties it.
 */
#include "pdf/pdf_font_info.h"

#include "core/process_state.h"

namespace qv {
namespace {

const ProcessStateReset kPdfFontInfoHookReset([] { pdfFontInfoRestoreHookForTesting() = {}; });

}  // namespace

void restorePlatformPdfiumFontInfo() {
  if (const auto& hook = pdfFontInfoRestoreHookForTesting()) hook();
}

std::function<void()>& pdfFontInfoRestoreHookForTesting() {
  // Built on first call, so use during another file's static initialisation still finds it
  // constructed.
  static std::function<void()> hook;
  return hook;
}

}  // namespace qv
