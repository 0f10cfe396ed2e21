#pragma once

// The artwork lying beside a chart file the song editor imports (the title
// a file's name gives is titleFromFileName, song_edit_texts.h).

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

struct SiblingArt {
  QByteArray bytes;
  QString fileName;
};

// The first image (jpg, jpeg, png, webp in any letter case) in the chart
// file's folder, in the file system's listing order, whose trimmed,
// lower-cased base name equals the chart file's: "blue moon.JPG" beside
// "Blue Moon.cho". None without a match, for an image over the import's
// artwork cap, and on any failure. The listing and reading run on a
// worker. UI thread.
QCoro::Task<std::optional<SiblingArt>> findSiblingArt(QString chartFilePath);

}  // namespace qv
