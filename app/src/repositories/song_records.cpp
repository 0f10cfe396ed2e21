/*
 * Converts between rows of the songs table and the records that the rest of the program uses, and
 * builds two SELECT statements whose rows it also decodes. Whole songs go through songFromRow and
 * songToRow. The summaries and the chart facts each pair a statement with a decoder that finds
 * cells by name, so the two halves of a pair must change together. The edit helpers at the end
 * supply the device label and the normalised, limit-checked fields that go into a Song before
 * songToRow encodes it.
 */
#include "repositories/song_records.h"

#include "chordpro/metadata_edit.h"
#include "core/text.h"
#include "db/tables/library_tables.h"
#include "db/upsert_sql.h"
#include "records/entity_limits.h"
#include "records/field_utils.h"
#include "records/local_identity.h"
#include "records/tag_colors.h"
#include "repositories/json_codec.h"
#include "repositories/record_lists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace qv {
namespace {

// Finds the cell by the column's bare SQL name, so a SELECT whose rows come here must yield each
// column under that name.
template <class T>
T fieldOf(const ResultRow& row, const ColumnRef<T>& column) {
  return decodeField<T>(row.get(column.column().sqlName()), column.column());
}

}  // namespace

// The row's capo is left behind: songToRow derives it afresh from the chart, so a row that passes
// through both functions ends with the capo of its text, whatever the column held.
Song songFromRow(const SongData& row) {
  return Song{
      .id = row.id,
      .bandId = row.bandId,
      .title = row.title,
      .artist = row.artist,
      .songKey = row.songKey,
      .tempo = row.tempo,
      .tags = JsonCodec::decodeTags(row.tagsJson),
      .tagColors = decodeTagColors(row.tagColorsJson),
      .durationSeconds = row.durationSeconds,
      .chordproBody = row.chordproBody,
      .spotifyUrl = row.spotifyUrl,
      .audioUrl = row.audioUrl,
      .youtubeUrl = row.youtubeUrl,
      .autoscrollSeconds = row.autoscrollSeconds,
      .chartIsPdf = row.chartIsPdf,
      .updatedAt = row.updatedAt,
      .updatedBy = row.updatedBy,
      .createdAt = row.createdAt,
      .createdBy = row.createdBy,
      .createdDevice = row.createdDevice,
      .updatedDevice = row.updatedDevice,
      .conflictOf = row.conflictOf,
      .chartUpdatedAt = row.chartUpdatedAt,
      .chartParentHash = row.chartParentHash,
      .deleted = row.deleted,
      .syncedAt = row.syncedAt,
  };
}

SongData songToRow(const Song& song) {
  const std::optional<int> capo = deriveSongCapo(song.chordproBody);
  SongData row;
  row.id = song.id;
  row.bandId = song.bandId;
  row.title = song.title;
  row.artist = song.artist;
  row.songKey = song.songKey;
  row.tempo = song.tempo;
  // A chart without a capo gives null, not 0.
  row.capo = capo ? std::optional<qint64>(*capo) : std::nullopt;
  row.tagsJson = JsonCodec::encodeTags(song.tags);
  row.tagColorsJson = encodeTagColorsJson(song.tagColors);
  row.durationSeconds = song.durationSeconds;
  row.autoscrollSeconds = song.autoscrollSeconds;
  row.chordproBody = song.chordproBody;
  row.spotifyUrl = song.spotifyUrl;
  row.audioUrl = song.audioUrl;
  row.youtubeUrl = song.youtubeUrl;
  row.createdAt = song.createdAt;
  row.createdBy = song.createdBy;
  row.createdDevice = song.createdDevice;
  row.updatedDevice = song.updatedDevice;
  row.conflictOf = song.conflictOf;
  row.updatedAt = song.updatedAt;
  row.updatedBy = song.updatedBy;
  row.chartUpdatedAt = song.chartUpdatedAt;
  row.chartParentHash = song.chartParentHash;
  row.deleted = song.deleted;
  row.syncedAt = song.syncedAt;
  row.chartIsPdf = song.chartIsPdf;
  return row;
}

QList<Song> songsFromRows(const QList<SongData>& rows) { return recordsFrom(rows, songFromRow); }

detail::Statement songSummariesStatement(const QString& bandId) {
  const SongsTable& t = libraryTables().songs;
  QStringList columns;
  // Must hold each column that summariesFromRows reads. A column added here also joins the values
  // that watchAllSummaries compares, so a change in it alone sends out a new list.
  for (const Column* c : {&t.id.column(), &t.title.column(), &t.artist.column(), &t.songKey.column(), &t.tempo.column(),
                          &t.capo.column(), &t.tagsJson.column(), &t.tagColorsJson.column(), &t.spotifyUrl.column(),
                          &t.audioUrl.column(), &t.youtubeUrl.column(), &t.autoscrollSeconds.column(),
                          &t.durationSeconds.column(), &t.chartIsPdf.column(), &t.updatedAt.column()}) {
    columns << quoteIdentifier(c->sqlName());
  }
  const Condition live = t.bandId.equals(bandId) && t.deleted.equals(false);
  // The arguments go in through one arg() call, which fills all places in a single pass; chained
  // calls would also replace a %n inside text already inserted. The explicit COLLATE overrides any
  // collation declared on the column.
  return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 COLLATE BINARY ASC")
              .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(t.sqlName()), live.sql(),
                   t.title.column().qualifiedSql()),
          live.args()};
}

