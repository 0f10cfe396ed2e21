/*
 * Tests reading text and a first-page picture out of PDF files, from the layout of single
 * fragments up to whole documents run through a PdfEngine. Sound files are written on the spot and
 * must give back their lines, with chords at their columns. The PdfImport fixture holds one engine
 * per test and can check that its documents were closed again. The hostile tests build their own
 * engines, two of them with short limits and a worker that stalls on demand, and check how long a
 * failure takes and how much memory it uses.
 */
#include "import/pdf_import.h"
#include "fixtures/pdfs/hostile_pdfs.h"
#include "import/chart_draft.h"
#include "import/detect.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_limits.h"
#include "pdf/pdf_page_text.h"
#include "support/pdf_worker_probe.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <optional>
#include <utility>

namespace qv {
namespace {

using test::TestPdfFont;
using test::TestPdfPage;
using test::testPdfPageOfLines;
using test::writeTestPdf;

// The chord columns are exact: G, C and D stand at 0, 8 and 17, over "Walking", "down" and "road";
// Am and F stand at 0 and 8, over "Singing" and "all". Tests that compare chords with words rely
// on this spacing.
const QStringList kChart{"G       C        D", "Walking down the road again", "Am      F", "Singing all the way home"};

// A PDF drawn the way this application prints charts: QPdfWriter places
// every glyph on its own. `draw` paints in points from the page's top-left.
QByteArray paintedPdf(const std::function<void(QPainter&, const QFontMetricsF&)>& draw) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  {
    // The block ends the painter first and then the writer, before the buffer is read, so that the
    // bytes returned are a finished document.
    QPdfWriter writer(&out);
    // At 72 dots per inch one painter unit is one point, and without margins the origin is the
    // corner of the page.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QFont font = test::testFont(12);
    painter.setFont(font);
    // The metrics are made for the writer, so that an advance measured with them matches the
    // distances on the page and not those of a screen.
    draw(painter, QFontMetricsF(font, &writer));
  }
  return out.data();
}

// A fragment of `text` whose left edge is at `x` on a 792-point page's
// first line, with a box for each of its first characters at `lefts`.
PdfTextFragment fragmentAt(PdfPageText& page, const QString& text, double x, const QList<double>& lefts = {}) {
  // The line break goes in before the start is taken; the other way round, each later fragment
  // would start one character early.
  if (!page.fullText.isEmpty()) page.fullText += u'\n';
  PdfTextFragment f{.start = static_cast<int>(page.fullText.size()),
                    .length = static_cast<int>(text.size()),
                    .bounds = {.left = x, .top = 720, .right = x + 10, .bottom = 710},
                    .charBoxes = {}};
  for (const double left : lefts)
    f.charBoxes.append(PdfBox{.left = left, .top = 720, .right = left + 5, .bottom = 710});
  page.fullText += text;
  page.fragments.append(f);
  // The caller gets a copy. Changing it has no effect on the page until it is stored back into the
  // fragments.
  return f;
}

TEST(PdfPageText, ReconstructPageText_CharacterWidthFromNeighbouringBoxes) {
  struct Case {
    const char* name;
    std::function<void(PdfPageText&)> build;
    QString expected;
  };
  const QList<Case> cases{{"pairs give the width",
                           [](PdfPageText& p) {
                             // Left edges 0 and 10 give a width of 10, so x = 100 is column 10:
                             // two letters and eight spaces come before "c".
                             fragmentAt(p, "ab", 0, {0, 10});
                             fragmentAt(p, "c", 100);
                           },
                           "ab" + QString(8, u' ') + "c"},
                          {"single characters give 6.0",
                           [](PdfPageText& p) {
                             // One box per fragment gives no pair to measure. With the width of
                             // 6.0, x = 60 is column 10, which leaves nine spaces after "G".
                             fragmentAt(p, "G", 0, {0});
                             fragmentAt(p, "C", 60, {60});
                           },
                           "G" + QString(9, u' ') + "C"},
                          {"a missing box breaks a pair",
                           [](PdfPageText& p) {
                             PdfTextFragment f = fragmentAt(p, "a b", 0);
                             // The outer boxes are only 1 apart but are not neighbours, as the
                             // middle one is missing. Measuring across the gap would push "c" far
                             // to the right; the width of 6.0 puts it at column 10.
                             f.charBoxes = {PdfBox{.left = 0}, std::nullopt, PdfBox{.left = 1}};
                             p.fragments.last() = f;
                             fragmentAt(p, "c", 60);
                           },
                           "a b" + QString(7, u' ') + "c"},
                          {"white space only",
                           [](PdfPageText& p) {
                             fragmentAt(p, "  ", 0, {0, 6});
                           },
                           ""},
                          // Stacked glyphs: a tiny width would make billions of spaces.
                          {"stacked glyphs stay bounded",
                           [](PdfPageText& p) {
                             // Taken as it is, the width of 1e-7 would put x = 1e6 at column 1e13.
                             // The expected text stops at column 10,000: two letters and 9,998
                             // spaces.
                             fragmentAt(p, "ab", 0, {0, 1e-7});
                             fragmentAt(p, "c", 1e6);
                           },
                           "ab" + QString(9'998, u' ') + "c"}};
  for (const Case& c : cases) {
    PdfPageText page;
    c.build(page);
    EXPECT_EQ(reconstructPageText(page), c.expected) << c.name;
  }
}

class PdfImport : public testing::Test {
 protected:
  PdfTextExtraction extract(const QByteArray& bytes, PdfTextLimits limits = {}) {
    return test::runTask(extractPdfText(engine, bytes, limits));
  }

  // The message extraction fails with, or "" when it succeeds.
  QString failureOf(const QByteArray& bytes, PdfTextLimits limits = {}) {
    // The one handler also takes PdfUnreadableException, which derives from the type caught here;
    // the message tells which of the two it was.
    try {
      extract(bytes, limits);
    } catch (const PdfNoTextLayerException& e) {
      return e.message();
    }
    return QString();
  }

  // Every document the engine opened was closed, once.
  void expectAllClosed() {
    // A close may finish after the extraction has returned, so the counts are compared only once
    // no document is open.
    test::pumpUntil([&] { return engine.counts().open == 0; });
    const PdfEngineCounts counts = engine.counts();
    EXPECT_EQ(counts.closed, counts.opened);
    EXPECT_EQ(counts.strayCloses, 0);
  }

  PdfEngine engine;
};

TEST_F(PdfImport, CourierLines_ComeBackExactly_AsAChordChart) {
  const PdfTextExtraction result = extract(writeTestPdf({testPdfPageOfLines(kChart)}));
  EXPECT_EQ(result.pageCount, 1);
  EXPECT_EQ(result.text, kChart.join(u'\n'));
  const DetectedFormat format = detectFormat(result.text);
  EXPECT_EQ(format, DetectedFormat::ultimateGuitar);
  // The columns decide where the chords go: C at 8 lands before "down" and D at 17 before "road".
  // One lost space in the extracted text would move a chord into a word.
  EXPECT_EQ(buildChartDraft(format, result.text).chordPro,
            "[G]Walking [C]down the [D]road again\n[Am]Singing [F]all the way home\n");
  expectAllClosed();
}

TEST_F(PdfImport, Helvetica_RunsOnOneBaseline_ShareALineAtTheirColumns) {
  TestPdfPage page;
  page.font = TestPdfFont::helvetica;
  // The y values count up from the bottom of the page, so 700 is the top line. Texts with the same
  // y have to merge into one line, which makes three lines of five texts.
  page.texts = {{72, 700, "Walking down the road again"},
                {72, 680, "Am"},
                {120, 680, "F"},
                {72, 660, "Walking"},
                {130, 660, "on a warm sea"}};
  const QStringList lines = extract(writeTestPdf({page})).text.split(u'\n');
  ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], "Walking down the road again");
  EXPECT_TRUE(lines[1].startsWith("Am ") && lines[1].endsWith(" F")) << lines[1].toStdString();
  // Helvetica has no fixed character width, so the test asks for a rough column only: F starts 48
  // points to the right of "Am".
  EXPECT_GT(lines[1].indexOf(u'F'), 5);
  EXPECT_TRUE(lines[2].startsWith("Walking ") && lines[2].endsWith(" on a warm sea")) << lines[2].toStdString();
  expectAllClosed();
}

TEST_F(PdfImport, GlyphByGlyphText_ReadsAsOneLine_ChordAboveItsSyllable) {
  const QByteArray pdf = paintedPdf([](QPainter& painter, const QFontMetricsF& metrics) {
    const double lyricX = 72;
    painter.drawText(QPointF(lyricX, 80), "Road Song");
    // The chord starts where "down" will start, one advance of "Walking " to the right of the
    // lyric.
    painter.drawText(QPointF(lyricX + metrics.horizontalAdvance("Walking "), 100), "D");
    painter.drawText(QPointF(lyricX, 116), "Walking down the road");
  });
  const QStringList lines = extract(pdf).text.split(u'\n');
  ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], "Road Song");
  EXPECT_EQ(lines[1].trimmed(), "D");
  EXPECT_EQ(lines[2], "Walking down the road");
  // "down" begins at index 8, so the chord may come out at 7, 8 or 9; proportional glyphs do not
  // fall on exact columns.
  EXPECT_LE(std::abs(lines[1].indexOf(u'D') - lines[2].indexOf("down")), 1) << lines[1].toStdString();
  expectAllClosed();
}

