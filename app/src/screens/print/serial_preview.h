#pragma once

// The print preview's page view: turns the current document into page
// images through the print service, one render at a time. Requests are
// debounced by 180 ms; the newest request wins; the pages on screen are
// replaced only when a whole new set has arrived, so that until then the
// previous images stay (the body scales them to the new page width). While
// nothing is shown yet, the first set shows as its pages arrive, so that a
// long document's first page needs no wait for its last. Each page is
// encoded as PNG on a worker while the next one is rasterised.
//
// States:
//
//   idle ──raster()──▶ waiting ──180 ms──▶ rendering ──all pages or failure──▶ idle
//                       ▲   │                 │
//                       └───┘ raster()        └─ raster() meanwhile: one more render after it
//                                                 (waiting again once it ends)
//
// Every asynchronous step (the source's bytes, each page) checks that its
// generation is still the newest: the result of an overtaken render is
// dropped, its failure too, and its rasterisation cancelled. Destroying the
// view cancels the timer and the running rasterisation.
//
// Display: a centred progress ring while no pages have been shown, the
// failure ("Could not build the printable pages." + "\n" + the error)
// centred in place of the pages, else the pages view it was given.
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "print/print_document.h"
#include "screens/print/print_page_images.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace qv {

class PageRasterSequence;
class PrintService;

// The bytes of the document to show for a page format.
using PrintBytesSource = std::function<QCoro::Task<QByteArray>(PrintPageFormat format)>;

inline constexpr std::chrono::milliseconds kPrintRenderDebounce{180};

// "Could not build the printable pages." + "\n" + `error`.
QString printPagesFailureText(const QString& error);

class SerialPreview final : public QWidget {
 public:
  enum class State { idle, waiting, rendering };

  // `pagesView` (taken) shows the pages; `pagesChanged` hands it each new
  // set.
  SerialPreview(PrintService& service, PrintPageFormat format, PrintBytesSource source, double dpi, QWidget* pagesView,
                std::function<void(const PrintPages&)> pagesChanged, QWidget* parent = nullptr,
                OneShotTimers& timers = systemTimers());
  ~SerialPreview() override;

  // Each asks for a render; the resolution only when it changed.
  void setFormat(const PrintPageFormat& format);
  void setSource(PrintBytesSource source);
  void setResolution(double dpi);
  // A render request.
  void raster();

  State state() const;
  int generation() const { return generation_; }
  const PrintPages& shown() const { return shown_; }
  const std::optional<QString>& error() const { return error_; }
  // The text the failure view shows, empty when it is not shown.
  QString shownFailure() const;
  double resolution() const { return dpi_; }

 private:
  void scheduleRender();
  QCoro::Task<> render();
  void refreshDisplay();
  // Shows the pages encoded so far, in order, when there are more of them.
  void showEncodedPrefix(const QList<QSize>& sizes, const QList<QFuture<QByteArray>>& encodings, PrintPages& pages);

  PrintService& service_;
  OneShotTimers& timers_;
  PrintPageFormat format_;
  PrintBytesSource source_;
  double dpi_;
  std::function<void(const PrintPages&)> pagesChanged_;
  std::unique_ptr<OneShotTimer> timer_;
  int generation_ = 0;
  bool busy_ = false;
  PrintPages shown_;
  std::optional<QString> error_;
  std::shared_ptr<PageRasterSequence> running_;
  QStackedWidget* stack_;
  QWidget* progress_;
  QLabel* failure_;
  QWidget* pagesView_;
};

}  // namespace qv
