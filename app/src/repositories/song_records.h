#pragma once

// Conversions between the songs table and the song records, shared by the
// song repository's files: songToRow and songFromRow are the one mapping
// each way between a Song and its row. Values; any thread, except
// songDeviceName (UI thread: it reads the local identity).

#include "db/sql_value.h"
#include "db/tables/songs_table.h"
#include "db/tables/table_operations.h"
#include "records/song.h"
#include "repositories/song_repository.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// The stored row as a Song. Throws FormatError when tags_json is not a JSON
// list of texts.
Song songFromRow(const SongData& row);
// The row of a Song: every field in its column, tags and tag colours in
// their stored forms (colours canonical), and the capo derived from the
// chart (deriveSongCapo), since the record holds none. The bookkeeping no
// record holds stays as on a new row (no art revision, not pending, no
// sync base) for the writer to set.
SongData songToRow(const Song& song);
QList<Song> songsFromRows(const QList<SongData>& rows);

// The statement of the song list: the 15 columns of a summary (never the
// chart text) of the band's live songs, by title in binary order. A summary
// is a mapping of its own on purpose: fewer columns, and the capo, which a
// Song lacks.
detail::Statement songSummariesStatement(const QString& bandId);
// The summaries of songSummariesSql's rows; a null PDF flag reads as false.
// Throws FormatError when a row's tags_json is not a JSON list of texts.
QList<SongSummary> summariesFromRows(const QList<ResultRow>& rows);

// The statement of watchChartFacts: id, key, tempo, duration, deleted flag
// and CAST(chordpro_body AS BLOB) of the songs whose ids are in `songIds`,
// passed as one JSON array so that no count of ids needs more placeholders,
// by id.
detail::Statement songChartFactsStatement(const QStringList& songIds);
// The facts of songChartFactsStatement's rows.
QList<SongChartFacts> chartFactsFromRows(const QList<ResultRow>& rows);

// The device label the writes stamp: the local identity's, cut to 64 code
// units; absent when unknown or empty.
std::optional<QString> songDeviceName();

// What create and update write of an edited song: title and artist
// normalised, key and tempo derived from the chart (the chart's key and
// integer tempo win over the given ones); songToRow derives the capo.
struct CheckedFields {
  QString title;
  QString artist;
  std::optional<QString> songKey;
  std::optional<qint64> tempo;
};

// The checked fields of an edit; throws the InputLimitException of the
// first field over its limit (SongChartTooLongException for the chart).
CheckedFields checkedSongFields(const QString& title, const QString& artist, const QStringList& tags,
                                const QString& chordproBody, const std::optional<QString>& songKey,
                                std::optional<qint64> tempo);

}  // namespace qv