TEST_F(PdfImport, Pages_JoinedByOneLineBreak_PageCountCountsSkippedPages) {
  const TestPdfPage blank;
  // The blank page in the middle adds to the page count but leaves no empty line between its
  // neighbours.
  const PdfTextExtraction result = extract(writeTestPdf(
      {testPdfPageOfLines({"First page of the chart"}), blank, testPdfPageOfLines({"Second page of the chart"})}));
  EXPECT_EQ(result.pageCount, 3);
  EXPECT_EQ(result.text, "First page of the chart\nSecond page of the chart");

  // Pages past the limit are counted, not read.
  const PdfTextExtraction capped = extract(
      writeTestPdf({testPdfPageOfLines({"First page of the chart"}), testPdfPageOfLines({"Not read"})}), {.pages = 1});
  EXPECT_EQ(capped.pageCount, 2);
  EXPECT_EQ(capped.text, "First page of the chart");
  expectAllClosed();
}

TEST_F(PdfImport, Messages_ForShortTextNoPagesImagesAndGarbage) {
  // This document opens and has a page, but there is only a picture on it, as with a scan.
  const QByteArray imageOnly = paintedPdf([](QPainter& painter, const QFontMetricsF&) {
    QImage scan(200, 100, QImage::Format_RGB32);
    scan.fill(Qt::darkGray);
    painter.drawImage(QPointF(72, 72), scan);
  });
  struct Case {
    const char* name;
    QByteArray pdf;
    QString message;
  };
  // The first two cases sit on either side of the limit: 19 characters are too few and 20 are
  // enough. An empty message means that the extraction succeeds. A file without pages can still be
  // read, so it gets the message for missing text.
  const QList<Case> cases{
      {"19 characters", writeTestPdf({testPdfPageOfLines({"abcdefghijklmnopqrs"})}), pdfNoTextLayerMessage()},
      {"20 characters", writeTestPdf({testPdfPageOfLines({"abcdefghijklmnopqrst"})}), QString()},
      {"no pages", writeTestPdf({}), pdfNoTextLayerMessage()},
      {"only an image", imageOnly, pdfNoTextLayerMessage()},
      {"garbage", QByteArray("%PDF-1.4 this is no document at all"), pdfUnreadableMessage()},
      {"empty bytes", QByteArray(), pdfUnreadableMessage()},
      {"truncated", test::truncatedPdf(writeTestPdf({testPdfPageOfLines(kChart)})), pdfUnreadableMessage()},
      {"random bytes", test::randomBytes(8192, 7), pdfUnreadableMessage()}};
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(c.pdf), c.message) << c.name;
    // The batch import tells the two apart by type.
    bool unreadable = false;
    // The narrower type has to be caught first, since the handler for its base would take both.
    try {
      extract(c.pdf);
    } catch (const PdfUnreadableException&) {
      unreadable = true;
    } catch (const PdfNoTextLayerException&) {
    }
    EXPECT_EQ(unreadable, c.message == pdfUnreadableMessage()) << c.name;
  }
  // The cases above compare the messages with the functions that make them, so the wording itself
  // is pinned here.
  EXPECT_EQ(pdfNoTextLayerMessage(),
            "This PDF doesn't have a text layer, so it can't be converted - it's likely a scanned or photographed "
            "chart, which Quorvella can't read yet.");
  EXPECT_EQ(pdfUnreadableMessage(), "Couldn't read this PDF - it may be corrupted or password-protected.");
  // Index 1 is the case of 20 characters; a case put in before it would change which file is read
  // here.
  EXPECT_EQ(extract(cases[1].pdf).text, "abcdefghijklmnopqrst");
  expectAllClosed();
}

