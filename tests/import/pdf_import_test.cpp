#include "import/pdf_import.h"
#include "import/chart_draft.h"
#include "import/detect.h"
#include "pdf/pdf_engine.h"
#include "pdf/pdf_page_text.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <optional>

namespace qv {
namespace {

using test::TestPdfFont;
using test::TestPdfPage;
using test::testPdfPageOfLines;
using test::writeTestPdf;

const QStringList kChart{"G       C        D", "Walking down the road again", "Am      F", "Singing all the way home"};

// A PDF drawn the way this application prints charts: QPdfWriter places
// every glyph on its own. `draw` paints in points from the page's top-left.
QByteArray paintedPdf(const std::function<void(QPainter&, const QFontMetricsF&)>& draw) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&out);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QFont font = test::testFont(12);
    painter.setFont(font);
    draw(painter, QFontMetricsF(font, &writer));
  }
  return out.data();
}

// A fragment of `text` whose left edge is at `x` on a 792-point page's
// first line, with a box for each of its first characters at `lefts`.
PdfTextFragment fragmentAt(PdfPageText& page, const QString& text, double x, const QList<double>& lefts = {}) {
  if (!page.fullText.isEmpty()) page.fullText += u'\n';
  PdfTextFragment f{.start = static_cast<int>(page.fullText.size()),
                    .length = static_cast<int>(text.size()),
                    .bounds = {.left = x, .top = 720, .right = x + 10, .bottom = 710},
                    .charBoxes = {}};
  for (const double left : lefts)
    f.charBoxes.append(PdfBox{.left = left, .top = 720, .right = left + 5, .bottom = 710});
  page.fullText += text;
  page.fragments.append(f);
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
                             fragmentAt(p, "ab", 0, {0, 10});
                             fragmentAt(p, "c", 100);
                           },
                           "ab" + QString(8, u' ') + "c"},
                          {"single characters give 6.0",
                           [](PdfPageText& p) {
                             fragmentAt(p, "G", 0, {0});
                             fragmentAt(p, "C", 60, {60});
                           },
                           "G" + QString(9, u' ') + "C"},
                          {"a missing box breaks a pair",
                           [](PdfPageText& p) {
                             PdfTextFragment f = fragmentAt(p, "a b", 0);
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
    try {
      extract(bytes, limits);
    } catch (const PdfNoTextLayerException& e) {
      return e.message();
    }
    return QString();
  }

  // Every document the engine opened was closed, once.
  void expectAllClosed() {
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
  EXPECT_EQ(buildChartDraft(format, result.text).chordPro,
            "[G]Walking [C]down the [D]road again\n[Am]Singing [F]all the way home\n");
  expectAllClosed();
}

TEST_F(PdfImport, Helvetica_RunsOnOneBaseline_ShareALineAtTheirColumns) {
  TestPdfPage page;
  page.font = TestPdfFont::helvetica;
  page.texts = {{72, 700, "Walking down the road again"},
                {72, 680, "Am"},
                {120, 680, "F"},
                {72, 660, "Walking"},
                {130, 660, "on a warm sea"}};
  const QStringList lines = extract(writeTestPdf({page})).text.split(u'\n');
  ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], "Walking down the road again");
  EXPECT_TRUE(lines[1].startsWith("Am ") && lines[1].endsWith(" F")) << lines[1].toStdString();
  EXPECT_GT(lines[1].indexOf(u'F'), 5);
  EXPECT_TRUE(lines[2].startsWith("Walking ") && lines[2].endsWith(" on a warm sea")) << lines[2].toStdString();
  expectAllClosed();
}

TEST_F(PdfImport, GlyphByGlyphText_ReadsAsOneLine_ChordAboveItsSyllable) {
  const QByteArray pdf = paintedPdf([](QPainter& painter, const QFontMetricsF& metrics) {
    const double lyricX = 72;
    painter.drawText(QPointF(lyricX, 80), "Road Song");
    painter.drawText(QPointF(lyricX + metrics.horizontalAdvance("Walking "), 100), "D");
    painter.drawText(QPointF(lyricX, 116), "Walking down the road");
  });
  const QStringList lines = extract(pdf).text.split(u'\n');
  ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], "Road Song");
  EXPECT_EQ(lines[1].trimmed(), "D");
  EXPECT_EQ(lines[2], "Walking down the road");
  EXPECT_LE(std::abs(lines[1].indexOf(u'D') - lines[2].indexOf("down")), 1) << lines[1].toStdString();
  expectAllClosed();
}

TEST_F(PdfImport, Pages_JoinedByOneLineBreak_PageCountCountsSkippedPages) {
  const TestPdfPage blank;
  const PdfTextExtraction result = extract(writeTestPdf(
      {testPdfPageOfLines({"First page of the chart"}), blank, testPdfPageOfLines({"Second page of the chart"})}));
  EXPECT_EQ(result.pageCount, 3);
  EXPECT_EQ(result.text, "First page of the chart\nSecond page of the chart");

  // Pages past the limit are counted, not read.
  const PdfTextExtraction capped =
      extract(writeTestPdf({testPdfPageOfLines({"First page of the chart"}), testPdfPageOfLines({"Not read"})}),
              {.open = kPdfOpenLimit, .page = kPdfPageTextLimit, .pages = 1});
  EXPECT_EQ(capped.pageCount, 2);
  EXPECT_EQ(capped.text, "First page of the chart");
  expectAllClosed();
}

