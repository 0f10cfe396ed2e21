/*
 * Opens a PDF asynchronously, stacks its pages in one column and paints those near the scroll
 * position. A finished opening creates the page cache; relayout() then derives page offsets,
 * render width and bar ranges from it, and buildSlots() picks the pages to request and draw. Zoom,
 * resize and Ctrl changes go through relayout(), while scrolling and newly rendered images only
 * rebuild the slots. Two scales are kept: the displayed one stretches pages at once, the settled
 * one sets the rendered width and follows after a pause.
 */
#include "ui/pdf_chart/pdf_chart_view.h"

#include "core/background_task.h"
#include "keyboard/chart_scroll_keys.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/keyboard_state.h"
#include "pdf/pdf_chart_opener.h"
#include "pdf/pdf_chart_renderer.h"
#include "pdf/pdf_page_cache.h"
#include "pdf/pdf_zoom_controller.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qv {

// The scroll area of the column: it paints the pages itself, so that only
// the pages in sight cost anything.
class PdfChartView::PagesArea final : public QAbstractScrollArea {
 public:
  explicit PagesArea(PdfChartView& view) : QAbstractScrollArea(&view), view_(view) {
    setFrameShape(QFrame::NoFrame);
    // The bar would take width from the pages; the host drives the position.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt no longer clears the viewport before a paint, so paintPages() has to cover the whole
    // exposed area itself and starts by filling it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(viewport());
    view_.paintPages(painter, event->rect());
  }
  // Qt calls this for any change of a bar's value, including one forced by a smaller range. The
  // new position can need other pages, so slots are rebuilt before the repaint.
  void scrollContentsBy(int, int) override {
    view_.buildSlots();
    viewport()->update();
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractScrollArea::resizeEvent(event);
    view_.relayout();
  }
  void wheelEvent(QWheelEvent* event) override {
    if (view_.ctrlHeld_) {
      event->accept();  // Ctrl turns the wheel into zoom: nothing scrolls
      return;
    }
    QAbstractScrollArea::wheelEvent(event);
  }

 private:
  PdfChartView& view_;
};

PdfChartView::PdfChartView(PdfChartViewInputs inputs, QMarginsF padding, std::optional<QColor> background,
                           QWidget* parent, OneShotTimers& timers)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      padding_(padding),
      background_(std::move(background)),
      timers_(timers) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  message_ = plainLabel(QString(), this);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->setContentsMargins(24, 24, 24, 24);
  message_->setMinimumSize(0, 0);
  blank_ = new QWidget(this);
  area_ = new PagesArea(*this);
  area_->setMinimumSize(0, 0);  // a narrow window lays out no pages rather than growing
  // A step of 2 asks for 2 * 0.25 = 0.5 more zoom. The lambda reads inputs_ when it runs, so it
  // follows a controller replaced by setChart(); without a controller the step is dropped.
  wheel_ = new PrimaryModifierWheel(
      area_, [] { return true; },
      [this](int step) {
        if (inputs_.zoom) inputs_.zoom->zoomBy(step * kWheelZoomStep);
      },
      wheelNotchDistance(nullptr), this);
  wheel_->setMinimumSize(0, 0);
  stack_->addWidget(blank_);
  stack_->addWidget(message_);
  stack_->addWidget(wheel_);
  stack_->setCurrentWidget(blank_);
  ctrlTracking_ = addEarlyKeyHandler([this](QKeyEvent&) {
    trackCtrl();
    return false;
  });
  watchTheme(message_, [this](const AppTheme& theme) {
    message_->setFont(theme.text.bodyMedium.font(message_->font()));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, theme.text.bodyMedium.color);
    message_->setPalette(palette);
  });
  // Adopts the controller's scale before the file opens, so the first layout already uses it.
  listenTo(inputs_.zoom);
  runDetached(this, QStringLiteral("Opening a PDF chart view"), open(inputs_.file, ++openSerial_));
}

