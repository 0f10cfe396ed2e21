// The Activity section over the real library database: the feed of the
// band's stored content, its empty state, and the stream it takes per band;
// and the invite section's Activity card, which follows the roster.

#include "screens/band_hub/band_activity.h"
#include "repositories/drift_repositories.h"
#include "screens/band_hub/invite_section.h"
#include "screens/band_hub/members_fixture.h"
#include "support/run_task.h"
#include "ui/widgets/section_card.h"

#include <gtest/gtest.h>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Drives the Activity section with rows written into the test database and reads back the labels
// it shows. givenSection builds a section for one band, shows it and waits for its first feed, so
// a test may dereference feed() right after it. rowTexts then gathers the visible labels by object
// name. The last test goes through the invite section instead, where the card appears once a
// second member is stored. streamsTaken() is what tells a stream that was kept from one that was
// taken anew.
class BandActivityTest : public MembersTest {
 protected:
  QList<BandMemberInfo> roster() const {
    return {memberOf(u"lead"_s, u"Lena"_s, u"leader"_s, now().addDays(-60)),
            memberOf(u"sam"_s, u"Sam"_s, u"member"_s, now().addDays(-45))};
  }
  BandActivitySection* givenSection(const QString& bandId) {
    auto* section = new BandActivitySection({.bandId = bandId, .repositories = repositories, .roster = roster()});
    show(section);
    waitForFeed(section);
    return section;
  }
  // Waits for feed() to hold a value, not for it to hold events, so a band without activity ends
  // the wait too. The drain afterwards runs what is still queued before a test reads the labels.
  static void waitForFeed(BandActivitySection* section) {
    pumpUntil([section] { return section->feed().has_value(); });
    drainEvents();
  }
  static QStringList rowTexts(const BandActivitySection& section, const QString& name) {
    QStringList texts;
    // findChildren returns hidden labels as well. isVisibleTo(&section) leaves those out without
    // depending on whether the window itself is on screen.
    for (QLabel* label : section.findChildren<QLabel*>(name))
      if (label->isVisibleTo(&section)) texts << label->text();
    return texts;
  }
};

TEST_F(BandActivityTest, TheFeedListsTheBandsRecentChangesNewestFirst) {
  seedSongs(kSyncedBand, 3);
  // One song changed 5 * 60 = 300 seconds ago, which must read "5m ago"; the next statement puts
  // the other two at three days, so that text can only come from this row.
  exec(u"UPDATE songs SET updated_by = 'lead', updated_at = ? WHERE id = 'seed-band-synced-1'"_s,
       {secs(now().addSecs(-5 * 60))}, {u"songs"_s});
  exec(u"UPDATE songs SET updated_by = 'sam', updated_at = ? WHERE id <> 'seed-band-synced-1'"_s,
       {secs(now().addDays(-3))}, {u"songs"_s});
  BandActivitySection* section = givenSection(kSyncedBand);
  ASSERT_FALSE(section->feed()->isEmpty());
  const QStringList times = rowTexts(*section, u"band-activity-time"_s);
  // Each event in the feed needs one time label, and below one text label, so both counts are held
  // against the feed's size.
  ASSERT_EQ(times.size(), section->feed()->size());
  EXPECT_TRUE(times.contains(u"5m ago"_s)) << times.join(u", "_s).toStdString();
  EXPECT_EQ(rowTexts(*section, u"band-activity-text"_s).size(), times.size());
  EXPECT_EQ(section->findChild<QLabel*>(u"band-activity-empty"_s), nullptr);
  snapshot(u"activity"_s);

  // A new change shows without a rebuild.
  exec(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
      "VALUES ('fresh', ?, 'Fresh', '', ?, 'lead', 0)"_s,
      {kSyncedBand, secs(now())}, {u"songs"_s});
  // The section is not touched after the insert, so this wait can end only when its running stream
  // delivers the new row.
  pumpUntil([&] { return rowTexts(*section, u"band-activity-time"_s).contains(u"just now"_s); });
}

TEST_F(BandActivityTest, ABandWithNothingRecentReadsNothingYet) {
  BandActivitySection* section = givenSection(kLocalBand);
  EXPECT_TRUE(section->feed()->isEmpty());
  ASSERT_NE(section->findChild<QLabel*>(u"band-activity-empty"_s), nullptr);
  EXPECT_EQ(section->findChild<QLabel*>(u"band-activity-empty"_s)->text(), u"Nothing yet"_s);
}

