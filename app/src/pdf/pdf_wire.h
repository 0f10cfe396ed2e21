#pragma once

// The framed protocol between the PDF engine and its worker program, over
// the worker's standard input and output. Every message is one frame: a
// 32-bit little-endian length, then that many bytes. The engine sends one
// request and waits for its answer before it sends the next.
//
// Shared by the engine (app) and the worker (a program of its own), so it
// needs nothing of the application but Qt. The engine treats what the worker
// says as untrusted: the worker reads hostile files, so every length and
// count of an answer is checked before it is used.

#include "pdf/pdf_page_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <optional>

class QIODevice;
#include <stdexcept>

namespace qv {

class PdfSharedPixels;

// The largest frame either side accepts: a render of the largest image the
// engine asks for, with room for its header.
inline constexpr qint64 kPdfWireMaxFrame = (qint64(1) << 30) + 4096;

// A frame or message that does not read as the protocol says.
class PdfWireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PdfWireJob : quint8 { open = 1, pageCount, pageText, pagePointSizes, render, close };

enum class PdfWireStatus : quint8 {
  ok = 0,
  unreadable,      // the bytes are no document the library opens
  protectedFile,   // the document asks for a password
  noSuchDocument,  // the handle is not open in this worker
  noSuchPage,
  failed,  // anything else, with a message
};

// One request. `document` is the engine's handle, which the worker keeps
// the opened document under; `bytes` only for open, `page` for pageText and
// render, `pixels` for render.
struct PdfWireRequest {
  PdfWireJob job = PdfWireJob::open;
  quint64 document = 0;
  qint32 page = 0;
  QSize pixels{};
  QByteArray bytes{};
};

// A whole frame (length included).
QByteArray encodePdfWireRequest(const PdfWireRequest& request);
// A frame's body.
PdfWireRequest decodePdfWireRequest(QByteArrayView body);

// Answers, each a whole frame. A failure carries a message for logs.
QByteArray encodePdfWireFailure(PdfWireStatus status, const QString& message);
QByteArray encodePdfWireDone();
QByteArray encodePdfWirePageCount(qint32 count);
QByteArray encodePdfWirePageText(const PdfPageText& text);
QByteArray encodePdfWirePointSizes(const QList<QSizeF>& sizes);
// A null image is sent as 0 by 0. A 32-bit image goes as it is (others are
// made ARGB32): its pixels in `shared` when given and it has room, else in
// the frame at a 16-byte offset of the body, so that the engine's image is
// the body itself.
QByteArray encodePdfWireImage(const QImage& image, PdfSharedPixels* shared = nullptr);

// An answer's body, read as far as its status.
struct PdfWireAnswer {
  PdfWireStatus status = PdfWireStatus::ok;
  QString message;  // failures only
  QByteArray body;  // ok only

  // What follows the status of an ok answer.
  QByteArrayView payload() const { return QByteArrayView(body).sliced(1); }
};
PdfWireAnswer decodePdfWireAnswer(QByteArray body);

// The payloads of an ok answer; each throws PdfWireError when the payload
// is short, long or out of range. `expected` is the size asked for: an
// image of any other size is refused.
qint32 decodePdfWirePageCount(QByteArrayView payload);
PdfPageText decodePdfWirePageText(QByteArrayView payload);
QList<QSizeF> decodePdfWirePointSizes(QByteArrayView payload);
// The pixels of the frame without a copy, or a copy of those in `shared`
// (which the next render overwrites).
QImage decodePdfWireImage(const PdfWireAnswer& answer, QSize expected, PdfSharedPixels* shared = nullptr);

// Collects bytes as they arrive and hands out whole frame bodies, each read
// straight into a buffer of its own (a rendered page is megabytes).
class PdfFrameReader {
 public:
  void append(QByteArrayView bytes);
  // Reads what `device` has now.
  void readFrom(QIODevice& device);
  // The next whole body, or none yet. append and readFrom throw
  // PdfWireError for a length past kPdfWireMaxFrame.
  std::optional<QByteArray> next();

 private:
  // `read(into, most)` gives how many bytes it put there; 0 when it has none.
  template <class Read>
  void fill(Read read);

  char length_[4] = {};
  qsizetype lengthFilled_ = 0;
  std::optional<QByteArray> body_;
  qsizetype bodyFilled_ = 0;
  QList<QByteArray> ready_;
};

}  // namespace qv
