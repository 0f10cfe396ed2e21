/*
 * Plays 16-bit mono samples from a PcmSource through QAudioSink on a dedicated time-critical
 * thread. QtPcmSink is the caller's handle: it posts work to a SinkWorker living on that thread,
 * which owns the QAudioSink and the PullDevice it reads from. Each read renders straight from the
 * source and reports how long it has been idle, which can lead to a queued stop; wake() brings the
 * output back. The atomics in SinkWorker are shared between the threads, while the failure text
 * passes under a mutex.
 */
#include "audio_output/qt_pcm_sink.h"
#include "metronome/click_sounds.h"

#include <qcoro/qcorofuture.h>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFuture>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>
#include <atomic>

namespace qv {
namespace {

// Silence pulled while idle before an output that need not keep running
// stops: long enough for what the device buffered to play out.
constexpr qint64 kIdleFramesBeforeStop = kClickSampleRate / 4;

// In idle the sink is stopped but kept, so restart() can start it again; closed means it has been
// released.
enum class SinkState { closed, running, idle, failed };

QString audioErrorText(QAudio::Error error) {
  switch (error) {
    case QAudio::NoError: return QStringLiteral("no error");
    case QAudio::OpenError: return QStringLiteral("the audio output could not be opened");
    case QAudio::IOError: return QStringLiteral("the audio output failed while playing");
    case QAudio::UnderrunError: return QStringLiteral("the audio output ran out of data");
    case QAudio::FatalError: return QStringLiteral("the audio output is no longer available");
  }
  return QStringLiteral("the audio output failed");
}

class SinkWorker;

// The device QAudioSink pulls from: renders straight from the source.
class PullDevice final : public QIODevice {
 public:
  PullDevice(PcmSource& source, SinkWorker& worker) : source_(source), worker_(worker) {}
  bool isSequential() const override { return true; }
  // Claims an endless supply, because samples are rendered on demand and the sink must not take
  // the source for exhausted.
  qint64 bytesAvailable() const override { return std::numeric_limits<int>::max(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  PcmSource& source_;
  SinkWorker& worker_;
};

// Lives on the sink's thread; owns the QAudioSink there.
class SinkWorker final : public QObject {
 public:
  std::atomic<SinkState> state{SinkState::closed};
  std::atomic<bool> keepRunning{false};

  // Runs on the worker's thread and gives an empty text on success. The source is borrowed, so it
  // must stay alive until close() has run.
  QString open(PcmSource& source, const QAudioDevice& device) {
    if (device.isNull()) return QStringLiteral("no audio output device");
    QAudioFormat format;
    format.setSampleRate(kClickSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
      return QStringLiteral("the audio output refuses 16-bit mono at 44100 Hz");
    }
    source_ = &source;
    sink_ = std::make_unique<QAudioSink>(device, format);
    device_ = std::make_unique<PullDevice>(source, *this);
    device_->open(QIODevice::ReadOnly);
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State) { onStateChanged(); });
    const QString error = startPulling();
    // A failed start leaves no sink behind, so a later restart() finds nothing to start.
    if (!error.isEmpty()) release();
    return error;
  }

  void close() {
    release();
    state = SinkState::closed;
  }

  // After a failure or an idle stop.
  void restart() {
    // Several wakes may queue several restarts; the first one starts the output and the rest
    // return here.
    if (!sink_ || state == SinkState::running) return;
    const QString error = startPulling();
    if (!error.isEmpty()) fail(error);
  }

  // Pairs with the fence in QtPcmSink::wake: either this sees the click
  // just queued, or wake sees the idle state and restarts the output.
  void stopWhenIdle() {
    stopAsked_ = false;
    if (!sink_ || keepRunning || state != SinkState::running) return;
    // Idle is published before the source is asked again. In the reverse order a click could be
    // queued just after the check, wake() would still see running, and the output would stop with
    // nothing to restart it.
    state = SinkState::idle;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!source_->idle()) {
      state = SinkState::running;
      return;
    }
    sink_->stop();
  }

  // Copies the text without clearing it, so it stays readable until another failure replaces it.
  QString takeError() {
    QMutexLocker lock(&errorMutex_);
    return error_;
  }

  // Pulling thread: counts idle frames and asks for a stop past the limit.
  void noteRendered(qint64 frames, bool sourceIdle) {
    // Only consecutive idle frames count. With a limit of 11025 frames (a quarter of 44100), idle
    // reads of 4410 frames reach 4410, 8820 and 13230, so the third asks for the stop.
    if (!sourceIdle || keepRunning) {
      idleFrames_ = 0;
      return;
    }
    idleFrames_ += frames;
    if (idleFrames_ >= kIdleFramesBeforeStop && !stopAsked_) {
      // Keeps later idle reads from queueing more stops while the first is pending. The call is
      // queued so that the sink is stopped from the event loop and not from inside its own read.
      stopAsked_ = true;
      QMetaObject::invokeMethod(
          this, [this] { stopWhenIdle(); }, Qt::QueuedConnection);
    }
  }

