#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// Opens the artwork disk cache in <data directory>/art_cache, creating the
// folder with its missing parents. Any failure leaves the cache switched off
// (every operation then finds or does nothing); it never fails itself. Set
// once per process, on the UI thread, before the first artwork view.
QCoro::Task<> initArtDiskCache(QString dataDirectory);

// Downloaded artwork kept as files, so that an image is fetched once and
// then read from disk, also after a restart. An entry is one file directly
// in the folder, named by the 40 lower-case hex digits of the SHA-1 of its
// key (the image URL) and holding the downloaded bytes unchanged; its
// modified time is its last use. Nothing but the folder is held in memory.
//
// Every operation is started on the UI thread, does its file work on a
// worker of the global pool and never fails: a cache that cannot be read or
// written behaves like an empty one.
class ArtDiskCache {
 public:
  static constexpr qint64 maxBytes = 134217728;
  static constexpr int maxFiles = 2000;

  // The file name of `key`'s entry.
  static QString entryName(const QString& key);

  // The entry's path when it is a non-empty regular file, else none. An
  // entry last used more than 12 h ago is touched to now (not awaited), so
  // that entries in use are not trimmed.
  QCoro::Task<std::optional<QString>> cachedFile(QString key) const;
  // Stores `bytes` under `key`: written aside and renamed over the entry, so
  // a reader sees no entry, the old one or the whole new one. Empty bytes,
  // a cache that is off and exit in flight store nothing.
  QCoro::Task<> put(QString key, QByteArray bytes) const;
  // Deletes the entry; a missing one is fine.
  QCoro::Task<> remove(QString key) const;
  // Deletes the writes left unfinished ("*.part"), then, when the folder is
  // over maxBytes or maxFiles, the least recently used entries until it is
  // within 80 % of both. Gives the number of entries deleted for that (the
  // leftovers are not counted); 0 when off or once exit began.
  QCoro::Task<int> sweep() const;
};

// The one cache of the process.
const ArtDiskCache& artDiskCache();

}  // namespace qv
