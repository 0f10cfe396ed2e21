#pragma once

// The library of the sync store tests: rows written past the repositories
// with the sync columns a case needs, merged writes of songs, and counting
// doubles of the artwork hooks.

#include "art/art_sync_hook.h"
#include "core/plain_value.h"
#include "fakes/library_fixture.h"
#include "repositories/entity_sync_store.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace qv::test {

// A songs row as a case stores it; every other column takes its default.
struct StoredSong {
  QString id;
  QString title = QStringLiteral("Song");
  QString chart{};
  QString tagColors = QStringLiteral("{}");
  std::optional<QString> base{};
  bool pending = false;
  bool deleted = false;
  std::optional<qint64> artRev{};
  std::optional<qint64> syncedAt{};
  qint64 updatedAt = 100;
  QString bandId = kSyncedBand;
};

// A setlists or notes row likewise (`member` is a note's owner).
struct StoredRow {
  QString id;
  std::optional<QString> base{};
  bool pending = false;
  bool deleted = false;
  std::optional<qint64> syncedAt{};
  qint64 updatedAt = 100;
  QString member = QStringLiteral("U");
  QString visibility = QStringLiteral("band");
  QString bandId = kSyncedBand;
};

class SyncStoreFixture : public LibraryFixture {
 protected:
  void addSong(const StoredSong& song);
  void addSetlist(const StoredRow& setlist);
  void addNote(const StoredRow& note);

  SqlValue column(const QString& table, const QString& id, const QString& name) { return row(table, id).at(name); }
};

// The cloud fields of a song with the given title and chart, updated at
// the epoch second 100 by "u".
ValueMap songFieldsOf(const QString& title, const QString& chart = {});
// `fields` with `key` set to `value`.
ValueMap with(ValueMap fields, const QString& key, Value value);

// A merged write of `id` with an empty base.
MergedWrite mergedWrite(const QString& id, ValueMap fields, std::optional<ValueMap> expectedLocal = std::nullopt,
                        bool pendingSync = false);

// An artwork hook double: counts its calls, logs them into `log` under
// `name`, and remembers the last statement handed to the database by then.
class CountingHook {
 public:
  CountingHook(QString name, QStringList* log, const QStringList* traced = nullptr)
      : name_(std::move(name)), log_(log), traced_(traced) {}

  void bind(ArtSyncHook& hook);

  int calls = 0;
  QString lastStatementSeen;

 private:
  QObject owner_;
  QString name_;
  QStringList* log_;
  const QStringList* traced_;
};

}  // namespace qv::test
