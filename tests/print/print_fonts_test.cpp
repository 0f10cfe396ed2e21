/*
 * Checks the loading of the print fonts and the metrics that the layout depends on. The loaded
 * set, or the error that stopped it, is kept for the whole process and shared by later calls, so
 * each test starts and ends with a reset. Tests that need to count reads or provoke a failure put
 * their own reader in place before the first load. The coroutine helpers start two loads together
 * to show that they share one outcome.
 */
#include "print/print_fonts.h"

#include "core/errors.h"
#include "print/print_text.h"
#include "print/recording_canvas.h"
#include "support/qt_printers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The reset after a test also keeps a replaced reader from reaching the tests that follow.
class PrintFontsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetPrintFontsForTesting(); }
  void TearDown() override { resetPrintFontsForTesting(); }
};

QCoro::Task<std::pair<PrintFonts, PrintFonts>> loadTwiceAtOnce() {
  // A QCoro task starts running when it is called, so both loads are under way before the first
  // one is awaited. Awaiting each call directly would test two loads in a row.
  auto first = loadPrintFonts();
  auto second = loadPrintFonts();
  PrintFonts a = co_await std::move(first);
  PrintFonts b = co_await std::move(second);
  co_return std::pair{a, b};
}

// The message of the error a load fails with, or "" when it succeeds.
QCoro::Task<QString> failureOf() {
  try {
    co_await loadPrintFonts();
  } catch (const QvError& error) {
    co_return error.message();
  }
  co_return QString();
}

QCoro::Task<std::pair<QString, QString>> twoFailuresAtOnce() {
  // As above, both calls start before either is awaited, so the second meets a load that is still
  // running or has just failed.
  auto first = failureOf();
  auto second = failureOf();
  QString a = co_await std::move(first);
  QString b = co_await std::move(second);
  co_return std::pair{a, b};
}

}  // namespace

TEST_F(PrintFontsTest, TheSixFontsComeInTheirOrderWithTheirFamilies) {
  const PrintFonts fonts = test::runTask(loadPrintFonts());
  QStringList files;
  QStringList families;
  for (const auto& font : fonts.all()) {
    files << font->file;
    families << font->metrics.family();
  }
  EXPECT_EQ(files, (QStringList{u"JetBrainsMono-Regular.ttf"_s, u"JetBrainsMono-Bold.ttf"_s,
                                u"JetBrainsMono-Italic.ttf"_s, u"AtkinsonHyperlegible-Regular.ttf"_s,
                                u"AtkinsonHyperlegible-Bold.ttf"_s, u"QuorvellaPrintSymbols-Regular.ttf"_s}));
  EXPECT_EQ(families,
            (QStringList{u"JetBrains Mono"_s, u"JetBrains Mono"_s, u"JetBrains Mono"_s, u"Atkinson Hyperlegible"_s,
                         u"Atkinson Hyperlegible"_s, u"Quorvella Print Symbols"_s}));
  // The music signs, the star and the emoji must come from the symbols font, which text styles
  // list after their main font.
  for (const char32_t symbol : {U'♭', U'♮', U'♯', U'★', U'😀'}) {
    EXPECT_TRUE(fonts.symbols->metrics.hasGlyph(symbol)) << std::hex << unsigned(symbol);
  }
  // The symbols never make a mono line taller.
  EXPECT_DOUBLE_EQ(fonts.symbols->metrics.lineHeight(), fonts.mono->metrics.lineHeight());
}

