/*
 * Opens databases through the layer under test and supplies the snapshots, clock setup and sample
 * rows its tests share. Opening passes a connection factory and a schema to Database; snapshots
 * are taken with tableRows and compared by changedValues. The sample change sets take their times
 * from localSeconds, which follows the time zone in force when it is called.
 */
#include "tables_test_support.h"

#include "db/background_connection.h"
#include "support/run_task.h"

#include <ctime>

namespace qv::test {
namespace {

// Takes the path by value so that the coroutine frame holds its own copy.
QCoro::Task<std::unique_ptr<BackgroundConnection>> startConnection(QString path) {
  ConnectionOptions options;
  options.path = path;
  co_return std::make_unique<BackgroundConnection>(std::move(options));
}

}  // namespace

std::unique_ptr<Database> openDatabase(const QString& path, DatabaseSchema schema) {
  // The path is captured by copy, so the factory does not depend on the caller's string.
  return std::make_unique<Database>([path] { return startConnection(path); }, std::move(schema));
}

std::unique_ptr<Database> openLibraryTables(const QString& path) {
  DatabaseSchema schema;
  schema.version = 24;
  schema.entities = allSchemaEntities();
  return openDatabase(path, std::move(schema));
}

QList<ResultRow> tableRows(Database& db, const QString& table) {
  // A table name cannot be a bound parameter, so it goes into the text. Rowid order lets two
  // snapshots be matched by position.
  return runTask(db.select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)));
}

QStringList changedValues(const QList<ResultRow>& before, const QList<ResultRow>& after) {
  QStringList changed;
  // Rows are paired by index, so unequal counts end the comparison here.
  if (before.size() != after.size()) return {QStringLiteral("row count")};
  for (qsizetype i = 0; i < before.size(); ++i) {
    for (const QString& column : before[i].columns()) {
      const SqlValue* was = before[i].get(column);
      const SqlValue* now = after[i].get(column);
      // A column missing from the later row counts as changed. Row 1 with column pending_sync
      // gives "1.pending_sync".
      if (!now || !(*was == *now)) changed << QStringLiteral("%1.%2").arg(i).arg(column);
    }
  }
  return changed;
}

// Both members are read before TZ is overwritten. The flag is needed because qgetenv gives an
// empty array for an unset variable as well as for an empty one.
FixedTimeZone::FixedTimeZone() : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
  // POSIX offsets count westward, so -3 means UTC+3.
  qputenv("TZ", "QVT-3");
  tzset();
}

FixedTimeZone::~FixedTimeZone() {
  if (hadPrevious_) {
    qputenv("TZ", previous_);
  } else {
    qunsetenv("TZ");
  }
  // Makes the C library take up the restored value.
  tzset();
}

QDateTime localSeconds(qint64 secondsSinceEpoch) {
  return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime);
}

SongsCompanion minimalSong(const QString& id, const QString& bandId) {
  return SongsCompanion::insert(id, bandId, QStringLiteral("Title ") + id, QStringLiteral("Artist"),
                                localSeconds(1700000000), QStringLiteral("u1"));
}

NotesCompanion minimalNote(const QString& id, NoteVisibility visibility) {
  // The schema has no foreign keys, so band b1 and song s1 need not exist.
  return NotesCompanion::insert(id, QStringLiteral("b1"), QStringLiteral("s1"), QStringLiteral("u1"), visibility,
                                QStringLiteral("note body"), localSeconds(1700000000), QStringLiteral("u1"));
}

BandsCompanion minimalBand(const QString& id) {
  return BandsCompanion::insert(id, QStringLiteral("The Band"), QStringLiteral("ABC123"), localSeconds(1600000000),
                                localSeconds(1700000000), QStringLiteral("u1"));
}

MembershipsCompanion minimalMembership(const QString& id, const QString& userId) {
  return MembershipsCompanion::insert(id, QStringLiteral("b1"), userId, QStringLiteral("Ann"), MembershipRole::Member,
                                      localSeconds(1700000000), QStringLiteral("u1"));
}

SetlistsCompanion minimalSetlist(const QString& id) {
  return SetlistsCompanion::insert(id, QStringLiteral("b1"), QStringLiteral("Friday"), localSeconds(1700000000),
                                   QStringLiteral("u1"));
}

}  // namespace qv::test
