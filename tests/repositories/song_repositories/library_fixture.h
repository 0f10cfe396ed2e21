#pragma once

// The library of the song, setlist and note tests: bands, rows written past
// the repositories, raw reads of one row, and watches collected as they
// emit.

#include "core/stream.h"
#include "repositories_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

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

// The values a stream emits, collected on the loop.
template <class T>
class Collected {
 public:
  explicit Collected(const Stream<T>& stream)
      : sub_(stream.listen([this](const T& v) { values.push_back(v); },
                           [this](std::exception_ptr e) { errors.push_back(e); })) {}

  // Waits for the n-th value (1-based) and gives it.
  const T& waitFor(qsizetype n) {
    pumpUntil([&] { return values.size() >= n || !errors.isEmpty(); });
    if (!errors.isEmpty()) std::rethrow_exception(errors.front());
    return values[n - 1];
  }

  QList<T> values;
  QList<std::exception_ptr> errors;

 private:
  Subscription sub_;
};

}  // namespace qv::test
