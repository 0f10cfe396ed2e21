/*
 * Creates the shared objects lazily, each in a function-local static that points to the heap.
 * Nothing deletes them, so no destructor runs at exit in an order that could break an object still
 * in use. Accessors that need another shared object call its accessor during their own
 * initialisation, which fixes the creation order.
 */
#include "main/process_objects.h"

#include "analytics/reports_preference.h"
#include "core/process_state.h"
#include "keyboard/unsaved_changes_guard.h"
#include "pdf/pdf_engine.h"
#include "screens/print/print_service_qt.h"
#include "settings/shared_preferences.h"
#include "ui/foundation/navigator.h"
#include "ui/library/library_art_size.h"

namespace qv {

ReportsPreference& processReportsPreference() {
  static ReportsPreference* preference = new ReportsPreference(processPreferences());  // lives as long as the process
  return *preference;
}

NavigatorKey& appNavigatorKey() {
  static auto* key = new NavigatorKey(QStringLiteral("app navigator"));
  return *key;
}

UnsavedChangesGuard& processUnsavedChangesGuard() {
  static auto* guard = new UnsavedChangesGuard;
  return *guard;
}

std::shared_ptr<PdfEngine> processPdfEngine() {
  // The static keeps one reference for good, so the engine outlives every copy handed out.
  static auto* engine = new std::shared_ptr<PdfEngine>(std::make_shared<PdfEngine>());
  return *engine;
}

PrintService& processPrintService() {
  static auto* service = new QtPrintService(processPdfEngine());
  return *service;
}
LibraryArtSizeHolder& processLibraryArtSize() {
  static auto* holder = new LibraryArtSizeHolder(processPreferences());
  return *holder;
}

const ProcessStateReset kResetLibraryArtSize([] {
  // Only the controller inside the holder is swapped, so references to the holder stay valid.
  processLibraryArtSize().replace(std::make_unique<LibraryArtSizeController>(processPreferences()));
});

// Put back after every test (core/process_state.h).
const ProcessStateReset kResetGuardAfterEachTest([] { processUnsavedChangesGuard().resetForTesting(); });

}  // namespace qv