TEST_F(PrintFontsTest, MonoAdvancesSixTenthsOfAnEmOnEveryAsciiCharacter) {
  const PrintFonts fonts = test::runTask(loadPrintFonts());
  for (const auto& font : {fonts.mono, fonts.monoBold, fonts.monoItalic}) {
    EXPECT_EQ(font->metrics.unitsPerEm(), 1000) << font->file.toStdString();
    // Covers the printable ASCII characters, from the blank to the tilde.
    for (char32_t c = 0x20; c < 0x7F; ++c) {
      // Advances are given in em: 600 of 1000 units. The number of characters that fit a line
      // rests on this one value.
      ASSERT_DOUBLE_EQ(font->metrics.advance(font->metrics.glyphFor(c)), 0.6)
          << font->file.toStdString() << " " << unsigned(c);
    }
  }
  const auto context = printMeasurementContext();
  const PrintTextStyle mono{{fonts.mono, fonts.symbols}, 12, 0, {}};
  // 77 characters * 0.6 * 12 pt = 554.4 pt, so a line of 77 exactly fills the Letter content
  // width.
  EXPECT_NEAR(measurePrintedText(context, mono, QString(77, u'x')), 554.4, 1e-9);

  const auto hi = printedText(context, u"Hi"_s, PrintTextStyle{{fonts.mono}, 10, 0, {}});
  EXPECT_DOUBLE_EQ(hi.width, 12);
  EXPECT_NEAR(hi.height, 13.2, 1e-9);
  test::RecordingCanvas canvas;
  canvas.drawText(hi, QRectF(0, 0, 40, 20));
  // A 13.2 pt line centred in the 20 pt box leaves 3.4 pt above it, and the baseline lies 10.2 pt
  // further down.
  EXPECT_NEAR(canvas.texts.at(0).baseline, 13.6, 1e-9);
}

TEST_F(PrintFontsTest, ConcurrentFirstCallsShareOneLoad) {
  // Shared ownership keeps the counter alive as long as the stored reader, and the atomic keeps
  // the count right if reads run on other threads.
  auto reads = std::make_shared<std::atomic<int>>(0);
  setPrintFontReaderForTesting([reads](const QString& file) {
    ++*reads;
    return readPrintFontAsset(file);
  });
  const auto [a, b] = test::runTask(loadTwiceAtOnce());
  // Compares pointers: both callers must get the same font objects, not equal copies.
  EXPECT_EQ(a.mono, b.mono);
  EXPECT_EQ(a.symbols, b.symbols);
  test::runTask(loadPrintFonts());
  // Six reads are one for each font, so neither the second call nor the later third one read
  // anything.
  EXPECT_EQ(reads->load(), 6);
}

TEST_F(PrintFontsTest, AFailedLoadStaysTheAnswerUntilReset) {
  auto reads = std::make_shared<std::atomic<int>>(0);
  setPrintFontReaderForTesting([reads](const QString& file) -> QByteArray {
    ++*reads;
    // Asking for a file that does not exist brings out the real error of a missing asset, with its
    // name in the message.
    if (file == u"AtkinsonHyperlegible-Bold.ttf") return readPrintFontAsset(u"Missing.ttf"_s);
    return readPrintFontAsset(file);
  });
  const auto [first, second] = test::runTask(twoFailuresAtOnce());
  EXPECT_EQ(first, u"The asset assets/fonts/Missing.ttf is missing"_s);
  EXPECT_EQ(second, first);
  // The count is taken from the run, as the test does not fix how many files are read before the
  // failure stops the load.
  const int readsAfterFailure = reads->load();
  EXPECT_EQ(test::runTask(failureOf()), first);
  // The third call repeats the stored error without touching a file, although a new try might have
  // succeeded.
  EXPECT_EQ(reads->load(), readsAfterFailure);

  resetPrintFontsForTesting();
  setPrintFontReaderForTesting([](const QString& file) -> QByteArray {
    // These bytes can be read but not parsed, which must give a different message from a missing
    // file.
    return file == u"JetBrainsMono-Bold.ttf" ? QByteArray("not a font at all") : readPrintFontAsset(file);
  });
  EXPECT_EQ(test::runTask(failureOf()), u"The asset assets/fonts/JetBrainsMono-Bold.ttf is not a font"_s);
  resetPrintFontsForTesting();
  // No reader is set after this reset, so success shows that it clears the failure and brings back
  // the normal reader.
  EXPECT_EQ(test::runTask(failureOf()), QString());
}
