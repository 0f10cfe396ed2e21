/*
 * Fills the base fixture's database with two bands and, on request, numbered songs and setlists,
 * all by direct SQL. The base SetUp has to come first because the band rows need an open database.
 * Each insert names the table it writes, as exec expects of its callers.
 */
#include "fakes/library_fixture.h"

#include "records/local_identity.h"

namespace qv::test {

void LibraryFixture::SetUp() {
  LibraryDatabaseTest::SetUp();
  addBand(kSyncedBand, QStringLiteral("C0DE42"));
  addBand(kLocalBand, QStringLiteral("LOCAL1"));
}

void LibraryFixture::addBand(const QString& id, const QString& bandCode) {
  exec(QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                      "VALUES (?, 'Band', ?, 0, 0, 'u')"),
       {id, bandCode}, {QStringLiteral("bands")});
}

// The recursive query counts from 1 until i reaches `count`: 3 for kSyncedBand gives
// seed-band-synced-1 to seed-band-synced-3. Pass at least 1, since row 1 comes before the test on
// i. A second call for the same band makes the same ids again.
void LibraryFixture::seedSongs(const QString& bandId, int count, bool deleted) {
  exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
                      "SELECT 'seed-' || ? || '-' || i, ?, 'Seed ' || i, '', ?, 'u', ? FROM n"),
       {qint64(count), bandId, bandId, secs(now()), deleted}, {QStringLiteral("songs")});
}

void LibraryFixture::seedSetlists(const QString& bandId, int count, bool deleted) {
  exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO setlists (id, band_id, name, updated_at, updated_by, deleted) "
                      "SELECT 'set-' || ? || '-' || i, ?, 'Set ' || i, ?, 'u', ? FROM n"),
       {qint64(count), bandId, bandId, secs(now()), deleted}, {QStringLiteral("setlists")});
}

ResultRow LibraryFixture::row(const QString& table, const QString& id) {
  // A table name cannot be bound as a value, so it is quoted into the text, while the id is bound.
  const QList<ResultRow> rows = query(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table), {id});
  if (rows.isEmpty()) throw std::runtime_error("no stored row " + id.toStdString());
  return rows.front();
}

qint64 LibraryFixture::count(const QString& table, const QString& where) {
  return scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE %2").arg(table, where));
}

}  // namespace qv::test
