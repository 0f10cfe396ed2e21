#include "pdf/pdf_engine.h"

#include "core/errors.h"
#include "pdf/pdf_errors.h"
#include "pdf/pdf_shared_pixels.h"
#include "pdf/pdf_wire.h"
#include "pdf/pdf_worker_launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {
namespace {

// How long a killed worker is given to be reaped.
constexpr int kWorkerReapMs = 200;

// How long the destructor waits for the engine's thread to end before it
// hands the thread off: past a worker's reap, so that a quiet engine on a
// loaded machine always ends with its thread (a handed-off thread that the
// process outlives leaks its state), short enough that a held test hook
// never holds the UI for long.
constexpr int kEngineJoinGraceMs = 1000;

QString pdfLimitPassedText(std::chrono::milliseconds limit) {
  return QStringLiteral("The PDF job did not finish within %1 ms; its worker was ended").arg(limit.count());
}

}  // namespace

struct PdfEngine::Shared {
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<int> strayCloses{0};
  std::atomic<int> workersStarted{0};
  std::atomic<PdfDocumentId> lastId{0};

  std::mutex hookMutex;
  std::function<void(PdfJobKind)> hook;

  void runHook(PdfJobKind kind) {
    std::function<void(PdfJobKind)> copy;
    {
      const std::lock_guard lock(hookMutex);
      copy = hook;
    }
    if (copy) copy(kind);
  }

  QThread thread;
  Client* client = nullptr;  // lives on the thread
};

// The engine's side of the worker, on the engine's thread: the queue of
// jobs, the one in flight with its limit, the worker process and the
// documents. States of the worker: none → starting/running (jobs flow) →
// ended (killed at a limit, or died) → none; the next job starts another.
struct PdfEngine::Client : QObject {
  struct Document {
    QByteArray bytes;
    quint64 generation = 0;    // the worker it is open in; 0: none
    std::exception_ptr ended;  // set once a job on it ended a worker
  };

  struct Job {
    PdfJobKind kind = PdfJobKind::open;
    PdfWireRequest request;
    std::chrono::milliseconds limit{};
    // Settles the job's promise from the worker's answer; throws to fail it.
    std::function<void(const PdfWireAnswer&)> settle;
    std::function<void(std::exception_ptr)> fail;
    bool reopening = false;  // its document's open goes first
  };

  Client(Shared& shared, PdfEngineOptions options) : shared_(shared), options_(std::move(options)) {
    if (options_.program.isEmpty()) options_.program = defaultPdfWorkerProgram();
    limit_.setSingleShot(true);
    limit_.setTimerType(Qt::PreciseTimer);  // a limit is a promise, not a hint
    QObject::connect(&limit_, &QTimer::timeout, this, [this] { onLimit(); });
  }

  void enqueue(Job job) {
    queue_.push_back(std::move(job));
    startNext();
  }

  // The engine goes: the worker is ended and every job not answered fails.
  void shutDown() {
    limit_.stop();
    endWorker();
    const auto closedError = std::make_exception_ptr(StateError(QStringLiteral("The PDF engine was closed")));
    if (current_) std::exchange(current_, std::nullopt)->fail(closedError);
    while (!queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      job.fail(closedError);
    }
  }

  // Any thread: the options do not change after construction.
  const PdfJobLimits& limits() const { return options_.limits; }
  // Where the current worker leaves rendered pages; the engine's thread.
  PdfSharedPixels& sharedPixels() { return pixels_; }

  void registerOpened(PdfDocumentId id, QByteArray bytes) {
    documents_[id] = Document{.bytes = std::move(bytes), .generation = generation_, .ended = nullptr};
    ++shared_.opened;
  }

 private:
  // A job that fails while it is being sent calls this again from inside;
  // the outer call goes on with the queue.
  void startNext() {
    if (dispatching_) return;
    dispatching_ = true;
    while (!current_ && !queue_.empty()) {
      Job job = std::move(queue_.front());
      queue_.pop_front();
      shared_.runHook(job.kind);
      if (!admit(job)) continue;
      current_ = std::move(job);
      send();
    }
    dispatching_ = false;
  }

  // Settles at once what needs no worker; false then.
  bool admit(Job& job) {
    if (job.kind == PdfJobKind::open) return true;
    const auto found = documents_.find(job.request.document);
    if (found == documents_.end()) {
      if (job.kind == PdfJobKind::close) ++shared_.strayCloses;
      job.fail(std::make_exception_ptr(StateError(QStringLiteral("The PDF document is not open"))));
      return false;
    }
    Document& document = found->second;
    if (job.kind == PdfJobKind::close) {
      const bool openInWorker = process_ && document.generation == generation_;
      documents_.erase(found);
      ++shared_.closed;
      if (openInWorker) return true;
      job.settle(PdfWireAnswer{});
      return false;
    }
    if (document.ended) {
      job.fail(document.ended);
      return false;
    }
    job.reopening = !process_ || document.generation != generation_;
    return true;
  }

