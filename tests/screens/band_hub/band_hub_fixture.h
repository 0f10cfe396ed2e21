#pragma once

// The band hub over the real library database and repositories, pushed on
// the menu test root's navigator: the bands are written as rows, the
// memberships watch and the member store are counted, the auth states are
// scripted and the app clock is a fake.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "db/tables/column_enums.h"
#include "fakes/fake_auth_service.h"
#include "fakes/recording_neighbours.h"
#include "menu/test_root.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "screens/band_hub/band_screen.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <memory>
#include <optional>

namespace qv::test {

// The drift memberships with each watch counted.
class CountingMemberships final : public MembershipRepository {
 public:
  explicit CountingMemberships(const MembershipRepository& real) : real_(real) {}
  QCoro::Task<QList<Membership>> getAll(QString bandId) const override { return real_.getAll(std::move(bandId)); }
  Stream<QList<Membership>> watchAll(QString bandId) const override {
    ++watches;
    return real_.watchAll(std::move(bandId));
  }
  QCoro::Task<Membership> create(NewMembership membership) const override {
    return real_.create(std::move(membership));
  }
  QCoro::Task<Membership> update(Membership membership) const override { return real_.update(std::move(membership)); }
  QCoro::Task<QSet<QString>> bandIdsForUser(QString userId) const override {
    return real_.bandIdsForUser(std::move(userId));
  }
  QCoro::Task<QSet<QString>> leaderBandIdsForUser(QString userId) const override {
    return real_.leaderBandIdsForUser(std::move(userId));
  }
  QCoro::Task<QSet<QString>> distinctUserIds() const override { return real_.distinctUserIds(); }

  mutable int watches = 0;

 private:
  const MembershipRepository& real_;
};

// The library's repositories with the memberships watch counted.
class CountingRepositories final : public DriftRepositories {
 public:
  explicit CountingRepositories(AppDatabase& database)
      : DriftRepositories(database), counting(DriftRepositories::memberships()) {}
  const MembershipRepository& memberships() const override { return counting; }
  CountingMemberships counting;
};

// Public, so that case tables can reach in.
class BandHubTest : public MenuTestRoot {
 public:
  void SetUp() override;
  void TearDown() override;

  // A band row updated `updatedAt` seconds after the epoch.
  void givenBand(const QString& id, const QString& name, const QString& code = QStringLiteral("C0DE42"),
                 qint64 updatedAt = 0);
  void givenMembership(const QString& bandId, const QString& userId, const QString& name, MembershipRole role);
  void givenActiveBand(std::optional<QString> id);
  void givenUser(std::optional<AuthUser> user);
  // Pushes a new hub over the navigator and waits for its first band list.
  BandScreen* givenHub(BandHubActions actions = {});
  // Pushes a new hub without waiting.
  BandScreen* pushHub(BandHubActions actions = {});
  // What the hubs are built with.
  BandScreenInputs hubInputs();
  void resizeTo(int width, int height = 600);
  // The band names of the list pane, top to bottom.
  QStringList shownBandIds() const;
  int membershipWatches() const;
  std::optional<QString> storedSetting(const QString& key);
  void givenSetting(const QString& key, const QString& value);
  void snapshot(const QString& name);
  AppDatabase& database() { return *database_; }

  FakeClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC)};
  std::shared_ptr<CountingRepositories> repositories;
  std::shared_ptr<ActiveBandController> activeBand;
  std::shared_ptr<UnsyncedBandsController> unsynced;
  std::shared_ptr<SyncFailedBandsController> syncFailed;
  std::shared_ptr<ErasedBandsController> erased;
  std::shared_ptr<DeletedBandsController> deleted;
  std::shared_ptr<CarryOverFailuresController> carryOver;
  std::shared_ptr<ScriptedAuthStates> auth;
  // What the hub asked of the band manager.
  std::shared_ptr<SeamLog> bandCalls = std::make_shared<SeamLog>();
  std::shared_ptr<RecordingBandManager> bandManager;
  int memberStoresMade = 0;
  // Changes the inputs of the next hubs before they are built.
  std::function<void(BandScreenInputs&)> adjustInputs;
  QPointer<BandScreen> hub;

 private:
  std::optional<ScopedAppClock> scopedClock_;
  TempDir dir_;
  std::unique_ptr<AppDatabase> database_;
};

}  // namespace qv::test
