#pragma once

// The print preview: the one screen through which a document is printed,
// saved as PDF or saved as text. The caller hands over how to build the
// document; the screen shows its pages (PrintPreviewBody), offers the page
// and chord options that the document allows, builds the document again
// after each change, and prints it through the print service or saves it
// through the save dialog. The bar and the commands: print_bar.h,
// print_commands.cpp.
//
// Builds overlap when options change quickly: each change starts a new
// build under a new generation, and only the newest build's outcome sets
// the page count. The print job and the save dialogs use the document that
// was current when they started. A build still running when the screen
// closes finishes unobserved.
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "menu/commands.h"
#include "print/print_builders.h"
#include "print/print_document.h"
#include "repositories/settings_repository.h"
#include "screens/print/print_service.h"
#include "settings/print_page_settings.h"

#include <qcoro/qcorotask.h>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class PrintBarView;
class PrintPreviewBody;
class ScreenShortcuts;

// What showPrintPreview takes.
struct PrintPreviewRequest {
  // Shown as "Print · " + title.
  QString title;
  // The base of the suggested file names and the print job's name.
  QString fileName;
  PrintBuild build;
  // Only for documents laid out from chart text; empty otherwise.
  PrintRebuild rebuild;
  bool showChords = true;
  bool inlineChords = false;
  bool chordShading = false;
  // Where changed page options are stored; none keeps them for this screen.
  std::shared_ptr<const SettingsRepository> settings;
  // The document can be laid out again for another paper and margins.
  bool reflows = true;
  // The document holds chart text (columns, margins, line spacing apply).
  bool hasText = true;
};

inline const QString kPrintPreviewScreenName = QStringLiteral("Print Preview");

class PrintPreviewScreen final : public QWidget {
 public:
  PrintPreviewScreen(PrintPreviewRequest request, PrintPageSettings pageSettings, PrintPreviewServices services,
                     QWidget* parent = nullptr, OneShotTimers& timers = systemTimers());
  ~PrintPreviewScreen() override;

  // The current options.
  PrintPaper paper() const { return paper_; }
  PrintMargins margins() const { return margins_; }
  PrintColumns columns() const { return columns_; }
  PrintLineSpacing lineSpacing() const { return lineSpacing_; }
  bool chordsShown() const { return showChords_; }
  bool chordsInline() const { return inline_; }
  bool chordsShaded() const { return shaded_; }
  double zoom() const { return zoom_; }
  std::optional<double> bodySize() const { return bodySize_; }
  int pageCount() const { return pageCount_; }
  // The newest finished document, none while it builds or when it failed.
  const std::optional<PrintDocument>& lastDocument() const { return lastDocument_; }
  int generation() const { return generation_; }
  const PrintPreviewRequest& request() const { return request_; }

  // A rebuild was given.
  bool rerenders() const { return static_cast<bool>(request_.rebuild); }
  // Columns and line spacing apply.
  bool hasColumns() const { return rerenders() && request_.reflows && request_.hasText; }
  // Margins apply.
  bool hasMargins() const { return request_.reflows && request_.hasText; }
  // 1 or 2, or 0 for automatic; 1 unless columns apply.
  int columnCount() const;
  PrintPageFormat format() const;

  // The operations of the bar, the menu and the keys.
  void setZoom(double zoom);
  void toggleChords();
  void toggleInline();
  void toggleShading();
  void changeSize(int step);
  void resetSize();
  void setPaper(PrintPaper paper);
  void setMargins(PrintMargins margins);
  void setColumns(PrintColumns columns);
  void setLineSpacing(PrintLineSpacing spacing);
  // The bar's Save at `anchor`: save as PDF at once without a rebuild, else
  // the small menu of "Save as PDF..." and "Save as text...".
  void save(QWidget* anchor);
  QCoro::Task<> savePdf();
  QCoro::Task<> saveText();
  QCoro::Task<> print();

  // The commands, built afresh (print_commands.cpp).
  std::vector<Command> commands();

  PrintPreviewBody* body() const { return body_; }
  PrintBarView* bar() const { return bar_; }
  const PrintPreviewServices& services() const { return services_; }
  ScreenShortcuts* shortcuts() const { return shortcuts_; }
  // The vertical scroll keys' handler: true when it scrolled.
  bool handleScrollKey(const QKeyEvent& event);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QFuture<PrintDocument> buildDocument(const PrintPageFormat& format, const PrintRebuildOptions& options) const;
  PrintRebuildOptions currentOptions() const;
  void rebuild();
  QCoro::Task<> resolvePageCount();
  void storeOption(std::function<QCoro::Task<>(std::shared_ptr<const SettingsRepository>)> write);
  void refreshBar();
  std::vector<ShortcutEntry> shortcutRows();

  PrintPreviewRequest request_;
  PrintPreviewServices services_;
  OneShotTimers& timers_;
  PrintPaper paper_;
  PrintMargins margins_;
  PrintColumns columns_;
  PrintLineSpacing lineSpacing_;
  bool showChords_;
  bool inline_;
  bool shaded_;
  double zoom_ = 1.0;
  std::optional<double> bodySize_;
  QFuture<PrintDocument> document_;
  std::optional<PrintDocument> lastDocument_;
  int pageCount_ = 0;
  int generation_ = 0;
  PrintBarView* bar_ = nullptr;
  PrintPreviewBody* body_ = nullptr;
  ScreenShortcuts* shortcuts_ = nullptr;
};

// Opens the print preview over `context` as a full page and completes once
// it is open (not when it closes). The page options are read from
// `request.settings` when the document reflows (the region's paper
// without a repository; Letter, standard margins, one column, compact
// spacing when it does not reflow). The print service is the nearest
// PrintServiceScope's; throws StateError without one. Nothing opens when
// `context` went while the options were read.
QCoro::Task<> showPrintPreview(QWidget* context, PrintPreviewRequest request, RegionSource region = deviceRegion);

}  // namespace qv