// Stops the timer, key and zoom callbacks before the document goes, so that none of them runs on a
// half-destroyed view.
PdfChartView::~PdfChartView() {
  disposed_ = true;
  settleTimer_.reset();
  ctrlTracking_.reset();
  QObject::disconnect(zoomConnection_);
  closeDocument();
}

QAbstractScrollArea* PdfChartView::scrollArea() const { return area_; }

void PdfChartView::setChart(PdfChartViewInputs inputs) {
  // Compared before inputs_ is overwritten below. An equal chart keeps its document, or its
  // opening still in progress, and is only laid out again.
  const bool sameChart = inputs.file == inputs_.file && inputs.storedRef == inputs_.storedRef;
  if (inputs.zoom != inputs_.zoom) {
    listenTo(inputs.zoom);
    displayedScale_ = inputs.zoom ? inputs.zoom->scale() : 1.0;
  }
  inputs_ = std::move(inputs);
  if (sameChart) {
    relayout();
    return;
  }
  closeDocument();
  errorMessage_.reset();
  stack_->setCurrentWidget(blank_);
  relayout();
  runDetached(this, QStringLiteral("Opening a PDF chart view"), open(inputs_.file, ++openSerial_));
}

void PdfChartView::listenTo(PdfZoomController* zoom) {
  QObject::disconnect(zoomConnection_);
  if (!zoom) return;
  // Both scales start equal, so a new controller's zoom is rendered at full sharpness without
  // waiting for the settle delay.
  displayedScale_ = settledScale_ = zoom->scale();
  zoomConnection_ = connect(zoom, &PdfZoomController::scaleChanged, this, [this](double s) { onZoomChanged(s); });
}

// Each call carries its own serial. If file A opens slowly with serial 1 and setChart() starts
// file B with serial 2, A's late result no longer matches openSerial_ and is thrown away.
QCoro::Task<> PdfChartView::open(QString file, int serial) {
  const StillThere alive(this);
  const PdfChartRendererOpener opener = pdfChartRendererOpener();
  std::shared_ptr<PdfChartRenderer> renderer;
  std::optional<QString> failure;
  try {
    auto opening = opener(std::move(file));
    renderer = co_await opening;
  } catch (const PdfChartOpenException& e) {
    failure = e.message();
  } catch (...) {
    failure = QStringLiteral("Couldn't open this PDF chart.");
  }
  // `alive` has to be tested first: once the view is destroyed, the members read after it no
  // longer exist.
  if (!alive || disposed_ || serial != openSerial_) {
    if (renderer) renderer->dispose();  // nobody shows it any more
    co_return;
  }
  if (failure) {
    showMessage(*failure);
  } else if (renderer) {
    showOpened(std::move(renderer));
  } else {
    showMessage(QStringLiteral("Couldn't open this PDF chart."));
  }
}

void PdfChartView::showOpened(std::shared_ptr<PdfChartRenderer> renderer) {
  renderer_ = std::move(renderer);
  cache_ = std::make_unique<PdfPageCache>(renderer_);
  // Rebuilding on each cache change also asks again for the pages in range that are still not
  // exact.
  connect(cache_.get(), &PdfPageCache::changed, this, [this] {
    buildSlots();
    area_->viewport()->update();
  });
  stack_->setCurrentWidget(wheel_);
  relayout();
}

void PdfChartView::showMessage(const QString& message) {
  errorMessage_ = message;
  message_->setText(message);
  stack_->setCurrentWidget(message_);
}

// Slots hold a plain pointer to the cache, so they go first, then the cache, then the renderer it
// draws from. With nothing open this does nothing, so it can be called repeatedly.
void PdfChartView::closeDocument() {
  slots_.clear();
  if (cache_) {
    cache_->dispose();
    cache_.reset();
  }
  if (auto renderer = std::exchange(renderer_, nullptr)) renderer->dispose();  // waits for renders in flight
}

