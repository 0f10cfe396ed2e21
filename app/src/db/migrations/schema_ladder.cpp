/*
 * Compares one unchanging start version with a rising series of limits, so a file at 12 passes
 * over the earlier steps and runs those from 13 on. Within a step, tables and columns come first
 * and the statements that fill them after, because later statements read what earlier steps added.
 * Tables are created in their current form, so a later column step may find its column already
 * there.
 */
#include "db/migrations/schema_ladder.h"

#include "db/migrations/leave_cascade_repair.h"
#include "db/migrations/migration_steps.h"
#include "db/migrations/song_rebuilds.h"
#include "db/tables/library_tables.h"

#include <initializer_list>

namespace qv {
namespace {

// Checks each column on its own, in list order, so a table that already has some of them gains
// just the rest.
void addColumns(MigrationSteps& steps, const TableDefinition& table, std::initializer_list<const char16_t*> columns) {
  for (const char16_t* column : columns) steps.addColumnIfMissing(table, column);
}

}  // namespace

void upgradeLibrarySchema(MigrationSteps& steps, int from) {
  const LibraryTables& t = libraryTables();
  if (from < 2) {
    addColumns(steps, t.songs, {u"spotify_url", u"youtube_url"});
    steps.createTable(t.localAudioRefs);
    steps.createTable(t.spotifyOEmbedCache);
  }
  if (from < 3) steps.createTable(t.settings);
  if (from < 4) addColumns(steps, t.songs, {u"autoscroll_seconds"});
  if (from < 5) {
    addColumns(steps, t.songs, {u"pending_sync", u"synced_at", u"sync_base_json"});
    // Has no WHERE: every song already in the file becomes pending, whatever default the new
    // column gave it. Setlists and notes get the same treatment below.
    steps.execute(QStringLiteral("UPDATE songs SET pending_sync = 1"));
  }
  if (from < 6) {
    addColumns(steps, t.setlists, {u"pending_sync", u"synced_at", u"sync_base_json"});
    steps.execute(QStringLiteral("UPDATE setlists SET pending_sync = 1"));
  }
  if (from < 7) addColumns(steps, t.songs, {u"audio_url"});
  if (from < 8) {
    addColumns(steps, t.notes,
               {u"anchor_text", u"anchor_occurrence", u"pending_sync", u"synced_at", u"sync_base_json"});
    steps.create(idxNotesSong());
    steps.execute(QStringLiteral("UPDATE notes SET pending_sync = 1"));
  }
  // Below 2 the table was just created with these columns.
  if (from >= 2 && from <= 8) {
    addColumns(steps, t.spotifyOEmbedCache, {u"failed_at", u"failure_attempts", u"retry_at", u"permanent_failure"});
  }
  if (from < 10) steps.execute(QStringLiteral("DROP TABLE IF EXISTS learn_statuses;"));
  // Once: in the step to 11 from below 11, in the step to 12 from 11.
  if (from <= 11) repairLeaveCascadeTombstones(steps);
  if (from < 13) steps.createTable(t.pdfCharts);
  if (from < 14) {
    addColumns(steps, t.songs, {u"chart_is_pdf"});
    // Reads pdf_charts, so the step to 13 must come first. Coming from 13, each song with a row
    // there is flagged and made pending.
    steps.execute(QStringLiteral(
        "UPDATE songs SET chart_is_pdf = 1, pending_sync = 1 WHERE id IN (SELECT song_id FROM pdf_charts)"));
  }
  if (from < 15) steps.createTable(t.songArt);
  if (from < 16) addColumns(steps, t.songs, {u"chart_updated_at"});
  if (from < 17) addColumns(steps, t.songs, {u"chart_parent_hash"});
  if (from < 18) addColumns(steps, t.bands, {u"logo_rev"});
  if (from < 19) addColumns(steps, t.bands, {u"local_logo_rev"});
  if (from < 20) {
    addColumns(steps, t.songs, {u"art_rev"});
    // A file below 15 got song_art complete a few steps up, so this adds nothing there; a file at
    // 15 to 19 gains the column here.
    addColumns(steps, t.songArt, {u"synced_art_rev"});
  }
  if (from < 21) {
    addColumns(steps, t.songArt, {u"pending_removal", u"publishing_art_rev"});
    // Needs synced_art_rev from the step to 20. A value of -1 sets the flag; 0, positive values
    // and NULL do not match and leave the row alone.
    steps.execute(QStringLiteral("UPDATE song_art SET pending_removal = 1 WHERE synced_art_rev < 0"));
  }
  if (from < 22) {
    addColumns(steps, t.songs, {u"created_at", u"created_by", u"created_device", u"updated_device", u"conflict_of"});
  }
  if (from < 23) {
    addColumns(steps, t.songs, {u"tag_colors_json"});
    // Has to follow the column's addition, as its first statement already writes tag_colors_json;
    // it also reads sync_base_json from the step to 5.
    rebuildTagColorsFromSyncBase(steps);
  }
  if (from < 24) {
    addColumns(steps, t.songs, {u"capo"});
    rebuildSongCapoFromChartBody(steps);
  }
}

}  // namespace qv
