/*
 * Turns requests, answers and images into length-prefixed frames and back. Encoders fill a
 * PdfWireWriter, whose frame() sets the length last; the receiving side gathers bytes in a
 * PdfFrameReader, takes whole bodies with next() and decodes them through PdfWireReader. Answers
 * begin with a status byte, so decodePdfWireAnswer comes before the decoder of the payload.
 * Malformed input, such as a message that ends early or runs on too long, throws PdfWireError. The
 * encoder and decoder of a message must keep the same field order, as nothing in the bytes names a
 * field.
 */
#include "pdf/pdf_wire.h"

#include "pdf/pdf_shared_pixels.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace qv {
namespace {

// What the library renders (ARGB32) goes as it is; other images are made so.
constexpr QImage::Format kPdfWireImageFormat = QImage::Format_ARGB32;
// All three take 4 bytes per pixel, which the row size in both the image encoder and the decoder
// counts on.
const QList<QImage::Format> kPdfWireImageFormats{QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                                 QImage::Format_RGB32};
// Where the pixels of an image answer start in its body: aligned for QImage.
constexpr qsizetype kPdfWirePixelsAt = 16;
// Where the pixels are.
constexpr quint8 kPdfWirePixelsInFrame = 0;
constexpr quint8 kPdfWirePixelsShared = 1;

class PdfWireWriter {
 public:
  PdfWireWriter() { out_.resize(4); }  // the length, set by frame()

  void u8(quint8 v) { out_.append(char(v)); }
  void u32(quint32 v) {
    char raw[4];
    qToLittleEndian(v, raw);
    out_.append(raw, 4);
  }
  void i32(qint32 v) { u32(quint32(v)); }
  void u64(quint64 v) {
    char raw[8];
    qToLittleEndian(v, raw);
    out_.append(raw, 8);
  }
  void f64(double v) {
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    u64(bits);
  }
  void bytes(QByteArrayView v) {
    u32(quint32(v.size()));
    out_.append(v.data(), v.size());
  }
  void text(const QString& v) { bytes(v.toUtf8()); }
  void raw(const void* data, qsizetype size) { out_.append(static_cast<const char*>(data), size); }
  // Zero bytes until the body (after the length) is `bodySize` long.
  void pad(qsizetype bodySize) { out_.append(4 + bodySize - out_.size(), '\0'); }
  void reserve(qsizetype size) { out_.reserve(size); }

  QByteArray frame() && {
    // The length leaves out its own 4 bytes: a page count answer has a status byte and a 4-byte
    // number, so its 9 bytes carry the length 5.
    qToLittleEndian(quint32(out_.size() - 4), out_.data());
    return std::move(out_);
  }

 private:
  QByteArray out_;
};

class PdfWireReader {
 public:
  explicit PdfWireReader(QByteArrayView in) : in_(in) {}

