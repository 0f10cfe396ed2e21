#pragma once

// The values the song editor's imports carry: the import record (what the
// latest import put into the chart and where it came from), the form as it
// was before an import (its undo), the form snapshot a file import restores
// when it is cancelled or fails, and the named options of an import.
//
// Values; the UI thread uses them.

#include "import/detect.h"
#include "import/pdf_import.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// Which way a bare "B" chord of an import is read under German notation.
enum class ChordReading { german, standard };

struct ImportRecord {
  // The chart (display notation) the latest import put in the field; none
  // once the user edited it.
  std::optional<QString> body;
  // The raw text the latest paste or clipboard import came from.
  std::optional<QString> clipboardRaw;
  // The chart was filled from the clipboard without a paste.
  bool wasAutofill = false;
  friend bool operator==(const ImportRecord&, const ImportRecord&) = default;
};

// The form before an import, which the chip's Undo puts back.
struct ImportUndo {
  QString title;
  QString artist;
  QString chart;
  ImportRecord record;
  std::optional<QString> songKey;
  std::optional<qint64> tempo;
  std::optional<QString> spotifyUrl;
  std::optional<QString> youtubeUrl;
  std::optional<QString> audioUrl;
};

// What a cancelled or failed file import puts back.
struct FormSnapshot {
  QString title;
  QString artist;
  QString chart;
  std::optional<QString> songKey;
  std::optional<qint64> tempo;
  ImportRecord record;
  bool chartEmpty = true;
};

// The named inputs of an import; each defaults to "not given".
struct ChartImportOptions {
  std::optional<DetectedFormat> forced;
  bool silentAutofill = false;
  bool replacesAutofill = false;
  std::optional<bool> autofillOrigin;
  bool standardSource = false;
  std::optional<ChordReading> reading;
  std::optional<ImportUndo> undo;
  std::optional<QString> clipboardRaw;
  // The key the song keeps whatever key the chart's draft reads.
  std::optional<QString> keptKey;
};

// A PDF's bytes and its file name.
struct PdfSource {
  QByteArray bytes;
  QString name;
};

// How much an extracted PDF text reads like a chart (scoreChartLikeness's
// score, 0 to 1); tests inject another.
using ChartLikenessScorer = std::function<double(const QString& text, int pages)>;

}  // namespace qv
