/*
 * Counts the opens and closes of a fake output and renders from the open source into one growing
 * buffer when a test pulls. A stall is waited out before a refusal is thrown, and the open that
 * meets either one uses it up.
 */
#include "fakes/recording_pcm_sink.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {

QCoro::Task<> RecordingPcmSink::open(PcmSource& source) {
  ++opens_;
  if (std::shared_ptr<QPromise<void>> stall = std::exchange(stall_, nullptr)) {
    QFuture<void> released = stall->future();
    co_await released;
  }
  if (std::optional<QString> refusal = std::exchange(openRefusal_, std::nullopt)) throw AudioOutputError(*refusal);
  source_ = &source;
}

QCoro::Task<> RecordingPcmSink::close() {
  if (source_) ++closes_;
  source_ = nullptr;
  co_return;
}

// Reports the failure once for the running output and once per failed start: with 2 attempts,
// three calls return it and the fourth returns nothing.
std::optional<QString> RecordingPcmSink::takeFailure() {
  if (!runningFailure_) return std::nullopt;
  const QString failure = *runningFailure_;
  if (failedStarts_-- <= 0) runningFailure_.reset();
  return failure;
}

void RecordingPcmSink::pull(qint64 frames) {
  if (!source_ || frames <= 0) return;
  const std::size_t from = recorded_.size();
  recorded_.resize(from + static_cast<std::size_t>(frames));
  source_->render(recorded_.data() + from, frames);
}

void RecordingPcmSink::stallNextOpen() {
  stall_ = std::make_shared<QPromise<void>>();
  stall_->start();
  stalled_ = stall_;
}

// Works before or after the open has begun: if it comes first, the next open finds a finished
// future and does not wait.
void RecordingPcmSink::releaseOpen() {
  if (std::shared_ptr<QPromise<void>> stalled = std::exchange(stalled_, nullptr)) stalled->finish();
}

}  // namespace qv::test
