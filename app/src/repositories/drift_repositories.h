#pragma once

#include "art/pdf_chart_repository.h"
#include "art/pdf_chart_store.h"
#include "art/song_art_store.h"
#include "repositories/band_repository.h"
#include "repositories/database_binding.h"
#include "repositories/local_audio_repository.h"
#include "repositories/membership_repository.h"
#include "repositories/note_repository.h"
#include "repositories/note_sync_store.h"
#include "repositories/oembed_cache_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"

namespace qv {

// Repositories over one AppDatabase, built once at start-up. The members
// are made in the constructor, in declaration order, over that database,
// and touch no data until used. The song repository and the song and note
// sync stores ask liveSyncOwnerUid for the live sync owner each time.
//
// UI thread; the database must outlive the aggregate. The view handed to a
// runInTransaction action is a second DriftRepositories bound to the
// transaction (the same artwork repository and song sync hooks), valid
// only while the action runs. Old song files that a re-home leaves behind
// are deleted, and the song sync hooks of calls through a bound view run,
// once the outermost transaction has committed, never when it rolls back.
class DriftRepositories : public Repositories {
 public:
  explicit DriftRepositories(AppDatabase& database);

  AppDatabase& database() const override { return binding_.database(); }
  const PdfChartStore& pdfChartStore() const override { return pdfChartStore_; }
  const SongArtStore& songArtStore() const override { return songArtStore_; }
  const BandRepository& bands() const override { return bands_; }
  const MembershipRepository& memberships() const override { return memberships_; }
  const SongRepository& songs() const override { return songs_; }
  const SetlistRepository& setlists() const override { return setlists_; }
  const NoteRepository& notes() const override { return notes_; }
  const LocalAudioRepository& localAudio() const override { return localAudio_; }
  const DriftPdfChartRepository& pdfCharts() const override { return pdfCharts_; }
  DriftSongArtRepository& songArt() const override { return songArtStore_.repository(); }
  const OEmbedCacheRepository& oembedCache() const override { return oembedCache_; }
  const DriftSettingsRepository& settings() const override { return settings_; }
  DriftSongSyncStore& songSync() const override { return songSync_; }
  const DriftSetlistSyncStore& setlistSync() const override { return setlistSync_; }
  const DriftNoteSyncStore& noteSync() const override { return noteSync_; }

  QCoro::Task<QStringList> allBandIds() const override;

  QCoro::Task<> purgeBandLocally(QString bandId) const override;
  QCoro::Task<> purgeBandContentLocally(QString bandId) const override;
  QCoro::Task<> migrateAttribution(QString from, QString to) const override;
  QCoro::Task<BandMergeResult> mergeBandInto(BandMerge merge) const override;
  QCoro::Task<> cascadeSoftDelete(QString bandId, QString actingUserId) const override;
  QCoro::Task<> retireBandLocally(QString bandId, QString actingUserId) const override;
  QCoro::Task<Band> rehomeBandLibrary(BandRehome rehome) const override;

 protected:
  QCoro::Task<> runBoundTransaction(BoundAction action) const override;

 private:
  // The view of `parent` whose members all send their statements to
  // `binding`.
  DriftRepositories(const DriftRepositories& parent, DatabaseBinding binding);
  // Every member over `binding`; the shared ones as given.
  DriftRepositories(DatabaseBinding binding, PdfChartStore pdfChartStore, SongArtStore songArtStore,
                    DriftPdfChartRepository pdfCharts, DriftSongSyncStore songSync);

  static QCoro::Task<> runBound(const DriftRepositories* parent, DatabaseBinding binding, BoundAction action);

  DatabaseBinding binding_;
  PdfChartStore pdfChartStore_;
  SongArtStore songArtStore_;
  DriftBandRepository bands_;
  DriftMembershipRepository memberships_;
  DriftSongRepository songs_;
  DriftSetlistRepository setlists_;
  DriftNoteRepository notes_;
  DriftLocalAudioRepository localAudio_;
  DriftPdfChartRepository pdfCharts_;
  DriftOEmbedCacheRepository oembedCache_;
  DriftSettingsRepository settings_;
  // Mutable: start-up binds its hooks through the const aggregate.
  mutable DriftSongSyncStore songSync_;
  DriftSetlistSyncStore setlistSync_;
  DriftNoteSyncStore noteSync_;
};

}  // namespace qv
