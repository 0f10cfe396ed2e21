#pragma once

#include "db/migration.h"
#include "db/tables/bands_table.h"
#include "db/tables/local_audio_refs_table.h"
#include "db/tables/memberships_table.h"
#include "db/tables/notes_table.h"
#include "db/tables/pdf_charts_table.h"
#include "db/tables/setlists_table.h"
#include "db/tables/settings_table.h"
#include "db/tables/song_art_table.h"
#include "db/tables/songs_table.h"
#include "db/tables/spotify_o_embed_cache_table.h"

#include <vector>

namespace qv {

// The ten table definitions of the library database, in schema order.
struct LibraryTables {
  BandsTable bands;
  MembershipsTable memberships;
  SongsTable songs;
  SetlistsTable setlists;
  NotesTable notes;
  LocalAudioRefsTable localAudioRefs;
  PdfChartsTable pdfCharts;
  SongArtTable songArt;
  SpotifyOEmbedCacheTable spotifyOEmbedCache;
  SettingsTable settings;
};

// The definitions, made on first use and kept for the process. Immutable;
// any thread (the migrations read them on the database worker).
const LibraryTables& libraryTables();

// The index of notes by song. Created with IF NOT EXISTS, which SQLite leaves
// out of the text it stores ("CREATE INDEX idx_notes_song ON notes (song_id)").
SchemaEntity idxNotesSong();

// The eleven entries of the schema in creation order: the ten tables (bands,
// memberships, songs, setlists, notes, local_audio_refs, pdf_charts,
// song_art, spotify_o_embed_cache, settings), then idx_notes_song.
std::vector<SchemaEntity> allSchemaEntities();
// The table entries of allSchemaEntities(), in the same order.
std::vector<SchemaEntity> allTables();

}  // namespace qv
