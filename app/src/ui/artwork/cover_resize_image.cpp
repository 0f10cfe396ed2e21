/*
 * Decodes cover bytes to a target size, with a slower high-quality path for pictures much larger
 * than the target. decodeCover reads the header, sends large pictures through the gate to
 * resample, and falls back to the plain decode whenever that path fails. The deadline bounds the
 * wait for worker stages, while the gate bounds how many jobs run and how long others queue. Gate
 * and deadline state is plain and unlocked; only the lambdas given to runOnWorker are meant for
 * the pool.
 */
#include "ui/artwork/cover_resize_image.h"

#include "core/process_state.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

std::function<void()>& stageProbe() {
  static std::function<void()> probe;
  return probe;
}

void enterStage() {
  if (stageProbe()) stageProbe()();
}

void releaseImage(const QImage& image) { releaseArtworkImage(image); }

// The picture's size from its header; fails when the bytes are no picture.
QSize headerSize(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) throw FormatError(QStringLiteral("Undecodable artwork header"));
  return size;
}

// Decodes whole, scales smoothly and hands raw RGBA pixels on, each stage
// within the job's own budget; late stages release what they made.
QCoro::Task<DecodedCover> resample(QByteArray bytes, int target) {
  // Created once for all three stages, so they share its 2 s: a decode that takes 1.5 s leaves 0.5
  // s for scaling and conversion together.
  const RasterResampleDeadline budget;
  // The lambda owns its copy of the bytes, because after a time-out this coroutine ends while the
  // worker may still be running.
  auto decoding = runOnWorker([bytes] {
    enterStage();
    QImage source = QImage::fromData(bytes);
    if (source.isNull()) throw FormatError(QStringLiteral("Undecodable artwork"));
    return source;
  });
  // The std::function is spelled out because wait deduces T from both arguments, and a bare
  // function pointer would not match.
  auto sourceStage = budget.wait(decoding, std::function<void(const QImage&)>(&releaseImage));
  const QImage source = co_await sourceStage;
  const QSize out = scaledToShorterSide(source.size(), target);
  auto scaling = runOnWorker([source, out] {
    enterStage();
    return source.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  });
  auto scaleStage = budget.wait(scaling, std::function<void(const QImage&)>(&releaseImage));
  const QImage scaled = co_await scaleStage;
  auto converting = runOnWorker([scaled] {
    enterStage();
    return scaled.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  });
  auto pixelStage = budget.wait(converting, std::function<void(const QImage&)>(&releaseImage));
  QImage pixels = co_await pixelStage;
  co_return DecodedCover(std::move(pixels));
}

void resetCoverResizeForTesting() { stageProbe() = nullptr; }
const ProcessStateReset kCoverResizeImageReset(&resetCoverResizeForTesting);

}  // namespace

QCoro::Task<DecodedCover> decodeCover(QByteArray bytes, int target) {
  const RasterResampleDeadline descriptorBudget;
  std::optional<QSize> size;
  try {
    auto reading = runOnWorker([bytes] { return headerSize(bytes); });
    auto header = descriptorBudget.wait(reading);
    size = co_await header;
  } catch (...) {
    // An unreadable or late header is no failure yet: without a size the resample is skipped and
    // the plain decode decides.
    size.reset();
  }
  std::optional<DecodedCover> resampled;
  // The bound is strict: for target 300, a shorter side of 600 is decoded plainly and one of 601
  // is resampled.
  if (size && std::min(size->width(), size->height()) > 2 * target) {
    try {
      RasterResampleGate::Job job = [bytes, target] { return resample(bytes, target); };
      auto running = rasterResampleGate().run(std::move(job));
      resampled = co_await running;
    } catch (...) {
      resampled.reset();
    }
  }
  if (resampled) {
    DecodedCover cover = std::move(*resampled);
    co_return cover;
  }
  auto plain = decodePlainly(bytes, target);
  DecodedCover cover = co_await plain;
  co_return cover;
}

CoverResizeImage::CoverResizeImage(std::shared_ptr<const ImageSource> inner, int target)
    : inner_(std::move(inner)), target_(target) {}

QString CoverResizeImage::key() const { return inner_->key() + QStringLiteral("|cover:%1").arg(target_); }

