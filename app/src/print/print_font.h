#pragma once

// One print font: its file bytes, shared by every document, and the metrics
// that measuring needs, read once through FreeType (unscaled, unhinted, in
// em). Immutable once made; any thread.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace qv {

class PrintFontMetrics {
 public:
  // Reads `bytes` (a TrueType font) through FreeType; throws FormatError
  // "The asset assets/fonts/<file> is not a font" when FreeType cannot
  // open it. `file` only names it in that message.
  static PrintFontMetrics read(const QByteArray& bytes, const QString& file);

  // A font given by its tables, for tests: `cmap` maps code points to
  // glyph ids, `advances` are indexed by glyph id (glyph 0 is the missing
  // glyph and needs an entry too).
  PrintFontMetrics(QString family, QHash<char32_t, unsigned> cmap, std::vector<double> advances, double ascender,
                   double descender, double lineGap, int unitsPerEm = 1000);

  const QString& family() const { return family_; }
  // The design grid the em values were read from.
  int unitsPerEm() const { return unitsPerEm_; }
  // The glyph of `codePoint`, or 0 (the missing glyph) when the font has none.
  unsigned glyphFor(char32_t codePoint) const { return cmap_.value(codePoint, 0); }
  bool hasGlyph(char32_t codePoint) const { return cmap_.contains(codePoint); }
  // In em; 0 for a glyph id outside the font.
  double advance(unsigned glyph) const { return glyph < advances_.size() ? advances_[glyph] : 0; }
  // The horizontal header's values in em; the descender is negative.
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double lineGap() const { return lineGap_; }
  // ascender − descender + line gap: a laid-out line's height per point.
  double lineHeight() const { return ascender_ - descender_ + lineGap_; }

 private:
  QString family_;
  QHash<char32_t, unsigned> cmap_;
  std::vector<double> advances_;
  double ascender_;
  double descender_;
  double lineGap_;
  int unitsPerEm_;
};

// A font of printed sheets: the asset it came from, its bytes (from which
// each document makes its own FreeType face) and its metrics.
struct PrintFont {
  QString file;
  QByteArray bytes;
  PrintFontMetrics metrics;
};

using PrintFontPtr = std::shared_ptr<const PrintFont>;

}  // namespace qv