  const char* take(qsizetype size) {
    // Compared with what is left instead of adding to at_, so a huge size cannot overflow the sum.
    if (size < 0 || size > in_.size() - at_) throw PdfWireError("the message ends early");
    const char* p = in_.data() + at_;
    at_ += size;
    return p;
  }
  quint8 u8() { return quint8(*take(1)); }
  quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
  qint32 i32() { return qint32(u32()); }
  quint64 u64() { return qFromLittleEndian<quint64>(take(8)); }
  double f64() {
    const quint64 bits = u64();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Gives a view into the input, not a copy, so the input must outlive it.
  QByteArrayView bytes() {
    const quint32 size = u32();
    return QByteArrayView(take(qsizetype(size)), qsizetype(size));
  }
  QString text() { return QString::fromUtf8(bytes()); }
  // A count of items of at least `itemSize` bytes each, checked against what is left.
  qsizetype count(qsizetype itemSize) {
    const quint32 n = u32();
    // With 100 bytes left and items of at least 44 bytes, a count of 2 passes and 3 throws, before
    // a caller reserves memory for them.
    if (qsizetype(n) > left() / itemSize) throw PdfWireError("a count runs past the message");
    return qsizetype(n);
  }
  qsizetype left() const { return in_.size() - at_; }
  void end() const {
    if (at_ != in_.size()) throw PdfWireError("the message is longer than its content");
  }

 private:
  QByteArrayView in_;
  qsizetype at_ = 0;
};

void writePdfWireBox(PdfWireWriter& w, const PdfBox& box) {
  w.f64(box.left);
  w.f64(box.top);
  w.f64(box.right);
  w.f64(box.bottom);
}

PdfBox readPdfWireBox(PdfWireReader& r) {
  PdfBox box;
  box.left = r.f64();
  box.top = r.f64();
  box.right = r.f64();
  box.bottom = r.f64();
  return box;
}

PdfWireWriter pdfWireOkAnswer() {
  PdfWireWriter w;
  w.u8(quint8(PdfWireStatus::ok));
  return w;
}

}  // namespace

QByteArray encodePdfWireRequest(const PdfWireRequest& request) {
  PdfWireWriter w;
  w.u8(quint8(request.job));
  w.u64(request.document);
  switch (request.job) {
    case PdfWireJob::open: w.bytes(request.bytes); break;
    case PdfWireJob::pageText: w.i32(request.page); break;
    case PdfWireJob::render:
      w.i32(request.page);
      w.i32(request.pixels.width());
      w.i32(request.pixels.height());
      break;
    case PdfWireJob::pageCount:
    case PdfWireJob::pagePointSizes:
    case PdfWireJob::close: break;
  }
  return std::move(w).frame();
}

PdfWireRequest decodePdfWireRequest(QByteArrayView body) {
  PdfWireReader r(body);
  PdfWireRequest request;
  const quint8 job = r.u8();
  // This range test relies on open being the first job and close the last, with no gap in the
  // values between them.
  if (job < quint8(PdfWireJob::open) || job > quint8(PdfWireJob::close)) throw PdfWireError("unknown job");
  request.job = PdfWireJob(job);
  request.document = r.u64();
  switch (request.job) {
    case PdfWireJob::open: request.bytes = r.bytes().toByteArray(); break;
    case PdfWireJob::pageText: request.page = r.i32(); break;
    case PdfWireJob::render: {
      request.page = r.i32();
      // Read into a local first: the order in which function arguments are evaluated is
      // unspecified, so two reads in one call could swap width and height.
      const qint32 width = r.i32();
      request.pixels = QSize(width, r.i32());
      break;
    }
    case PdfWireJob::pageCount:
    case PdfWireJob::pagePointSizes:
    case PdfWireJob::close: break;
  }
  r.end();
  return request;
}

QByteArray encodePdfWireFailure(PdfWireStatus status, const QString& message) {
  PdfWireWriter w;
  w.u8(quint8(status));
  w.text(message);
  return std::move(w).frame();
}

QByteArray encodePdfWireDone() { return pdfWireOkAnswer().frame(); }

QByteArray encodePdfWirePageCount(qint32 count) {
  PdfWireWriter w = pdfWireOkAnswer();
  w.i32(count);
  return std::move(w).frame();
}

QByteArray encodePdfWirePageText(const PdfPageText& text) {
  PdfWireWriter w = pdfWireOkAnswer();
  w.u32(quint32(text.fullText.size()));
  // The UTF-16 units are copied in the host's byte order, which suits two processes on one
  // machine. Fragment starts and lengths count these same units.
  w.raw(text.fullText.utf16(), text.fullText.size() * 2);
  w.u32(quint32(text.fragments.size()));
  for (const PdfTextFragment& fragment : text.fragments) {
    w.i32(fragment.start);
    w.i32(fragment.length);
    writePdfWireBox(w, fragment.bounds);
    // Counted apart from the fragment's length, as the list may be shorter. An entry is a flag
    // byte, followed by 32 bytes of box only when the flag is 1.
    w.u32(quint32(fragment.charBoxes.size()));
    for (const std::optional<PdfBox>& box : fragment.charBoxes) {
      w.u8(box ? 1 : 0);
      if (box) writePdfWireBox(w, *box);
    }
  }
  return std::move(w).frame();
}

QByteArray encodePdfWirePointSizes(const QList<QSizeF>& sizes) {
  PdfWireWriter w = pdfWireOkAnswer();
  w.u32(quint32(sizes.size()));
  for (const QSizeF& size : sizes) {
    w.f64(size.width());
    w.f64(size.height());
  }
  return std::move(w).frame();
}

QByteArray encodePdfWireImage(const QImage& image, PdfSharedPixels* shared) {
  PdfWireWriter w = pdfWireOkAnswer();
  // A null image is sent as 0 by 0 with nothing after it; the decoder tests for that before it
  // reads a format.
  if (image.isNull()) {
    w.i32(0);
    w.i32(0);
    return std::move(w).frame();
  }
  const QImage pixels =
      kPdfWireImageFormats.contains(image.format()) ? image : image.convertToFormat(kPdfWireImageFormat);
  const qsizetype row = qsizetype(pixels.width()) * 4;
  // Without shared memory, or when it has no room to give, the pixels travel in the frame instead;
  // the place byte written below tells the decoder which.
  char* room = shared ? shared->writable(row * pixels.height()) : nullptr;
  w.i32(pixels.width());
  w.i32(pixels.height());
  w.u8(quint8(pixels.format()));
  w.u8(room ? kPdfWirePixelsShared : kPdfWirePixelsInFrame);
  // Status, width, height, format and place take 1 + 4 + 4 + 1 + 1 = 11 bytes, so 5 zero bytes
  // follow.
  w.pad(kPdfWirePixelsAt);
  if (room) {
    // Copied line by line, since an image's lines may lie further apart in memory than width * 4
    // bytes, while the decoder expects them packed.
    for (int y = 0; y < pixels.height(); ++y) std::memcpy(room + row * y, pixels.constScanLine(y), size_t(row));
    return std::move(w).frame();
  }
  // An image of 900 by 1,200 has rows of 3,600 bytes and 4,320,000 bytes of pixels, so 4,320,020
  // bytes are reserved at once and the appends need not regrow the buffer.
  w.reserve(4 + kPdfWirePixelsAt + row * pixels.height());
  for (int y = 0; y < pixels.height(); ++y) w.raw(pixels.constScanLine(y), row);
  return std::move(w).frame();
}

PdfWireAnswer decodePdfWireAnswer(QByteArray body) {
  PdfWireReader r(body);
  const quint8 status = r.u8();
  if (status > quint8(PdfWireStatus::failed)) throw PdfWireError("unknown status");
  PdfWireAnswer answer;
  answer.status = PdfWireStatus(status);
  if (answer.status != PdfWireStatus::ok) {
    answer.message = r.text();
    r.end();
    return answer;
  }
  // The body keeps its status byte, so the pixels of an image stay at kPdfWirePixelsAt in it. The
  // reader views the same bytes, hence the move comes after its last use.
  answer.body = std::move(body);
  return answer;
}

qint32 decodePdfWirePageCount(QByteArrayView payload) {
  PdfWireReader r(payload);
  const qint32 count = r.i32();
  r.end();
  if (count < 0) throw PdfWireError("a negative page count");
  return count;
}

PdfPageText decodePdfWirePageText(QByteArrayView payload) {
  PdfWireReader r(payload);
  PdfPageText text;
  const qsizetype units = r.count(2);
  const char* raw = r.take(units * 2);
  text.fullText.resize(units);
  std::memcpy(text.fullText.data(), raw, size_t(units) * 2);
  // Start, length, bounds and a box count.
  const qsizetype fragments = r.count(4 + 4 + 32 + 4);
  text.fragments.reserve(fragments);
  for (qsizetype i = 0; i < fragments; ++i) {
    PdfTextFragment fragment;
    fragment.start = r.i32();
    fragment.length = r.i32();
    // Subtracting avoids an overflow of start + length. With 10 units, start 8 and length 3 are
    // refused because 8 > 7, while length 2 just fits.
    if (fragment.start < 0 || fragment.length < 0 || fragment.start > units - fragment.length) {
      throw PdfWireError("a fragment lies outside the page's text");
    }
    fragment.bounds = readPdfWireBox(r);
    const qsizetype boxes = r.count(1);
    fragment.charBoxes.reserve(boxes);
    for (qsizetype b = 0; b < boxes; ++b) {
      if (r.u8() != 0) {
        fragment.charBoxes.append(readPdfWireBox(r));
      } else {
        fragment.charBoxes.append(std::nullopt);
      }
    }
    text.fragments.append(std::move(fragment));
  }
  r.end();
  return text;
}

QList<QSizeF> decodePdfWirePointSizes(QByteArrayView payload) {
  PdfWireReader r(payload);
  const qsizetype n = r.count(16);
  QList<QSizeF> sizes;
  sizes.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    const double width = r.f64();
    sizes.append(QSizeF(width, r.f64()));
  }
  r.end();
  return sizes;
}

