#include "import/batch_import_commit.h"

#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "chordpro/duration.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "core/log.h"
#include "import/pdf_import.h"
#include "records/band.h"
#include "records/entity_limits.h"
#include "repositories/band_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "sync/song_local_edit.h"

#include <QHash>
#include <algorithm>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

bool isSongLimitRefusal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const InputLimitException& refusal) {
    return refusal.message() == cloudBandSongLimitMessage();
  } catch (...) {
    return false;
  }
}

QCoro::Task<QString> createSong(const Repositories& repositories, NewSong song) {
  auto creating = repositories.songs().create(std::move(song));
  const Song created = co_await creating;
  co_return created.id;
}

NewSong newSongOf(const BatchImportCommit& commit, const BatchImportRow& row, QString chart) {
  return NewSong{.bandId = commit.bandId,
                 .title = row.title,
                 .artist = row.artist,
                 .updatedBy = commit.actingUserId,
                 .chordproBody = std::move(chart)};
}

// Takes the song's PDF chart away: its bytes are held in `taken` (none when
// it has no chart or its file is gone) before the chart is removed, so that
// whoever puts it back has them even when the removal fails.
QCoro::Task<> takePdf(const Repositories& repositories, QString songId, std::optional<SongFileSnapshot>& taken) {
  const PdfChartStore& store = repositories.pdfChartStore();
  auto finding = store.repository().getForSong(songId);
  const std::optional<PdfChartRef> ref = co_await finding;
  if (!ref) co_return;
  auto reading = store.bytesFor(songId);
  const std::optional<QByteArray> bytes = co_await reading;
  if (bytes) taken = SongFileSnapshot{*bytes, ref->fileName};
  auto removing = store.remove(songId);
  co_await removing;
}

// The PDF chart as it was: the snapshot stored again as it was stored, or
// no chart.
QCoro::Task<> restorePdf(const Repositories& repositories, QString songId, std::optional<SongFileSnapshot> previous) {
  const PdfChartStore& store = repositories.pdfChartStore();
  if (previous) {
    auto attaching = store.attach(previous->bytes, previous->name, songId, true);
    co_await attaching;
  } else {
    auto removing = store.remove(songId);
    co_await removing;
  }
}

// `before` saved over `after`, by `actingUserId`, merged with whatever
// changed since.
QCoro::Task<> saveBack(const Repositories& repositories, const ImportReplacement& replacement, QString actingUserId) {
  const Song edit = replacement.before.copyWith({.updatedBy = actingUserId});
  auto saving = SongLocalEdit::updateLocalEdit(repositories, replacement.after, edit);
  co_await saving;
}

QCoro::Task<> setChartIsPdf(const Repositories& repositories, QString songId, QString actingUserId, bool flag) {
  auto setting = repositories.songs().setChartIsPdf(std::move(songId), std::move(actingUserId), flag);
  co_await setting;
}

// One commit's counters and maps.
struct CommitRun {
  const BatchImportCommit& commit;
  const Repositories& repositories;
  PdfEngine& engine;
  // None: the band has no limit.
  std::optional<qint64> room{};
  // Title key to song id, kept only with a setlist.
  QHash<QString, QString> titleIds{};
  // Row index to the song that stands for it in the setlist.
  QHash<int, QString> songIdOfRow{};
  BatchImportCommitResult result{};
};