TEST_F(BandActivityTest, AnotherBandTakesANewStreamAndSoDoesComingBack) {
  seedSongs(kSyncedBand, 2);
  BandActivitySection* section = givenSection(kSyncedBand);
  EXPECT_EQ(section->streamsTaken(), 1);
  ASSERT_FALSE(section->feed()->isEmpty());

  // New repositories and roster alone keep the stream.
  section->setInputs(
      {.bandId = kSyncedBand, .repositories = std::make_shared<DriftRepositories>(db()), .roster = roster().mid(0, 1)});
  EXPECT_EQ(section->streamsTaken(), 1);

  section->setInputs({.bandId = kLocalBand, .repositories = repositories, .roster = roster()});
  EXPECT_EQ(section->streamsTaken(), 2);
  // Read before the event loop runs again: setInputs itself must drop the old band's feed. nullopt
  // means no feed yet, while the empty list awaited below means a band with nothing to show.
  EXPECT_EQ(section->feed(), std::nullopt) << "nothing of the other band meanwhile";
  waitForFeed(section);
  EXPECT_TRUE(section->feed()->isEmpty());

  section->setInputs({.bandId = kSyncedBand, .repositories = repositories, .roster = roster()});
  // The first band took stream 1 and the local band stream 2, so returning counts as 3; the first
  // stream is not picked up again.
  EXPECT_EQ(section->streamsTaken(), 3);
  waitForFeed(section);
  EXPECT_FALSE(section->feed()->isEmpty());
}

TEST_F(BandActivityTest, TheActivityCardFollowsTheRoster) {
  seedSongs(kSyncedBand, 2);
  exec(u"UPDATE songs SET updated_by = 'sam', updated_at = ?"_s, {secs(now().addSecs(-3 * 3600))}, {u"songs"_s});
  givenStoredMember(kSyncedBand, u"lead"_s, u"Lena"_s, u"leader"_s, 30);
  InviteSection* section = showSection(u"lead"_s);
  // Without this wait, a null card could just mean that the roster had not loaded yet.
  pumpUntil([this] { return sectionState->roster().has_value(); });
  EXPECT_EQ(section->activityCard(), nullptr) << "one member";

  givenStoredMember(kSyncedBand, u"sam"_s, u"Sam"_s, u"member"_s, 2);
  pumpUntil([section] { return section->activityCard() != nullptr; });
  auto* activity = section->activityCard()->findChild<BandActivitySection*>();
  ASSERT_NE(activity, nullptr);
  // The feed is built on a worker and may already have come while the card
  // was awaited; before it, the section shows nothing.
  if (!activity->feed()) {
    EXPECT_EQ(activity->findChild<QLabel*>(), nullptr) << "nothing before the first feed";
  }
  pumpUntil([activity] { return activity->feed().has_value(); });
  EXPECT_FALSE(activity->feed()->isEmpty());

  // A roster change and the hub's rebuild keep the feed and its watch.
  givenStoredMember(kSyncedBand, u"kim"_s, u"Kim"_s, u"member"_s, 1);
  // The roster is an optional, so it is tested before its size is read. Lena, Sam and Kim make
  // three.
  pumpUntil([this] { return sectionState->roster() && sectionState->roster()->size() == 3; });
  section = showSection(u"lead"_s);
  drainEvents();
  ASSERT_NE(section->activityCard(), nullptr);
  // Compares pointers: the same widget has to survive the second showSection, not an equal one
  // built in its place.
  EXPECT_EQ(section->activityCard()->findChild<BandActivitySection*>(), activity);
  EXPECT_TRUE(activity->isVisibleTo(window.get()));
  EXPECT_EQ(activity->streamsTaken(), 1);
  // Kim's row has to arrive through the stream taken at the start. The lambda dereferences feed()
  // unchecked and so relies on it keeping the value awaited above.
  pumpUntil([activity] {
    return std::any_of(activity->feed()->begin(), activity->feed()->end(),
                       [](const BandActivityEvent& event) { return event.text.startsWith(u"Kim"_s); });
  });
  window->resize(480, 1000);
  snapshot(u"members_and_activity"_s);

  // Signing out: no members, no Activity.
  section = showSection(std::nullopt);
  drainEvents();
  EXPECT_EQ(sectionState->roster(), std::nullopt);
  EXPECT_EQ(section->activityCard(), nullptr);
}

}  // namespace
}  // namespace qv::test
