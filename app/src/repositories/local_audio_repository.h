#pragma once

#include "core/stream.h"
#include "db/tables/local_audio_refs_table.h"
#include "records/local_audio_ref.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

namespace qv {

// The one mapping each way between a LocalAudioRef and its row; the record
// holds neither the song nor the time, so the row takes them as given.
// Any thread.
LocalAudioRef localAudioRefFromRow(const LocalAudioRefData& row);
LocalAudioRefData localAudioRefToRow(const QString& songId, const LocalAudioRef& ref, const QDateTime& updatedAt);

// The audio file on this device that the user picked for a song, one row per
// song in "local_audio_refs". UI thread; holds only its binding. Operations
// keep nothing of the repository once they suspend, so it may be a
// temporary. Database errors reach the caller unchanged.
class LocalAudioRepository {
 public:
  virtual ~LocalAudioRepository() = default;

  // The song's file; absent when the song has none.
  virtual QCoro::Task<std::optional<LocalAudioRef>> getForSong(QString songId) const = 0;
  // Inserts the song's row, or replaces path, name and time, stamped now.
  virtual QCoro::Task<> setPath(QString songId, QString filePath, QString fileName) const = 0;
  // Deletes the song's row; a song without one is no error.
  virtual QCoro::Task<> clear(QString songId) const = 0;
  // The ids of all songs with a file: on listen and after every write to
  // the table. Reads the database itself, also when bound.
  virtual Stream<QSet<QString>> watchAllSongIds() const = 0;
};

// The library database's LocalAudioRepository.
class DriftLocalAudioRepository final : public LocalAudioRepository {
 public:
  explicit DriftLocalAudioRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  QCoro::Task<std::optional<LocalAudioRef>> getForSong(QString songId) const override;
  QCoro::Task<> setPath(QString songId, QString filePath, QString fileName) const override;
  QCoro::Task<> clear(QString songId) const override;
  Stream<QSet<QString>> watchAllSongIds() const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
