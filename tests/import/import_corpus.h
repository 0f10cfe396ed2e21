#pragma once

#include "import/detect.h"

#include <QString>
#include <vector>

namespace qv::test {

// One worked input of the import rules: its format and what its converter
// writes. Inputs end without a line break.
struct CorpusRow {
  const char* name;
  QString input;
  DetectedFormat format;
  QString output;
};

// The corpus: chord-over-lyrics, OnSong, Genius, plain lyrics, a copied
// web page and plain ChordPro.
const std::vector<CorpusRow>& importCorpus();

// The converter the chart draft runs for a format: chord-over-lyrics,
// OnSong, Genius, else chart structuring.
QString convertAs(DetectedFormat format, const QString& text);

}  // namespace qv::test
