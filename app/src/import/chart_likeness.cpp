#include "import/chart_likeness.h"

#include "import/import_text.h"

#include <QChar>

namespace qv {
namespace {

// Calls `visit` with each code point; a lone surrogate is visited as itself.
template <typename Visit>
bool allCodePoints(QStringView text, Visit visit) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t point = text[i].unicode();
    if (QChar::isHighSurrogate(point) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      point = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (!visit(point)) return false;
  }
  return true;
}

bool isGlyphPoint(char32_t point) {
  return (point >= 0xE000 && point <= 0xF8FF) || (point >= 0x1D100 && point <= 0x1D1FF) ||
         (point >= 0x2669 && point <= 0x266F) || (point >= 0x80 && point <= 0xFF);
}

bool isWordToken(QStringView token) {
  bool letter = false;
  const bool noDigit = allCodePoints(token, [&letter](char32_t point) {
    if (point >= u'0' && point <= u'9') return false;
    // A lone surrogate is no letter: QChar::isLetter gives false for it.
    letter = letter || QChar::isLetter(point);
    return true;
  });
  return noDigit && letter && !isGlyphToken(token);
}

}  // namespace

bool isGlyphToken(QStringView token) { return allCodePoints(token, isGlyphPoint); }

bool isLyricLine(QStringView line) {
  if (line.size() < 8 || line.size() > 120) return false;
  const QList<QStringView> tokens = splitAtSpaceRuns(line);
  if (tokens.size() < 3) return false;
  qsizetype words = 0;
  for (const QStringView token : tokens) {
    if (isWordToken(token)) ++words;
  }
  return words >= 0.8 * static_cast<double>(tokens.size());
}

}  // namespace qv