  void send() {
    ensureWorker();
    if (!process_ || !current_) return;  // it could not be started; the job failed
    Job& job = *current_;
    if (job.reopening) {
      const Document& document = documents_.at(job.request.document);
      process_->write(encodePdfWireRequest(
          PdfWireRequest{.job = PdfWireJob::open, .document = job.request.document, .bytes = document.bytes}));
      limit_.start(options_.limits.open);
      return;
    }
    process_->write(encodePdfWireRequest(job.request));
    limit_.start(job.limit);
  }

  void ensureWorker() {
    if (process_) return;
    auto* process = new QProcess(this);
    // A fresh file per worker: one that died cannot write into the next one's pages.
    pixels_ = PdfSharedPixels::create();
    capPdfWorker(*process, options_.addressSpaceBytes, pixels_.fd());
    process->setProgram(options_.program);
    process->setArguments(options_.arguments + QStringList{QStringLiteral("--pixels-fd=%1").arg(pixels_.fd())});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::readyReadStandardOutput, this, [this] { onOutput(); });
    QObject::connect(process, &QProcess::finished, this, [this] { onWorkerGone(false); });
    QObject::connect(process, &QProcess::errorOccurred, this,
                     [this](QProcess::ProcessError error) { onWorkerGone(error == QProcess::FailedToStart); });
    process_ = process;
    reader_ = PdfFrameReader();
    ++generation_;
    ++shared_.workersStarted;
    process->start(QIODevice::ReadWrite);
  }

  // Kills the worker (if any) and reaps it: killed, it ends at once, and
  // this is the engine's thread, never the UI's.
  void endWorker() {
    QProcess* gone = std::exchange(process_, nullptr);
    if (!gone) return;
    QObject::disconnect(gone, nullptr, this, nullptr);
    if (gone->state() != QProcess::NotRunning) {
      gone->kill();
      gone->waitForFinished(kWorkerReapMs);
    }
    gone->deleteLater();
  }

  // The job in flight ends with `error`, and so does its document.
  void endCurrent(std::exception_ptr error, bool blameDocument) {
    limit_.stop();
    endWorker();
    if (!current_) return;
    Job job = std::move(*current_);
    current_.reset();
    if (blameDocument) {
      const auto found = documents_.find(job.request.document);
      if (found != documents_.end()) found->second.ended = error;
    }
    if (job.kind == PdfJobKind::close) {
      job.settle(PdfWireAnswer{});  // the document is gone with the worker
    } else {
      job.fail(error);
    }
    startNext();
  }

  void onLimit() {
    const std::chrono::milliseconds limit = current_ && !current_->reopening ? current_->limit : options_.limits.open;
    endCurrent(std::make_exception_ptr(PdfJobTimeoutError(pdfLimitPassedText(limit))), true);
  }

  void onWorkerGone(bool failedToStart) {
    const QString why = failedToStart ? QStringLiteral("The PDF worker %1 could not be started").arg(options_.program)
                                      : QStringLiteral("The PDF worker ended during the job");
    // A worker that never started says nothing about the document.
    endCurrent(std::make_exception_ptr(PdfWorkerCrashError(why)), !failedToStart);
  }

  void onOutput() {
    try {
      reader_.readFrom(*process_);
      while (process_) {
        std::optional<QByteArray> body = reader_.next();
        if (!body) break;
        onAnswer(decodePdfWireAnswer(std::move(*body)));
      }
    } catch (const PdfWireError& error) {
      endCurrent(std::make_exception_ptr(PdfWorkerCrashError(
                     QStringLiteral("The PDF worker answered outside the protocol: %1").arg(error.what()))),
                 true);
    }
  }

  void onAnswer(const PdfWireAnswer& answer) {
    if (!current_) throw PdfWireError("an answer to no job");
    limit_.stop();
    Job& job = *current_;
    if (job.reopening) {
      if (answer.status == PdfWireStatus::ok) {
        documents_.at(job.request.document).generation = generation_;
        job.reopening = false;
        send();
        return;
      }
      job.settle = [](const PdfWireAnswer&) {
        throw PdfWorkerCrashError(QStringLiteral("The PDF document did not open again in a new worker"));
      };
    }
    Job done = std::move(job);
    current_.reset();
    try {
      // A close succeeded once the engine let go of the document.
      done.settle(done.kind == PdfJobKind::close ? PdfWireAnswer{} : answer);
    } catch (const PdfWireError& error) {
      auto broken = std::make_exception_ptr(
          PdfWorkerCrashError(QStringLiteral("The PDF worker answered outside the protocol: %1").arg(error.what())));
      const auto found = documents_.find(done.request.document);
      if (found != documents_.end()) found->second.ended = broken;
      endWorker();
      done.fail(broken);
    } catch (...) {
      done.fail(std::current_exception());
    }
    startNext();
  }

  Shared& shared_;
  PdfEngineOptions options_;
  QProcess* process_ = nullptr;
  PdfSharedPixels pixels_{-1};
  quint64 generation_ = 0;
  PdfFrameReader reader_;
  QTimer limit_{this};
  std::deque<Job> queue_;
  std::optional<Job> current_;
  bool dispatching_ = false;
  std::map<PdfDocumentId, Document> documents_;
};