// Hostile files go through engines of short limits, so that a test of a
// limit does not wait the full 20 s.
constexpr std::chrono::milliseconds kShortLimit{1'500};

PdfEngineOptions shortLimits(QString program = QString()) {
  // All three steps get the same limit, so a test can compare its time with kShortLimit whichever
  // step stalls.
  return PdfEngineOptions{.program = std::move(program),
                          .limits = {.open = kShortLimit, .text = kShortLimit, .render = kShortLimit}};
}

// The message extraction fails with on `engine`, and how long it took.
std::pair<QString, qint64> failureWithin(PdfEngine& engine, const QByteArray& pdf) {
  // Both ways out read the clock, and an empty message stands for success.
  QElapsedTimer took;
  took.start();
  try {
    test::runTask(extractPdfText(engine, pdf));
  } catch (const PdfNoTextLayerException& e) {
    return {e.message(), took.elapsed()};
  }
  return {QString(), took.elapsed()};
}

TEST(PdfImportHostile, StalledPage_EndsTheExtractionWithThePagesBefore) {
  PdfEngine engine(shortLimits(test::testPdfWorkerProgram()));
  // Pages count from 0 in the fault, so "pageText 1" stalls the second page. The first has more
  // than 20 characters and is enough text for a result by itself.
  const QByteArray pdf = test::withWorkerFault(
      writeTestPdf({testPdfPageOfLines({"The first page reads fine"}), testPdfPageOfLines({"The second page stalls"}),
                    testPdfPageOfLines({"The third page is never asked for"})}),
      "stall pageText 1");
  QElapsedTimer took;
  took.start();
  const PdfTextExtraction result = test::runTask(extractPdfText(engine, pdf));
  // The lower bound shows that the stall took place and that the limit ended it; an extraction
  // that gave up at once would fail here.
  EXPECT_GE(took.elapsed(), kShortLimit.count());
  EXPECT_EQ(result.pageCount, 3);
  EXPECT_EQ(result.text, "The first page reads fine");
}

TEST(PdfImportHostile, StalledOpenAndLoopingPageTree_AreUnreadable_WithinTheOpenLimit) {
  PdfEngine engine(shortLimits(test::testPdfWorkerProgram()));
  for (const QByteArray& pdf :
       {test::withWorkerFault(writeTestPdf({testPdfPageOfLines(kChart)}), "stall open"), test::loopingPageTreePdf()}) {
    // Both files go through the same engine, so the second also shows that it still works after a
    // stalled open.
    const auto [message, took] = failureWithin(engine, pdf);
    EXPECT_EQ(message, pdfUnreadableMessage());
    EXPECT_GE(took, kShortLimit.count());
    EXPECT_LT(took, kShortLimit.count() + 5'000);
  }
  // Nothing of them stayed open, and a good file reads at once after them.
  EXPECT_EQ(engine.counts().open, 0);
  EXPECT_EQ(test::runTask(extractPdfText(engine, writeTestPdf({testPdfPageOfLines(kChart)}))).text, kChart.join(u'\n'));
}

// What the PDF workers of this process used, sampled while they run.
class WorkerWatch {
 public:
  WorkerWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { sample(); });
    timer_.start(5);
  }
  qint64 peak() const { return peak_; }
  // The address-space limits of the workers seen.
  const QSet<qint64>& limits() const { return limits_; }

 private:
  void sample() {
    for (const pid_t child : test::childProcesses()) {
      // Past its exec: a child between fork and exec is still a copy of this process.
      if (!QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget().endsWith(u"/quorvella-pdf-worker")) {
        continue;
      }
      peak_ = std::max(peak_, test::peakResidentBytes(child));
      // Workers with the same limit fall together into one entry, so a set of one value means that
      // no worker seen had another.
      limits_.insert(test::addressSpaceLimitOf(child));
    }
  }
  QTimer timer_;
  qint64 peak_ = 0;
  QSet<qint64> limits_;
};

