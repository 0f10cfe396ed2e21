#pragma once

// The library of the song, setlist, note, sync store, aggregate and trash
// tests: bands, rows written past the repositories and raw reads of one row.

#include "fakes/library_database_fixture.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::test {

inline const QString kSyncedBand = QStringLiteral("band-synced");
inline const QString kLocalBand = QStringLiteral("band-local");

class LibraryFixture : public LibraryDatabaseTest {
 protected:
  // Adds kSyncedBand (a cloud band) and kLocalBand ("LOCAL1").
  void SetUp() override;

  void addBand(const QString& id, const QString& bandCode);
  // `count` live songs "seed-<band>-<n>" of the band in one statement,
  // titled "Seed <n>", updated at `now()`.
  void seedSongs(const QString& bandId, int count, bool deleted = false);
  // `count` setlists "set-<band>-<n>" of the band in one statement.
  void seedSetlists(const QString& bandId, int count, bool deleted = false);

  // The stored row of `id` in `table`, every column; fails the test when
  // there is none.
  ResultRow row(const QString& table, const QString& id);
  qint64 count(const QString& table, const QString& where = QStringLiteral("1"));
  qint64 secs(const QDateTime& time) const { return time.toSecsSinceEpoch(); }
};

// The ids of records, in order.
template <class Record>
QStringList idsOf(const QList<Record>& records) {
  QStringList ids;
  for (const Record& record : records) ids << record.id;
  return ids;
}

}  // namespace qv::test
