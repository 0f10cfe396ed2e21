#pragma once

// The six fonts of printed sheets, loaded together once per process from the
// application's resources (":/assets/fonts/...").

#include "print/print_font.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace qv {

struct PrintFonts {
  PrintFontPtr mono;        // JetBrains Mono Regular
  PrintFontPtr monoBold;    // JetBrains Mono Bold
  PrintFontPtr monoItalic;  // JetBrains Mono Italic
  PrintFontPtr sans;        // Atkinson Hyperlegible Regular
  PrintFontPtr sansBold;    // Atkinson Hyperlegible Bold
  PrintFontPtr symbols;     // Quorvella Print Symbols: ♭ ♮ ♯, stars, arrows, emoji

  // The six in the order above.
  std::vector<PrintFontPtr> all() const;
};

// The asset file names in the order of PrintFonts.
const std::vector<QString>& printFontFiles();

// Reads one font file by its name under assets/fonts; throws on failure.
// Called on a worker thread.
using PrintFontReader = std::function<QByteArray(const QString& file)>;

// Reads ":/assets/fonts/<file>"; throws StateError "The asset
// assets/fonts/<file> is missing" when the resource is not there.
QByteArray readPrintFontAsset(const QString& file);

// The print fonts. The first call starts the load on a worker (the files
// read and opened through FreeType there) and every later call gets that
// same outcome, a failure included, for the life of the process. UI thread.
QCoro::Task<PrintFonts> loadPrintFonts();

// Tests only: the reader of the next load, and forgetting the outcome so
// that the next call loads afresh.
void setPrintFontReaderForTesting(PrintFontReader reader);
void resetPrintFontsForTesting();

}  // namespace qv
