/*
 * Stores a song edit by merging three versions: the song the screen started from, the row as
 * stored now and the edited song. Both public functions open a transaction and pass the bound
 * repositories to a writer; the duration writer builds an edited song from the stored row and then
 * goes through the same merge. After the merge the chart gets extra care: directive changes are
 * carried over, its parent is recorded and a replaced version may be kept as a conflict copy, all
 * before the row is written.
 */
#include "sync/song_local_edit.h"

#include "chordpro/duration.h"
#include "chordpro/metadata_edit.h"
#include "core/clock.h"
#include "keyboard/one_shot_timers.h"
#include "records/local_identity.h"
#include "records/song_fields.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"
#include "sync/merge.h"
#include "sync/song_conflict_copy.h"

namespace qv {
namespace {

const QString kChartField = QStringLiteral("chordproBody");
const QString kChartUpdatedAtField = QStringLiteral("chartUpdatedAt");

// The stored chart's directive changes that the edit did not touch.
QString carryDirectives(QString chart, const QString& stored, const QString& old) {
  // Each directive is carried only if the stored chart changed it and the edit did not. With key G
  // in `old`, A in `stored` and G in `chart`, the result has A; with D in `chart`, D stays. A
  // directive missing from the stored chart is skipped, so its removal there is not carried over.
  for (const char16_t* name : {u"key", u"tempo", u"duration"}) {
    const QString directive = QStringView(name).toString();
    const std::optional<QString> storedValue = directiveValue(stored, directive);
    if (!storedValue) continue;
    const std::optional<QString> oldValue = directiveValue(old, directive);
    if (storedValue == oldValue || directiveValue(chart, directive) != oldValue) continue;
    chart = setMetadataDirective(chart, directive, *storedValue);
  }
  return chart;
}

QCoro::Task<Song> writeLocalEdit(const Repositories& bound, Song oldSong, Song newSong) {
  const SongRepository& songs = bound.songs();
  auto reading = songs.getById(oldSong.id);
  const std::optional<Song> stored = co_await reading;
  std::optional<QString> baseChart;
  // The sync base matters only to a chart edit. When it is not read, `baseChart` stays empty, and
  // the steps below that depend on the server's chart are skipped.
  if (newSong.chordproBody != oldSong.chordproBody) {
    auto readingBase = songs.syncBaseChordproBody(oldSong.id);
    baseChart = co_await readingBase;
  }
  const QDateTime now = wholeSecondNow();
  const std::optional<QString> device = currentUpdatedDevice();

  // Without a stored row there is nothing to merge with, so the edit is written whole, with the
  // device and time set here.
  if (!stored) {
    auto creating = songs.update(newSong.copyWith({.updatedDevice = device, .chartUpdatedAt = now}));
    Song written = co_await creating;
    co_return written;
  }

  const ValueMap storedFields = songToFields(*stored);
  ValueMap edited = songToFields(newSong);
  edited.set(kChartUpdatedAtField, Value(now.toMSecsSinceEpoch()));
  edited.set(QStringLiteral("updatedDevice"), device ? Value(*device) : Value());
  ValueMap merged = mergeLocalEdit(songToFields(oldSong), storedFields, edited);
  // Tag colours are never this step's to change.
  merged.set(QStringLiteral("tagColors"), *storedFields.get(QStringLiteral("tagColors")));

  const QString& storedChart = stored->chordproBody;
  const QString& oldChart = oldSong.chordproBody;
  const Value* mergedChartValue = merged.get(kChartField);
  const QString mergedChart =
      mergedChartValue && mergedChartValue->isString() ? mergedChartValue->toString() : QString();
  // If the merge left the stored chart in place, no chart work is being replaced, so directives,
  // parent hash and conflict copy are all skipped.
  if (mergedChart != storedChart) {
    const QString chart = carryDirectives(mergedChart, storedChart, oldChart);
    merged.set(kChartField, Value(chart));
    // The stored chart is the server's: the edit was made on the old one.
    const bool storedIsServers = baseChart && storedChart == *baseChart;
    if (storedIsServers && chart != storedChart) {
      // The parent is the chart the edit was made on, not the stored one, which may have changed
      // since the screen opened.
      merged.set(QStringLiteral("chartParentHash"), Value(chartBodyHash(oldChart)));
    }
    // A copy needs a work change on both steps, from the old chart to the stored one and from
    // there to the new one. If the stored chart differs from the old one without a work change, no
    // copy is made.
    if (storedIsServers && storedChart != oldChart &&
        songWorkChanged(kChartField, Value(oldChart), Value(storedChart)) &&
        songWorkChanged(kChartField, Value(storedChart), Value(chart))) {
      // The version to keep may be another member's, so the actor check is off. Without a reader
      // no server call is made while the transaction is open, and the bound `songs` puts the copy
      // into that same transaction.
      SongConflict conflict{
          .actor = currentUpdatedBy(),
          .bandId = oldSong.bandId,
          .fields = storedFields,
          .lost = {kChartField},
          .songId = oldSong.id,
          .readServerDoc = {},
          .requireActor = false,
      };
      auto preserving = preserveSongConflict(std::move(conflict), songs, systemTimers());
      co_await preserving;
    }
  }

  ValueMap compared = merged;
  // A new chart time alone is not a change, so the comparison uses the stored time; the write
  // below still takes `merged` with its own. songToFields has to supply this key, as the result of
  // get() is dereferenced.
  compared.set(kChartUpdatedAtField, *storedFields.get(kChartUpdatedAtField));
  if (Value(compared) == Value(storedFields)) co_return *stored;
  auto writing = songs.update(songFromFields(oldSong.id, oldSong.bandId, merged));
  Song written = co_await writing;
  co_return written;
}

QCoro::Task<std::optional<Song>> writeMissingDuration(const Repositories& bound, qint64 seconds, QString songId) {
  auto reading = bound.songs().getById(songId);
  const std::optional<Song> song = co_await reading;
  if (!song || song->deleted || song->durationSeconds) co_return std::nullopt;
  if (hasMetadataDirective(song->chordproBody, QStringLiteral("duration"))) co_return std::nullopt;
  // The leading space belongs to the directive's value: 185 seconds are written as "{duration:
  // 3:05}".
  const QString chart =
      setMetadataDirective(song->chordproBody, QStringLiteral("duration"), u' ' + formatDurationSeconds(seconds));
  // The field is read back from the finished chart instead of taken from `seconds`, so that it
  // agrees with the text; if no duration can be read, it is left empty.
  const std::optional<int> read = chartDurationSeconds(chart);
  const Song edited = song->copyWith(
      {.durationSeconds = read ? std::optional<qint64>(*read) : std::optional<qint64>(), .chordproBody = chart});
  // Calls the writer directly because the transaction is already open. The row just read serves as
  // the starting copy.
  auto saving = writeLocalEdit(bound, *song, edited);
  std::optional<Song> saved = co_await saving;
  co_return saved;
}

}  // namespace

QCoro::Task<Song> SongLocalEdit::updateLocalEdit(const Repositories& repositories, Song oldSong, Song newSong) {
  auto action = [oldSong, newSong](const Repositories& bound) { return writeLocalEdit(bound, oldSong, newSong); };
  auto running = repositories.runInTransaction(std::move(action));
  Song stored = co_await running;
  co_return stored;
}

QCoro::Task<std::optional<Song>> fillMissingSongDuration(const Repositories& repositories, qint64 seconds,
                                                         QString songId) {
  auto action = [seconds, songId](const Repositories& bound) { return writeMissingDuration(bound, seconds, songId); };
  auto running = repositories.runInTransaction(std::move(action));
  std::optional<Song> updated = co_await running;
  co_return updated;
}

}  // namespace qv
