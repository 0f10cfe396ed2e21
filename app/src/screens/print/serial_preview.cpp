/*
 * Turns a PDF source into encoded page images, one render at a time, and switches between a
 * progress ring, a failure text and the pages. Each change raises generation_ and restarts a
 * debounce timer; when it fires, render() fetches the PDF, pulls its pages and encodes them on
 * workers. After its awaits render() compares its own generation with the current one, so an
 * outdated run publishes nothing more and makes way for a new one. An empty preview fills
 * progressively, while later renders replace the shown set in one step.
 */
#include "screens/print/serial_preview.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/worker_run.h"
#include "screens/print/print_service.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"

#include <qcoro/qcorofuture.h>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

// A still ring in the primary colour where the pages will be.
class PrintProgressRing final : public QWidget {
 public:
  explicit PrintProgressRing(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("print-progress")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    painter.setPen(QPen(themeForPainting(this).scheme.primary, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree: from twelve o'clock, 270 degrees clockwise,
    // leaving the upper left quarter open.
    painter.drawArc(ring, 90 * 16, -270 * 16);
  }
};

}  // namespace

QString printPagesFailureText(const QString& error) {
  return QStringLiteral("Could not build the printable pages.") + QLatin1Char('\n') + error;
}

SerialPreview::SerialPreview(PrintService& service, PrintPageFormat format, PrintBytesSource source, double dpi,
                             QWidget* pagesView, std::function<void(const PrintPages&)> pagesChanged, QWidget* parent,
                             OneShotTimers& timers)
    : QWidget(parent),
      service_(service),
      timers_(timers),
      format_(format),
      source_(std::move(source)),
      dpi_(dpi),
      pagesChanged_(std::move(pagesChanged)),
      stack_(new QStackedWidget(this)),
      progress_(new PrintProgressRing(stack_)),
      failure_(plainLabel(QString(), stack_)),
      pagesView_(pagesView) {
  setObjectName(QStringLiteral("print-page-view"));
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(stack_);
  failure_->setObjectName(QStringLiteral("print-failure"));
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setWordWrap(true);
  stack_->addWidget(progress_);
  stack_->addWidget(failure_);
  stack_->addWidget(pagesView_);
  // Shows the ring, or the failure text if the service cannot rasterize, until the first render
  // that raster() schedules has something to show.
  refreshDisplay();
  raster();
}

SerialPreview::~SerialPreview() {
  timer_.reset();
  // Ends a next() that is still waiting; the suspended render() then finds the widget gone and
  // touches no member.
  if (running_) running_->cancel();
}

void SerialPreview::setFormat(const PrintPageFormat& format) {
  if (format == format_) return;
  format_ = format;
  raster();
}

// Renders even for an equal source, since two std::function values cannot be compared.
void SerialPreview::setSource(PrintBytesSource source) {
  source_ = std::move(source);
  raster();
}

void SerialPreview::setResolution(double dpi) {
  if (dpi == dpi_) return;
  dpi_ = dpi;
  raster();
}

// The generation rises at once, not when the timer fires, so a running render notices the change
// at its next check.
void SerialPreview::raster() {
  ++generation_;
  scheduleRender();
}

void SerialPreview::scheduleRender() {
  timer_ = timers_.start(kPrintRenderDebounce, [this] {
    // Cleared before rendering, because render() and state() read a set timer_ as a render still
    // to come.
    timer_.reset();
    runDetached(this, QStringLiteral("print preview render"), render());
  });
}

// Rendering wins over waiting when a change has started the timer during a render.
SerialPreview::State SerialPreview::state() const {
  if (busy_) return State::rendering;
  return timer_ ? State::waiting : State::idle;
}

// Asks which widget is current, since failure_ keeps its old text after the pages return.
QString SerialPreview::shownFailure() const {
  return stack_->currentWidget() == failure_ ? failure_->text() : QString();
}

QCoro::Task<> SerialPreview::render() {
  // The timer fired during a render. Nothing is lost: that render finds its generation outdated
  // and schedules another when it ends.
  if (busy_) co_return;
  if (!service_.canRasterize()) {
    refreshDisplay();
    co_return;
  }
  busy_ = true;
  const int generation = generation_;
  // The widget may be destroyed during any co_await below, so what the run needs is copied into
  // locals and alive is tested before members are used.
  const StillThere alive(this);
  PrintService& service = service_;
  const PrintBytesSource source = source_;
  const PrintPageFormat format = format_;
  const double dpi = dpi_;
  // While nothing is shown, the first set shows as its pages arrive.
  const bool progressive = shown_.isEmpty();
  QList<QSize> sizes;
  QList<QFuture<QByteArray>> encodings;
  PrintPages pages;
  bool complete = false;
  std::optional<QString> failure;
  try {
    QCoro::Task<QByteArray> fetching = source(format);
    const QByteArray bytes = co_await std::move(fetching);
    if (alive && generation_ == generation) {
      std::shared_ptr<PageRasterSequence> sequence = service.rasterize(bytes, dpi);
      running_ = sequence;
      while (true) {
        QCoro::Task<std::optional<QImage>> drawing = sequence->next();
        std::optional<QImage> page = co_await std::move(drawing);
        if (!alive || generation_ != generation) {
          sequence->cancel();
          break;
        }
        if (!page) {
          complete = true;
          break;
        }
        // The size is read before the next line moves the image to the worker.
        sizes.push_back(page->size());
        encodings.push_back(runOnWorker([image = std::move(*page)] { return encodePrintPage(image); }));
        if (progressive && pages.isEmpty()) {
          // The first page shows as soon as it is encoded; later ones as
          // the next pages arrive.
          QFuture<QByteArray> first = encodings.front();
          co_await first;
          if (!alive || generation_ != generation) break;
        }
        if (progressive) showEncodedPrefix(sizes, encodings, pages);
      }
      // Picks up where the progressive showing stopped: with 5 pages and 2 already collected, it
      // awaits indexes 2 to 4. An outdated run skips the wait.
      for (qsizetype index = pages.size(); complete && index < encodings.size(); ++index) {
        QFuture<QByteArray> encoding = encodings.at(index);
        QByteArray png = co_await encoding;
        pages.push_back({sizes.at(index), std::move(png)});
      }
      if (!alive || generation_ != generation) complete = false;
    }
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!alive) co_return;
  running_.reset();
  busy_ = false;
  // An outdated run drops its failure as well as its pages. It schedules the next render only if
  // no timer is pending, as that timer will start one anyway.
  if (generation_ == generation) {
    if (failure) {
      // shown_ keeps its pages, but refreshDisplay() puts the error first until a later render
      // succeeds.
      error_ = failure;
    } else if (complete) {
      shown_ = std::move(pages);
      error_.reset();
      if (pagesChanged_) pagesChanged_(shown_);
    }
    refreshDisplay();
  } else if (!timer_) {
    scheduleRender();
  }
}

void SerialPreview::showEncodedPrefix(const QList<QSize>& sizes, const QList<QFuture<QByteArray>>& encodings,
                                      PrintPages& pages) {
  const qsizetype before = pages.size();
  // Takes only the unbroken run of finished pages: if page 3 is encoded before page 2, it waits,
  // which keeps the order.
  while (pages.size() < encodings.size() && encodings.at(pages.size()).isFinished()) {
    pages.push_back({sizes.at(pages.size()), encodings.at(pages.size()).result()});
  }
  // Shown again only when the pages doubled: each showing lays all of them
  // out, so a long document is laid out a few times, not once a page.
  if (pages.size() == before || (before > 0 && pages.size() < 2 * shown_.size())) return;
  shown_ = pages;
  error_.reset();
  if (pagesChanged_) pagesChanged_(shown_);
  refreshDisplay();
}

// The order of the tests sets the precedence: no rasterizing, then an error, then the ring while
// there are no pages.
void SerialPreview::refreshDisplay() {
  if (!service_.canRasterize()) {
    failure_->setText(printPagesFailureText(QStringLiteral("Unable to display the document")));
    stack_->setCurrentWidget(failure_);
  } else if (error_) {
    failure_->setText(printPagesFailureText(*error_));
    stack_->setCurrentWidget(failure_);
  } else if (shown_.isEmpty()) {
    stack_->setCurrentWidget(progress_);
  } else {
    stack_->setCurrentWidget(pagesView_);
  }
}

}  // namespace qv
