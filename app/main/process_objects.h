#pragma once

// The process-wide objects that code below app/main is handed: they are
// resolved here, once, and passed down as arguments.

#include <memory>

namespace qv {

class LibraryArtSizeHolder;
class NavigatorKey;
class PdfEngine;
class PrintService;
class ReportsPreference;
class UnsavedChangesGuard;

// The reports switch over the process's preferences. Created on first use,
// never destroyed. UI thread.
ReportsPreference& processReportsPreference();

// The key of the root view's navigator, with the debug label "app
// navigator"; the exit question finds the open pages through it. Created
// on first use, never destroyed. UI thread.
NavigatorKey& appNavigatorKey();

// The leave checks of the screens with unsaved changes, which quitting asks
// first. Created on first use, never destroyed; emptied after every test.
// UI thread.
UnsavedChangesGuard& processUnsavedChangesGuard();

// The process's PDF engine (its worker starts on first use) and the print
// service over it, QPrintDialog and QPrinter. Created on first use, never
// destroyed. UI thread.
std::shared_ptr<PdfEngine> processPdfEngine();
PrintService& processPrintService();
// The library's art size over the process's preferences: a plain
// controller (step 6, not explicit) until the start-up step "Library art
// size initialization" puts the loaded one in its place. Created on first
// use, never destroyed; a fresh plain controller after every test. UI
// thread.
LibraryArtSizeHolder& processLibraryArtSize();

}  // namespace qv
