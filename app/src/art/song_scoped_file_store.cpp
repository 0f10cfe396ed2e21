/*
 * Keeps one file per key in a named folder under the data directory, with the blocking reads,
 * writes and deletions run on a worker. Each operation resolves the directory, builds a checked
 * path and hands the worker plain values. attachFile writes the file before its row and remove
 * clears the row before the file, so a first attach or a removal that stops between the two leaves
 * a file without a row, not the reverse. deleteOrphanFiles can later sweep such files. Subclasses
 * supply the encoding and the row work through virtual methods that by default change nothing.
 */
#include "art/song_scoped_file_store.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/log.h"
#include "core/worker_run.h"
#include "db/app_database.h"

#include <qcoro/qcorofuture.h>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qv {
namespace {

// Copying holds at most this much at a time instead of the whole file: 2.5 MiB takes three reads.
constexpr qint64 kCopyChunkBytes = 1 << 20;

// The key as a message can show it: a NUL would end the text of what().
QString printableKey(const QString& key) {
  QString shown = key;
  return shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
}

// Why `key` cannot name a file of the folder, or empty when it can. A NUL
// counts too: the file system would see the path cut there and so another
// file.
QString keyRefusal(const QString& key) {
  // Both separators are refused on every platform, so a key cannot reach outside its folder. Dots
  // inside a name are fine: "a.b" passes, ".." does not.
  const bool refused = key.isEmpty() || key == u"." || key == u".." || key.contains(u'/') || key.contains(u'\\') ||
                       key.contains(QChar(u'\0'));
  if (!refused) return {};
  return QStringLiteral("The key \"%1\" is not a single file-name component").arg(printableKey(key));
}

QString pathOf(const QString& directory, const QString& folder, const QString& key, const QString& extension) {
  // Checked here so that each path built from a key has passed the same test. Key "42" with folder
  // "song_art" and extension "jpg" ends in song_art/42.jpg.
  if (const QString refusal = keyRefusal(key); !refusal.isEmpty()) throw ArgumentError(refusal);
  return joinPath(joinPath(directory, folder), key + u'.' + extension);
}

[[noreturn]] void failFile(const QString& what, const QString& path, const QString& reason) {
  // The three values go into one arg call, so a "%1" inside a path is shown as it is and not
  // replaced.
  throw FileSystemError(QStringLiteral("Could not %1 \"%2\": %3").arg(what, path, reason));
}

// Worker side of bytesFor.
std::optional<QByteArray> readIfPresent(const QString& path) {
  QFile file(path);
  // A missing file is an ordinary answer, not a failure; only a file that exists and cannot be
  // read throws.
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) failFile(QStringLiteral("read"), path, file.errorString());
  QByteArray bytes = file.readAll();
  // readAll returns what it got when it fails part-way, so only the error state tells a cut-off
  // read from a complete one.
  if (file.error() != QFileDevice::NoError) failFile(QStringLiteral("read"), path, file.errorString());
  return bytes;
}

// Worker side of copyFileTo. QSaveFile writes beside the target and renames
// over it on commit, so a failed copy leaves the old target whole.
bool copyReplacing(const QString& source, const QString& target) {
  // Tested before the target's folder is made, so a copy from a missing source leaves nothing
  // behind.
  if (!QFileInfo::exists(source)) return false;
  createFolder(QFileInfo(target).absolutePath());
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) failFile(QStringLiteral("read"), source, in.errorString());
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) failFile(QStringLiteral("write"), target, out.errorString());
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kCopyChunkBytes);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
      failFile(QStringLiteral("read"), source, in.errorString());
    // A short write counts as a failure. The throw destroys `out` uncommitted, which discards the
    // temporary file.
    if (out.write(chunk) != chunk.size()) failFile(QStringLiteral("write"), target, out.errorString());
  }
  if (!out.commit()) failFile(QStringLiteral("replace"), target, out.errorString());
  return true;
}

// Worker side of writeFile. QSaveFile writes beside the target, syncs it to
// disk and renames it over the target on commit.
qint64 writeReplacing(const QString& path, const QByteArray& bytes) {
  // Made on each write, since the first file may come before the folder exists.
  createFolder(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) failFile(QStringLiteral("write"), path, out.errorString());
  if (out.write(bytes) != bytes.size()) failFile(QStringLiteral("write"), path, out.errorString());
  if (!out.commit()) failFile(QStringLiteral("replace"), path, out.errorString());
  return bytes.size();
}