QList<SongSummary> summariesFromRows(const QList<ResultRow>& rows) {
  const SongsTable& t = libraryTables().songs;
  QList<SongSummary> summaries;
  summaries.reserve(rows.size());
  for (const ResultRow& row : rows) {
    // The PDF flag is decoded as an optional rather than through fieldOf, so that a null cell
    // reaches value_or instead of being decoded as a plain bool.
    summaries.push_back(SongSummary{
        .id = fieldOf(row, t.id),
        .title = fieldOf(row, t.title),
        .artist = fieldOf(row, t.artist),
        .songKey = fieldOf(row, t.songKey),
        .tempo = fieldOf(row, t.tempo),
        .capo = fieldOf(row, t.capo),
        .tags = JsonCodec::decodeTags(fieldOf(row, t.tagsJson)),
        .tagColors = decodeTagColors(fieldOf(row, t.tagColorsJson)),
        .durationSeconds = fieldOf(row, t.durationSeconds),
        .spotifyUrl = fieldOf(row, t.spotifyUrl),
        .audioUrl = fieldOf(row, t.audioUrl),
        .youtubeUrl = fieldOf(row, t.youtubeUrl),
        .chartIsPdf = decodeField<std::optional<bool>>(row.get(t.chartIsPdf.column().sqlName()), t.chartIsPdf.column())
                          .value_or(false),
        .updatedAt = fieldOf(row, t.updatedAt),
    });
  }
  return summaries;
}

detail::Statement songChartFactsStatement(const QStringList& songIds) {
  const SongsTable& t = libraryTables().songs;
  QStringList columns;
  for (const Column* c :
       {&t.id.column(), &t.songKey.column(), &t.tempo.column(), &t.durationSeconds.column(), &t.deleted.column()}) {
    columns << quoteIdentifier(c->sqlName());
  }
  // The alias is the name chartFactsFromRows looks up. As a blob, the chart is compared and handed
  // on as bytes, with no conversion to QString.
  columns << QStringLiteral("CAST(%1 AS BLOB) AS \"chart\"").arg(quoteIdentifier(t.chordproBody.column().sqlName()));
  // The ids "a" and "b" become the one text ["a","b"], which json_each turns back into two values.
  // An empty list becomes [] and matches no row, and a repeated id still gives its row once, since
  // IN only tests membership.
  const QString ids =
      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(songIds)).toJson(QJsonDocument::Compact));
  return {QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (SELECT value FROM json_each(?)) ORDER BY %3")
              .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(t.sqlName()),
                   quoteIdentifier(t.id.column().sqlName())),
          {ids}};
}

QList<SongChartFacts> chartFactsFromRows(const QList<ResultRow>& rows) {
  const SongsTable& t = libraryTables().songs;
  QList<SongChartFacts> facts;
  facts.reserve(rows.size());
  for (const ResultRow& row : rows) {
    // Casting a null body to BLOB stays null in SQL, so a cell of another type is read as an empty
    // chart.
    const SqlValue& chart = row.at(QStringLiteral("chart"));
    facts.push_back(SongChartFacts{
        .id = fieldOf(row, t.id),
        .songKey = fieldOf(row, t.songKey),
        .tempo = fieldOf(row, t.tempo),
        .durationSeconds = fieldOf(row, t.durationSeconds),
        .deleted = fieldOf(row, t.deleted),
        .chart = chart.type() == SqlValue::Type::Blob ? chart.toBlob() : QByteArray(),
    });
  }
  return facts;
}

std::optional<QString> songDeviceName() {
  const std::optional<QString>& label = LocalIdentity::instance().updatedDevice();
  // An empty label counts as unknown, so writes stamp no device rather than a blank one.
  if (!label || label->isEmpty()) return std::nullopt;
  return cutToCodeUnits(*label, kDeviceLabelLimit);
}

CheckedFields checkedSongFields(const QString& title, const QString& artist, const QStringList& tags,
                                const QString& chordproBody, const std::optional<QString>& songKey,
                                std::optional<qint64> tempo) {
  const SongKeyAndTempo derived = deriveSongKeyAndTempo(chordproBody, songKey, tempo);
  // Filled by position in the order of CheckedFields: title and artist have the same type, so
  // swapping those members would swap the values without a compile error. The limits are then
  // tested on the normalised title and artist, the texts that get stored, while tags and chart are
  // tested as given.
  CheckedFields out{normalizeSingleLineText(title), normalizeSingleLineText(artist), derived.key, derived.tempo};
  validateSongFields(out.title, out.artist, tags, chordproBody);
  return out;
}

}  // namespace qv
