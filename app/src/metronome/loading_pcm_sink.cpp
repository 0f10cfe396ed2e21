/*
 * Puts off loading the audio module until takeFailure is first called after open. open merely
 * notes the source; takeFailure then loads the module and starts the real open in the background,
 * and later calls report how that went. The background open and this object share a state whose
 * promise finishes on success and failure alike, and close waits on it before the sink goes.
 */
#include "metronome/loading_pcm_sink.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "core/runtime_module.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>

namespace qv {
namespace {

using PcmSinkEntry = PcmSink* (*)();

// How the module sink's open went; shared with the open in flight.
struct Opening {
  QPromise<void> done;
  bool opened = false;
  std::optional<QString> failure;
};

QCoro::Task<> openModuleSink(std::shared_ptr<Opening> opening, PcmSink* sink, PcmSource* source) {
  try {
    auto starting = sink->open(*source);
    co_await std::move(starting);
    opening->opened = true;
  } catch (const QvError& e) {
    opening->failure = e.message();
  } catch (...) {
    opening->failure = describeException(std::current_exception());
  }
  // Finished last, so whoever awaits it finds opened or failure already set.
  opening->done.finish();
}

class LoadingPcmSink final : public PcmSink {
 public:
  explicit LoadingPcmSink(RuntimeModule& module) : module_(module) {}

  QCoro::Task<> open(PcmSource& source) override {
    source_ = &source;
    co_return;
  }

  QCoro::Task<> close() override {
    // Cleared before the wait, so a takeFailure call meanwhile neither starts a new sink nor frees
    // this one.
    source_ = nullptr;
    if (!sink_) co_return;
    QFuture<void> opened = opening_->done.future();
    // The open still uses the raw sink pointer, so the sink must not go before it ends.
    co_await opened;
    std::unique_ptr<PcmSink> sink = std::move(sink_);
    const std::shared_ptr<Opening> opening = std::move(opening_);
    // A sink whose open failed is destroyed without being closed.
    if (!opening->opened) co_return;
    auto closing = sink->close();
    co_await std::move(closing);
  }

  void setKeepRunning(bool keepRunning) override {
    // Kept for a sink made later; start passes it on before opening.
    keepRunning_ = keepRunning;
    if (sink_) sink_->setKeepRunning(keepRunning);
  }

  std::optional<QString> takeFailure() override {
    if (!source_) return std::nullopt;
    if (!sink_) return start();
    if (opening_->failure) {
      // The open is over, so the sink can go; the next click starts anew.
      const QString failure = *opening_->failure;
      sink_.reset();
      opening_.reset();
      return failure;
    }
    if (opening_->opened) return sink_->takeFailure();
    return std::nullopt;
  }

  void wake() override {
    // A wake before the open has succeeded is dropped.
    if (sink_ && opening_->opened) sink_->wake();
  }

 private:
  // Loads the module and starts opening its sink; the load's failure, if any.
  std::optional<QString> start() {
    try {
      auto entry = reinterpret_cast<PcmSinkEntry>(module_.entry(kAudioPcmSinkEntry));
      sink_.reset(entry());
    } catch (const RuntimeModuleError& e) {
      return moduleLoadFailure(QStringLiteral("audio"), e);
    }
    sink_->setKeepRunning(keepRunning_);
    opening_ = std::make_shared<Opening>();
    opening_->done.start();
    // close() waits for the open; it never fails.
    runDetached(QStringLiteral("The audio module's sink opening"), openModuleSink(opening_, sink_.get(), source_));
    return std::nullopt;
  }

  RuntimeModule& module_;
  PcmSource* source_ = nullptr;
  bool keepRunning_ = false;
  std::unique_ptr<PcmSink> sink_;
  std::shared_ptr<Opening> opening_;
};

}  // namespace

std::unique_ptr<PcmSink> makeLoadingPcmSink(RuntimeModule& module) { return std::make_unique<LoadingPcmSink>(module); }

}  // namespace qv