namespace {

// The failure an answer's status stands for.
[[noreturn]] void throwPdfWireFailure(const PdfWireAnswer& answer) {
  switch (answer.status) {
    case PdfWireStatus::unreadable: throw PdfOpenError(QStringLiteral("The bytes are no readable PDF"));
    case PdfWireStatus::protectedFile: throw PdfOpenError(QStringLiteral("The PDF is protected by a password"));
    case PdfWireStatus::noSuchDocument: throw StateError(QStringLiteral("The PDF document is not open"));
    case PdfWireStatus::noSuchPage: throw RangeError(answer.message);
    case PdfWireStatus::ok:
    case PdfWireStatus::failed: break;
  }
  throw StateError(QStringLiteral("The PDF job failed: %1").arg(answer.message));
}

// A job and the future its answer settles; `decode` turns an ok answer
// into the result.
template <class R, class Decode>
std::pair<PdfEngine::Client::Job, QFuture<R>> makePdfJob(PdfJobKind kind, PdfWireRequest request,
                                                         std::chrono::milliseconds limit, Decode decode) {
  auto promise = std::make_shared<QPromise<R>>();
  promise->start();
  QFuture<R> future = promise->future();
  PdfEngine::Client::Job job{.kind = kind,
                             .request = std::move(request),
                             .limit = limit,
                             .settle =
                                 [promise, decode](const PdfWireAnswer& answer) {
                                   if (answer.status != PdfWireStatus::ok) throwPdfWireFailure(answer);
                                   if constexpr (std::is_void_v<R>) {
                                     decode(answer);
                                   } else {
                                     promise->addResult(decode(answer));
                                   }
                                   promise->finish();
                                 },
                             .fail =
                                 [promise](std::exception_ptr error) {
                                   promise->setException(error);
                                   promise->finish();
                                 },
                             .reopening = false};
  return {std::move(job), std::move(future)};
}

// Posts a job to the client.
template <class R, class Decode>
QFuture<R> postPdfJob(PdfEngine::Client* client, PdfJobKind kind, PdfWireRequest request,
                      std::chrono::milliseconds limit, Decode decode) {
  auto [job, future] = makePdfJob<R>(kind, std::move(request), limit, std::move(decode));
  QMetaObject::invokeMethod(
      client, [client, job = std::move(job)]() mutable { client->enqueue(std::move(job)); }, Qt::QueuedConnection);
  return future;
}

// The bytes of the plain file at `path`, at most kPdfMaxFileBytes of them;
// none for anything else (missing, a pipe or device, too large, unreadable).
// Opened without blocking and checked on the open handle, so that a pipe
// put in the file's place after a check cannot hold the engine's thread.
std::optional<QByteArray> readPdfFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kPdfMaxFileBytes) return std::nullopt;
  QByteArray bytes = file.read(kPdfMaxFileBytes + 1);
  if (bytes.size() > kPdfMaxFileBytes) return std::nullopt;
  return bytes;
}

}  // namespace

PdfEngine::PdfEngine() : PdfEngine(PdfEngineOptions{}) {}

PdfEngine::PdfEngine(PdfEngineOptions options) : shared_(std::make_shared<Shared>()) {
  shared_->thread.setObjectName(QStringLiteral("pdf engine"));
  shared_->client = new Client(*shared_, std::move(options));
  shared_->client->moveToThread(&shared_->thread);
  shared_->thread.start();
}

PdfEngine::~PdfEngine() {
  std::shared_ptr<Shared> shared = std::move(shared_);
  Shared* state = shared.get();  // outlives its thread: see below
  QMetaObject::invokeMethod(
      state->client,
      [state] {
        state->client->shutDown();     // the worker is killed, not waited for
        state->client->deleteLater();  // when the thread ends
        state->thread.quit();
      },
      Qt::QueuedConnection);
  if (shared->thread.wait(kEngineJoinGraceMs)) return;
  // A test hook holds the thread: it ends on its own and frees its state then.
  std::thread([shared] { shared->thread.wait(); }).detach();
}