// A PDF row: its text as a chart, or, for a PDF without usable text, an
// empty chart with the file stored as the song's PDF chart. A song whose
// file cannot be stored goes to the trash before the row fails.
QCoro::Task<QString> commitPdfRow(CommitRun& run, const BatchImportRow& row) {
  if (!row.chordproBody.isEmpty()) {
    auto creating = createSong(run.repositories, newSongOf(run.commit, row, row.chordproBody));
    co_return co_await creating;
  }
  auto reading = row.entry->readBytes(kMaxImportPdfBytes);
  const QByteArray bytes = co_await reading;
  std::optional<SongDraft> draft;
  try {
    auto drafting = detail::pdfDraftOf(bytes, run.engine);
    draft = co_await drafting;
  } catch (const PdfUnreadableException&) {
    throw;  // no longer a PDF since the scan: nothing to keep
  } catch (const PdfNoTextLayerException&) {
  }
  if (draft) {
    auto creating = createSong(run.repositories, newSongOf(run.commit, row, draft->chordPro));
    co_return co_await creating;
  }
  auto creating = createSong(run.repositories, newSongOf(run.commit, row, QString()));
  const QString songId = co_await creating;
  std::exception_ptr failure;
  try {
    auto storing = run.repositories.pdfChartStore().attach(bytes, row.fileName(), songId);
    co_await storing;
    auto flagging = setChartIsPdf(run.repositories, songId, run.commit.actingUserId, true);
    co_await flagging;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return songId;
  try {
    auto trashing = run.repositories.songs().softDelete(songId, run.commit.actingUserId);
    co_await trashing;
  } catch (const std::exception& error) {
    debugLog(u"import: song %1 without its PDF chart could not be trashed: %2"_s.arg(songId,
                                                                                     QString::fromUtf8(error.what())));
  }
  std::rethrow_exception(failure);
}

// Replaces the library song of the row in place and records it. Should a
// step after the save fail, the song is put back in reverse order and the
// row fails with that first error; a replacement whose rollback fails too
// is recorded anyway, so that Undo can still restore the song.
QCoro::Task<QString> replaceRow(CommitRun& run, const BatchImportRow& row) {
  const Repositories& repositories = run.repositories;
  const QString& user = run.commit.actingUserId;
  auto reading = repositories.songs().getById(*row.existingSongId);
  const std::optional<Song> found = co_await reading;
  if (!found || found->deleted) throw StateError(u"The library song to replace is no longer there"_s);
  const Song before = *found;

  QString chart = row.chordproBody;
  std::optional<QByteArray> keptPdf;
  if (row.isPdf && chart.isEmpty()) {
    auto readingPdf = row.entry->readBytes(kMaxImportPdfBytes);
    const QByteArray bytes = co_await readingPdf;
    try {
      auto drafting = detail::pdfDraftOf(bytes, run.engine);
      const SongDraft draft = co_await drafting;
      chart = draft.chordPro;
    } catch (const PdfUnreadableException&) {
      throw;
    } catch (const PdfNoTextLayerException&) {
      keptPdf = bytes;
    }
  }
  const std::optional<int> duration = chartDurationSeconds(chart);
  SongChanges changes{.title = row.title,
                      .artist = row.artist.isEmpty() ? before.artist : row.artist,
                      .durationSeconds = duration ? std::optional<qint64>(*duration) : std::optional<qint64>(),
                      .chordproBody = chart,
                      .updatedBy = user};
  if (row.songKey) changes.songKey = row.songKey;
  if (row.tempo) changes.tempo = row.tempo;
  if (row.spotifyUrl) changes.spotifyUrl = row.spotifyUrl;
  if (row.audioUrl) changes.audioUrl = row.audioUrl;
  if (row.youtubeUrl) changes.youtubeUrl = row.youtubeUrl;
  const Song edited = before.copyWith(changes);
  auto saving = SongLocalEdit::updateLocalEdit(repositories, before, edited);
  const Song after = co_await saving;

  ImportReplacement replacement{.before = before, .after = after};
  std::exception_ptr failure;
  // Set once the old chart is gone or the new one may be half stored: until
  // then the song's PDF chart is untouched, and putting back a snapshot that
  // could not be read would delete it.
  bool pdfTouched = false;
  try {
    auto taking = takePdf(repositories, before.id, replacement.previousPdf);
    co_await taking;
    pdfTouched = true;
    if (after.chartIsPdf) {
      auto clearing = setChartIsPdf(repositories, before.id, user, false);
      co_await clearing;
    }
    if (row.artEntry) {
      auto snapshotting = snapshotArtForReplace(repositories, before.id);
      replacement.previousArt = co_await snapshotting;
      replacement.artReplaced = true;
    }
    if (keptPdf) {
      pdfTouched = true;
      auto storing = repositories.pdfChartStore().attach(*keptPdf, row.fileName(), before.id);
      co_await storing;
      auto flagging = setChartIsPdf(repositories, before.id, user, true);
      co_await flagging;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    run.result.replacements.append(replacement);
    co_return before.id;
  }

  // Nothing new of the artwork is attached for a failed row.
  replacement.artReplaced = false;
  replacement.previousArt.reset();
  replacement.pdfReplaced = pdfTouched;
  bool rolledBack = false;
  try {
    if (pdfTouched) {
      auto restoring = restorePdf(repositories, before.id, replacement.previousPdf);
      co_await restoring;
    }
    auto flagging = setChartIsPdf(repositories, before.id, user, before.chartIsPdf);
    co_await flagging;
    auto savingBack = saveBack(repositories, replacement, user);
    co_await savingBack;
    rolledBack = true;
  } catch (const std::exception& error) {
    debugLog(u"import: replacement of song %1 could not be rolled back: %2"_s.arg(before.id,
                                                                                  QString::fromUtf8(error.what())));
  }
  if (!rolledBack) run.result.replacements.append(replacement);
  std::rethrow_exception(failure);
}

// Writes one row and gives the id of the song that stands for it; throws
// the row's failure.
QCoro::Task<QString> writeRow(CommitRun& run, const BatchImportRow& row, bool replacing) {
  if (!replacing && run.room && *run.room < 1) throw InputLimitException(cloudBandSongLimitMessage());
  QString songId;
  if (replacing) {
    auto writing = replaceRow(run, row);
    songId = co_await writing;
  } else if (row.isPdf) {
    auto writing = commitPdfRow(run, row);
    songId = co_await writing;
  } else {
    NewSong song = newSongOf(run.commit, row, row.chordproBody);
    song.songKey = row.songKey;
    song.tempo = row.tempo;
    song.durationSeconds = row.durationSeconds;
    song.spotifyUrl = row.spotifyUrl;
    song.audioUrl = row.audioUrl;
    song.youtubeUrl = row.youtubeUrl;
    auto creating = createSong(run.repositories, std::move(song));
    songId = co_await creating;
  }
  if (!replacing && run.room) --*run.room;
  if (row.artEntry) {
    try {
      auto reading = row.artEntry->readBytes(kMaxImportArtBytes);
      const QByteArray picture = co_await reading;
      auto attaching = run.repositories.songArtStore().attach(picture, row.artEntry->name(), songId);
      co_await attaching;
    } catch (const std::exception& error) {
      debugLog(u"import: artwork %1 not attached: %2"_s.arg(row.artEntry->name(), QString::fromUtf8(error.what())));
    }
  }
  co_return songId;
}

QCoro::Task<> commitSetlist(CommitRun& run, const QString& name) {
  const BatchImportCommit& commit = run.commit;
  QStringList songIds;
  for (int index = 0; index < commit.rows.size(); ++index) {
    const BatchImportRow& row = commit.rows[index];
    if (row.kind == BatchImportRowKind::unreadable) continue;
    const auto recorded = run.songIdOfRow.constFind(index);
    if (recorded != run.songIdOfRow.constEnd()) {
      songIds.append(*recorded);
    } else if (!commit.chosen.contains(index) && row.kind == BatchImportRowKind::duplicate) {
      const auto titled = run.titleIds.constFind(importTitleKey(row.title));
      if (titled != run.titleIds.constEnd()) songIds.append(*titled);
    }
  }
  if (songIds.isEmpty()) throw StateError(u"No surviving songs for the setlist"_s);
  NewSetlist setlist{.bandId = commit.bandId,
                     .entries = newSetlistEntriesAfter(0, songIds),
                     .name = name,
                     .updatedBy = commit.actingUserId};
  auto creating = run.repositories.setlists().create(std::move(setlist));
  co_await creating;
}

}  // namespace

QString BatchImportFailure::message() const { return describeException(error); }

QCoro::Task<BatchImportCommitResult> commitBatchImport(BatchImportCommit commit, const Repositories& repositories,
                                                       PdfEngine& pdfEngine,
                                                       std::function<void(int done, int total)> onProgress) {
  CommitRun run{.commit = commit, .repositories = repositories, .engine = pdfEngine};
  auto readingBand = repositories.bands().getById(commit.bandId);
  const std::optional<Band> band = co_await readingBand;
  if (band && isServerBacked(*band)) {
    auto counting = firstValueOf(repositories.songs().watchActiveCount(commit.bandId));
    const qint64 live = co_await counting;
    run.room = std::max<qint64>(0, kCloudBandSongLimit - live);
  }
  if (commit.setlistName) {
    auto readingSongs = firstValueOf(repositories.songs().watchAll(commit.bandId));
    const QList<Song> songs = co_await readingSongs;
    for (const Song& song : songs) run.titleIds.insert(importTitleKey(song.title), song.id);
  }

  QList<int> indices;
  for (const int index : commit.chosen) {
    if (index >= 0 && index < commit.rows.size() && commit.rows[index].kind != BatchImportRowKind::unreadable) {
      indices.append(index);
    }
  }
  std::sort(indices.begin(), indices.end());
  const int total = int(indices.size());

  bool exited = false;
  for (int position = 1; position <= total; ++position) {
    if (isExitInFlight()) {
      exited = true;
      break;
    }
    const int index = indices[position - 1];
    const BatchImportRow& row = commit.rows[index];
    const QString key = importTitleKey(row.title);
    const bool marked = commit.replace.contains(index);
    std::exception_ptr failure;
    try {
      const auto linked = run.titleIds.constFind(key);
      if (commit.setlistName && linked != run.titleIds.constEnd() && !marked) {
        // With a setlist, a title already in the library (or written by an
        // earlier row) stands for that song.
        run.songIdOfRow.insert(index, *linked);
      } else {
        const bool replacing = marked && row.isLibraryDuplicate();
        auto writing = writeRow(run, row, replacing);
        const QString songId = co_await writing;
        run.songIdOfRow.insert(index, songId);
        if (commit.setlistName) run.titleIds.insert(key, songId);
        ++run.result.importedCount;
        if (row.readAsGerman) ++run.result.germanCount;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      run.result.failures.append(
          BatchImportFailure{.label = row.title, .error = failure, .isSongLimit = isSongLimitRefusal(failure)});
    }
    if (onProgress) onProgress(position, total);
    auto yielding = detail::yieldToEventLoop();
    co_await yielding;
  }

  if (commit.setlistName && !exited) {
    std::exception_ptr failure;
    try {
      auto creating = commitSetlist(run, *commit.setlistName);
      co_await creating;
      run.result.setlistName = commit.setlistName;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      run.result.failures.append(BatchImportFailure{
          .label = u"Setlist \"%1\""_s.arg(*commit.setlistName), .error = failure, .isSongLimit = false});
    }
  }
  BatchImportCommitResult result = std::move(run.result);
  co_return result;
}

QCoro::Task<> undoImportReplacements(std::shared_ptr<const Repositories> repositories,
                                     QList<ImportReplacement> replacements, QString actingUserId) {
  QCoro::Task<> undoing = undoImportReplacements(*repositories, std::move(replacements), std::move(actingUserId));
  co_await std::move(undoing);
}

QCoro::Task<> undoImportReplacements(const Repositories& repositories, QList<ImportReplacement> replacements,
                                     QString actingUserId) {
  // Last first: a song replaced twice in one commit holds in its second
  // record what the first one stored, so the records come off as stacked.
  for (auto next = replacements.crbegin(); next != replacements.crend(); ++next) {
    const ImportReplacement& replacement = *next;
    const QString songId = replacement.before.id;
    auto saving = saveBack(repositories, replacement, actingUserId);
    co_await saving;
    if (replacement.pdfReplaced) {
      auto restoring = restorePdf(repositories, songId, replacement.previousPdf);
      co_await restoring;
    }
    auto flagging = setChartIsPdf(repositories, songId, actingUserId, replacement.before.chartIsPdf);
    co_await flagging;
    if (!replacement.artReplaced) continue;
    const SongArtStore& art = repositories.songArtStore();
    if (replacement.previousArt) {
      // Already in the stored form: not encoded again.
      auto attaching = art.attach(replacement.previousArt->bytes, replacement.previousArt->name, songId, true);
      co_await attaching;
    } else {
      auto removing = art.remove(songId);
      co_await removing;
    }
  }
}

QCoro::Task<std::optional<SongFileSnapshot>> snapshotArtForReplace(const Repositories& repositories, QString songId) {
  auto finding = repositories.songArt().getForSong(songId);
  const std::optional<SongArtRef> ref = co_await finding;
  std::optional<SongFileSnapshot> snapshot;
  if (!ref) co_return snapshot;
  auto reading = repositories.songArtStore().bytesFor(songId);
  const std::optional<QByteArray> bytes = co_await reading;
  if (bytes) snapshot = SongFileSnapshot{*bytes, ref->fileName};
  co_return snapshot;
}

QCoro::Task<std::optional<SongFileSnapshot>> detachPdfForReplace(const Repositories& repositories, Song song,
                                                                 QString actingUserId) {
  std::optional<SongFileSnapshot> taken;
  auto taking = takePdf(repositories, song.id, taken);
  co_await taking;
  if (song.chartIsPdf) {
    auto clearing = setChartIsPdf(repositories, song.id, actingUserId, false);
    co_await clearing;
  }
  co_return taken;
}

}  // namespace qv
