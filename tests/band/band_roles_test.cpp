// The role rules over a band's memberships and the rights the band scope
// publishes for the active band.
#include "band/band_roles.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The id is built from user and band, so two rows of one user in one band share it: both rows of
// "the first own row counts" are "me@b1". Those cases therefore test the order of the list, not
// the id. The default band "b1" is also the one the manager test asks about.
Membership row(const QString& userId, MembershipRole role, const QString& bandId = u"b1"_s) {
  return Membership{.id = userId + u"@"_s + bandId, .bandId = bandId, .userId = userId, .role = role};
}

constexpr auto kLeader = MembershipRole::Leader;
constexpr auto kMember = MembershipRole::Member;
constexpr auto kContributor = MembershipRole::Contributor;

// The code, not the id, separates the two kinds of band here: the default "ABC123" makes a cloud
// band, while a case that needs a local one passes "LOCAL1".
Band band(const QString& id, const QString& code = u"ABC123"_s) { return Band{.id = id, .bandCode = code}; }

// The first own row settles it: a leader may edit, a member may not, a contributor may unless
// anonymous. Without an own row every row has to be a leader's, so an empty list allows editing
// and a single member row forbids it.
TEST(BandRoles, CanEditBandContent_OwnRoleDecidesElseOnlyLeaderRowsAllow) {
  const struct {
    const char* what;
    QList<Membership> memberships;
    std::optional<QString> uid;
    bool anonymous;
    bool mayEdit;
  } cases[] = {
      {"no rows yet", {}, u"me"_s, false, true},
      {"no rows, signed out", {}, std::nullopt, false, true},
      {"own leader", {row(u"me"_s, kLeader)}, u"me"_s, false, true},
      {"own member", {row(u"me"_s, kMember)}, u"me"_s, false, false},
      {"own member, guest", {row(u"me"_s, kMember)}, u"me"_s, true, false},
      {"own contributor", {row(u"me"_s, kContributor)}, u"me"_s, false, true},
      {"guest contributor", {row(u"me"_s, kContributor)}, u"me"_s, true, false},
      {"only another's leader row", {row(u"x"_s, kLeader)}, u"me"_s, false, true},
      {"another's member row", {row(u"x"_s, kLeader), row(u"y"_s, kMember)}, u"me"_s, false, false},
      {"signed out beside a member row", {row(u"y"_s, kMember)}, std::nullopt, false, false},
      {"the first own row counts", {row(u"me"_s, kMember), row(u"me"_s, kLeader)}, u"me"_s, false, false},
  };
  for (const auto& c : cases) {
    // The check is non-fatal and prints the case's label, so one wrong row is named and the
    // remaining rows still run.
    EXPECT_EQ(canEditBandContent(c.memberships, c.uid, c.anonymous), c.mayEdit) << c.what;
  }
}