QCoro::Task<DecodedCover> CoverResizeImage::load(ImageDecoder) const {
  // The target and the inner source are copied into the coroutine, so nothing after the await
  // reads this object.
  const int target = target_;
  ImageDecoder resize = [target](QByteArray bytes) { return decodeCover(std::move(bytes), target); };
  std::shared_ptr<const ImageSource> inner = inner_;
  auto loading = inner->load(std::move(resize));
  DecodedCover cover = co_await loading;
  co_return cover;
}

std::shared_ptr<CoverResizeImage> coverResizeImage(std::shared_ptr<const ImageSource> inner, qreal size,
                                                   qreal devicePixelRatio) {
  // For example, size 33 at ratio 1.25 is 41.25 and gives a target of 41.
  return std::make_shared<CoverResizeImage>(std::move(inner), static_cast<int>(std::lround(size * devicePixelRatio)));
}

RasterResampleDeadline::RasterResampleDeadline() : state_(std::make_shared<State>()) {
  // The state owns the timer, so a strong pointer in the timer's callback would form a cycle and
  // keep both alive. Once the deadline is gone, the callback finds nothing to do.
  std::weak_ptr<State> weak = state_;
  state_->timer = artworkTimers().start(kBudget, [weak] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    // Set before the callbacks run, so a wait begun from now on fails at once instead of joining a
    // list that is not run again. The list is moved out first, so callbacks cannot alter it while
    // it is walked.
    state->expired = true;
    const std::vector<std::function<void()>> waiting = std::move(state->onExpire);
    for (const auto& expire : waiting) expire();
  });
}

QObject* RasterResampleDeadline::loopContext() { return QCoreApplication::instance(); }

void RasterResampleDeadline::timedOut() {
  throw ArtworkTimeoutError(QStringLiteral("Cover artwork resample timed out"));
}

struct RasterResampleGate::Waiter {
  QPromise<void> promise;
  std::unique_ptr<OneShotTimer> timer;
  bool settled = false;
};

QCoro::Task<DecodedCover> RasterResampleGate::run(Job job) {
  // running_ counts occupied slots. A waiter does not raise it after its wait, because handOver
  // passes on a slot that is already counted.
  if (running_ >= kLimit) {
    auto waiter = std::make_shared<Waiter>();
    waiter->promise.start();
    queue_.push_back(waiter);
    std::weak_ptr<Waiter> weak = waiter;
    waiter->timer = artworkTimers().start(kQueueWait, [this, weak] {
      const std::shared_ptr<Waiter> timedOut = weak.lock();
      // A waiter is settled once, either here or in handOver; whichever comes second must leave
      // the promise alone.
      if (!timedOut || timedOut->settled) return;
      timedOut->settled = true;
      std::erase(queue_, timedOut);
      timedOut->promise.setException(
          std::make_exception_ptr(ArtworkTimeoutError(QStringLiteral("Cover artwork resample queue timed out"))));
      timedOut->promise.finish();
    });
    QFuture<void> slot = waiter->promise.future();
    co_await slot;
    // A time-out leaves run here, before started_ is raised and without handOver, since this
    // caller never held a slot.
    slot.waitForFinished();  // rethrows the time-out
  } else {
    ++running_;
  }
  ++started_;
  std::exception_ptr failure;
  DecodedCover cover;
  try {
    auto working = job();
    cover = co_await working;
  } catch (...) {
    // Kept until after handOver, so that a failing job gives up its slot just as a successful one
    // does.
    failure = std::current_exception();
  }
  handOver();
  if (failure) std::rethrow_exception(failure);
  co_return cover;
}

// Gives the finishing job's slot to the first waiter, or frees it.
void RasterResampleGate::handOver() {
  if (queue_.empty()) {
    --running_;
    return;
  }
  // With four running and one waiting, running_ stays 4 throughout, so a new caller cannot slip in
  // ahead of the queue.
  const std::shared_ptr<Waiter> next = queue_.front();
  queue_.pop_front();
  next->settled = true;
  next->timer.reset();
  next->promise.finish();
}

RasterResampleGate& rasterResampleGate() {
  static RasterResampleGate gate;
  return gate;
}

// One probe is held at a time: a new scope replaces it, and the end of a scope clears it without
// restoring an earlier one.
ScopedResampleStageProbe::ScopedResampleStageProbe(std::function<void()> probe) { stageProbe() = std::move(probe); }
ScopedResampleStageProbe::~ScopedResampleStageProbe() { stageProbe() = nullptr; }

}  // namespace qv
