#pragma once

// The print preview over the window root of the menu tests, with a fake
// print service and file dialogs, and builders that record each build.

#include "fakes/fake_file_dialog_facility.h"
#include "fakes/fake_print_service.h"
#include "menu/test_root.h"
#include "screens/print/print_preview_screen.h"
#include "settings/app_theme_choice.h"

#include <QPromise>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

// What the builders were asked and answer.
struct PrintBuildLog {
  struct Call {
    PrintPageFormat format;
    // None for the plain builder.
    std::optional<PrintRebuildOptions> options;
  };
  std::vector<Call> calls;
  PrintDocument answer;
  // Builds wait for release().
  bool hold = false;
  std::optional<QString> failure;
  std::vector<std::shared_ptr<QPromise<void>>> held;

  void release();
};

// A document of `pages` pages whose bytes the fake service reads back.
PrintDocument fakePrintDocument(int pages, std::optional<QString> text = std::nullopt,
                                std::optional<double> minBody = std::nullopt,
                                std::optional<double> maxBody = std::nullopt);

// The dark and the light theme that test images are drawn in.
struct PrintLook {
  AppThemeChoice choice;
  QString name;
};
const std::vector<PrintLook>& printLooks();

class PrintPreviewTest : public MenuTestRoot {
 public:
  void SetUp() override;
  void TearDown() override;

 protected:
  // A chart document: build and rebuild.
  PrintPreviewRequest chartRequest();
  // A stage sheet: build only, reflowing, with text.
  PrintPreviewRequest stageRequest();
  // An imported PDF chart: build only, not reflowing, no text.
  PrintPreviewRequest pdfRequest();

  // Opens the preview over the Songs tab and renders its first pages.
  PrintPreviewScreen* open(PrintPreviewRequest request);
  // Runs the render debounce and what it started.
  void render();
  QString message() const;
  // Puts the window in `look`'s theme.
  void useLook(const PrintLook& look);

  // The screen shown now, or null.
  PrintPreviewScreen* shownPreview() const;

  FakePrintService service;
  FakeFileDialogFacility files;
  std::shared_ptr<PrintBuildLog> builds = std::make_shared<PrintBuildLog>();
  std::unique_ptr<TempDir> saves;
  RegionSource region = [] { return std::optional<QString>(QStringLiteral("US")); };
};

}  // namespace qv::test
