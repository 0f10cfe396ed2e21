/*
 * Answers the engine's requests one at a time: reads a length and a body, decodes the request,
 * runs the job and writes one answer. Documents stay open between requests until a close job or
 * the end of the loop. A refused or failed job becomes a failure answer and the loop goes on. A
 * broken frame, a failed write or exhausted memory ends the worker with a nonzero code.
 */
#include "worker_loop.h"

#include "job_faults.h"
#include "worker_documents.h"

#include <unistd.h>
#include <QtEndian>
#include <cerrno>
#include <new>

namespace qv {
namespace {

constexpr int kProtocolBrokenExit = 2;
constexpr int kOutOfMemoryExit = 3;

// False at the end of the input.
bool readWhole(int fd, char* into, qsizetype size) {
  // A pipe may deliver less than asked: if 4 of 10 bytes arrive, the next read asks for the other
  // 6 behind them.
  while (size > 0) {
    const ssize_t n = ::read(fd, into, size_t(size));
    if (n == 0) return false;
    if (n < 0) {
      // A signal came before any byte was read, so nothing is lost by trying again.
      if (errno == EINTR) continue;
      return false;
    }
    into += n;
    size -= n;
  }
  return true;
}

bool writeWhole(int fd, const QByteArray& frame) {
  const char* from = frame.constData();
  qsizetype size = frame.size();
  // write() may take only part of a frame, so the rest is sent until none is left.
  while (size > 0) {
    const ssize_t n = ::write(fd, from, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    from += n;
    size -= n;
  }
  return true;
}

QByteArray answerOf(PdfWorkerDocuments& documents, const PdfWireRequest& request, PdfSharedPixels& pixels) {
  // For an unknown handle the hook gets empty bytes; the refusal comes from the job below.
  beforePdfWorkerJob(request, request.job == PdfWireJob::open ? request.bytes : documents.bytesOf(request.document));
  switch (request.job) {
    case PdfWireJob::open: documents.open(request.document, request.bytes); return encodePdfWireDone();
    case PdfWireJob::pageCount: return encodePdfWirePageCount(documents.pageCount(request.document));
    case PdfWireJob::pageText: return encodePdfWirePageText(documents.pageText(request.document, request.page));
    case PdfWireJob::pagePointSizes: return encodePdfWirePointSizes(documents.pointSizes(request.document));
    case PdfWireJob::render:
      return encodePdfWireImage(documents.render(request.document, request.page, request.pixels), &pixels);
    case PdfWireJob::close: documents.close(request.document); return encodePdfWireDone();
  }
  return encodePdfWireFailure(PdfWireStatus::failed, QStringLiteral("unknown job"));
}

}  // namespace

int servePdfRequests(int in, int out, PdfSharedPixels& pixels) {
  PdfWorkerDocuments documents;
  for (;;) {
    char prefix[4];
    // An input that ends here, between frames, is the normal end; after a length, a missing body
    // is an error.
    if (!readWhole(in, prefix, 4)) return 0;
    const quint32 length = qFromLittleEndian<quint32>(prefix);
    // Tested before the body is allocated, so a bad 32-bit length cannot demand up to 4 GiB.
    if (qint64(length) > kPdfWireMaxFrame) return kProtocolBrokenExit;
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!readWhole(in, body.data(), body.size())) return kProtocolBrokenExit;
    QByteArray answer;
    try {
      answer = answerOf(documents, decodePdfWireRequest(body), pixels);
    } catch (const PdfWireError&) {
      return kProtocolBrokenExit;
    } catch (const PdfWorkerRefusal& refusal) {
      // This handler must stay ahead of the one for std::exception, a base of PdfWorkerRefusal, or
      // the refusal's status would be lost.
      answer = encodePdfWireFailure(refusal.status(), QString::fromStdString(refusal.what()));
    } catch (const std::bad_alloc&) {
      ::_exit(kOutOfMemoryExit);
    } catch (const std::exception& error) {
      answer = encodePdfWireFailure(PdfWireStatus::failed, QString::fromUtf8(error.what()));
    }
    if (!writeWhole(out, answer)) return kProtocolBrokenExit;
  }
}

}  // namespace qv
