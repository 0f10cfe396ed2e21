#pragma once

// The print fonts for the benchmarks, read as the load does on its worker,
// without the event loop around it.

#include "print/print_fonts.h"

#include <memory>
#include <vector>

namespace qv::bench {

inline PrintFonts readPrintFonts() {
  std::vector<PrintFontPtr> fonts;
  for (const auto& file : printFontFiles()) {
    QByteArray bytes = readPrintFontAsset(file);
    auto metrics = PrintFontMetrics::read(bytes, file);
    fonts.push_back(std::make_shared<const PrintFont>(PrintFont{file, std::move(bytes), std::move(metrics)}));
  }
  return {fonts[0], fonts[1], fonts[2], fonts[3], fonts[4], fonts[5]};
}

// Read once, outside the timed loops.
inline const PrintFonts& printFonts() {
  static const PrintFonts loaded = readPrintFonts();
  return loaded;
}

}  // namespace qv::bench