// This is narrower than the negation of canEditBandContent. For "me" beside only y's member row,
// editing is refused there, yet the writes are not reported as rejected here, because there is no
// own row to base that on.
TEST(BandRoles, SongWritesRejected_OnlyAnOwnRowWithoutEditRights) {
  const struct {
    const char* what;
    QList<Membership> memberships;
    std::optional<QString> uid;
    bool anonymous;
    bool rejected;
  } cases[] = {
      {"own member", {row(u"me"_s, kMember)}, u"me"_s, false, true},
      {"guest contributor", {row(u"me"_s, kContributor)}, u"me"_s, true, true},
      {"contributor", {row(u"me"_s, kContributor)}, u"me"_s, false, false},
      {"leader", {row(u"me"_s, kLeader)}, u"me"_s, false, false},
      {"no own row beside a member row", {row(u"y"_s, kMember)}, u"me"_s, false, false},
      {"signed out beside a member row", {row(u"y"_s, kMember)}, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(songWritesRejected(c.memberships, c.uid, c.anonymous), c.rejected) << c.what;
  }
}

TEST(BandRoles, OwnMembershipIsTheFirstRowOfTheUid) {
  // The two "me" rows lie in different bands. The lookup takes no band id, so list order alone
  // picks the contributor row of b1 over the leader row of b2.
  const QList<Membership> rows{row(u"x"_s, kLeader), row(u"me"_s, kContributor), row(u"me"_s, kLeader, u"b2"_s)};
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(ownMembership(rows, u"me"_s));
  EXPECT_EQ(ownMembership(rows, u"me"_s)->role, kContributor);
  EXPECT_FALSE(ownMembership(rows, std::nullopt));
  EXPECT_FALSE(ownMembership(rows, u"nobody"_s));
}

// Unlike the editing rule, this one looks past the first own row: member then leader for "me"
// makes a manager here, while canEditBandContent answers false for the same two rows.
TEST(BandRoles, IsBandManager_NeedsALeaderRowOfThatBandForTheUid) {
  const struct {
    const char* what;
    QList<Membership> memberships;
    std::optional<QString> uid;
    bool manager;
  } cases[] = {
      {"leader of the band", {row(u"me"_s, kLeader)}, u"me"_s, true},
      {"leader of another band", {row(u"me"_s, kLeader, u"b2"_s)}, u"me"_s, false},
      {"no uid", {row(u"me"_s, kLeader)}, std::nullopt, false},
      {"member", {row(u"me"_s, kMember)}, u"me"_s, false},
      {"someone else leads", {row(u"x"_s, kLeader)}, u"me"_s, false},
      {"a later leader row", {row(u"me"_s, kMember), row(u"me"_s, kLeader)}, u"me"_s, true},
  };
  for (const auto& c : cases) EXPECT_EQ(isBandManager(c.memberships, c.uid, u"b1"_s), c.manager) << c.what;
}

TEST(BandRoles, ActiveBandIn_TheMatchingBandElseTheFirst) {
  const QList<Band> bands{band(u"a"_s), band(u"b"_s)};
  // Only an empty list yields no band. An unknown, empty or absent id falls back to the first
  // band, which is why the lines below can dereference the result unchecked.
  EXPECT_FALSE(activeBandIn({}, u"a"_s));
  EXPECT_EQ(activeBandIn(bands, u"b"_s)->id, u"b"_s);
  EXPECT_EQ(activeBandIn(bands, u"gone"_s)->id, u"a"_s);
  EXPECT_EQ(activeBandIn(bands, u""_s)->id, u"a"_s);
  EXPECT_EQ(activeBandIn(bands, std::nullopt)->id, u"a"_s);
}

// In the cloud cases the first two rights follow the answer of canEditBandContent, the third needs
// a leader row, and the fourth is true whatever the role.
TEST(BandRoles, BandRightsFor_LocalOrNoBandAllowsAllAndCloudBandsFollowTheRoles) {
  // The initialisers are positional, so reordering the fields of BandRights would silently change
  // what these cases expect.
  const BandRights all{true, true, true, false};
  const struct {
    const char* what;
    std::optional<Band> band;
    // No value means the rows are still loading, which differs from a loaded empty list. For a
    // cloud band it gives {true, true, false, true}: editing is open as with no rows, but manager
    // rights wait for a leader row.
    std::optional<QList<Membership>> memberships;
    bool anonymous;
    BandRights rights;
  } cases[] = {
      {"no band", std::nullopt, std::nullopt, false, all},
      {"local band of a member", band(u"b1"_s, u"LOCAL1"_s), QList{row(u"me"_s, kMember)}, false, all},
      {"cloud band, memberships loading", band(u"b1"_s), std::nullopt, false, {true, true, false, true}},
      {"cloud band, manager", band(u"b1"_s), QList{row(u"me"_s, kLeader)}, false, {true, true, true, true}},
      {"cloud band, member", band(u"b1"_s), QList{row(u"me"_s, kMember)}, false, {false, false, false, true}},
      {"cloud band, guest contributor",
       band(u"b1"_s),
       QList{row(u"me"_s, kContributor)},
       true,
       {false, false, false, true}},
      {"cloud band, contributor", band(u"b1"_s), QList{row(u"me"_s, kContributor)}, false, {true, true, false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bandRightsFor(c.band, c.memberships, u"me"_s, c.anonymous), c.rights) << c.what;
  }
}

// Builds on row(), so the band stays "b1". The name is stored as given, spaces included, which
// lets the cases show who trims it.
Membership named(const QString& userId, MembershipRole role, const QString& displayName) {
  Membership m = row(userId, role);
  m.displayName = displayName;
  return m;
}

TEST(BandRoles, BadgesPendingContributorsAndTheManagersName) {
  const struct {
    const char* what;
    QList<Membership> memberships;
    std::optional<QString> uid;
    bool anonymous;
    // Needs both an own contributor row and an anonymous user: the same row signed in gives false,
    // and so does a guest whose row is a member's.
    bool pendingContributor;
    // With no own row the other rows decide: one member row gives true, while an empty list or
    // leader rows alone give false and the "Manager" badge.
    bool nonManager;
    QString badge;
    // Taken from the first leader row and trimmed, so "  Bo " becomes "Bo". A blank first leader
    // gives no name; the search does not go on to "Cy".
    std::optional<QString> managerName;
    // The own row's name untrimmed, so "  Bo " keeps its spaces. An own row without a name gives
    // an empty string, and no own row gives no value.
    std::optional<QString> prefill;
  } cases[] = {
      {"guest contributor",
       {named(u"me"_s, kContributor, u"Ann"_s)},
       u"me"_s,
       true,
       true,
       true,
       u"Contributor"_s,
       std::nullopt,
       u"Ann"_s},
      {"contributor signed in",
       {row(u"me"_s, kContributor)},
       u"me"_s,
       false,
       false,
       true,
       u"Contributor"_s,
       std::nullopt,
       u""_s},
      {"member", {row(u"me"_s, kMember)}, u"me"_s, true, false, true, u"Member"_s, std::nullopt, u""_s},
      {"empty list", {}, u"me"_s, false, false, false, u"Manager"_s, std::nullopt, std::nullopt},
      {"one member row, none own",
       {row(u"x"_s, kMember)},
       u"me"_s,
       false,
       false,
       true,
       u"Member"_s,
       std::nullopt,
       std::nullopt},
      {"own leader beside a member",
       {named(u"me"_s, kLeader, u"  Bo "_s), row(u"x"_s, kMember)},
       u"me"_s,
       false,
       false,
       false,
       u"Manager"_s,
       u"Bo"_s,
       u"  Bo "_s},
      {"blank leader name",
       {named(u"x"_s, kLeader, u"   "_s), named(u"y"_s, kLeader, u"Cy"_s)},
       std::nullopt,
       false,
       false,
       false,
       u"Manager"_s,
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPendingContributor(c.memberships, c.uid, c.anonymous), c.pendingContributor) << c.what;
    EXPECT_EQ(isNonManagerMember(c.memberships, c.uid), c.nonManager) << c.what;
    EXPECT_EQ(roleBadgeLabel(c.memberships, c.uid), c.badge) << c.what;
    EXPECT_EQ(managerDisplayName(c.memberships), c.managerName) << c.what;
    EXPECT_EQ(prefillDisplayName(c.memberships, c.uid), c.prefill) << c.what;
  }
}

// The order is own row, band name, remembered name, account name. The flag is true when one of the
// first three supplied the name and false for the account name or for nothing at all. The chosen
// name keeps its spaces, as " Ann " shows.
TEST(BandRoles, ResolveOwnName_SkipsEmptyAndEmailLikeCandidates) {
  const struct {
    const char* what;
    QList<Membership> memberships;
    std::optional<QString> bandName;
    std::optional<QString> remembered;
    std::optional<QString> account;
    ResolvedOwnName resolved;
  } cases[] = {
      {"own row first", {named(u"me"_s, kMember, u" Ann "_s)}, u"Band Ann"_s, u"Old"_s, u"Acct"_s, {true, u" Ann "_s}},
      {"e-mail row skipped",
       {named(u"me"_s, kMember, u"ann@x.org"_s)},
       u"Band Ann"_s,
       u"Old"_s,
       u"Acct"_s,
       {true, u"Band Ann"_s}},
      {"then the remembered name", {}, std::nullopt, u"Old"_s, u"Acct"_s, {true, u"Old"_s}},
      {"all empty: the account name",
       {named(u"me"_s, kMember, u""_s)},
       u""_s,
       std::nullopt,
       u"Acct"_s,
       {false, u"Acct"_s}},
      {"all empty, e-mail account", {}, std::nullopt, u"a@b"_s, u"ann@x.org"_s, {false, u""_s}},
  };
  for (const auto& c : cases) {
    // The arguments do not follow the order of preference: the account name comes second in the
    // call but is tried last.
    EXPECT_EQ(resolveOwnName(c.bandName, c.account, c.memberships, c.remembered, u"me"_s), c.resolved) << c.what;
  }
  // An absent name becomes an empty string, so callers have one empty case to test; other names
  // pass through untrimmed.
  EXPECT_EQ(dropEmailLike(std::nullopt), u"");
  EXPECT_EQ(dropEmailLike(u" Ann "_s), u" Ann ");
  EXPECT_EQ(ownNameKey(u"u1"_s), u"ownName.u1");
  EXPECT_EQ(bandOwnNameKey(u"b1"_s, u"u1"_s), u"bandOwnName.b1.u1");
}

TEST(BandRoles, ALocalBandNeverSyncsNorFails) {
  EXPECT_FALSE(isServerBacked(band(u"b1"_s, u"LOCAL1"_s)));
  // The last argument says a failure is on record. A local band ignores it, while the cloud band
  // below reports it.
  EXPECT_FALSE(bandSyncLastKnownFailed(band(u"b1"_s, u"LOCAL1"_s), true));
  EXPECT_TRUE(bandSyncLastKnownFailed(band(u"b1"_s), true));
  EXPECT_FALSE(bandSyncLastKnownFailed(band(u"b1"_s), false));
}

}  // namespace
