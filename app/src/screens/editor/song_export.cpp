/*
 * Exports songs into a folder the user picks: a text or PDF file for each, with its artwork beside
 * it. exportSongs drives the run: it reads the PDF and artwork ids once, makes the subfolder if
 * one is asked for, then takes song after song through exportFilesForSong, which gathers bytes and
 * settles names without touching the target. The set of used names is shared by the whole run and
 * keeps songs from replacing each other's files. Anything thrown while loading, reading or writing
 * ends the run as one message.
 */
#include "screens/editor/song_export.h"

#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "core/errors.h"
#include "core/file_system.h"
#include "core/first_value.h"
#include "core/text.h"
#include "core/worker_run.h"
#include "export/filename.h"
#include "export/metadata_merge.h"
#include "repositories/repositories.h"
#include "ui/file_dialogs.h"
#include "ui/widgets/message_bar_host.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

const QString kExportImageExtension = u".jpg"_s;

// The base names of the folder's entries, files and folders alike.
QSet<QString> exportFolderEntryNames(const QString& folder) {
  QDir dir(folder);
  if (!dir.exists()) throw FileSystemError(u"Couldn't list \""_s + folder + u"\""_s);
  QSet<QString> names;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) names.insert(entry.completeBaseName());
  return names;
}

// mkdir also returns false when the folder already exists, so a name taken since the listing is
// reported as an error and the existing folder isn't filled.
void makeExportSubfolder(const QString& parent, const QString& name) {
  if (!QDir(parent).mkdir(name)) throw FileSystemError(u"Couldn't create the folder \""_s + name + u"\""_s);
}

// `name` joined to `folder`, refused unless it lies directly in it.
QString exportPathIn(const QString& folder, const QString& name) {
  // Both sides are made absolute and cleaned before they are compared. With the folder /a/b, the
  // name ../x resolves to the parent /a and is refused.
  const QString path = QDir(folder).filePath(name);
  if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
    throw FileSystemError(u"Refused to write \""_s + name + u"\" outside the chosen folder"_s);
  return path;
}

// Written aside and renamed over an existing file, so a failure leaves the
// old file or none, never half of one.
void writeExportFile(const QString& path, const QByteArray& bytes) {
  // The tests below stop at the first failure, so commit, which does the rename, is reached only
  // when all bytes were accepted. Without it QSaveFile drops its temporary file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileSystemError(u"Couldn't write \""_s + QFileInfo(path).fileName() + u"\": "_s + file.errorString());
  }
}

// Expects `used` in lower case, as exportFilesForSong fills it. A main name can be free while its
// image isn't: Amen.pdf doesn't clash with Amen.cho, but both songs would want Amen.jpg.
bool exportNameTaken(const QSet<QString>& used, const QString& stem, const QString& extension, bool withImage) {
  return used.contains((stem + extension).toLower()) ||
         (withImage && used.contains((stem + kExportImageExtension).toLower()));
}

QString exportBaseName(const QString& prefix, const Song& song) {
  QStringList parts;
  for (const QString& part : {song.title, song.artist}) {
    const QString trimmed = trimUnicode(part);
    if (!trimmed.isEmpty()) parts << trimmed;
  }
  return prefix + parts.join(u" - "_s);
}

}  // namespace

QString exportedSongsMessage(int songs, int missingImages, const QString& sourceName) {
  QString text = u"Exported %1 song%2 from "_s.arg(songs).arg(songs == 1 ? QString() : u"s"_s) + sourceName;
  if (missingImages > 0) {
    text += u" (%1 image%2 couldn't be included)"_s.arg(missingImages).arg(missingImages == 1 ? QString() : u"s"_s);
  }
  return text;
}

