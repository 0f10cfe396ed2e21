#pragma once

// The second half of a batch import: the chosen rows of a scan become new
// songs or replace the library songs of their titles in place, with the
// artwork found beside them and, when asked, one new setlist. Every
// replacement is recorded so that Undo can put the song back. The song
// editor uses the same records for its replace-and-undo of one file.

#include "import/batch_import_scan.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace qv {

class PdfEngine;
class Repositories;

// A song file as stored: its bytes exactly and the imported file name
// recorded with it.
struct SongFileSnapshot {
  QByteArray bytes;
  QString name;
  friend bool operator==(const SongFileSnapshot&, const SongFileSnapshot&) = default;
};

// A library song replaced in place by an import, with what its undo needs.
struct ImportReplacement {
  // The song as read just before the replacement.
  Song before{};
  // The song as the replacement stored it.
  Song after{};
  // The PDF chart the song had; none when it had none.
  std::optional<SongFileSnapshot> previousPdf{};
  // The replacement took the PDF chart away or began storing a new one;
  // false only for a failed replacement that never reached its chart, whose
  // Undo then leaves the chart as it is.
  bool pdfReplaced = true;
  // The import brought an artwork image for the song.
  bool artReplaced = false;
  // The artwork the song had; none when it had none or `artReplaced` is
  // false.
  std::optional<SongFileSnapshot> previousArt{};
};

// A row (or the setlist) that was not written.
struct BatchImportFailure {
  // The row's title; for the setlist 'Setlist "<name>"'.
  QString label{};
  std::exception_ptr error{};
  // The refusal of a full synced band: shown as skipped, not failed.
  bool isSongLimit = false;
  // The error's message, for the user.
  QString message() const;
};

struct BatchImportCommitResult {
  // Rows written: new songs and replacements.
  int importedCount = 0;
  // The setlist made; none when none was asked for or it failed.
  std::optional<QString> setlistName{};
  // Failed rows in commit order, then the setlist.
  QList<BatchImportFailure> failures{};
  // In commit order.
  QList<ImportReplacement> replacements{};
  // Rows written whose chart was read in German notation.
  int germanCount = 0;
};

// What commitBatchImport writes.
struct BatchImportCommit {
  QString bandId{};
  // The scan's rows.
  QList<BatchImportRow> rows{};
  // Indices into `rows`; those outside it and unreadable rows are skipped.
  QSet<int> chosen{};
  // Indices of library duplicates to replace in place.
  QSet<int> replace{};
  // None: no setlist.
  std::optional<QString> setlistName{};
  // The author of every write ("local-user" before sign-in).
  QString actingUserId{};
};

// Writes the chosen rows one at a time, each song creation in its own
// transaction (the commit as a whole is not one, so a failed row never
// undoes an earlier one). `onProgress(done, total)` follows every row, and
// the loop is yielded to after each. A row's failure is recorded and the
// next row goes on; artwork failures are ignored. A replacement whose later
// steps fail is rolled back; should the rollback fail too, it is still
// listed among the replacements, so that Undo can restore the song. Once
// the exit is in flight no further row starts and no setlist is made. The
// task fails only when the band, its song count or its titles cannot be
// read. UI thread; `repositories` and `pdfEngine` must outlive the task.
QCoro::Task<BatchImportCommitResult> commitBatchImport(BatchImportCommit commit, const Repositories& repositories,
                                                       PdfEngine& pdfEngine,
                                                       std::function<void(int done, int total)> onProgress);

// Puts the replaced songs back, one after another from the last record to
// the first, so that a song replaced twice comes back as it was before the
// first: the fields the replacement changed (later changes are merged
// through the local edit), the PDF chart (when the replacement touched it)
// and its flag, and the artwork when the import brought one. Stops at the
// first error, which fails the task: the records after the failed one in
// the list stay undone, the failed one and those before it stay replaced.
// Songs the import created stay. UI thread; `repositories` must outlive the
// task.
QCoro::Task<> undoImportReplacements(const Repositories& repositories, QList<ImportReplacement> replacements,
                                     QString actingUserId);
// The same, holding `repositories` until the undo ends: an undo toast drops
// its action once it has started it.
QCoro::Task<> undoImportReplacements(std::shared_ptr<const Repositories> repositories,
                                     QList<ImportReplacement> replacements, QString actingUserId);

// The song's artwork as stored, or none when it has none or its file is
// gone. Changes nothing; a failed read fails the task. UI thread.
QCoro::Task<std::optional<SongFileSnapshot>> snapshotArtForReplace(const Repositories& repositories, QString songId);

// Takes the song's PDF chart away (row and file) and clears its chart-is-PDF
// flag by `actingUserId`, giving the chart it had, or none when it had no
// chart or its file was gone. The bytes are read before anything is
// removed. UI thread.
QCoro::Task<std::optional<SongFileSnapshot>> detachPdfForReplace(const Repositories& repositories, Song song,
                                                                 QString actingUserId);

}  // namespace qv