// Taken while the program's static objects are made, before main, and cut
// to the whole second: a file system that keeps whole seconds stamps a file
// of this run no earlier than that.
const QDateTime kProcessStart = [] {
  // A start at 12:00:05.730 becomes 12:00:05.000, so a file written at 12:00:05.900 but stamped
  // 12:00:05 still counts as one of this run.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  return now.addMSecs(-now.time().msec());
}();

// When the file last changed: the later of its content and its status
// (a rename or a copy keeping the old modification time changes the
// status).
QDateTime lastChangeOf(const QFileInfo& file) {
  const QDateTime modified = file.lastModified();
  const QDateTime statusChanged = file.metadataChangeTime();
  // Some file systems give no status time; the modification time then decides alone.
  if (!statusChanged.isValid()) return modified;
  return std::max(modified, statusChanged);
}

// Worker side of deleteOrphanFiles.
qint64 sweepOrphans(const QString& folder, const QString& suffix, const QSet<QString>& keep,
                    const QDateTime& spareChangedSince) {
  if (!QFileInfo(folder).isDir()) return 0;
  qint64 deleted = 0;
  QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    const QFileInfo file = entries.nextFileInfo();
    // isFile follows links, so links need their own test; they are left in place.
    if (!file.isFile() || file.isSymLink()) continue;
    // The suffix arrives in lower case with its dot, so "X.JPG" is matched by ".jpg" and files of
    // other kinds stay.
    if (!file.absoluteFilePath().toLower().endsWith(suffix)) continue;
    // The complete base name runs to the last dot, which gives back the whole key: "a.b.jpg" is
    // looked up as "a.b". The comparison is case-sensitive.
    if (keep.contains(file.completeBaseName())) continue;
    // The limit itself is spared: with 12:00:05, a file stamped 12:00:05 stays and one stamped
    // 12:00:04 goes. This protects a new file whose row the caller's keep set does not have yet.
    if (lastChangeOf(file) >= spareChangedSince) continue;
    // A file that cannot be removed is not counted, and the sweep goes on to the next.
    if (QFile::remove(file.absoluteFilePath())) ++deleted;
  }
  return deleted;
}

}  // namespace

SongScopedFileStore::SongScopedFileStore(QString folder, QString extension)
    : folder_(std::move(folder)), extension_(std::move(extension)) {}

SongScopedFileStore::SongScopedFileStore(QString folder, QString extension, DirectoryProvider directoryProvider)
    : folder_(std::move(folder)), extension_(std::move(extension)), directoryProvider_(std::move(directoryProvider)) {}

QCoro::Task<QString> SongScopedFileStore::directory() { return AppDatabase::dataDirectory(); }

QCoro::Task<QString> SongScopedFileStore::storeDirectory() const {
  // The constructor without a provider leaves it empty, and the application's data directory is
  // used.
  return directoryProvider_ ? directoryProvider_() : directory();
}

QString SongScopedFileStore::fileIn(const QString& directory, const QString& key) const {
  return pathOf(directory, folder_, key, extension_);
}

QCoro::Task<QString> SongScopedFileStore::fileFor(QString key) const {
  // Copied into the coroutine before it waits, so no member of the store is read after the
  // directory arrives.
  const QString folder = folder_;
  const QString extension = extension_;
  const QString dir = co_await storeDirectory();
  co_return pathOf(dir, folder, key, extension);
}

QCoro::Task<std::optional<QByteArray>> SongScopedFileStore::bytesFor(QString key) const {
  auto resolving = fileFor(std::move(key));
  const QString path = co_await resolving;
  auto reading = runOnWorker([path] { return readIfPresent(path); });
  co_return co_await reading;
}

QCoro::Task<bool> SongScopedFileStore::copyFileTo(QString targetKey, QString sourceKey) const {
  const QString folder = folder_;
  const QString extension = extension_;
  const QString dir = co_await storeDirectory();
  // Both paths use one answer for the directory, so source and target lie under the same one. A
  // bad key of either kind throws before the worker starts.
  const QString source = pathOf(dir, folder, sourceKey, extension);
  const QString target = pathOf(dir, folder, targetKey, extension);
  auto copying = runOnWorker([source, target] { return copyReplacing(source, target); });
  co_return co_await copying;
}