// The layout comes before the re-anchoring because setValue() is limited to the bar's range: when
// zooming in, the old range could cut the new position short. Each change restarts the settle
// timer, and returning to the settled scale needs no timer, as the rendered width is still right.
void PdfChartView::onZoomChanged(double scale) {
  const double before = displayedScale_;
  if (scale == before) return;
  displayedScale_ = scale;
  relayout();
  reanchor(scale / before);
  settleTimer_.reset();
  if (displayedScale_ != settledScale_) {
    settleTimer_ = timers_.start(kSettleDelay, [this] {
      if (disposed_) return;
      settledScale_ = displayedScale_;
      relayout();
    });
  }
}

namespace {

// Keeps the content at `anchor` within the viewport in place when the
// content grows by `ratio`.
void reanchorPdfBar(QScrollBar* bar, qreal anchor, double ratio) {
  // A bar being dragged stays under the user's control.
  if (!bar || bar->isSliderDown()) return;
  // With value 100, anchor 400 and ratio 1.5 the content point 500 moves to 750, so the bar goes
  // to 750 - 400 = 350.
  const qreal moved = (bar->value() + anchor) * ratio - anchor;
  const int target = static_cast<int>(std::lround(std::clamp<qreal>(moved, bar->minimum(), bar->maximum())));
  if (target != bar->value()) bar->setValue(target);
}

}  // namespace

void PdfChartView::reanchor(double ratio) {
  // A previous scale of 0 gives an infinite ratio, which cannot be turned into a position.
  if (!std::isfinite(ratio) || !cache_) return;
  reanchorPdfBar(area_->verticalScrollBar(), 0, ratio);
  reanchorPdfBar(area_->horizontalScrollBar(), area_->viewport()->width() / 2.0, ratio);
}

void PdfChartView::trackCtrl() {
  const bool held = isPrimaryModifierPressed();
  if (held == ctrlHeld_) return;
  ctrlHeld_ = held;
  relayout();
}

qreal PdfChartView::devicePixelRatioForLayout() const {
  if (ratioForTesting_) return *ratioForTesting_;
  return devicePixelRatioF();
}

void PdfChartView::setDevicePixelRatioForTesting(std::optional<qreal> ratio) {
  ratioForTesting_ = ratio;
  relayout();
}

void PdfChartView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Recomputes everything that depends on size, scale or pixel ratio. A viewport 832 wide with 16 of
// padding on both sides leaves 832 - 32 - 16 = 784 for a page at scale 1.
void PdfChartView::relayout() {
  QScrollBar* vertical = area_->verticalScrollBar();
  QScrollBar* horizontal = area_->horizontalScrollBar();
  const qreal widest = area_->viewport()->width();
  availableWidth_ = widest - padding_.left() - padding_.right() - kSideGutter;
  pageTops_.clear();
  // A window narrower than the padding lays out no pages.
  if (!cache_ || availableWidth_ < 1) {
    pageWidth_ = 0;
    renderWidth_ = 0;
    exactMatch_ = false;
    vertical->setRange(0, 0);
    horizontal->setRange(0, 0);
    buildSlots();
    area_->viewport()->update();
    return;
  }
  const qreal ratio = devicePixelRatioForLayout();
  pageWidth_ = displayedScale_ * availableWidth_;
  // Uses the settled scale, so a running zoom does not render at every step. With 784 available,
  // ratio 1 and a zoom from 1 to 1.5, pages show 1176 wide but stay rendered at 784 until the zoom
  // settles; then both are 1176 and the match is exact. A width cut to kMaxRenderWidth does not
  // count as exact.
  renderWidth_ =
      static_cast<int>(std::clamp<long>(std::lround(settledScale_ * availableWidth_ * ratio), 1, kMaxRenderWidth));
  cache_->setPixelWidth(renderWidth_);
  exactMatch_ = renderWidth_ == std::lround(pageWidth_ * ratio);

  const int pages = cache_->pageCount();
  pageTops_.reserve(static_cast<size_t>(pages) + 1);
  qreal y = padding_.top();
  for (int page = 0; page < pages; ++page) {
    pageTops_.push_back(y);
    y += pageWidth_ / cache_->aspectRatio(page) + kPageGap;
  }
  // The extra last entry marks the end of the column, so page i always has a successor from which
  // its height is derived.
  pageTops_.push_back(y);
  const qreal contentHeight = y + padding_.bottom();
  const qreal contentWidth = widest + availableWidth_ * (displayedScale_ - 1);
  const int viewportHeight = area_->viewport()->height();
  vertical->setPageStep(viewportHeight);
  vertical->setSingleStep(40);
  // Changing a range can move the value and call buildSlots() at once through scrollContentsBy(),
  // so pageTops_ must be complete by now.
  vertical->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight - viewportHeight))));
  horizontal->setPageStep(static_cast<int>(widest));
  horizontal->setSingleStep(40);
  // Holding Ctrl keeps both positions (the wheel zooms then, see PagesArea).
  const bool scrollsAcross = displayedScale_ > 1.0;
  horizontal->setRange(0, scrollsAcross ? std::max(0, static_cast<int>(std::ceil(contentWidth - widest))) : 0);
  buildSlots();
  area_->viewport()->update();
}

