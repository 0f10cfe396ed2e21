#pragma once

// The first half of a batch import: an import source is listed, its chart
// files paired with artwork of the same base name and read one by one into
// review rows. Nothing is written. The commit (batch_import_commit.h) takes
// the rows on.

#include "chordpro/notation.h"
#include "import/chart_draft.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class PdfEngine;
class Repositories;

// The largest chart text file that is read (a chart holds at most 10,000
// characters) and the largest PDF; bigger files are unreadable rows.
inline constexpr qint64 kMaxImportTextBytes = qint64(1) << 20;
inline constexpr qint64 kMaxImportPdfBytes = qint64(64) << 20;
// The largest artwork image that is read; a bigger one is not attached.
inline constexpr qint64 kMaxImportArtBytes = qint64(64) << 20;

// One file of an import source. Immutable; shared by the rows that name it.
class ImportFolderEntry {
 public:
  virtual ~ImportFolderEntry() = default;
  // The file's base name with its extension.
  virtual QString name() const = 0;
  // All of the file's bytes, read on a worker. Only a regular file (after
  // following links) is opened, so a FIFO or device never blocks the read;
  // a file bigger than `maxBytes` (none: no limit) is refused before it is
  // read. Fails with FileSystemError naming the path. UI thread; the entry
  // may go once the task has started.
  virtual QCoro::Task<QByteArray> readBytes(std::optional<qint64> maxBytes) const = 0;
};

// A file on disk, named by its path.
class IoImportFolderEntry final : public ImportFolderEntry {
 public:
  explicit IoImportFolderEntry(QString path);
  const QString& path() const { return path_; }
  QString name() const override;
  QCoro::Task<QByteArray> readBytes(std::optional<qint64> maxBytes) const override;

 private:
  QString path_;
};

// What an import source holds.
struct ImportFolderListing {
  // The folder's own name; none for a list of opened files.
  std::optional<QString> folderName{};
  QList<std::shared_ptr<const ImportFolderEntry>> entries{};
  // The source listed at least one thing of any kind (a subfolder, a link).
  bool listedAnything = false;
};

// Where a batch import reads its files from.
class ImportFolder {
 public:
  virtual ~ImportFolder() = default;
  // Fails with FileSystemError when the source cannot be listed. UI thread;
  // the source may go once the task has started.
  virtual QCoro::Task<ImportFolderListing> list() const = 0;
};

// The regular files directly inside a directory (links followed; subfolders
// are not entered), in the order the file system lists them; `folderName`
// is the last component of the cleaned path. The listing runs on a worker.
class IoImportFolder final : public ImportFolder {
 public:
  explicit IoImportFolder(QString path);
  const QString& path() const { return path_; }
  QCoro::Task<ImportFolderListing> list() const override;

 private:
  QString path_;
};

// Files handed to the application: one entry per URI, in the given order,
// each the file at the URI's local path (not checked here: an entry that
// is no regular file fails its read). No folder name.
class OpenedFilesImportFolder final : public ImportFolder {
 public:
  explicit OpenedFilesImportFolder(QList<QUrl> uris);
  const QList<QUrl>& uris() const { return uris_; }
  QCoro::Task<ImportFolderListing> list() const override;

 private:
  QList<QUrl> uris_;
};

enum class BatchImportRowKind {
  newSong,     // the title is neither in the library nor earlier in the batch
  duplicate,   // it is in one of them
  unreadable,  // the file cannot be imported; `reason` says why
};