QCoro::Task<QByteArray> SongScopedFileStore::encode(QByteArray bytes) const { co_return bytes; }

QCoro::Task<> SongScopedFileStore::upsertRow(const QueryExecutor&, qint64, QString, QString) const { co_return; }

QCoro::Task<> SongScopedFileStore::clearRow(const QueryExecutor&, QString) const { co_return; }

QCoro::Task<SongScopedFileStore::WrittenFile> SongScopedFileStore::writeFile(QByteArray bytes, QString key,
                                                                             bool preEncoded) const {
  // Encoding comes before anything touches the disk, so bytes that cannot be encoded leave the old
  // file as it was.
  if (!preEncoded) {
    auto encoding = encode(std::move(bytes));
    bytes = co_await encoding;
  }
  auto resolving = fileFor(std::move(key));
  const QString path = co_await resolving;
  auto writing = runOnWorker([path, bytes = std::move(bytes)] { return writeReplacing(path, bytes); });
  const qint64 written = co_await writing;
  co_return WrittenFile{path, written};
}

QCoro::Task<QString> SongScopedFileStore::attachFile(const QueryExecutor& on, QByteArray bytes, QString fileName,
                                                     QString songId, bool preEncoded) const {
  // The id is copied here because the row needs it afterwards. The row records the size this write
  // reports, and a failed write leaves the row unchanged.
  auto writing = writeFile(std::move(bytes), songId, preEncoded);
  const WrittenFile file = co_await writing;
  auto recording = upsertRow(on, file.byteSize, std::move(fileName), std::move(songId));
  co_await recording;
  co_return file.path;
}

QCoro::Task<> SongScopedFileStore::remove(const QueryExecutor& on, QString songId) const {
  // If clearing the row throws, the file is not touched.
  auto clearing = clearRow(on, songId);
  co_await clearing;
  auto deleting = deleteFileOnly(std::move(songId));
  co_await deleting;
}

QCoro::Task<> SongScopedFileStore::deleteFileOnly(QString key) const {
  // Such a key cannot belong to a file of this store, so there is nothing to delete and the caller
  // gets no error. It also means pathOf below does not throw.
  if (const QString refusal = keyRefusal(key); !refusal.isEmpty()) {
    debugLog(refusal + QStringLiteral(": no file deleted"));
    co_return;
  }
  const QString folder = folder_;
  const QString extension = extension_;
  QString dir;
  try {
    dir = co_await storeDirectory();
  } catch (...) {
    debugLog(QStringLiteral("No data directory (") + describeException(std::current_exception()) +
             QStringLiteral("): no file deleted"));
    co_return;
  }
  const QString path = pathOf(dir, folder, key, extension);
  // The result is dropped: a file already gone, or one that cannot be deleted, does not fail the
  // caller.
  auto removal = runOnWorker([path] { QFile::remove(path); });
  co_await removal;
}

QDateTime SongScopedFileStore::processStartTime() { return kProcessStart; }

QCoro::Task<qint64> SongScopedFileStore::deleteOrphanFiles(QSet<QString> keep, QDateTime spareChangedSince) const {
  const QString folderName = folder_;
  // Lowered here once, to match the lowered paths in sweepOrphans.
  const QString suffix = u'.' + extension_.toLower();
  try {
    const QString dir = co_await storeDirectory();
    const QString folder = joinPath(dir, folderName);
    auto sweeping = runOnWorker([folder, suffix, keep = std::move(keep), spareChangedSince] {
      return sweepOrphans(folder, suffix, keep, spareChangedSince);
    });
    // Awaited inside the try, so that a failure on the worker is caught here too. A sweep that
    // throws part-way yields 0, whatever it had deleted by then.
    co_return co_await sweeping;
  } catch (...) {
    debugLog(QStringLiteral("Orphan sweep of ") + folderName + QStringLiteral(" stopped: ") +
             describeException(std::current_exception()));
    co_return 0;
  }
}

}  // namespace qv