TEST(PdfImportHostile, DecompressionBomb_EndsWithinItsLimits_AndTheProgramStaysSmall) {
  constexpr qint64 kMemoryCeiling = qint64(512) << 20;
  const QByteArray bomb = test::decompressionBombPdf();
  // The file itself is under 1 MiB, so large memory use can come only from unpacking it.
  ASSERT_LT(bomb.size(), 1 << 20);
  // Resets the peak before the baseline is taken, or memory used by earlier tests would count as
  // growth.
  test::resetPeakResident();
  const qint64 hostBefore = test::residentBytes();
  PdfEngine engine;
  const WorkerWatch watch;
  const auto [message, took] = failureWithin(engine, bomb);
  EXPECT_EQ(message, pdfNoTextLayerMessage());
  // Ending before the time limit for a page shows that the memory cap stopped the worker and not
  // the clock.
  EXPECT_LT(took, kPdfPageTextLimit.count());
  QElapsedTimer rendering;
  rendering.start();
  // A failed rendering gives a null image where the extraction throws, so no handler is needed
  // here.
  EXPECT_TRUE(test::runTask(renderPdfFirstPage(engine, bomb)).isNull());
  EXPECT_LT(rendering.elapsed(), kPdfOpenLimit.count() + kPdfRenderLimit.count());
  EXPECT_EQ(engine.counts().workersStarted, 2);  // each job brought its worker down at the cap

  // Each worker ran under the cap, which its resident memory cannot pass;
  // the host only held the file (the bound leaves room for the sanitizer's
  // quarantine of freed memory; in process the bomb took gigabytes).
  EXPECT_EQ(watch.limits(), QSet<qint64>{kPdfWorkerAddressSpace});
  // Without a sample the peak would stay 0 and pass the ceiling check below while proving nothing.
  EXPECT_GT(watch.peak(), 0);
  EXPECT_LT(watch.peak(), kMemoryCeiling);
  EXPECT_LT(test::peakResidentBytes() - hostBefore, qint64(256) << 20);
}

TEST_F(PdfImport, RenderPdfFirstPage_NineHundredWideAtThePagesAspect) {
  TestPdfPage first = testPdfPageOfLines(kChart);
  TestPdfPage second = testPdfPageOfLines({"Second page"});
  // The second page lies on its side, so rendering it by mistake would show: 900 wide, it would be
  // about 695 high.
  second.width = 792;
  second.height = 612;
  const QImage image = test::runTask(renderPdfFirstPage(engine, writeTestPdf({first, second})));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 900);
  EXPECT_EQ(image.height(), 1165);  // 900 / (612 / 792), rounded
  test::writeTestImage(image, u"import", u"pdf_first_page");

  // An unreadable file and one without pages both give a null image and no exception.
  EXPECT_TRUE(test::runTask(renderPdfFirstPage(engine, QByteArray("not a pdf"))).isNull());
  EXPECT_TRUE(test::runTask(renderPdfFirstPage(engine, writeTestPdf({}))).isNull());
  expectAllClosed();
}

}  // namespace
}  // namespace qv