 private:
  QString startPulling() {
    // The counters and the state are set before start(), since reading may begin before it returns
    // and noteRendered() works on them.
    idleFrames_ = 0;
    stopAsked_ = false;
    state = SinkState::running;
    sink_->start(device_.get());
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
      state = SinkState::failed;
      return audioErrorText(sink_->error());
    }
    return {};
  }

  void onStateChanged() {
    // A deliberate stop also ends in StoppedState, but with NoError, so it is not taken for a
    // failure.
    if (!sink_ || sink_->state() != QAudio::StoppedState || sink_->error() == QAudio::NoError) return;
    if (state == SinkState::running) fail(audioErrorText(sink_->error()));
  }

  void fail(const QString& error) {
    {
      // The text is stored before the state changes, so a caller that sees the state set here
      // finds the matching text.
      QMutexLocker lock(&errorMutex_);
      error_ = error;
    }
    state = SinkState::failed;
  }

  void release() {
    if (sink_) {
      // Disconnected first, so that stopping cannot call back into onStateChanged(). The sink is
      // then destroyed before the device it pulls from.
      sink_->disconnect(this);
      sink_->stop();
    }
    sink_.reset();
    device_.reset();
  }

  PcmSource* source_ = nullptr;
  std::unique_ptr<QAudioSink> sink_;
  std::unique_ptr<PullDevice> device_;
  QMutex errorMutex_;
  QString error_;
  qint64 idleFrames_ = 0;
  bool stopAsked_ = false;
};

// One mono frame takes 2 bytes. An odd request is rounded down: 1025 bytes give 512 frames and a
// result of 1024.
qint64 PullDevice::readData(char* data, qint64 maxSize) {
  const qint64 frames = maxSize / 2;
  source_.render(reinterpret_cast<qint16*>(data), frames);
  worker_.noteRendered(frames, source_.idle());
  return frames * 2;
}

// Runs `work` on the worker's thread and gives its text result.
template <class F>
QFuture<QString> onWorker(SinkWorker* worker, F work) {
  // Shared because QPromise cannot be copied while the lambda holding it may have to be; it lives
  // until the queued work has run.
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  QFuture<QString> future = promise->future();
  QMetaObject::invokeMethod(
      worker,
      [promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
      },
      Qt::QueuedConnection);
  return future;
}

class QtPcmSink final : public PcmSink {
 public:
  QtPcmSink() {
    thread_.setObjectName(QStringLiteral("metronome audio"));
    // The worker has no parent, as moveToThread() requires. The finished signal has it deleted as
    // its thread ends.
    worker_ = new SinkWorker;
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(QThread::TimeCriticalPriority);
  }

  ~QtPcmSink() override {
    SinkWorker* worker = worker_;
    // Blocks until the sink is gone, while the thread's event loop can still run the call;
    // quitting first would leave the caller waiting. It must not be called from the worker's own
    // thread, which would deadlock. wait() then ensures that the QThread member is not destroyed
    // while running.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }

  QCoro::Task<> open(PcmSource& source) override {
    SinkWorker* worker = worker_;
    PcmSource* from = &source;
    // Qt Multimedia's device list lives on the UI thread; the sink itself
    // is made on the worker's.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QFuture<QString> opening = onWorker(worker, [worker, from, device] { return worker->open(*from, device); });
    const QString error = co_await opening;
    if (!error.isEmpty()) throw AudioOutputError(error);
  }

  QCoro::Task<> close() override {
    SinkWorker* worker = worker_;
    QFuture<QString> closing = onWorker(worker, [worker] {
      worker->close();
      return QString();
    });
    co_await closing;
  }

  // The flag is stored before waking, so a stop still in the queue sees it. While it is set
  // noteRendered() holds the idle count at zero, so clearing it allows a full quiet period before
  // the stop.
  void setKeepRunning(bool keepRunning) override {
    worker_->keepRunning = keepRunning;
    if (keepRunning) wake();
  }

  // Reporting a failure also queues a new start. Until the worker has run it, another call reports
  // the failure again.
  std::optional<QString> takeFailure() override {
    if (worker_->state.load() != SinkState::failed) return std::nullopt;
    restart();
    return worker_->takeError();
  }

  // Call this after queueing the click, or the fence has nothing to make visible. A failed output
  // is left alone here; takeFailure() restarts that one.
  void wake() override {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (worker_->state.load() == SinkState::idle) restart();
  }

 private:
  void restart() {
    SinkWorker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->restart(); }, Qt::QueuedConnection);
  }

  QThread thread_;
  SinkWorker* worker_;
};

}  // namespace

std::unique_ptr<PcmSink> makeQtPcmSink() { return std::make_unique<QtPcmSink>(); }

}  // namespace qv
