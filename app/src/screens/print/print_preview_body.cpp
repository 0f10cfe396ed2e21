/*
 * Shows the document's pages in a scrolled canvas and keeps their layout, raster resolution and
 * reading position in step with width and zoom. Finished pages arrive from the serial preview in
 * takePages, go to the decoder and lead to a new geometry, which the canvas and the fast-scroll
 * area share. Painting asks the decoder for images, and a finished decode repaints the canvas.
 * Zoom gestures are only reported through the callback; the new zoom takes effect when setZoom is
 * called.
 */
#include "screens/print/print_preview_body.h"

#include "keyboard/keyboard_state.h"
#include "screens/print/print_page_geometry.h"
#include "screens/print/print_page_images.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/fast_scroll_area.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qv {

// A soft black shadow 3 pixels below the sheet, blurred over 5: rings
// around it, each drawn only where the sheet does not cover it, so that a
// page costs its border and not its area.
void paintSheetShadow(QPainter& painter, const QRectF& sheet) {
  // The rings overlap and their faint black adds up, so beside and below the sheet the shadow is
  // darkest at the edge and fades outwards. It must be painted before the sheet.
  const QColor ring(0, 0, 0, 10);
  for (int spread = 5; spread >= 1; --spread) {
    const QRectF outer = sheet.translated(0, 3).adjusted(-spread, -spread, spread, spread);
    painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), sheet.top() - outer.top()), ring);
    painter.fillRect(QRectF(outer.left(), sheet.bottom(), outer.width(), outer.bottom() - sheet.bottom()), ring);
    painter.fillRect(QRectF(outer.left(), sheet.top(), sheet.left() - outer.left(), sheet.height()), ring);
    painter.fillRect(QRectF(sheet.right(), sheet.top(), outer.right() - sheet.right(), sheet.height()), ring);
  }
}

// The pages drawn where the geometry puts them: only those the paint
// touches, each a white sheet with a shadow, its image (decoded on demand)
// stretched to the sheet without smoothing.
class PrintPagesCanvas final : public QWidget {
 public:
  PrintPagesCanvas(PrintPageDecoder& decoder, QWidget* parent) : QWidget(parent), decoder_(decoder) {
    setObjectName(QStringLiteral("print-pages"));
  }

  void show(std::shared_ptr<const PrintPageGeometry> geometry) {
    geometry_ = std::move(geometry);
    update();
  }
  const PrintPageGeometry* geometry() const { return geometry_.get(); }
  // The sheet of page `index` in the canvas.
  QRectF sheetRect(int index) const {
    const qreal p = geometry_->pageWidth();
    // A page's slot in the offsets includes the 12 pixel gap; half of it goes above the sheet and
    // half below, so a slot starting at 8 has its sheet at 14.
    const qreal top = geometry_->offsets()[static_cast<size_t>(index)] + kPrintPageGap / 2;
    return {(width() - p) / 2, top, p, geometry_->imageHeight(index)};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), themeForPainting(this).scheme.surface);
    if (!geometry_) return;
    const int count = geometry_->itemCount();
    // The search starts 12 pixels early because a shadow leaves its own slot: it reaches 3 + 5 = 8
    // below the sheet, while the slot ends 6 below it. Without this, repainting a strip at the top
    // of a page would lose the 2 pixels of its neighbour's shadow.
    const int first = geometry_->pageAt(event->rect().top() - kPrintPageGap);
    for (int index = first; index < count; ++index) {
      const QRectF sheet = sheetRect(index);
      if (sheet.top() > event->rect().bottom()) break;
      paintSheetShadow(painter, sheet);
      painter.fillRect(sheet, Qt::white);
      const QImage image = decoder_.imageFor(index);
      if (!image.isNull()) painter.drawImage(sheet, image);
    }
  }

 private:
  PrintPageDecoder& decoder_;
  std::shared_ptr<const PrintPageGeometry> geometry_;
};

