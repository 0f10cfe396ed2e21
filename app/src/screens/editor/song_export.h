#pragma once

// Songs written out into a folder the user picks: one ChordPro file per
// song (the imported PDF chart in its place when the song has one) and its
// artwork beside it. The library's export commands and the setlist screen
// call exportSongs; the setlist's export goes into a new subfolder with the
// running order in the file names.
//
// Thread: the UI thread; listing, creating the subfolder and writing run on
// a worker, so the UI loop never waits on the disk.

#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

class PdfChartStore;
class Repositories;
class SongArtStore;

// One song to export, in the order the loader gives: `prefix` leads its file
// name ("03 - " in a setlist, empty in the library).
struct SongExportEntry {
  QString prefix;
  Song song;
};
using SongExportLoader = std::function<QCoro::Task<QList<SongExportEntry>>()>;

struct ExportedFile {
  QString name;
  QByteArray bytes;
};

struct ExportedSongResult {
  QList<ExportedFile> files;
  // The song has artwork whose file could not be read.
  bool imageMissing = false;
};

// Asks for a folder (titled `dialogTitle`), then calls `loader` once and
// writes the files of its entries into the folder, or into a new subfolder
// named after `folderName` (made unique against the folder's entries). Ends
// with "Exported N song(s) from <sourceName>" or "Export failed: <why>" in
// the message bar of `context`'s window while that is still there; a
// cancelled folder dialog shows nothing. Files written before a failure
// stay. `repositories` must outlive the task.
QCoro::Task<> exportSongs(QWidget* context, QString dialogTitle, SongExportLoader loader,
                          const Repositories& repositories, QString sourceName,
                          std::optional<QString> folderName = std::nullopt);

// The files of one song. Its main file's name is unique, ignoring letter
// case, against `usedNames` (which keeps lower-cased names): a stem counts as
// taken when the main name or, for a song with artwork, the image's name is
// already given out, and both are added, so an image never replaces another
// song's. A PDF chart whose file is missing gives the ChordPro text instead.
// Read failures other than a missing artwork file propagate.
QCoro::Task<ExportedSongResult> exportFilesForSong(Song song, QSet<QString> songIdsWithArt,
                                                   const SongArtStore& artStore, QString prefix,
                                                   QSet<QString> songIdsWithPdf, const PdfChartStore& pdfStore,
                                                   QSet<QString>& usedNames);

// The message after a finished export.
QString exportedSongsMessage(int songs, int missingImages, const QString& sourceName);

}  // namespace qv
