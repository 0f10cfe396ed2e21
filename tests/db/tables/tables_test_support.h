#pragma once

// Shared by the table tests: a database holding the ten tables and the index
// (created by the layer, without the migration strategy), the statement
// trace, whole-table snapshots and a fixed time zone.

#include "db/database.h"
#include "db/tables/library_tables.h"
#include "support/qt_printers.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <memory>

namespace qv::test {

// A query layer over `path` with `schema` (created by the layer's default).
std::unique_ptr<Database> openDatabase(const QString& path, DatabaseSchema schema);
// A query layer over `path` whose schema is every library table and the index.
std::unique_ptr<Database> openLibraryTables(const QString& path);

// The statements a Database handed to its worker.
struct StatementLog {
  QStringList sql;
  Database::StatementTrace hook() {
    return [this](const QString& s, const SqlArgs&) { sql << s; };
  }
};

// Every row of `table` with every column, in rowid order.
QList<ResultRow> tableRows(Database& db, const QString& table);
// "rowIndex.column" for each value that differs between two snapshots of
// the same rows.
QStringList changedValues(const QList<ResultRow>& before, const QList<ResultRow>& after);

// Sets TZ to a zone three hours east of UTC (no daylight saving) while alive.
class FixedTimeZone {
 public:
  FixedTimeZone();
  ~FixedTimeZone();
  FixedTimeZone(const FixedTimeZone&) = delete;
  FixedTimeZone& operator=(const FixedTimeZone&) = delete;

 private:
  QByteArray previous_;
  bool hadPrevious_;
};

// A moment as the tables read it back: whole seconds, local time.
QDateTime localSeconds(qint64 secondsSinceEpoch);

// Insert change sets with only their mandatory values.
SongsCompanion minimalSong(const QString& id, const QString& bandId = QStringLiteral("b1"));
NotesCompanion minimalNote(const QString& id, NoteVisibility visibility = NoteVisibility::Band);
BandsCompanion minimalBand(const QString& id);
MembershipsCompanion minimalMembership(const QString& id, const QString& userId = QStringLiteral("u1"));
SetlistsCompanion minimalSetlist(const QString& id);

}  // namespace qv::test