TEST_F(PdfImport, Messages_ForShortTextNoPagesImagesAndGarbage) {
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
  const QList<Case> cases{
      {"19 characters", writeTestPdf({testPdfPageOfLines({"abcdefghijklmnopqrs"})}), pdfNoTextLayerMessage()},
      {"20 characters", writeTestPdf({testPdfPageOfLines({"abcdefghijklmnopqrst"})}), QString()},
      {"no pages", writeTestPdf({}), pdfNoTextLayerMessage()},
      {"only an image", imageOnly, pdfNoTextLayerMessage()},
      {"garbage", QByteArray("%PDF-1.4 this is no document at all"), pdfUnreadableMessage()},
      {"empty bytes", QByteArray(), pdfUnreadableMessage()}};
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(c.pdf), c.message) << c.name;
  }
  EXPECT_EQ(pdfNoTextLayerMessage(),
            "This PDF doesn't have a text layer, so it can't be converted - it's likely a scanned or photographed "
            "chart, which Quorvella can't read yet.");
  EXPECT_EQ(pdfUnreadableMessage(), "Couldn't read this PDF - it may be corrupted or password-protected.");
  EXPECT_EQ(extract(cases[1].pdf).text, "abcdefghijklmnopqrst");
  expectAllClosed();
}

// How long a stall holds the engine's thread at most: far beyond any limit
// a test sets, so that only the test's release ends it.
constexpr std::chrono::seconds kStallHold{60};

// Holds the engine's thread in the n-th job of one kind until released.
class StallAt {
 public:
  StallAt(PdfEngine& engine, PdfJobKind kind, int nth)
      : engine_(engine), nth_(nth), openedBefore_(engine.counts().opened) {
    engine.setJobHookForTest([this, kind](PdfJobKind job) {
      if (job == kind && ++seen_ == nth_) released_.tryAcquire(1, static_cast<int>(kStallHold.count() * 1000));
    });
  }
  // Releases the thread and waits until the document that was asked for
  // is opened and closed again.
  ~StallAt() {
    release();
    test::pumpUntil([&] { return engine_.counts().opened == openedBefore_ + 1 && engine_.counts().open == 0; });
    engine_.setJobHookForTest({});
  }
  void release() { released_.release(); }
  // Whether the job to hold has begun.
  bool reached() const { return seen_ >= nth_; }

 private:
  PdfEngine& engine_;
  const int nth_;
  const int openedBefore_;
  std::atomic<int> seen_{0};
  QSemaphore released_;
};

TEST_F(PdfImport, StalledPage_EndsTheExtractionWithThePagesBefore) {
  const QByteArray pdf =
      writeTestPdf({testPdfPageOfLines({"The first page reads fine"}), testPdfPageOfLines({"The second page stalls"}),
                    testPdfPageOfLines({"The third page is never asked for"})});
  // The stalled page is held until the extraction has ended, so it always
  // passes the limit. Only the jobs before it can miss the limit, under
  // load; then the stall is never reached, the run shows nothing, and it is
  // made again with a longer limit.
  int runs = 0;
  bool reached = false;
  for (std::chrono::milliseconds limit(1500); !reached && limit <= std::chrono::seconds(6); limit *= 2) {
    ++runs;
    std::optional<PdfTextExtraction> result;
    {
      const StallAt stall(engine, PdfJobKind::pageText, 2);
      try {
        result = test::runTask(extractPdfText(engine, pdf, {.open = kPdfOpenLimit, .page = limit}), kStallHold);
      } catch (const PdfNoTextLayerException&) {
        // Too little text: the first page missed the limit.
      }
      reached = stall.reached();
    }
    expectAllClosed();
    if (!reached) continue;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pageCount, 3);
    EXPECT_EQ(result->text, "The first page reads fine");
  }
  EXPECT_TRUE(reached) << "the pages before the stall missed every limit";
  EXPECT_EQ(engine.counts().opened, runs);
}

TEST_F(PdfImport, StalledOpen_IsUnreadable_AndTheLateDocumentIsClosed) {
  const QByteArray pdf = writeTestPdf({testPdfPageOfLines(kChart)});
  {
    StallAt stall(engine, PdfJobKind::open, 1);
    EXPECT_EQ(failureOf(pdf, {.open = std::chrono::milliseconds(200), .page = kPdfPageTextLimit}),
              pdfUnreadableMessage());
    // The engine closes the late document itself, without the UI loop.
    stall.release();
    QElapsedTimer waited;
    waited.start();
    while (engine.counts().closed == 0 && waited.elapsed() < 5'000) QThread::msleep(5);
    EXPECT_EQ(engine.counts().closed, 1);
  }
  expectAllClosed();
  EXPECT_EQ(engine.counts().opened, 1);
}

TEST_F(PdfImport, RenderPdfFirstPage_NineHundredWideAtThePagesAspect) {
  TestPdfPage first = testPdfPageOfLines(kChart);
  TestPdfPage second = testPdfPageOfLines({"Second page"});
  second.width = 792;
  second.height = 612;
  const QImage image = test::runTask(renderPdfFirstPage(engine, writeTestPdf({first, second})));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 900);
  EXPECT_EQ(image.height(), 1165);  // 900 / (612 / 792), rounded
  test::writeTestImage(image, u"import", u"pdf_first_page");

  EXPECT_TRUE(test::runTask(renderPdfFirstPage(engine, QByteArray("not a pdf"))).isNull());
  EXPECT_TRUE(test::runTask(renderPdfFirstPage(engine, writeTestPdf({}))).isNull());
  expectAllClosed();
}

}  // namespace
}  // namespace qv
