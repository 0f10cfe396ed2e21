/*
 * Runs setlist creation against a real repository over the fixture's database. Each attempt goes
 * through create(), which returns the stored setlist or nullopt and gathers the messages for the
 * user in shown. The tests then compare three things: the result, the messages and the number of
 * stored rows. Broken limits end in a message, while other failures are thrown on to the caller.
 */
#include "setlist/setlist_creation.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QUuid>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// Entries of songs "s0", "s1", … in that order. Each is made in place: GCC
// 12 at -O3 takes the empty key of a moved temporary for uninitialised.
QList<SetlistEntry> numberedEntries(int count) {
  QList<SetlistEntry> entries;
  for (int i = 0; i < count; ++i) {
    SetlistEntry& entry = entries.emplaceBack();
    entry.songId = QStringLiteral("s%1").arg(i);
    entry.order = i;
  }
  return entries;
}

class SetlistCreationTest : public LibraryFixture {
 protected:
  // The repositories work on the base fixture's database, so they are built after its set-up and,
  // in TearDown, released before it goes.
  void SetUp() override {
    LibraryFixture::SetUp();
    repos = std::make_unique<DriftRepositories>(db());
  }
  void TearDown() override {
    repos.reset();
    LibraryFixture::TearDown();
  }

  // The message callback holds this fixture, so the task has to finish while the test is still
  // running.
  QCoro::Task<std::optional<Setlist>> create(QList<SetlistEntry> entries, QString name, QObject* creator) {
    return tryCreateSetlist(*repos, kSyncedBand, std::move(entries), std::move(name), creator,
                            [this](const QString& message) { shown << message; });
  }

  std::unique_ptr<DriftRepositories> repos;
  QObject owner;
  QStringList shown;
};

TEST_F(SetlistCreationTest, ANewSetlistStartsWithTheFirstBreakAndIsStoredByTheLocalUser) {
  const QList<SetlistEntry> entries = newSetlistEntries();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].songId, QStringLiteral("break:Set 1"));
  EXPECT_EQ(entries[0].order, 0);
  EXPECT_EQ(entries[0].keyOverride, std::nullopt);

  const std::optional<Setlist> created = runTask(create(entries, QStringLiteral("Friday"), &owner));
  ASSERT_TRUE(created);
  // fromString gives a null UUID for text it cannot parse, so this also rejects an id that is not
  // a UUID.
  EXPECT_FALSE(QUuid::fromString(created->id).isNull());
  EXPECT_EQ(created->updatedBy, QStringLiteral("local-user"));
  EXPECT_EQ(created->updatedAt, now());
  EXPECT_FALSE(created->deleted);
  const std::optional<Setlist> stored = runTask(repos->setlists().getById(created->id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, QStringLiteral("Friday"));
  EXPECT_EQ(stored->entries.size(), 1);
  EXPECT_TRUE(shown.isEmpty());
}

// These are the largest values still accepted: 200 entries and a name of 120 characters. The
// refusals below go one past each.
TEST_F(SetlistCreationTest, AFullDuplicateAndALongestNameAreStored) {
  const QList<SetlistEntry> full = numberedEntries(200);
  EXPECT_TRUE(runTask(create(full, QStringLiteral("Copy"), &owner)));
  EXPECT_TRUE(runTask(create(newSetlistEntries(), QString(120, QLatin1Char('n')), &owner)));
  EXPECT_EQ(count(QStringLiteral("setlists")), 2);
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SetlistCreationTest, ARefusedLimitIsShownInItsOwnWordsAndNothingIsStored) {
  const QList<SetlistEntry> tooMany = numberedEntries(201);
  struct Refusal {
    QList<SetlistEntry> entries;
    QString name;
    QString message;
  };
  // Each row breaks one rule, the numeric ones by a single step: 121 characters, 201 entries, a
  // label of 41. The label of two spaces also starts with a space, yet must be reported as blank,
  // so that rule has to be checked first.
  const QList<Refusal> refusals = {
      {newSetlistEntries(), QString(121, QLatin1Char('n')),
       QStringLiteral("Setlist name is too long. Limit is 120 characters.")},
      {tooMany, QStringLiteral("Big"), QStringLiteral("Too many setlist entries. Limit is 200 items.")},
      {{SetlistEntry::breakEntry(QStringLiteral("  "), 0)},
       QStringLiteral("B"),
       QStringLiteral("Break label cannot be blank.")},
      {{SetlistEntry::breakEntry(QStringLiteral(" Encore"), 0)},
       QStringLiteral("B"),
       QStringLiteral("Break label cannot start or end with spaces.")},
      {{SetlistEntry::breakEntry(QString(41, QLatin1Char('b')), 0)},
       QStringLiteral("B"),
       QStringLiteral("Break label is too long. Limit is 40 characters.")},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.message.toStdString());
    // Cleared for each case, so the comparison below proves that a refusal shows exactly one
    // message.
    shown.clear();
    EXPECT_EQ(runTask(create(refusal.entries, refusal.name, &owner)), std::nullopt);
    EXPECT_EQ(shown, QStringList{refusal.message});
  }
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
}

TEST_F(SetlistCreationTest, ARefusalAfterTheOwnerIsGoneShowsNothing) {
  auto leaving = std::make_unique<QObject>();
  auto creating = create(newSetlistEntries(), QString(121, QLatin1Char('n')), leaving.get());
  // The creator dies between the call and the wait for its task. The refusal must still end in
  // nullopt, but its message has nobody left to be shown to.
  leaving.reset();
  EXPECT_EQ(runTask(std::move(creating)), std::nullopt);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
}

TEST_F(SetlistCreationTest, AnyOtherFailureReachesTheCaller) {
  refuseInserts(QStringLiteral("setlists"), QStringLiteral("1"));
  // A failed insert is no broken limit, so it must come out of the task as an exception, not as
  // nullopt or a message.
  EXPECT_ANY_THROW(runTask(create(newSetlistEntries(), QStringLiteral("Friday"), &owner)));
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
}

}  // namespace
