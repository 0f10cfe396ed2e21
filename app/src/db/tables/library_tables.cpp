/*
 * Gathers the table definitions into one shared instance and derives the ordered schema list from
 * it.
 */
#include "db/tables/library_tables.h"

namespace qv {

const LibraryTables& libraryTables() {
  // Initialisation of a function-local static is thread-safe, so concurrent first calls still
  // build one instance.
  static const LibraryTables tables;
  return tables;
}

SchemaEntity idxNotesSong() {
  return {QStringLiteral("idx_notes_song"), SchemaEntity::Kind::Index,
          QStringLiteral("CREATE INDEX IF NOT EXISTS idx_notes_song ON notes (song_id)")};
}

std::vector<SchemaEntity> allTables() {
  const LibraryTables& t = libraryTables();
  return {t.bands.schemaEntity(),     t.memberships.schemaEntity(), t.songs.schemaEntity(),
          t.setlists.schemaEntity(),  t.notes.schemaEntity(),       t.localAudioRefs.schemaEntity(),
          t.pdfCharts.schemaEntity(), t.songArt.schemaEntity(),     t.spotifyOEmbedCache.schemaEntity(),
          t.settings.schemaEntity()};
}

std::vector<SchemaEntity> allSchemaEntities() {
  std::vector<SchemaEntity> entities = allTables();
  // The index goes last because CREATE INDEX needs the notes table to exist.
  entities.push_back(idxNotesSong());
  return entities;
}

}  // namespace qv
