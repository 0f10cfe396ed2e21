#pragma once

// The print preview's body: the document's pages as images, one below the
// other, centred on the surface colour, at the page width the zoom gives
// (print_page_geometry.h). When the page width or the page set changes, the
// reader stays on the same fraction of the same page. Ctrl + wheel and a
// pinch zoom (through `onZoom`; the screen rounds); while Ctrl is held the
// wheel never scrolls. With more than one page a fast-scroll area shows
// the page numbers "1", "2", ….
//
// The vertical scroll position belongs to the screen's scroll keys as well
// (scrollArea()).
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "screens/print/serial_preview.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace qv {

class ChartGestureLayer;
class FastScrollArea;
class PrintPageGeometry;
class PrintPageDecoder;
class PrintPagesCanvas;

class PrintPreviewBody final : public QWidget {
 public:
  PrintPreviewBody(PrintService& service, PrintPageFormat format, PrintBytesSource source, double zoom,
                   std::function<void(double)> onZoom, QWidget* parent = nullptr,
                   OneShotTimers& timers = systemTimers());
  ~PrintPreviewBody() override;

  void setFormat(const PrintPageFormat& format);
  void setSource(PrintBytesSource source);
  void setZoom(double zoom);
  double zoom() const { return zoom_; }

  QScrollArea* scrollArea() const { return scroll_; }
  SerialPreview* pageView() const { return preview_; }
  // The pages' scrolled content (max(width, page width + 24) wide).
  QWidget* pagesContent() const;
  qreal pageWidth() const { return pageWidth_; }
  // None before the first pages are shown.
  const PrintPageGeometry* geometry() const { return geometry_.get(); }
  // Only while more than one page is shown.
  FastScrollArea* fastScrollArea() const { return fastScroll_; }
  const QStringList& pageLabels() const { return *labels_; }
  // Whether every page in sight is drawn from its own decoded image.
  bool visiblePagesDecoded() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  int contentWidth() const;
  void takePages(const PrintPages& pages);
  void rebuildGeometry();
  void placeFastScroll(int pageCount);

  PrintPageFormat format_;
  double zoom_;
  std::function<void(double)> onZoom_;
  OneShotTimers& timers_;
  qreal pageWidth_ = 1;
  PrintPages pages_;
  qreal geometryWidth_ = -1;
  std::shared_ptr<const PrintPageGeometry> geometry_;
  std::shared_ptr<const QStringList> labels_ = std::make_shared<QStringList>();
  QScrollArea* scroll_;
  PrintPageDecoder* decoder_;
  PrintPagesCanvas* canvas_;
  QWidget* holder_;
  QVBoxLayout* holderLayout_;
  FastScrollArea* fastScroll_ = nullptr;
  ChartGestureLayer* gestures_;
  SerialPreview* preview_;
};

}  // namespace qv
