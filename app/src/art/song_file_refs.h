#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

// What a song's stored PDF chart is: the name the file had when it was
// attached, the bytes written and when its row was last written (UTC, whole
// seconds). A value; any thread.
struct PdfChartRef {
  QString fileName;
  qint64 byteSize = 0;
  QDateTime updatedAt;
  friend bool operator==(const PdfChartRef&, const PdfChartRef&) = default;
};

// What a song's stored artwork is, in the same shape; artwork fetched from
// the band cloud carries the song id followed by ".jpg" as its file name.
struct SongArtRef {
  QString fileName;
  qint64 byteSize = 0;
  QDateTime updatedAt;
  friend bool operator==(const SongArtRef&, const SongArtRef&) = default;
};

}  // namespace qv