// One chart file as the review shows it and the commit writes it. A value.
struct BatchImportRow {
  std::shared_ptr<const ImportFolderEntry> entry{};
  bool isPdf = false;
  // "PDF", "ChordPro", "OnSong", "Ultimate Guitar", "Genius" or "Plain text".
  QString formatLabel{};
  QString title{};
  // May be empty.
  QString artist{};
  std::optional<QString> songKey{};
  std::optional<qint64> tempo{};
  std::optional<qint64> durationSeconds{};
  // Empty for a PDF without usable text and most unreadable rows.
  QString chordproBody{};
  // Read in German notation, and it held a "B" or "H" chord.
  bool readAsGerman = false;
  std::optional<QString> spotifyUrl{};
  std::optional<QString> audioUrl{};
  std::optional<QString> youtubeUrl{};
  BatchImportRowKind kind = BatchImportRowKind::newSong;
  // The library song of the same title key; both set or both none.
  std::optional<QString> existingArtist{};
  std::optional<QString> existingSongId{};
  // Unreadable rows only.
  std::optional<QString> reason{};
  std::shared_ptr<const ImportFolderEntry> artEntry{};

  QString fileName() const { return entry ? entry->name() : QString(); }
  bool isLibraryDuplicate() const { return kind == BatchImportRowKind::duplicate && existingSongId.has_value(); }
  bool isDuplicateInFolder() const { return kind == BatchImportRowKind::duplicate && !existingSongId.has_value(); }
};

struct BatchImportScanResult {
  // In file order.
  QList<BatchImportRow> rows{};
  bool listedAnything = false;
  // The folder's name when its chart files are numbered, else none.
  std::optional<QString> setlistName{};
};

// Lists `folder`, then reads its chart files one after another (each awaited
// before the next) into rows against the band's live songs, read once.
// `isCancelled` is asked before each file: true returns the rows so far.
// `onProgress(done, total)` is called with (0, chart files) before the first
// file and after every file, and the loop turns after each report. Problems of one file become unreadable rows;
// the task fails only when the source cannot be listed, the songs cannot be
// read or converting a readable text throws. Reading, decoding and
// converting run on workers, PDF text on `pdfEngine`. UI thread; `folder`,
// `repositories` and `pdfEngine` must outlive the task, the callbacks are
// called on the UI thread.
QCoro::Task<BatchImportScanResult> scanFolderForImport(QString bandId, const ImportFolder& folder,
                                                       ChordNotation notation, const Repositories& repositories,
                                                       PdfEngine& pdfEngine, std::function<bool()> isCancelled,
                                                       std::function<void(int done, int total)> onProgress);

// The extensions of the files a scan reads as charts, in their order
// ("cho" … "pdf"), without dots. Any thread.
const QStringList& batchImportChartExtensions();

// Checks the batch import and the song editor share. Pure; any thread.

// A NUL makes the text binary; otherwise it is when at least two and more
// than 1 % of its code units are control characters other than tab, line
// feed and carriage return.
bool looksBinary(const QString& text);
// The base name without its extension, trimmed and lower-cased: artwork
// pairs with a chart file of the same key.
QString artStemKey(const QString& fileName);
// The title trimmed and lower-cased: titles that match as duplicates.
QString importTitleKey(const QString& title);
// Whether the chart files are a running order: every name starts "NN - "
// (two or more digits, equally many in every name), the first is 1 written
// with a leading zero, and each number is at most 3 above the one before
// (repeats allowed). An empty list is not.
bool isNumberedChartFolder(const QStringList& chartFileNames);

namespace detail {

// One turn of the event loop (a zero-length delay), so that a dialog can
// redraw its progress between files and rows whose awaited work happened
// to be done already. UI thread.
QCoro::Task<> yieldToEventLoop();

// The draft of a PDF's text: its format's draft, or, for a text no
// converter takes (blank or a link), the text verbatim in one tab block.
// Pure; any thread.
SongDraft pdfChartDraft(const QString& text);

// The draft of a PDF's bytes: the text extracted on `engine`, drafted on a
// worker. Fails with PdfUnreadableException for bytes that do not open as a
// PDF and PdfNoTextLayerException for a PDF without usable text. UI thread; the engine must outlive the task.
QCoro::Task<SongDraft> pdfDraftOf(QByteArray bytes, PdfEngine& engine);

}  // namespace detail

}  // namespace qv