QImage decodePdfWireImage(const PdfWireAnswer& answer, QSize expected, PdfSharedPixels* shared) {
  PdfWireReader r(answer.payload());
  const qint32 width = r.i32();
  const qint32 height = r.i32();
  if (width == 0 && height == 0) {
    r.end();
    return QImage();
  }
  // Checked before a byte size is computed, so the memory needed below follows from what the
  // caller asked for and not from the message.
  if (QSize(width, height) != expected) throw PdfWireError("an image of another size than asked for");
  const auto format = QImage::Format(r.u8());
  if (!kPdfWireImageFormats.contains(format)) throw PdfWireError("an image of another format");
  const quint8 where = r.u8();
  // The payload begins after the status byte and 10 of its bytes are read by now, which leaves 16
  // - 1 - 10 = 5 bytes of padding.
  r.take(kPdfWirePixelsAt - 1 - 10);
  const qsizetype row = qsizetype(width) * 4;
  if (where == kPdfWirePixelsShared) {
    r.end();
    const char* pixels = shared ? shared->readable(row * height) : nullptr;
    if (!pixels) throw PdfWireError("an image in shared memory that does not hold it");
    QImage image(width, height, format);
    if (image.isNull()) throw PdfWireError("no memory for the image");
    // The pixels are copied out because the next image put in the shared memory starts at the same
    // place and would overwrite them.
    for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), pixels + row * y, size_t(row));
    return image;
  }
  if (where != kPdfWirePixelsInFrame) throw PdfWireError("an image of no known place");
  if (r.left() != row * height) throw PdfWireError("an image whose pixels do not fill it");
  // The image keeps the body alive and reads its pixels where they are.
  auto* held = new QByteArray(answer.body);
  // The pointer is to const data, so QImage treats the buffer as read-only and makes its own copy
  // before a change. The cleanup function frees the held body with the last image that uses it.
  QImage image(
      reinterpret_cast<const uchar*>(held->constData() + kPdfWirePixelsAt), width, height, row, format,
      [](void* info) { delete static_cast<QByteArray*>(info); }, held);
  // A null image has not taken over the cleanup function, so the body is freed here.
  if (image.isNull()) {
    delete held;
    throw PdfWireError("no memory for the image");
  }
  return image;
}

