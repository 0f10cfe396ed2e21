// The roster's texts and orders, and the activity time labels: tables of
// times against the words they read as.

#include "screens/band_hub/band_activity.h"
#include "screens/band_hub/member_freshness.h"
#include "screens/band_hub/member_sorts.h"
#include "screens/band_hub/members_fixture.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// The labels are compared against this fixed Tuesday afternoon instead of the clock, so the tables
// hold on any day.
const QDateTime kNow(QDate(2024, 3, 12), QTime(15, 0), Qt::UTC);

// A negative number of seconds gives a time after kNow, which the tables use for clocks that run
// ahead.
QDateTime ago(qint64 seconds) { return kNow.addSecs(-seconds); }

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

// Sets TZ for the process while it lives.
class ScopedTimeZone {
 public:
  // The old value is saved before it is overwritten. The C library keeps its own copy of the zone,
  // so tzset() must follow each change to the variable.
  explicit ScopedTimeZone(const char* zone) : before_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ScopedTimeZone() {
    // qgetenv() gives an empty array for an unset variable, so an empty saved value is restored by
    // unsetting TZ.
    if (before_.isEmpty()) {
      qunsetenv("TZ");
    } else {
      qputenv("TZ", before_);
    }
    tzset();
  }

 private:
  QByteArray before_;
};

// A sync up to and including 10 minutes old, or one in the future, reads as up to date whatever
// has changed. After that it is stale only if a change came later than the sync; no known change
// counts as up to date. Stale ages are rounded down: 6 days 23 hours reads as 6 days, and 20 days
// as 2 weeks.
TEST(MemberFreshness, LabelsReadAsTheTableSays) {
  struct Case {
    const char* what;
    std::optional<qint64> syncedAgo;
    std::optional<qint64> changedAgo;
    QString label;
  };
  const std::vector<Case> cases{
      {"never synced", std::nullopt, 5 * kMinute, u"No sync info yet"_s},
      {"9 min ago, a change after it", 9 * kMinute, 1 * kMinute, u"Up to date"_s},
      {"10 min ago exactly", 10 * kMinute, 1 * kMinute, u"Up to date"_s},
      {"in the future", -kHour, 1 * kMinute, u"Up to date"_s},
      {"11 min ago, before the latest change", 11 * kMinute, 5 * kMinute, u"Last synced moments ago"_s},
      {"11 min ago, after the latest change", 11 * kMinute, 20 * kMinute, u"Up to date"_s},
      {"an hour ago with no content", kHour, std::nullopt, u"Up to date"_s},
      {"59 min", 59 * kMinute, kMinute, u"Last synced moments ago"_s},
      {"60 min", 60 * kMinute, kMinute, u"Last synced 1 hour ago"_s},
      {"5 h", 5 * kHour, kMinute, u"Last synced 5 hours ago"_s},
      {"24 h", 24 * kHour, kMinute, u"Last synced 1 day ago"_s},
      {"6 d 23 h", 6 * kDay + 23 * kHour, kMinute, u"Last synced 6 days ago"_s},
      {"7 d", 7 * kDay, kMinute, u"Last synced 1 week ago"_s},
      {"20 d", 20 * kDay, kMinute, u"Last synced 2 weeks ago"_s},
  };
  for (const Case& c : cases) {
    // An absent age becomes an absent time, which is how "never synced" and "no content" reach the
    // function.
    const std::optional<QDateTime> synced = c.syncedAgo ? std::optional(ago(*c.syncedAgo)) : std::nullopt;
    const std::optional<QDateTime> changed = c.changedAgo ? std::optional(ago(*c.changedAgo)) : std::nullopt;
    EXPECT_EQ(memberSyncFreshnessLabel(synced, changed, kNow), c.label) << c.what;
  }
}

