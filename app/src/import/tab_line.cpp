/*
 * Judges each line by its shape alone, and a block by a run counter that one other line sets back
 * to zero.
 */
#include "import/tab_line.h"

#include "core/ecma_regex.h"
#include "core/trimmed_view.h"

namespace qv {

bool isTabLine(QStringView line) {
  const QStringView trimmed = trimmedView(line);
  if (trimmed.count(u'-') < 3) return false;
  // Compiled once per thread, then reused.
  static thread_local const EcmaRegex shape(
      QStringLiteral("^[A-Ga-g](?:#|b)? ?\\|[-0-9hHpPbBrRsStT/\\\\~xX%.() ]*\\|?$"));
  return shape.hasMatch(trimmed);
}

bool hasBareTabBlock(const QStringList& lines) {
  int run = 0;
  for (const QString& line : lines) {
    run = isTabLine(line) ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

}  // namespace qv
