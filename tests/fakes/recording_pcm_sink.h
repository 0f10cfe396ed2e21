#pragma once

#include "metronome/pcm_sink.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

// An output that pulls only when the test says and keeps every frame. It
// can refuse to open, stall its open until released, and fail while
// running for a number of start attempts.
class RecordingPcmSink final : public PcmSink {
 public:
  QCoro::Task<> open(PcmSource& source) override;
  QCoro::Task<> close() override;
  void setKeepRunning(bool keepRunning) override { keepRunning_ << keepRunning; }
  std::optional<QString> takeFailure() override;
  void wake() override { ++wakes_; }

  // Renders `frames` frames from the open source onto the recording; any
  // one thread, while no other call runs on the sink.
  void pull(qint64 frames);
  const std::vector<qint16>& recorded() const { return recorded_; }

  // The next open fails with `error`.
  void refuseNextOpen(QString error) { openRefusal_ = std::move(error); }
  // The next open waits until releaseOpen.
  void stallNextOpen();
  void releaseOpen();
  // The output fails while running: the next `attempts` starts fail too.
  void failWhileRunning(QString error, int attempts) {
    runningFailure_ = std::move(error);
    failedStarts_ = attempts;
  }

  int opens() const { return opens_; }
  int closes() const { return closes_; }
  bool isOpen() const { return source_ != nullptr; }
  // Every keep-running value the sink was given, in order.
  const QList<bool>& keepRunningCalls() const { return keepRunning_; }
  int wakes() const { return wakes_; }

 private:
  PcmSource* source_ = nullptr;
  std::vector<qint16> recorded_;
  std::optional<QString> openRefusal_;
  // The promise the next open waits on, and the one an open waits on now.
  std::shared_ptr<QPromise<void>> stall_;
  std::shared_ptr<QPromise<void>> stalled_;
  std::optional<QString> runningFailure_;
  int failedStarts_ = 0;
  int opens_ = 0;
  int closes_ = 0;
  int wakes_ = 0;
  QList<bool> keepRunning_;
};

}  // namespace qv::test