TEST(MemberFreshness, TooltipsNameTheMember) {
  const BandMemberInfo never = memberOf(u"u1"_s, u"Ann"_s);
  EXPECT_EQ(memberFreshnessTooltip(never, std::nullopt, kNow), u"Ann has not completed a sync from any device yet."_s);
  const BandMemberInfo fresh = memberOf(u"u1"_s, u"Ann"_s, u"member"_s, std::nullopt, ago(kMinute));
  EXPECT_EQ(memberFreshnessTooltip(fresh, ago(0), kNow), u"Ann's devices have the band's latest content."_s);
  // The sync is three days old and the change one day old, so the change came after it and the
  // tooltip counts the age of the sync.
  const BandMemberInfo stale = memberOf(u"u1"_s, u"Ann"_s, u"member"_s, std::nullopt, ago(3 * kDay));
  EXPECT_EQ(
      memberFreshnessTooltip(stale, ago(kDay), kNow),
      u"Ann's devices last pulled the band library 3 days ago - changes since then aren't on their devices yet."_s);
}

TEST(MemberFreshness, DisambiguatorPrefersTheJoinDateThenTheUidsTail) {
  EXPECT_EQ(memberDisambiguator(memberOf(u"uid-123456abcdef"_s, u"Sam"_s, u"member"_s,
                                         QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC))),
            u"Joined 2024-03-05"_s);
  // With no join date the last six characters of the uid are used. Seven characters are cut to
  // "...bcdefg", while six or fewer are shown whole, without dots.
  EXPECT_EQ(memberDisambiguator(memberOf(u"uid-123456abcdef"_s, u"Sam"_s)), u"...abcdef"_s);
  EXPECT_EQ(memberDisambiguator(memberOf(u"abcdefg"_s, u"Sam"_s)), u"...bcdefg"_s);
  EXPECT_EQ(memberDisambiguator(memberOf(u"abcdef"_s, u"Sam"_s)), u"abcdef"_s);
  EXPECT_EQ(memberDisambiguator(memberOf(u"ab"_s, u"Sam"_s)), u"ab"_s);
}

TEST(MemberFreshness, DatesNeverMoveToLocalTime) {
  // Late on the 5th in UTC is already the 6th in Auckland.
  const ScopedTimeZone zone("Pacific/Auckland");
  const QDateTime late(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC);
  // If the zone had not changed, the checks below would pass without testing anything, so the test
  // stops here.
  ASSERT_EQ(late.toLocalTime().date(), QDate(2024, 3, 6)) << "the zone took effect";
  EXPECT_EQ(memberIsoDate(late), u"2024-03-05"_s);
  // The year is padded to four digits, so 987 becomes 0987.
  EXPECT_EQ(memberIsoDate(QDateTime(QDate(987, 1, 9), QTime(0, 0), Qt::UTC)), u"0987-01-09"_s);
  EXPECT_EQ(memberSheetDate(late), u"5 Mar 2024"_s);
  EXPECT_EQ(memberSheetDate(QDateTime(QDate(2023, 12, 25), QTime(8, 0), Qt::UTC)), u"25 Dec 2023"_s);
  EXPECT_EQ(memberRowTooltip(memberOf(u"u1"_s, u"Ann"_s, u"leader"_s, late)),
            u"Ann - Manager (runs the band), joined 2024-03-05"_s);
  EXPECT_EQ(memberRowTooltip(memberOf(u"u2"_s, u"Bo"_s, u"contributor"_s)),
            u"Bo - Contributor (edits songs and setlists)"_s);
  // A role that is neither "leader" nor "contributor" reads as a plain member, and without a join
  // date the tooltip leaves that part out.
  EXPECT_EQ(memberRowTooltip(memberOf(u"u3"_s, u"Cy"_s, u"owner"_s)), u"Cy - Member (view only)"_s);
}

TEST(MemberFreshness, RolesReadAsManagerContributorOrMember) {
  EXPECT_EQ(memberRoleLabel(memberOf(u"a"_s, u"A"_s, u"leader"_s)), u"Manager"_s);
  EXPECT_EQ(memberRoleLabel(memberOf(u"a"_s, u"A"_s, u"contributor"_s)), u"Contributor"_s);
  // Roles are matched by exact case, so "Leader" is not a manager.
  EXPECT_EQ(memberRoleLabel(memberOf(u"a"_s, u"A"_s, u"Leader"_s)), u"Member"_s);
  EXPECT_EQ(memberRoleKind(memberOf(u"a"_s, u"A"_s, u"leader"_s)), MemberRoleKind::manager);
}