void PdfChartView::buildSlots() {
  slots_.clear();
  if (!cache_ || pageTops_.size() < 2) return;
  const qreal top = area_->verticalScrollBar()->value();
  const qreal viewportHeight = area_->viewport()->height();
  const qreal end = top + 2 * viewportHeight;  // what is in sight and one viewport ahead
  const int pages = static_cast<int>(pageTops_.size()) - 1;
  // Finds the last page starting at or above the top edge. With pages at 16, 1024 and 2032 and the
  // top at 1100, the search stops at 2032 and one step back gives page 1; a viewport 500 high ends
  // the range at 2100, so pages 1 and 2 are built. At position 0 the step back would give -1,
  // hence the limit to 0.
  auto first = std::upper_bound(pageTops_.begin(), pageTops_.end() - 1, top);
  int page = std::max(0, static_cast<int>(first - pageTops_.begin()) - 1);
  for (; page < pages && pageTops_[static_cast<size_t>(page)] < end; ++page) {
    auto [slot, added] = slots_.try_emplace(page, *cache_, page, exactMatch_);
    slot->second.build();
  }
}

qreal PdfChartView::pageTop(int page) const {
  if (page < 0 || static_cast<size_t>(page) >= pageTops_.size()) return 0;
  return pageTops_[static_cast<size_t>(page)];
}

std::optional<detail::PdfSlotFiltering> PdfChartView::slotFiltering(int page) const {
  const auto found = slots_.find(page);
  if (found == slots_.end()) return std::nullopt;
  return found->second.lastFiltering();
}

QList<int> PdfChartView::builtPages() const {
  QList<int> pages;
  for (const auto& [page, slot] : slots_) pages << page;
  return pages;
}

QColor PdfChartView::backgroundColor() {
  if (background_) return *background_;
  return themeForPainting(this).scheme.surface;
}

void PdfChartView::paintPages(QPainter& painter, const QRect& exposed) {
  painter.fillRect(exposed, backgroundColor());
  if (pageTops_.size() < 2) return;
  const qreal dx = area_->horizontalScrollBar()->value();
  const qreal dy = area_->verticalScrollBar()->value();
  const qreal left = padding_.left() + kSideGutter / 2 - dx;
  for (auto& [page, slot] : slots_) {
    const auto at = static_cast<size_t>(page);
    // The stored distance between two tops includes the gap: tops 16 and 1024 give a page 1008 - 8
    // = 1000 high.
    const QRectF box(left, pageTops_[at] - dy, pageWidth_, pageTops_[at + 1] - pageTops_[at] - kPageGap);
    if (!box.intersects(exposed)) continue;
    slot.paint(painter, box);
  }
}

}  // namespace qv