// The stores and `usedNames` are held by reference across the awaits, so they must live until the
// task finishes; the other arguments are copied into it.
QCoro::Task<ExportedSongResult> exportFilesForSong(Song song, QSet<QString> songIdsWithArt,
                                                   const SongArtStore& artStore, QString prefix,
                                                   QSet<QString> songIdsWithPdf, const PdfChartStore& pdfStore,
                                                   QSet<QString>& usedNames) {
  std::optional<QByteArray> pdf;
  if (songIdsWithPdf.contains(song.id)) {
    auto reading = pdfStore.bytesFor(song.id);
    pdf = co_await reading;
  }
  ExportedSongResult result;
  std::optional<QByteArray> art;
  if (songIdsWithArt.contains(song.id)) {
    // An artwork read that throws counts the same as one that finds nothing: the song is still
    // exported, with imageMissing set.
    try {
      auto reading = artStore.bytesFor(song.id);
      art = co_await reading;
    } catch (...) {
      art.reset();
    }
    result.imageMissing = !art.has_value();
  }
  const QString extension = pdf ? u".pdf"_s : u".cho"_s;
  const QString stem = sanitizeFilename(exportBaseName(prefix, song));
  QString chosen = stem;
  // Counting starts at 2, so a second Amen becomes "Amen (2)". No co_await lies between this test
  // and the inserts below, so no other call on this thread can take the name in between.
  for (int counter = 2; exportNameTaken(usedNames, chosen, extension, art.has_value()); ++counter)
    chosen = stem + u" (%1)"_s.arg(counter);
  usedNames.insert((chosen + extension).toLower());
  if (art) usedNames.insert((chosen + kExportImageExtension).toLower());
  result.files << ExportedFile{chosen + extension, pdf ? *pdf : mergeMetadataForExport(song).toUtf8()};
  if (art) result.files << ExportedFile{chosen + kExportImageExtension, *art};
  co_return result;
}

QCoro::Task<> exportSongs(QWidget* context, QString dialogTitle, SongExportLoader loader,
                          const Repositories& repositories, QString sourceName, std::optional<QString> folderName) {
  // The window can close while the coroutine is suspended, so after the folder dialog only this
  // guarded pointer is used, not `context`.
  QPointer<MessageBarHost> messages(MessageBarHost::of(context));
  auto choosing = getDirectoryPath(context, dialogTitle);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen) co_return;
  const PdfChartStore& pdfStore = repositories.pdfChartStore();
  const SongArtStore& artStore = repositories.songArtStore();
  int exported = 0;
  int missingImages = 0;
  std::exception_ptr failure;
  // A failing loader or id read is told like a failed write rather than
  // ending the export without a word.
  try {
    auto loading = loader();
    const QList<SongExportEntry> entries = co_await loading;
    auto readingPdfIds = firstValueOf(repositories.pdfCharts().watchAllSongIds());
    const QSet<QString> pdfIds = co_await readingPdfIds;
    auto readingArtIds = firstValueOf(repositories.songArt().watchAllSongIds());
    const QSet<QString> artIds = co_await readingArtIds;
    QString target = *chosen;
    if (folderName) {
      const QString parent = *chosen;
      auto listing = runOnWorker([parent] { return exportFolderEntryNames(parent); });
      const QSet<QString> taken = co_await listing;
      const QString name = uniqueSetlistFolderName(*folderName, taken);
      // Checked before the folder is made, so a name that leads elsewhere throws with nothing
      // created.
      target = exportPathIn(parent, name);
      auto creating = runOnWorker([parent, name] { makeExportSubfolder(parent, name); });
      co_await creating;
    }
    QSet<QString> usedNames;
    for (const SongExportEntry& entry : entries) {
      auto collecting = exportFilesForSong(entry.song, artIds, artStore, entry.prefix, pdfIds, pdfStore, usedNames);
      const ExportedSongResult files = co_await collecting;
      for (const ExportedFile& file : files.files) {
        const QString path = exportPathIn(target, file.name);
        const QByteArray bytes = file.bytes;
        // Each write is awaited before the next starts, so a failure leaves the later files
        // unwritten. Path and bytes are copied for the worker.
        auto writing = runOnWorker([path, bytes] { writeExportFile(path, bytes); });
        co_await writing;
      }
      ++exported;
      if (files.imageMissing) ++missingImages;
      // With the window gone the run stops between songs, so the song just begun has all its
      // files.
      if (!messages) co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!messages) co_return;
  if (failure) {
    messages->showMessage(u"Export failed: "_s + describeException(failure));
    co_return;
  }
  messages->showMessage(exportedSongsMessage(exported, missingImages, sourceName));
}

}  // namespace qv
