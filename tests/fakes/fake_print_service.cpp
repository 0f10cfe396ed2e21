/*
 * Simulates rasterising and printing without reading any real PDF. rasterize() returns a sequence
 * whose next() runs nextFakePage() on a state shared with the service's public record, so tests
 * can follow progress from outside. Held pages wait on promises in one list that the service
 * shares with its sequences; releasePage() or a cancel finishes them. printPdf() records the job,
 * then lets `chosenPaper` and `printFailure` decide how far it gets.
 */
#include "fakes/fake_print_service.h"

#include "core/errors.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {
namespace {

int fakePageCountOf(const QByteArray& pdf) {
  // "pages=3" gives 3. A prefix followed by something that is not a number gives 0, so the
  // sequence ends at its first request.
  if (!pdf.startsWith("pages=")) return 1;
  return pdf.mid(6).toInt();
}

using HeldPages = std::vector<std::shared_ptr<QPromise<void>>>;

struct FakeRasterState {
  std::shared_ptr<FakePrintService::Raster> raster;
  std::shared_ptr<HeldPages> held;
  // Not owned: the service must still exist when a page is requested and when a waiting page
  // resumes uncancelled.
  FakePrintService* service;
  int pages = 0;
};

// Takes the state by value, so a waiting page keeps it alive after its sequence is destroyed.
QCoro::Task<std::optional<QImage>> nextFakePage(std::shared_ptr<FakeRasterState> state) {
  if (state->raster->cancelled) co_return std::nullopt;
  if (state->service->holdPages) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    state->held->push_back(promise);
    QFuture<void> waiting = promise->future();
    co_await waiting;
    // Checked again because the cancel may have come during the wait.
    if (state->raster->cancelled) co_return std::nullopt;
  }
  if (state->service->failure) throw StateError(*state->service->failure);
  // The end is noticed one call late: with 2 pages, calls one and two give images and the third
  // sets `finished`.
  if (state->raster->yielded >= state->pages) {
    state->raster->finished = true;
    co_return std::nullopt;
  }
  ++state->raster->yielded;
  QImage page(state->service->pageSize, QImage::Format_RGB32);
  page.fill(Qt::white);
  co_return page;
}

class FakeRasterSequence final : public PageRasterSequence {
 public:
  explicit FakeRasterSequence(std::shared_ptr<FakeRasterState> state) : state_(std::move(state)) {}
  ~FakeRasterSequence() override { cancel(); }
  QCoro::Task<std::optional<QImage>> next() override { return nextFakePage(state_); }
  void cancel() override {
    // A sequence read to its end stays `finished` when destroyed, so `cancelled` marks only those
    // stopped early.
    if (state_->raster->finished || state_->raster->cancelled) return;
    // Set before the promises finish, so that the resumed page sees it and returns none.
    state_->raster->cancelled = true;
    // A page waiting now ends with none.
    HeldPages waiting;
    waiting.swap(*state_->held);
    for (const auto& promise : waiting) promise->finish();
  }

 private:
  std::shared_ptr<FakeRasterState> state_;
};

}  // namespace

QByteArray fakePrintBytes(int pages) { return "pages=" + QByteArray::number(pages); }

std::unique_ptr<PageRasterSequence> FakePrintService::rasterize(QByteArray pdf, double dpi) {
  auto raster = std::make_shared<Raster>();
  raster->pdf = pdf;
  raster->dpi = dpi;
  rasters.push_back(raster);
  auto state = std::make_shared<FakeRasterState>();
  state->raster = raster;
  state->held = held_;
  state->service = this;
  state->pages = fakePageCountOf(pdf);
  return std::make_unique<FakeRasterSequence>(std::move(state));
}

QCoro::Task<bool> FakePrintService::printPdf(QString jobName, PrintPageFormat format, PrintLayoutCallback layout) {
  auto job = std::make_shared<Job>();
  job->name = jobName;
  job->format = format;
  jobs.push_back(job);
  // A cancelled dialog still leaves its job in `jobs`, with `printed` empty, and takes precedence
  // over `printFailure`.
  if (!chosenPaper) co_return false;
  if (printFailure) throw StateError(*printFailure);
  // The layout gets the paper chosen in the dialog, not the `format` the caller proposed.
  QCoro::Task<QByteArray> laying = layout(*chosenPaper);
  job->printed = co_await std::move(laying);
  co_return true;
}

void FakePrintService::releasePage() {
  HeldPages waiting;
  // The list is emptied first, so pages requested after this wait for the next release.
  waiting.swap(*held_);
  for (const auto& promise : waiting) promise->finish();
}

int FakePrintService::heldPages() const { return static_cast<int>(held_->size()); }

}  // namespace qv::test
