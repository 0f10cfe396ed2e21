#pragma once

// The song, setlist and note tables and the conditions that pick a band's rows,
// shared by the repositories and sync stores of these tables.

#include "db/tables/condition.h"
#include "db/tables/library_tables.h"

#include <QString>

namespace qv {

inline const SongsTable& songs() { return libraryTables().songs; }
inline const SetlistsTable& setlists() { return libraryTables().setlists; }
inline const NotesTable& notes() { return libraryTables().notes; }

// A band's rows outside the trash, in it, or waiting to be pushed; `table`
// is the songs, setlists or notes table.
template <typename Table>
Condition liveRowsOf(const Table& table, const QString& bandId) {
  return table.bandId.equals(bandId) && table.deleted.equals(false);
}
template <typename Table>
Condition trashedRowsOf(const Table& table, const QString& bandId) {
  return table.bandId.equals(bandId) && table.deleted.equals(true);
}
template <typename Table>
Condition pendingRowsOf(const Table& table, const QString& bandId) {
  return table.bandId.equals(bandId) && table.pendingSync.equals(true);
}

}  // namespace qv