QFuture<PdfDocumentId> PdfEngine::open(QByteArray bytes) {
  const PdfDocumentId id = ++shared_->lastId;
  Client* client = shared_->client;
  return postPdfJob<PdfDocumentId>(client, PdfJobKind::open,
                                   PdfWireRequest{.job = PdfWireJob::open, .document = id, .bytes = bytes},
                                   client->limits().open, [client, id, bytes](const PdfWireAnswer&) {
                                     client->registerOpened(id, bytes);
                                     return id;
                                   });
}

QFuture<PdfDocumentId> PdfEngine::openFile(QString path) {
  const PdfDocumentId id = ++shared_->lastId;
  Client* client = shared_->client;
  auto [job, future] =
      makePdfJob<PdfDocumentId>(PdfJobKind::open, PdfWireRequest{.job = PdfWireJob::open, .document = id},
                                client->limits().open, [id](const PdfWireAnswer&) { return id; });
  // The read runs on the engine's thread, never the caller's, and queues
  // the open from there, directly: the engine's end is queued after it.
  QMetaObject::invokeMethod(
      client,
      [client, id, path = std::move(path), job = std::move(job)]() mutable {
        std::optional<QByteArray> bytes = readPdfFile(path);
        if (!bytes) {
          job.fail(
              std::make_exception_ptr(PdfOpenError(QStringLiteral("The PDF file is missing, not a plain file, "
                                                                  "too large or unreadable"))));
          return;
        }
        job.request.bytes = *bytes;
        job.settle = [client, id, bytes = *std::move(bytes),
                      settle = std::move(job.settle)](const PdfWireAnswer& answer) {
          if (answer.status == PdfWireStatus::ok) client->registerOpened(id, bytes);
          settle(answer);
        };
        client->enqueue(std::move(job));
      },
      Qt::QueuedConnection);
  return future;
}

QFuture<int> PdfEngine::pageCount(PdfDocumentId document) {
  Client* client = shared_->client;
  return postPdfJob<int>(client, PdfJobKind::pageCount,
                         PdfWireRequest{.job = PdfWireJob::pageCount, .document = document}, client->limits().open,
                         [](const PdfWireAnswer& answer) { return decodePdfWirePageCount(answer.payload()); });
}

QFuture<PdfPageText> PdfEngine::pageText(PdfDocumentId document, int page) {
  Client* client = shared_->client;
  return postPdfJob<PdfPageText>(
      client, PdfJobKind::pageText, PdfWireRequest{.job = PdfWireJob::pageText, .document = document, .page = page},
      client->limits().text, [](const PdfWireAnswer& answer) { return decodePdfWirePageText(answer.payload()); });
}

QFuture<QList<QSizeF>> PdfEngine::pagePointSizes(PdfDocumentId document) {
  Client* client = shared_->client;
  return postPdfJob<QList<QSizeF>>(
      client, PdfJobKind::pagePointSizes, PdfWireRequest{.job = PdfWireJob::pagePointSizes, .document = document},
      client->limits().open, [](const PdfWireAnswer& answer) { return decodePdfWirePointSizes(answer.payload()); });
}

QFuture<QImage> PdfEngine::render(PdfDocumentId document, int page, QSize pixels) {
  Client* client = shared_->client;
  return postPdfJob<QImage>(
      client, PdfJobKind::render,
      PdfWireRequest{.job = PdfWireJob::render, .document = document, .page = page, .pixels = pixels},
      client->limits().render, [client, pixels](const PdfWireAnswer& answer) {
        return decodePdfWireImage(answer, pixels, &client->sharedPixels());
      });
}

QFuture<void> PdfEngine::close(PdfDocumentId document) {
  Client* client = shared_->client;
  return postPdfJob<void>(client, PdfJobKind::close, PdfWireRequest{.job = PdfWireJob::close, .document = document},
                          client->limits().open, [](const PdfWireAnswer&) {});
}

PdfEngineCounts PdfEngine::counts() const {
  const int opened = shared_->opened;
  const int closed = shared_->closed;
  return {.opened = opened,
          .closed = closed,
          .open = opened - closed,
          .strayCloses = shared_->strayCloses,
          .workersStarted = shared_->workersStarted};
}

void PdfEngine::setJobHookForTest(std::function<void(PdfJobKind)> hook) {
  const std::lock_guard lock(shared_->hookMutex);
  shared_->hook = std::move(hook);
}

}  // namespace qv
