#pragma once

#include "ui/artwork/image_pipeline.h"

#include <QFuture>
#include <QSize>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace qv {

// Decodes `bytes` so that the picture's shorter side is `target` device
// pixels, never more than its own. A picture whose shorter side is more than
// twice the target is decoded whole and scaled down smoothly on one of the
// four slots of rasterResampleGate(), each stage within a 2 s budget; every
// other picture, and one whose resample fails or runs out of time, is decoded
// plainly at the target size. Fails only when the plain decode fails.
QCoro::Task<DecodedCover> decodeCover(QByteArray bytes, int target);

// A source decoded by decodeCover at `target`: its key is the inner key with
// the target, so each source and target is one cached picture.
class CoverResizeImage final : public ImageSource {
 public:
  CoverResizeImage(std::shared_ptr<const ImageSource> inner, int target);
  const ImageSource& inner() const { return *inner_; }
  int target() const { return target_; }
  QString key() const override;
  // Loads the inner source's bytes and decodes them with decodeCover; the
  // decoder it is given is not used.
  QCoro::Task<DecodedCover> load(ImageDecoder decode) const override;

 private:
  std::shared_ptr<const ImageSource> inner_;
  int target_;
};

// `inner` at round(size × devicePixelRatio) device pixels.
std::shared_ptr<CoverResizeImage> coverResizeImage(std::shared_ptr<const ImageSource> inner, qreal size,
                                                   qreal devicePixelRatio);

// A 2 s budget from its creation. A value awaited through it that is not
// there when the budget ends fails the wait with "Cover artwork resample
// timed out"; when it comes later it is handed to `disposeLate`.
class RasterResampleDeadline {
 public:
  static constexpr auto kBudget = std::chrono::milliseconds(2000);
  RasterResampleDeadline();

  template <class T>
  QCoro::Task<T> wait(QFuture<T> pending, std::function<void(const T&)> disposeLate = {}) const;

 private:
  struct State {
    bool expired = false;
    std::unique_ptr<OneShotTimer> timer;
    std::vector<std::function<void()>> onExpire;
  };
  std::shared_ptr<State> state_;
  static QObject* loopContext();
  [[noreturn]] static void timedOut();
};

// At most four resample jobs at once across the process; later jobs wait in
// arrival order, each at most 2 s ("Cover artwork resample queue timed
// out"). A finishing job hands its slot straight to the first waiter.
class RasterResampleGate {
 public:
  static constexpr int kLimit = 4;
  static constexpr auto kQueueWait = std::chrono::milliseconds(2000);
  using Job = std::function<QCoro::Task<DecodedCover>()>;

  // Runs `job` in a slot; gives its cover or its failure.
  QCoro::Task<DecodedCover> run(Job job);
  int running() const { return running_; }
  int waiting() const { return static_cast<int>(queue_.size()); }
  int jobsStarted() const { return started_; }

 private:
  struct Waiter;
  void handOver();

  int running_ = 0;
  int started_ = 0;
  std::deque<std::shared_ptr<Waiter>> queue_;
};

// The one gate of the process.
RasterResampleGate& rasterResampleGate();

// Tests: called on the pool at the start of every resample stage, so a test
// can hold a stage past its budget.
class ScopedResampleStageProbe {
 public:
  explicit ScopedResampleStageProbe(std::function<void()> probe);
  ~ScopedResampleStageProbe();
  ScopedResampleStageProbe(const ScopedResampleStageProbe&) = delete;
  ScopedResampleStageProbe& operator=(const ScopedResampleStageProbe&) = delete;
};

template <class T>
QCoro::Task<T> RasterResampleDeadline::wait(QFuture<T> pending, std::function<void(const T&)> disposeLate) const {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  auto settled = std::make_shared<bool>(false);
  auto expire = [promise, settled] {
    if (*settled) return;
    *settled = true;
    try {
      timedOut();
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  };
  if (state_->expired)
    expire();
  else
    state_->onExpire.push_back(expire);
  pending.then(loopContext(), [promise, settled, disposeLate](QFuture<T> done) {
    try {
      T value = done.result();
      if (*settled) {
        if (disposeLate) disposeLate(value);
        return;
      }
      *settled = true;
      promise->addResult(std::move(value));
    } catch (...) {
      if (*settled) return;
      *settled = true;
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  QFuture<T> outcome = promise->future();
  T value = co_await outcome;
  co_return value;
}

}  // namespace qv
