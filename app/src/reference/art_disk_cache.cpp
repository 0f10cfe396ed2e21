/*
 * Keeps images as files in one folder and uses their modified times as the record of last use.
 * Once the folder has been created on a worker, its path is stored in a process-wide slot; each
 * operation checks that slot, builds its paths before leaving the calling thread, and awaits a
 * worker that has its own copies. Reads refresh old stamps and writes go through uniquely named
 * part files; the sweep relies on both, trimming by stamp and recognising leftovers by suffix.
 */
#include "reference/art_disk_cache.h"

#include "core/clock.h"
#include "core/exit_flag.h"
#include "core/file_system.h"
#include "core/process_state.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace qv {
namespace {

// Limits touching an entry in use to about once per 12 h; the trimming order is only as precise as
// that.
constexpr qint64 kTouchAfterMs = 12LL * 60 * 60 * 1000;
// Trimming goes down to these lower marks, not just to the limits, so that the next few writes
// don't put the folder over again.
constexpr qint64 kTrimBytes = 107374182;  // 0.8 × maxBytes, rounded
constexpr int kTrimFiles = 1600;          // 0.8 × maxFiles
constexpr QStringView kPartSuffix = u".part";

// The cache folder, or none while the cache is off. Written once by
// initArtDiskCache on the UI thread; workers get a copy.
std::optional<QString>& cacheFolder() {
  static std::optional<QString> folder;
  return folder;
}

void resetArtDiskCacheForTesting() { cacheFolder().reset(); }
const ProcessStateReset kArtDiskCacheReset(&resetArtDiskCacheForTesting);

// Microseconds since the epoch, strictly increasing within the process, so
// that two writers of one key never share a temporary file.
qint64 uniqueMicros() {
  static std::atomic<qint64> last{0};
  const qint64 now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  qint64 seen = last.load();
  // The next stamp is at least one above the last, even if the clock is set back: with the last at
  // 1000 and the clock at 990, two callers get 1001 and 1002. A failed exchange reloads the value
  // seen, so the retry counts from the newer one.
  qint64 next = std::max(now, seen + 1);
  while (!last.compare_exchange_weak(seen, next)) next = std::max(now, seen + 1);
  return next;
}

std::optional<QString> existingEntry(const QString& path, const QDateTime& now) {
  const QFileInfo info(path);
  // The size test also covers the empty file that the touch below creates when the entry is
  // deleted before the touch runs.
  if (!info.exists() || !info.isFile() || info.size() == 0) return std::nullopt;
  // An entry 13 h old is touched, one 11 h old isn't; a stamp in the future gives a negative age
  // and is left alone.
  if (info.lastModified().msecsTo(now) > kTouchAfterMs) {
    // Not awaited: the entry is usable whether or not the touch lands.
    runOnWorker([path, now] {
      QFile file(path);
      // ReadWrite opens without truncating; WriteOnly alone would empty the image.
      if (file.open(QIODevice::ReadWrite)) file.setFileTime(now, QFileDevice::FileModificationTime);
    });
  }
  return path;
}

void writeEntry(const QString& path, const QByteArray& bytes) {
  // The part file lies beside the entry, so the rename stays within one folder, and its suffix is
  // what trim looks for.
  const QString part = QStringLiteral("%1.%2%3").arg(path).arg(uniqueMicros()).arg(kPartSuffix);
  QFile file(part);
  // write may only fill QFile's buffer, so a full disk can first show in flush.
  const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
  file.close();
  // QFile::rename refuses an existing target; the POSIX rename replaces it
  // in one step, which is what keeps readers from a half-written entry.
  if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0)
    QFile::remove(part);
}

struct Entry {
  QString path;
  QDateTime modified;
  qint64 size;
};

int trim(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return 0;
  const QFileInfoList listed = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  std::vector<Entry> entries;
  qint64 total = 0;
  for (const QFileInfo& info : listed) {
    // Part files go before the limits are looked at, so they are cleared even from a small folder
    // and never count towards its size.
    if (info.fileName().endsWith(kPartSuffix)) {
      QFile::remove(info.filePath());
      continue;
    }
    if (!info.exists()) continue;
    entries.push_back(Entry{info.filePath(), info.lastModified(), info.size()});
    total += info.size();
  }
  qsizetype remaining = static_cast<qsizetype>(entries.size());
  if (total <= ArtDiskCache::maxBytes && remaining <= ArtDiskCache::maxFiles) return 0;
  // Oldest first; entries with equal times keep their listing order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  int deleted = 0;
  for (const Entry& entry : entries) {
    // Both marks must be met. With 2001 small files, 401 are deleted to reach 1600.
    if (total <= kTrimBytes && remaining <= kTrimFiles) break;
    // A file that can't be deleted stays in both totals, so younger entries are deleted in its
    // place.
    if (!QFile::remove(entry.path)) continue;
    total -= entry.size;
    --remaining;
    ++deleted;
  }
  return deleted;
}

}  // namespace

QCoro::Task<> initArtDiskCache(QString dataDirectory) {
  const QString folder = joinPath(dataDirectory, QStringLiteral("art_cache"));
  auto creating = runOnWorker([folder] {
    try {
      createFolder(folder);
      return QFileInfo(folder).isDir();
    } catch (const FileSystemError&) {
      return false;
    }
  });
  const bool created = co_await creating;
  // Set only after the folder exists, so operations started during its creation find the cache
  // off.
  if (created)
    cacheFolder() = folder;
  else
    cacheFolder().reset();
}

QString ArtDiskCache::entryName(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QCoro::Task<std::optional<QString>> ArtDiskCache::cachedFile(QString key) const {
  if (!cacheFolder()) co_return std::nullopt;
  const QString path = joinPath(*cacheFolder(), entryName(key));
  // One reading of the clock serves both the age test and the new stamp.
  const QDateTime now = appClock().nowUtc();
  auto reading = runOnWorker([path, now] { return existingEntry(path, now); });
  std::optional<QString> found = co_await reading;
  co_return found;
}

QCoro::Task<> ArtDiskCache::put(QString key, QByteArray bytes) const {
  // Exit is checked only here; a write already handed to a worker isn't called back.
  if (!cacheFolder() || bytes.isEmpty() || isExitInFlight()) co_return;
  const QString path = joinPath(*cacheFolder(), entryName(key));
  auto writing = runOnWorker([path, bytes] { writeEntry(path, bytes); });
  co_await writing;
}

QCoro::Task<> ArtDiskCache::remove(QString key) const {
  // Unlike put and sweep, removal isn't held back by exit.
  if (!cacheFolder()) co_return;
  const QString path = joinPath(*cacheFolder(), entryName(key));
  auto removing = runOnWorker([path] { QFile::remove(path); });
  co_await removing;
}

QCoro::Task<int> ArtDiskCache::sweep() const {
  if (!cacheFolder() || isExitInFlight()) co_return 0;
  const QString folder = *cacheFolder();
  auto trimming = runOnWorker([folder] { return trim(folder); });
  const int deleted = co_await trimming;
  co_return deleted;
}

const ArtDiskCache& artDiskCache() {
  static const ArtDiskCache cache;
  return cache;
}

}  // namespace qv
