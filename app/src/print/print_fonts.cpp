/*
 * Reads the six font files of printed sheets on a worker and hands them out as one PrintFonts.
 * loadPrintFonts passes load to the process-wide SharedResult, load starts readAll on the worker,
 * and readAll runs the current reader over each file name. The name list, the members of
 * PrintFonts and the indexes in readAll share one order, so they have to change together.
 */
#include "print/print_fonts.h"

#include "core/errors.h"
#include "core/shared_result.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QFile>

namespace qv {

namespace {

SharedResult<PrintFonts>& sharedFonts() {
  static SharedResult<PrintFonts> fonts;
  return fonts;
}

PrintFontReader& currentReader() {
  static PrintFontReader reader = readPrintFontAsset;
  return reader;
}

PrintFonts readAll(const PrintFontReader& reader) {
  std::vector<PrintFontPtr> fonts;
  for (const auto& file : printFontFiles()) {
    QByteArray bytes = reader(file);
    PrintFontMetrics metrics = PrintFontMetrics::read(bytes, file);
    // The bytes move into the font only after the metrics were read from them.
    fonts.push_back(std::make_shared<const PrintFont>(PrintFont{file, std::move(bytes), std::move(metrics)}));
  }
  return PrintFonts{fonts[0], fonts[1], fonts[2], fonts[3], fonts[4], fonts[5]};
}

// Outside the coroutine: GCC 12 miscompiles capturing lambdas inside one.
QFuture<PrintFonts> startReading() {
  // The lambda takes its own copy of the reader, so replacing the reader while a load runs affects
  // the next load only.
  return runOnWorker([reader = currentReader()] { return readAll(reader); });
}

QCoro::Task<PrintFonts> load() {
  QFuture<PrintFonts> reading = startReading();
  co_return co_await reading;
}

}  // namespace

std::vector<PrintFontPtr> PrintFonts::all() const { return {mono, monoBold, monoItalic, sans, sansBold, symbols}; }

const std::vector<QString>& printFontFiles() {
  static const std::vector<QString> files{
      QStringLiteral("JetBrainsMono-Regular.ttf"),     QStringLiteral("JetBrainsMono-Bold.ttf"),
      QStringLiteral("JetBrainsMono-Italic.ttf"),      QStringLiteral("AtkinsonHyperlegible-Regular.ttf"),
      QStringLiteral("AtkinsonHyperlegible-Bold.ttf"), QStringLiteral("QuorvellaPrintSymbols-Regular.ttf"),
  };
  return files;
}

QByteArray readPrintFontAsset(const QString& file) {
  QFile resource(QStringLiteral(":/assets/fonts/") + file);
  if (!resource.open(QIODevice::ReadOnly)) {
    throw StateError(QStringLiteral("The asset assets/fonts/%1 is missing").arg(file));
  }
  return resource.readAll();
}

QCoro::Task<PrintFonts> loadPrintFonts() { return sharedFonts().get(load); }

void setPrintFontReaderForTesting(PrintFontReader reader) { currentReader() = std::move(reader); }

void resetPrintFontsForTesting() {
  // Forgetting the outcome alone would let the next load use an injected reader again.
  sharedFonts().resetForTesting();
  currentReader() = readPrintFontAsset;
}

}  // namespace qv