// The order of construction matters: the canvas keeps a reference to the decoder, the gesture
// layer wraps the scroll area's holder, and the preview is given the gesture layer. The closing
// relayout replaces the provisional resolution of 72 with one that fits the page width.
PrintPreviewBody::PrintPreviewBody(PrintService& service, PrintPageFormat format, PrintBytesSource source, double zoom,
                                   std::function<void(double)> onZoom, QWidget* parent, OneShotTimers& timers)
    : QWidget(parent), format_(format), zoom_(zoom), onZoom_(std::move(onZoom)), timers_(timers) {
  setObjectName(QStringLiteral("print-preview-body"));
  holder_ = new QWidget();
  holderLayout_ = new QVBoxLayout(holder_);
  holderLayout_->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(holder_);
  scroll_->setObjectName(QStringLiteral("print-pages-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  // The callback reads canvas_ when it runs, not now. That works because a decode begins with a
  // request from the canvas, which exists by then.
  decoder_ = new PrintPageDecoder([this] { canvas_->update(); }, this);
  canvas_ = new PrintPagesCanvas(*decoder_, scroll_);
  scroll_->setWidget(canvas_);
  // Wheel and resize events of a scroll area arrive at its viewport, so the filter has to sit
  // there.
  scroll_->viewport()->installEventFilter(this);
  holderLayout_->addWidget(scroll_);

  ChartGestureLayer::Callbacks gestures;
  gestures.currentScale = [this] { return zoom_; };
  gestures.onScale = [this](qreal scale) {
    if (onZoom_) onZoom_(scale);
  };
  gestures.onFitsChanged = [](bool) {};
  gestures_ = new ChartGestureLayer(holder_, scroll_, std::nullopt, std::move(gestures), nullptr, timers_);

  preview_ = new SerialPreview(
      service, format_, std::move(source), 72, gestures_, [this](const PrintPages& pages) { takePages(pages); }, this,
      timers_);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  // A window narrower than the pages' controls still lays the pages out.
  fill->setSizeConstraint(QLayout::SetNoConstraint);
  fill->addWidget(preview_);
  relayout();
}

PrintPreviewBody::~PrintPreviewBody() = default;

// The paper's width enters the resolution, so a new format needs a relayout even when the page
// width on screen stays the same.
void PrintPreviewBody::setFormat(const PrintPageFormat& format) {
  format_ = format;
  preview_->setFormat(format);
  relayout();
}

void PrintPreviewBody::setSource(PrintBytesSource source) { preview_->setSource(std::move(source)); }

void PrintPreviewBody::setZoom(double zoom) {
  if (zoom == zoom_) return;
  zoom_ = zoom;
  relayout();
}

QWidget* PrintPreviewBody::pagesContent() const { return canvas_; }

void PrintPreviewBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool PrintPreviewBody::eventFilter(QObject* watched, QEvent* event) {
  // The pages stay centred in whatever width the view gets.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && !pages_.isEmpty()) {
    canvas_->resize(contentWidth(), canvas_->height());
  }
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Returning true below keeps the event from the scroll area, so the pages do not scroll while
    // they zoom. The event is consumed even without a zoom callback.
    if ((wheel->modifiers() & Qt::ControlModifier) || isPrimaryModifierPressed()) {
      // Towards the user (y <= 0 in Qt's terms) zooms out.
      if (onZoom_) onZoom_(wheel->angleDelta().y() <= 0 ? zoom_ - 0.1 : zoom_ + 0.1);
      wheel->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The resolution is passed on at each call, but the geometry is rebuilt only for a new page width.
// At zoom 1, shrinking the body from 1000 to 900 leaves the width at 736, so the canvas is merely
// resized to keep the pages centred. geometryWidth_ starts at -1, which no page width equals.
void PrintPreviewBody::relayout() {
  pageWidth_ = printPreviewPageWidth(width(), zoom_);
  preview_->setResolution(printPreviewResolution(pageWidth_, devicePixelRatioF(), format_.width));
  if (pages_.isEmpty()) return;
  if (pageWidth_ != geometryWidth_) {
    rebuildGeometry();
  } else {
    canvas_->resize(contentWidth(), canvas_->height());
  }
}

// The larger of view and page room wins: a 1472 wide page in a 900 wide view gives 1496 and
// scrolls sideways, while a 736 wide page gives 900 and is centred.
int PrintPreviewBody::contentWidth() const {
  return static_cast<int>(std::ceil(std::max<qreal>(scroll_->viewport()->width(), pageWidth_ + kPrintPageSideRoom)));
}

void PrintPreviewBody::takePages(const PrintPages& pages) {
  pages_ = pages;
  // The decoder must hold the new set before the canvas gets the new geometry, since both are
  // addressed by the same page index.
  decoder_->setPages(pages);
  rebuildGeometry();
}

bool PrintPreviewBody::visiblePagesDecoded() const {
  if (!geometry_ || pages_.isEmpty()) return false;
  const int top = scroll_->verticalScrollBar()->value();
  const int bottom = top + scroll_->viewport()->height();
  for (int index = geometry_->pageAt(top); index < geometry_->itemCount(); ++index) {
    if (geometry_->offsets()[static_cast<size_t>(index)] > bottom) break;
    if (!decoder_->isDecoded(index)) return false;
  }
  return true;
}

void PrintPreviewBody::rebuildGeometry() {
  QScrollBar* bar = scroll_->verticalScrollBar();
  std::optional<std::pair<int, qreal>> reading;
  // The reading position has to be taken from the old geometry before it is replaced. It is a page
  // and a fraction of its slot: at offset 900 in a slot from 800 to 1200 it is 0.25, and if that
  // slot then runs from 1600 to 2400 the target is 1800.
  if (geometry_ && geometry_->itemCount() > 0) {
    const qreal offset = bar->value();
    const int page = geometry_->pageAt(offset);
    const auto& offsets = geometry_->offsets();
    const qreal span = offsets[static_cast<size_t>(page) + 1] - offsets[static_cast<size_t>(page)];
    reading = std::pair{page, span > 0 ? (offset - offsets[static_cast<size_t>(page)]) / span : 0.0};
  }
  QList<QSize> rasters;
  rasters.reserve(pages_.size());
  for (const PrintPageImage& page : pages_) rasters.push_back(page.size);
  geometryWidth_ = pageWidth_;
  auto geometry = std::make_shared<const PrintPageGeometry>(pageWidth_, rasters);
  geometry_ = geometry;
  // A fresh list is made instead of changing the old one, which the fast-scroll area may still
  // share.
  auto labels = std::make_shared<QStringList>();
  for (int page = 1; page <= pages_.size(); ++page) labels->push_back(QString::number(page));
  labels_ = labels;
  const int contentHeight = static_cast<int>(std::ceil(geometry->offsets().back() + kPrintPageListPadding));
  canvas_->resize(contentWidth(), contentHeight);
  canvas_->show(geometry);
  placeFastScroll(static_cast<int>(pages_.size()));
  if (!reading || pages_.isEmpty()) return;
  // A new set can be shorter: a reader on the sixth page of six lands on the third of three, at
  // the same fraction.
  const int page = std::clamp(reading->first, 0, static_cast<int>(pages_.size()) - 1);
  const auto& offsets = geometry->offsets();
  const qreal target = offsets[static_cast<size_t>(page)] +
                       reading->second * (offsets[static_cast<size_t>(page) + 1] - offsets[static_cast<size_t>(page)]);
  // After the scroll area has taken the new content size.
  QMetaObject::invokeMethod(
      scroll_,
      [bar = QPointer<QScrollBar>(bar), target] {
        // The maximum is read when the call runs, not when it is queued, so the limit belongs to
        // the new content size.
        if (bar) bar->setValue(std::clamp(static_cast<int>(std::lround(target)), 0, bar->maximum()));
      },
      Qt::QueuedConnection);
}

// Moves the scroll area between two homes: straight in the holder for one page or none, inside a
// fast-scroll area for more. An existing fast-scroll area is kept and just given the new geometry
// and labels.
void PrintPreviewBody::placeFastScroll(int pageCount) {
  if (pageCount > 1) {
    if (!fastScroll_) {
      holderLayout_->removeWidget(scroll_);
      fastScroll_ = new FastScrollArea(scroll_, scroll_, geometry_, holder_, timers_);
      fastScroll_->setObjectName(QStringLiteral("print-fast-scroll"));
      holderLayout_->addWidget(fastScroll_);
    } else {
      fastScroll_->setItemGeometry(geometry_);
    }
    fastScroll_->setLabels(labels_, 0);
  } else if (fastScroll_) {
    holderLayout_->removeWidget(fastScroll_);
    // The scroll area must leave the fast-scroll area before that is deleted, as a QWidget
    // destroys its children. Changing the parent hides a widget, hence the show() that follows.
    scroll_->setParent(holder_);
    holderLayout_->addWidget(scroll_);
    scroll_->show();
    delete fastScroll_;
    fastScroll_ = nullptr;
  }
}

}  // namespace qv