// Alternates between the 4 length bytes and the body, keeping partial progress in the members so
// that a frame may arrive in any number of pieces. `read` stores at most the given number of bytes
// and returns how many; 0 or less ends the call until more input comes. The length is checked
// before the body is allocated. An empty body is complete at once and is queued without a further
// read.
template <class Read>
void PdfFrameReader::fill(Read read) {
  for (;;) {
    if (!body_) {
      const qsizetype got = read(length_ + lengthFilled_, 4 - lengthFilled_);
      if (got <= 0) return;
      lengthFilled_ += got;
      if (lengthFilled_ < 4) continue;
      const quint32 length = qFromLittleEndian<quint32>(length_);
      if (qint64(length) > kPdfWireMaxFrame) throw PdfWireError("a frame longer than the protocol allows");
      body_ = QByteArray(qsizetype(length), Qt::Uninitialized);
      bodyFilled_ = 0;
    } else if (bodyFilled_ < body_->size()) {
      const qsizetype got = read(body_->data() + bodyFilled_, body_->size() - bodyFilled_);
      if (got <= 0) return;
      bodyFilled_ += got;
    }
    if (body_ && bodyFilled_ == body_->size()) {
      ready_.append(std::move(*body_));
      body_.reset();
      lengthFilled_ = 0;
    }
  }
}

void PdfFrameReader::append(QByteArrayView bytes) {
  // The lambda shortens `bytes` by what it hands out, so one call can complete several frames.
  // Once nothing remains it returns 0, which ends fill().
  fill([&bytes](char* into, qsizetype most) {
    const qsizetype n = std::min(most, bytes.size());
    std::memcpy(into, bytes.data(), size_t(n));
    bytes = bytes.sliced(n);
    return n;
  });
}

void PdfFrameReader::readFrom(QIODevice& device) {
  // The device returns 0 when nothing is waiting and -1 on an error; fill() stops at either.
  fill([&device](char* into, qsizetype most) { return qsizetype(device.read(into, most)); });
}

std::optional<QByteArray> PdfFrameReader::next() {
  if (ready_.isEmpty()) return std::nullopt;
  return ready_.takeFirst();
}

}  // namespace qv
