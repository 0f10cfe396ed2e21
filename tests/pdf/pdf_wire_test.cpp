/*
 * Sends requests, answers and shared pixels through their encoders and back, then damages encoded
 * messages and expects the decoders to throw. An encoder returns a whole frame, a four-byte length
 * followed by the body; PdfFrameReader cuts bodies out of the byte stream, and an answer's body
 * starts with its status byte. The helpers peel off these layers so that a test can hand a decoder
 * just the part it reads.
 */
#include "pdf/pdf_wire.h"
#include "pdf/pdf_shared_pixels.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QtEndian>
#include <functional>

namespace qv {
namespace {

// The body of a whole frame.
QByteArray bodyOf(const QByteArray& frame) {
  // An incomplete frame gives an empty body here, so the fault shows up in the decoder or
  // comparison that follows.
  PdfFrameReader reader;
  reader.append(frame);
  return reader.next().value_or(QByteArray());
}

// Drops the status byte, which the text, size and count decoders do not expect.
QByteArray payloadOf(const QByteArray& frame) { return bodyOf(frame).mid(1); }

// The image decoder gets the body uncut, leading byte included, unlike the decoders fed by
// payloadOf().
QImage imageOf(const QByteArray& body, QSize expected) {
  PdfWireAnswer answer{.status = PdfWireStatus::ok, .message = {}, .body = body};
  return decodePdfWireImage(answer, expected);
}

// The text has 13 units, and the second fragment covers 4 to 13, so it ends exactly at the text's
// end and must still be accepted. The sample also holds a letter outside ASCII, a missing
// character box and a fragment with no boxes.
PdfPageText samplePage() {
  PdfPageText page;
  page.fullText = QStringLiteral("G C\nWalking \u00e9");
  page.fragments.append(
      PdfTextFragment{.start = 0,
                      .length = 3,
                      .bounds = {.left = 72, .top = 720, .right = 90, .bottom = 710},
                      .charBoxes = {PdfBox{.left = 72, .top = 720, .right = 78, .bottom = 710}, std::nullopt}});
  page.fragments.append(PdfTextFragment{.start = 4, .length = 9, .bounds = {}, .charBoxes = {}});
  return page;
}

TEST(PdfWire, RequestsAndAnswers_ReadBackAsWritten_AcrossSplitReads) {
  const PdfWireRequest render{
      .job = PdfWireJob::render, .document = 7, .page = 2, .pixels = QSize(900, 1165), .bytes = {}};
  const PdfWireRequest open{.job = PdfWireJob::open, .document = 8, .page = 0, .pixels = {}, .bytes = "%PDF-1.4"};
  const QByteArray frames = encodePdfWireRequest(render) + encodePdfWireRequest(open);
  PdfFrameReader reader;
  QList<QByteArray> bodies;
  // Steps of three bytes split even the four-byte length, so the reader has to keep partial input
  // between calls. The minimum keeps the last slice inside the buffer.
  for (qsizetype at = 0; at < frames.size(); at += 3) {  // as a pipe may cut them
    reader.append(QByteArrayView(frames).sliced(at, std::min<qsizetype>(3, frames.size() - at)));
    while (std::optional<QByteArray> body = reader.next()) bodies.append(*body);
  }
  ASSERT_EQ(bodies.size(), 2);
  const PdfWireRequest readRender = decodePdfWireRequest(bodies[0]);
  EXPECT_EQ(readRender.job, PdfWireJob::render);
  EXPECT_EQ(readRender.document, 7u);
  EXPECT_EQ(readRender.page, 2);
  EXPECT_EQ(readRender.pixels, QSize(900, 1165));
  EXPECT_EQ(decodePdfWireRequest(bodies[1]).bytes, "%PDF-1.4");

  EXPECT_EQ(decodePdfWirePageText(payloadOf(encodePdfWirePageText(samplePage()))), samplePage());
  // The second size is the invalid default QSizeF, which has to survive the trip as it is.
  const QList<QSizeF> sizes{QSizeF(612, 792), QSizeF()};
  EXPECT_EQ(decodePdfWirePointSizes(payloadOf(encodePdfWirePointSizes(sizes))), sizes);
  QImage image(3, 2, QImage::Format_ARGB32);
  // Half-transparent red, so a decoder that lost or premultiplied the alpha would give different
  // pixels.
  image.fill(QColor(255, 0, 0, 128));
  const QImage readImage = imageOf(bodyOf(encodePdfWireImage(image)), QSize(3, 2));
  EXPECT_EQ(readImage, image);
  EXPECT_EQ(readImage.format(), QImage::Format_ARGB32);
  EXPECT_TRUE(imageOf(bodyOf(encodePdfWireImage(QImage())), QSize(3, 2)).isNull());

  // Through shared memory: the worker's side writes, the engine's reads a copy.
  PdfSharedPixels engineSide = PdfSharedPixels::create();
  ASSERT_GE(engineSide.fd(), 0);
  // dup() gives a second descriptor for the same memory, so the two objects share pixels as two
  // processes would.
  PdfSharedPixels workerSide(::dup(engineSide.fd()));
  const QByteArray shared = bodyOf(encodePdfWireImage(image, &workerSide));
  // The pixels alone take 3 * 2 * 4 = 24 bytes and the format stands at index 9, so a body with
  // the pixels inside would have at least 34 bytes.
  EXPECT_LT(shared.size(), 32);  // no pixels in the frame
  PdfWireAnswer answer{.status = PdfWireStatus::ok, .message = {}, .body = shared};
  EXPECT_EQ(decodePdfWireImage(answer, QSize(3, 2), &engineSide), image);
  const PdfWireAnswer failure = decodePdfWireAnswer(bodyOf(encodePdfWireFailure(PdfWireStatus::noSuchPage, "No")));
  EXPECT_EQ(failure.status, PdfWireStatus::noSuchPage);
  EXPECT_EQ(failure.message, "No");
}

// The worker reads hostile files, so the engine reads its answers as hostile.
TEST(PdfWire, DamagedAnswers_AreRefused_NeverTrusted) {
  // The damaged messages below start from valid ones. Writing to a copied QByteArray detaches it,
  // so `text` stays intact for the later cases.
  const QByteArray text = payloadOf(encodePdfWirePageText(samplePage()));
  QByteArray outsideText = text;
  // The first fragment's start, after the text's length and units and the fragment count.
  const qsizetype firstStart = 4 + samplePage().fullText.size() * 2 + 4;
  // The text is 13 units long, so the field lies at 4 + 26 + 4 = 34, and a start of 1,000 is far
  // past the text.
  qToLittleEndian<qint32>(1'000, outsideText.data() + firstStart);
  QByteArray hugeCount = text;
  // The fragment count sits just before the first fragment, at offset 30; the bytes left cannot
  // hold that many fragments.
  qToLittleEndian<quint32>(0x7fffffff, hugeCount.data() + firstStart - 4);
  const QByteArray image = bodyOf(encodePdfWireImage(QImage(3, 2, QImage::Format_ARGB32)));
  QByteArray otherFormat = image;
  otherFormat[9] = char(QImage::Format_Mono);
  // The pixels go into `larger` while `empty` is never written, so decoding against `empty` looks
  // for an image that is not there.
  PdfSharedPixels larger = PdfSharedPixels::create();
  const QByteArray inShared = bodyOf(encodePdfWireImage(QImage(3, 2, QImage::Format_ARGB32), &larger));
  PdfSharedPixels empty = PdfSharedPixels::create();
  const struct {
    const char* name;
    std::function<void()> decode;
  } cases[] = {
      {"a negative page count", [] { decodePdfWirePageCount(payloadOf(encodePdfWirePageCount(-1))); }},
      {"a fragment outside the text", [&] { decodePdfWirePageText(outsideText); }},
      {"a count past the message", [&] { decodePdfWirePageText(hugeCount); }},
      {"a cut page text", [&] { decodePdfWirePageText(QByteArrayView(text).chopped(1)); }},
      {"bytes after the content", [&] { decodePdfWirePageText(text + "x"); }},
      {"an image of another size", [&] { imageOf(image, QSize(2, 3)); }},
      {"an image of another format", [&] { imageOf(otherFormat, QSize(3, 2)); }},
      {"pixels short of the image", [&] { imageOf(image.chopped(4), QSize(3, 2)); }},
      {"shared memory that does not hold the image",
       [&] {
         PdfWireAnswer answer{.status = PdfWireStatus::ok, .message = {}, .body = inShared};
         decodePdfWireImage(answer, QSize(3, 2), &empty);
       }},
      {"an unknown status", [] { decodePdfWireAnswer(QByteArray(1, char(99))); }},
      {"an unknown job", [] { decodePdfWireRequest(QByteArray(9, char(42))); }},
      {"a frame past the limit",
       [] {
         // Only the length prefix is supplied, so the refusal has to come from the announced size,
         // before a body is gathered.
         PdfFrameReader reader;
         char prefix[4];
         qToLittleEndian<quint32>(quint32(kPdfWireMaxFrame + 1), prefix);
         reader.append(QByteArrayView(prefix, 4));
         reader.next();
       }},
  };
  // The decoders run only here, inside the expectation. Another exception type also fails the
  // case, since callers are promised PdfWireError.
  for (const auto& c : cases) {
    EXPECT_THROW(c.decode(), PdfWireError) << c.name;
  }
}

}  // namespace
}  // namespace qv
