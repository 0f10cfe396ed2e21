#include "pdf/pdf_engine.h"

#include "core/errors.h"
#include "core/worker_run.h"
#include "pdf/pdf_errors.h"
#include "pdf/pdf_fragments.h"
#include "pdf/pdf_limits.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPromise>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

namespace qv {
namespace {

// How long the destructor waits for the thread to end before it hands the
// thread off: long enough for the last jobs of a quiet engine, short enough
// that a stalled job never holds the UI.
constexpr int kJoinGraceMs = 200;

// A document with the bytes and the device it reads from, which must outlive it.
struct OpenDocument {
  QByteArray bytes;
  QBuffer device;
  QPdfDocument document;
};

QString describeLoadError(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("The PDF is protected by a password");
    default: return QStringLiteral("The bytes are no readable PDF");
  }
}

}  // namespace

struct PdfEngine::Worker {
  QThread thread;
  QObject* context = nullptr;  // lives on the thread; jobs are posted to it

  // Touched on the thread only.
  std::map<PdfDocumentId, std::unique_ptr<OpenDocument>> documents;
  PdfDocumentId lastId = 0;

  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<int> strayCloses{0};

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

  OpenDocument& documentOf(PdfDocumentId id) {
    const auto found = documents.find(id);
    if (found == documents.end()) throw StateError(QStringLiteral("The PDF document is not open"));
    return *found->second;
  }

  void closeAll() {
    closed += static_cast<int>(documents.size());
    documents.clear();
  }

  void closeDocument(PdfDocumentId id) {
    const auto found = documents.find(id);
    if (found == documents.end()) {
      ++strayCloses;
      throw StateError(QStringLiteral("The PDF document is not open"));
    }
    documents.erase(found);
    ++closed;
  }

  // Runs `work` on the thread after the jobs asked for before it.
  template <class F>
  auto post(PdfJobKind kind, F work) -> QFuture<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> future = promise->future();
    QMetaObject::invokeMethod(
        context,
        [this, kind, promise, work = std::move(work)]() mutable {
          auto job = [&] {
            runHook(kind);
            return work();
          };
          settleWithOutcome(*promise, job);
        },
        Qt::QueuedConnection);
    return future;
  }
};

PdfEngine::PdfEngine() : worker_(std::make_unique<Worker>()) {
  worker_->thread.setObjectName(QStringLiteral("pdf engine"));
  worker_->context = new QObject;
  worker_->context->moveToThread(&worker_->thread);
  worker_->thread.start();
}

PdfEngine::~PdfEngine() {
  Worker* w = worker_.release();
  // After the jobs already asked for; not through the test hook, which may
  // be holding the thread.
  QMetaObject::invokeMethod(
      w->context,
      [w] {
        w->closeAll();
        w->thread.quit();
      },
      Qt::QueuedConnection);
  const auto finish = [w] {
    delete w->context;  // its thread has ended
    delete w;
  };
  if (w->thread.wait(kJoinGraceMs)) {
    finish();
    return;
  }
  // A job is still running (a stalled page): the thread finishes on its own
  // and its state is freed once it has ended.
  std::thread([w, finish] {
    w->thread.wait();
    finish();
  }).detach();
}

QFuture<PdfDocumentId> PdfEngine::open(QByteArray bytes) {
  Worker* w = worker_.get();
  return w->post(PdfJobKind::open, [w, bytes = std::move(bytes)]() mutable {
    auto opened = std::make_unique<OpenDocument>();
    opened->bytes = std::move(bytes);
    opened->device.setBuffer(&opened->bytes);
    opened->device.open(QIODevice::ReadOnly);
    opened->document.load(&opened->device);
    const QPdfDocument::Error error = opened->document.error();
    // A document without pages loads with status Error but no error.
    const bool loaded = opened->document.status() == QPdfDocument::Status::Ready ||
                        (opened->document.status() == QPdfDocument::Status::Error &&
                         error == QPdfDocument::Error::None && !opened->bytes.isEmpty());
    if (!loaded) throw PdfOpenError(describeLoadError(error));
    const PdfDocumentId id = ++w->lastId;
    w->documents.emplace(id, std::move(opened));
    ++w->opened;
    return id;
  });
}

QFuture<int> PdfEngine::pageCount(PdfDocumentId document) {
  Worker* w = worker_.get();
  return w->post(PdfJobKind::pageCount, [w, document] { return w->documentOf(document).document.pageCount(); });
}

QFuture<PdfPageText> PdfEngine::pageText(PdfDocumentId document, int page) {
  Worker* w = worker_.get();
  return w->post(PdfJobKind::pageText, [w, document, page] {
    QPdfDocument& pdf = w->documentOf(document).document;
    if (page < 0 || page >= pdf.pageCount()) throw RangeError(QStringLiteral("No such page: %1").arg(page));
    const QPdfSelection all = pdf.getAllText(page);
    PdfRawPageText raw{.text = all.text(), .runs = {}, .pageHeight = pdf.pagePointSize(page).height()};
    for (const QPolygonF& run : all.bounds()) raw.runs.append(run.boundingRect());
    const PdfRunProbe probe = [&pdf, page](int start, int length) {
      QList<QRectF> runs;
      for (const QPolygonF& run : pdf.getSelectionAtIndex(page, start, length).bounds()) {
        runs.append(run.boundingRect());
      }
      return runs;
    };
    return buildPageFragments(raw, probe);
  });
}

QFuture<QList<QSizeF>> PdfEngine::pagePointSizes(PdfDocumentId document) {
  Worker* w = worker_.get();
  return w->post(PdfJobKind::pagePointSizes, [w, document] {
    QPdfDocument& pdf = w->documentOf(document).document;
    QList<QSizeF> sizes;
    sizes.reserve(pdf.pageCount());
    for (int page = 0; page < pdf.pageCount(); ++page) sizes.append(pdf.pagePointSize(page));
    return sizes;
  });
}

QFuture<QImage> PdfEngine::render(PdfDocumentId document, int page, QSize pixels) {
  Worker* w = worker_.get();
  return w->post(PdfJobKind::render, [w, document, page, pixels] {
    QPdfDocument& pdf = w->documentOf(document).document;
    if (pixels.isEmpty() || pixels.width() > kPdfMaxRenderSide || pixels.height() > kPdfMaxRenderSide) return QImage();
    return pdf.render(page, pixels);
  });
}

QFuture<void> PdfEngine::close(PdfDocumentId document) {
  Worker* w = worker_.get();
  return w->post(PdfJobKind::close, [w, document] { w->closeDocument(document); });
}

void PdfEngine::abandonOpen(QFuture<PdfDocumentId> opening) {
  Worker* w = worker_.get();
  w->post(PdfJobKind::close, [w, opening] {
    // Jobs run in order, so the open has settled by now.
    PdfDocumentId document = 0;
    try {
      document = opening.result();
    } catch (const std::exception&) {
      return;  // it opened nothing
    }
    w->closeDocument(document);
  });
}

PdfEngineCounts PdfEngine::counts() const {
  const int opened = worker_->opened;
  const int closed = worker_->closed;
  return {.opened = opened, .closed = closed, .open = opened - closed, .strayCloses = worker_->strayCloses};
}

void PdfEngine::setJobHookForTest(std::function<void(PdfJobKind)> hook) {
  const std::lock_guard lock(worker_->hookMutex);
  worker_->hook = std::move(hook);
}

}  // namespace qv
