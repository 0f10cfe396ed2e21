/*
 * Writes a database file in the shape of an older schema version by filtering the current table
 * declarations through a list of when each column and table was added. schemaAtVersion creates the
 * tables, then the index and the retired table, runs the seed statements and sets user_version at
 * the end. RawFile is the thin SQLite wrapper that this and the tests run their SQL through; its
 * failures surface as exceptions with SQLite's message and the statement.
 */
#include "schema_at_version.h"

#include "db/tables/library_tables.h"

#include <sqlite3.h>
#include <stdexcept>

namespace qv::test {
namespace {

// The version from which a column stands in the file, by the upgrade step
// that adds it. Columns not listed exist from version 1.
struct Addition {
  // Table and column are SQL names, compared with sqlName() of the declarations; a misspelt entry
  // would match nothing and leave its column in every version.
  const char16_t* table;
  const char16_t* column;
  int since;
};
// A new upgrade step that adds a column needs an entry here, otherwise older files are written
// with the column already in place.
constexpr Addition kAdditions[] = {
    {u"songs", u"spotify_url", 2},
    {u"songs", u"youtube_url", 2},
    {u"songs", u"autoscroll_seconds", 4},
    {u"songs", u"pending_sync", 5},
    {u"songs", u"synced_at", 5},
    {u"songs", u"sync_base_json", 5},
    {u"setlists", u"pending_sync", 6},
    {u"setlists", u"synced_at", 6},
    {u"setlists", u"sync_base_json", 6},
    {u"songs", u"audio_url", 7},
    {u"notes", u"anchor_text", 8},
    {u"notes", u"anchor_occurrence", 8},
    {u"notes", u"pending_sync", 8},
    {u"notes", u"synced_at", 8},
    {u"notes", u"sync_base_json", 8},
    {u"spotify_o_embed_cache", u"failed_at", 9},
    {u"spotify_o_embed_cache", u"failure_attempts", 9},
    {u"spotify_o_embed_cache", u"retry_at", 9},
    {u"spotify_o_embed_cache", u"permanent_failure", 9},
    {u"songs", u"chart_is_pdf", 14},
    {u"songs", u"chart_updated_at", 16},
    {u"songs", u"chart_parent_hash", 17},
    {u"bands", u"logo_rev", 18},
    {u"bands", u"local_logo_rev", 19},
    {u"songs", u"art_rev", 20},
    {u"song_art", u"synced_art_rev", 20},
    {u"song_art", u"pending_removal", 21},
    {u"song_art", u"publishing_art_rev", 21},
    {u"songs", u"created_at", 22},
    {u"songs", u"created_by", 22},
    {u"songs", u"created_device", 22},
    {u"songs", u"updated_device", 22},
    {u"songs", u"conflict_of", 22},
    {u"songs", u"tag_colors_json", 23},
    {u"songs", u"capo", 24},
};

// The version from which a table exists; the rest exist from version 1.
int tableSince(const QString& table) {
  if (table == u"local_audio_refs" || table == u"spotify_o_embed_cache") return 2;
  if (table == u"settings") return 3;
  if (table == u"pdf_charts") return 13;
  if (table == u"song_art") return 15;
  return 1;
}

// Held columns are checked first and win over the version. For songs.capo at version 23, 23 >= 24
// is false and the column is left out, unless heldColumns contains "songs.capo".
bool columnHeld(const QString& table, const QString& column, int version, const SchemaAtVersionOptions& options) {
  if (options.heldColumns.contains(table + u'.' + column)) return true;
  for (const auto& addition : kAdditions) {
    if (table == QStringView(addition.table) && column == QStringView(addition.column))
      return version >= addition.since;
  }
  return true;
}

// Columns keep their declared order, minus those filtered out. The key clause names the first
// primary key column alone, so it suits tables with a single key column.
QString createAtVersion(const TableDefinition& table, int version, const SchemaAtVersionOptions& options) {
  QStringList definitions;
  for (const auto& column : table.columns()) {
    if (columnHeld(table.sqlName(), column.sqlName(), version, options)) definitions << column.definitionSql();
  }
  return QStringLiteral("CREATE TABLE \"%1\" (%2, PRIMARY KEY (\"%3\"))")
      .arg(table.sqlName(), definitions.join(QStringLiteral(", ")), table.primaryKey().front().sqlName());
}

[[noreturn]] void fail(sqlite3* db, const QString& sql) {
  throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql.toStdString());
}

}  // namespace

// The order matters: the seed needs the tables, and it may name just the columns that exist at
// this version or are held.
void schemaAtVersion(const QString& path, int version, const SchemaAtVersionOptions& options) {
  RawFile file(path);
  const LibraryTables& t = libraryTables();
  const TableDefinition* tables[] = {&t.bands,          &t.memberships, &t.songs,   &t.setlists,           &t.notes,
                                     &t.localAudioRefs, &t.pdfCharts,   &t.songArt, &t.spotifyOEmbedCache, &t.settings};
  for (const TableDefinition* table : tables) {
    if (version >= tableSince(table->sqlName())) file.exec(createAtVersion(*table, version, options));
  }
  // The notes table exists from version 1, so the index can be created at any version.
  if (version >= 8 || options.withIndex) file.exec(QStringLiteral("CREATE INDEX idx_notes_song ON notes (song_id)"));
  if (version < 10 || options.withLearnStatuses) {
    file.exec(QStringLiteral("CREATE TABLE learn_statuses (song_id TEXT NOT NULL PRIMARY KEY, status TEXT NOT NULL)"));
  }
  for (const QString& statement : options.seed) file.exec(statement);
  file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// A missing file is created and an existing one is opened as it is, so schemaAtVersion needs a
// path without a library in it.
RawFile::RawFile(const QString& path) {
  if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    fail(db_, QStringLiteral("open ") + path);
  }
}

RawFile::~RawFile() { sqlite3_close(db_); }

void RawFile::exec(const QString& sql) {
  // sqlite3_exec stops at the first statement that fails; those before it keep their effect unless
  // the SQL opened a transaction.
  if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, sql);
}

QStringList RawFile::rows(const QString& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) fail(db_, sql);
  QStringList out;
  int rc;
  // The loop ends on SQLITE_DONE as well as on an error, so rc is kept to tell them apart below.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    QStringList values;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      // SQLite returns a null pointer for an SQL NULL, so a NULL and the stored text NULL look the
      // same in the result.
      values << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("NULL"));
    }
    out << values.join(u'|');
  }
  // Finalized before rc is checked, so that the statement is released even when fail() throws.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) fail(db_, sql);
  return out;
}

}  // namespace qv::test