TEST(MemberSorts, CycleRoleNameJoinedWithAMissingJoinDateFirst) {
  const QDateTime early(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime late(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
  // The roster mixes letter case, an accent, a missing join date and shared dates, and is in none
  // of the expected orders, so an unsorted list would fail each check.
  const std::vector<BandMemberInfo> roster{
      memberOf(u"u1"_s, u"zed"_s, u"member"_s, early), memberOf(u"u2"_s, u"Émile"_s, u"contributor"_s, late),
      memberOf(u"u3"_s, u"Bea"_s, u"leader"_s, late), memberOf(u"u4"_s, u"adam"_s, u"member"_s),
      memberOf(u"u5"_s, u"Carl"_s, u"member"_s, early)};
  const std::vector<LibrarySort<BandMemberInfo>> sorts = memberSorts();
  ASSERT_EQ(sorts.size(), 3u);
  // Each call sorts a fresh copy, so one order can't lean on the one before it.
  auto order = [&](int index) {
    std::vector<BandMemberInfo> items = roster;
    sorts[index].sortInPlace(items);
    QStringList names;
    for (const BandMemberInfo& member : items) names << member.displayName;
    return names;
  };
  EXPECT_EQ(sorts[0].label, u"Role"_s);
  // Manager comes first, then contributor, then members; the three members are ordered by name
  // regardless of case.
  EXPECT_EQ(order(0), (QStringList{u"Bea"_s, u"Émile"_s, u"adam"_s, u"Carl"_s, u"zed"_s}));
  EXPECT_EQ(sorts[1].label, u"Name"_s);
  // The accented É sorts as an E, between Carl and zed; by code point it would come last.
  EXPECT_EQ(order(1), (QStringList{u"adam"_s, u"Bea"_s, u"Carl"_s, u"Émile"_s, u"zed"_s}));
  EXPECT_EQ(sorts[2].label, u"Joined"_s);
  // Equal dates fall back to the name: zed stands before Carl in the roster, yet Carl comes first.
  EXPECT_EQ(order(2), (QStringList{u"adam"_s, u"Carl"_s, u"zed"_s, u"Bea"_s, u"Émile"_s}));
}

TEST(ActivityTimeLabel, ReadsAsTheTableSaysWhateverTheLocale) {
  const QLocale before;
  // A German default would show up in the weekday and month names if the label used it; the
  // expected words stay English.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const ScopedTimeZone zone("UTC");
  // Tuesday 12 March 2024, 15:00.
  struct Case {
    qint64 ago;
    QString label;
  };
  // Minutes and hours are rounded down, 24 up to 48 hours is "yesterday", and then the weekday is
  // used until seven days have passed. 48 hours before Tuesday is Sunday. 6 days 23 hours before
  // is 5 March at 16:00, also a Tuesday, and one hour earlier the label turns into "Mar 5".
  const std::vector<Case> cases{
      {-5 * kMinute, u"just now"_s},
      {59, u"just now"_s},
      {60, u"1m ago"_s},
      {59 * kMinute + 59, u"59m ago"_s},
      {kHour, u"1h ago"_s},
      {23 * kHour + 59 * kMinute, u"23h ago"_s},
      {24 * kHour, u"yesterday"_s},
      {47 * kHour + 59 * kMinute, u"yesterday"_s},
      {48 * kHour, u"Sunday"_s},
      {6 * kDay + 23 * kHour, u"Tuesday"_s},
      {7 * kDay, u"Mar 5"_s},
      {40 * kDay, u"Feb 1"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(activityTimeLabel(ago(c.ago), kNow), c.label) << c.ago << " s";
  // The default locale belongs to the whole process, so it is put back for the tests that follow.
  QLocale::setDefault(before);
}

}  // namespace
}  // namespace qv::test
