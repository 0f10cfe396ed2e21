// The band scope resolver over the real band and membership repositories:
// which band it resolves, which memberships it watches, and the rights it
// publishes to the views below it.
#include "main/shell/band_scope_resolver.h"

#include "band/active_band_controller.h"
#include "fakes/library_database_fixture.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "support/counting_view.h"
#include "support/run_task.h"
#include "ui/foundation/band_scope.h"

#include <gtest/gtest.h>
#include <QWidget>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace qv {
void PrintTo(const BandRights& r, std::ostream* os) {
  *os << "{edit " << r.canEdit << ", setlists " << r.canEditSetlists << ", delete " << r.canDeleteForever << ", synced "
      << r.isSyncedBand << "}";
}
}  // namespace qv

namespace {

// The real membership repository, counting the watches made over it.
class CountingMemberships final : public MembershipRepository {
 public:
  explicit CountingMemberships(const MembershipRepository& real) : real_(real) {}
  QCoro::Task<QList<Membership>> getAll(QString bandId) const override { return real_.getAll(bandId); }
  Stream<QList<Membership>> watchAll(QString bandId) const override {
    watched << bandId;
    return real_.watchAll(bandId).map([this, bandId](const QList<Membership>& list) {
      delivered << bandId;
      return list;
    });
  }
  QCoro::Task<Membership> create(NewMembership m) const override { return real_.create(std::move(m)); }
  QCoro::Task<Membership> update(Membership m) const override { return real_.update(std::move(m)); }
  QCoro::Task<QSet<QString>> bandIdsForUser(QString u) const override { return real_.bandIdsForUser(u); }
  QCoro::Task<QSet<QString>> leaderBandIdsForUser(QString u) const override { return real_.leaderBandIdsForUser(u); }
  QCoro::Task<QSet<QString>> distinctUserIds() const override { return real_.distinctUserIds(); }

  mutable QStringList watched;
  // The band of each membership list handed to a watcher.
  mutable QStringList delivered;

 private:
  const MembershipRepository& real_;
};

constexpr BandRights kEverything{
    .canEdit = true, .canEditSetlists = true, .canDeleteForever = true, .isSyncedBand = false};

class BandScopeResolverTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    repos = std::make_unique<DriftRepositories>(db());
    memberships = std::make_unique<CountingMemberships>(repos->memberships());
  }
  void TearDown() override {
    host.reset();
    memberships.reset();
    repos.reset();
    LibraryDatabaseTest::TearDown();
  }

  void givenBand(const QString& id, const QString& code) {
    runTask(repos->bands().create(NewBand{.bandCode = code, .name = id, .updatedBy = u"local-user"_s, .id = id}));
  }
  void givenMember(const QString& bandId, const QString& userId, MembershipRole role) {
    runTask(repos->memberships().create(
        NewMembership{.bandId = bandId, .userId = userId, .role = role, .updatedBy = u"local-user"_s}));
  }
  void givenIdentity(const QString& uid, bool anonymous = false) {
    LocalIdentity::instance().setUid(uid);
    LocalIdentity::instance().setIsAnonymous(anonymous);
  }
  void startResolver() {
    host = std::make_unique<QWidget>();
    // A child of the host, which owns it.
    resolver = new qv::detail::BandScopeResolver(host.get(), repos->bands(), *memberships, activeBand,
                                                 LocalIdentity::instance());
  }
  // Waits until the scope publishes `expected`; false when it never does.
  bool publishes(const BandRights& expected) {
    try {
      pumpUntil([&] { return resolver->scope().rights() == expected; }, std::chrono::seconds(3));
    } catch (const TimedOut&) {
      return false;
    }
    return true;
  }
  // Lets the watches deliver what they have.
  void settle() {
    bool arrived = false;
    Subscription probe = repos->bands().watchAll().listen([&](const QList<Band>&) { arrived = true; });
    pumpUntil([&] { return arrived; });
    drainEvents();
  }

  std::unique_ptr<DriftRepositories> repos;
  std::unique_ptr<CountingMemberships> memberships;
  ActiveBandController activeBand;
  std::unique_ptr<QWidget> host;
  qv::detail::BandScopeResolver* resolver = nullptr;
};

TEST_F(BandScopeResolverTest, WithNoBandsEverythingIsAllowedAndNothingIsSynced) {
  activeBand.setValue(u"missing"_s);
  startResolver();
  settle();
  EXPECT_EQ(resolver->scope().rights(), kEverything);
  EXPECT_TRUE(memberships->watched.isEmpty());
  // A view below the host reads the same.
  auto* view = new QWidget(host.get());
  EXPECT_TRUE(canDeleteForeverOf(view));
  EXPECT_FALSE(isSyncedBandOf(view));
}

struct RightsCase {
  const char* name;
  QString bandCode;
  std::optional<MembershipRole> ownRole;
  bool anonymous;
  BandRights expected;
};

