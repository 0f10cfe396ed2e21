/*
 * Wraps a set of repositories so that a test can interfere with its bands alone.
 * ScriptedRepositories gives out its own ScriptedBandRepository from bands() and forwards the rest
 * of the interface to the wrapped set. The band wrapper counts inserts, throws the queued errors
 * and reports watched lists, and leaves the real work to the inner repository. A test sets the
 * queue and the callback through scriptedBands(), while the code it tests sees a plain
 * Repositories.
 */
#pragma once

// The fixture's repositories with a band repository the test scripts: the
// next band inserts fail with a given database error, and every read of
// the band list is reported to a callback.

#include "repositories/band_repository.h"
#include "repositories/repositories.h"

#include <exception>
#include <functional>
#include <memory>

namespace qv::test {

// Keeps the inner repository by reference, so that one must outlive this object. The overridden
// methods are const, which is why the state that create() changes is mutable.
class ScriptedBandRepository final : public BandRepository {
 public:
  explicit ScriptedBandRepository(const BandRepository& inner) : inner_(inner) {}
  QCoro::Task<std::optional<Band>> getById(QString id) const override { return inner_.getById(std::move(id)); }
  Stream<QList<Band>> watchAll() const override;
  QCoro::Task<Band> create(NewBand band) const override;
  QCoro::Task<Band> update(Band band) const override { return inner_.update(std::move(band)); }
  QCoro::Task<> restore(QString bandId, QString userId) const override {
    return inner_.restore(std::move(bandId), std::move(userId));
  }
  QCoro::Task<> setLocalLogoRev(QString bandId, qint64 value, std::optional<qint64> from) const override {
    return inner_.setLocalLogoRev(std::move(bandId), value, from);
  }

  // The next `count` inserts fail with `error`.
  mutable QList<std::exception_ptr> failingCreates;
  // Counts attempts, not successes: create() raises it before it looks at failingCreates, so two
  // queued errors and one good insert make 3.
  mutable int creates = 0;
  // Called with each first value of the band list.
  std::function<void()> onBandsRead;

 private:
  const BandRepository& inner_;
};

// An insert is counted or failed only when it comes through bands(). Operations forwarded as a
// whole, such as mergeBandInto(), run on the wrapped set, which is not given bands_.
class ScriptedRepositories final : public Repositories {
 public:
  // inner_ is declared before bands_ and so is set first. bands_ must be built from the member,
  // because the parameter has been moved from by then. Destruction runs the other way round, so
  // the wrapped set is still held while bands_ goes.
  explicit ScriptedRepositories(std::shared_ptr<const Repositories> inner)
      : inner_(std::move(inner)), bands_(inner_->bands()) {}
  ScriptedBandRepository& scriptedBands() { return bands_; }

  AppDatabase& database() const override { return inner_->database(); }
  const PdfChartStore& pdfChartStore() const override { return inner_->pdfChartStore(); }
  const SongArtStore& songArtStore() const override { return inner_->songArtStore(); }
  const BandRepository& bands() const override { return bands_; }
  const MembershipRepository& memberships() const override { return inner_->memberships(); }
  const SongRepository& songs() const override { return inner_->songs(); }
  const SetlistRepository& setlists() const override { return inner_->setlists(); }
  const NoteRepository& notes() const override { return inner_->notes(); }
  const LocalAudioRepository& localAudio() const override { return inner_->localAudio(); }
  const DriftPdfChartRepository& pdfCharts() const override { return inner_->pdfCharts(); }
  DriftSongArtRepository& songArt() const override { return inner_->songArt(); }
  const OEmbedCacheRepository& oembedCache() const override { return inner_->oembedCache(); }
  const DriftSettingsRepository& settings() const override { return inner_->settings(); }
  DriftSongSyncStore& songSync() const override { return inner_->songSync(); }
  const DriftSetlistSyncStore& setlistSync() const override { return inner_->setlistSync(); }
  const DriftNoteSyncStore& noteSync() const override { return inner_->noteSync(); }
  QCoro::Task<QStringList> allBandIds() const override { return inner_->allBandIds(); }
  QCoro::Task<> purgeBandLocally(QString bandId) const override { return inner_->purgeBandLocally(std::move(bandId)); }
  QCoro::Task<> purgeBandContentLocally(QString bandId) const override {
    return inner_->purgeBandContentLocally(std::move(bandId));
  }
  QCoro::Task<> migrateAttribution(QString from, QString to) const override {
    return inner_->migrateAttribution(std::move(from), std::move(to));
  }
  QCoro::Task<BandMergeResult> mergeBandInto(BandMerge merge) const override {
    return inner_->mergeBandInto(std::move(merge));
  }
  QCoro::Task<> cascadeSoftDelete(QString bandId, QString actingUserId) const override {
    return inner_->cascadeSoftDelete(std::move(bandId), std::move(actingUserId));
  }
  QCoro::Task<> retireBandLocally(QString bandId, QString actingUserId) const override {
    return inner_->retireBandLocally(std::move(bandId), std::move(actingUserId));
  }
  QCoro::Task<Band> rehomeBandLibrary(BandRehome rehome) const override {
    return inner_->rehomeBandLibrary(std::move(rehome));
  }

 protected:
  // A protected member of another object can't be called through a pointer to the base, so the
  // wrapped set starts the transaction by its public runInTransaction().
  QCoro::Task<> runBoundTransaction(BoundAction action) const override {
    return inner_->runInTransaction(std::move(action));
  }

 private:
  std::shared_ptr<const Repositories> inner_;
  ScriptedBandRepository bands_;
};

}  // namespace qv::test