TEST_F(BandScopeResolverTest, PublishesTheRightsOfTheOwnMembership) {
  const RightsCase cases[] = {
      {"leader", u"SRV001"_s, MembershipRole::Leader, false, {true, true, true, true}},
      {"member", u"SRV001"_s, MembershipRole::Member, false, {false, false, false, true}},
      {"contributor", u"SRV001"_s, MembershipRole::Contributor, false, {true, true, false, true}},
      {"guest contributor", u"SRV001"_s, MembershipRole::Contributor, true, {false, false, false, true}},
      {"member of a local band", u"LOCAL1"_s, MembershipRole::Member, false, kEverything},
  };
  int n = 0;
  for (const RightsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString band = u"band-%1"_s.arg(++n);
    givenBand(band, c.bandCode);
    givenMember(band, u"other"_s, MembershipRole::Leader);
    givenMember(band, u"me"_s, *c.ownRole);
    givenIdentity(u"me"_s, c.anonymous);
    activeBand.setValue(band);
    startResolver();
    // Both the band list and the band's memberships have arrived: the
    // rights published before them would pass some rows by themselves.
    pumpUntil([&] { return memberships->delivered.contains(band); });
    drainEvents();
    EXPECT_EQ(resolver->scope().rights(), c.expected);
  }
}

TEST_F(BandScopeResolverTest, AStaleActiveIdResolvesTheFirstBandOfTheList) {
  givenBand(u"older"_s, u"LOCAL1"_s);
  clock.advanceMs(5000);
  // Newest first: the server band heads the list.
  givenBand(u"newer"_s, u"SRV001"_s);
  givenMember(u"newer"_s, u"me"_s, MembershipRole::Leader);
  givenIdentity(u"me"_s);
  activeBand.setValue(u"gone"_s);
  startResolver();
  EXPECT_TRUE(publishes({true, true, true, true}));
  EXPECT_EQ(memberships->watched, QStringList{u"newer"_s});
}

TEST_F(BandScopeResolverTest, WhileMembershipsLoadDeletingIsRefusedAndEditingFollowsTheEmptyList) {
  givenBand(u"srv"_s, u"SRV001"_s);
  givenMember(u"srv"_s, u"me"_s, MembershipRole::Leader);
  givenIdentity(u"me"_s);
  activeBand.setValue(u"srv"_s);
  startResolver();
  // The rights at the moment the band first counts as synced: its
  // memberships have not arrived yet.
  std::optional<BandRights> loading;
  BandScope& scope = resolver->scope();
  QObject::connect(scope.notifier(BandFlag::isSyncedBand), &BandFlagNotifier::changed, host.get(), [&] {
    if (!loading) loading = scope.rights();
  });
  EXPECT_TRUE(publishes({true, true, true, true}));
  ASSERT_TRUE(loading.has_value());
  EXPECT_EQ(*loading, (BandRights{true, true, false, true}));
}

TEST_F(BandScopeResolverTest, EachChangeOfTheActiveBandIdMakesANewMembershipWatch) {
  givenBand(u"a"_s, u"SRV001"_s);
  givenBand(u"b"_s, u"SRV002"_s);
  givenMember(u"a"_s, u"me"_s, MembershipRole::Leader);
  givenMember(u"b"_s, u"me"_s, MembershipRole::Member);
  givenIdentity(u"me"_s);
  activeBand.setValue(u"a"_s);
  startResolver();
  EXPECT_TRUE(publishes({true, true, true, true}));
  activeBand.setValue(u"b"_s);
  EXPECT_TRUE(publishes({false, false, false, true}));
  activeBand.setValue(u"a"_s);
  EXPECT_TRUE(publishes({true, true, true, true}));
  // A write to the bands re-emits the list; the same band keeps its watch.
  runTask(repos->bands().update(runTask(repos->bands().getById(u"a"_s)).value()));
  settle();
  EXPECT_EQ(memberships->watched, (QStringList{u"a"_s, u"b"_s, u"a"_s}));
}

TEST_F(BandScopeResolverTest, AReaderHearsOnlyOfChangesOfItsOwnFlag) {
  givenBand(u"srv"_s, u"SRV001"_s);
  givenMember(u"srv"_s, u"me"_s, MembershipRole::Contributor);
  givenIdentity(u"me"_s);
  activeBand.setValue(u"srv"_s);
  startResolver();
  ASSERT_TRUE(publishes({true, true, false, true}));
  auto* view = new CountingView(host.get());
  EXPECT_TRUE(canEditOf(view));

  // Only deleting forever changes: the editing reader hears nothing.
  clock.advanceMs(5000);
  givenMember(u"srv"_s, u"me"_s, MembershipRole::Leader);
  ASSERT_TRUE(publishes({true, true, true, true}));
  EXPECT_EQ(view->heard, 0);
  // Another identity with no membership of its own, in a band that has
  // non-leader rows: editing is refused now.
  givenIdentity(u"stranger"_s);
  ASSERT_TRUE(publishes({false, false, false, true}));
  EXPECT_EQ(view->heard, 1);
}

}  // namespace
