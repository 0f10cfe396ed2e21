/*
 * Exercises the band repository on a real database: creating, updating, restoring, setting the
 * local logo revision and watching the list. Most tests write through the repository, move the
 * test clock and read the row back, so that a stamp shows whether a write counted as an edit.
 * Columns that the repository should leave alone are first set with plain SQL. The last test needs
 * no database and checks which band code counts as local.
 */
#include "repositories/band_repository.h"

#include "db/sqlite_errors.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QUuid>

using namespace qv;
using namespace qv::test;

namespace {

class BandRepositoryTest : public LibraryDatabaseTest {
 protected:
  // Each call makes a new repository, so nothing may depend on state kept in one instance between
  // calls.
  DriftBandRepository bands() { return DriftBandRepository(db()); }
  // Without an id the repository generates one; a given id is stored as it stands.
  Band create(const QString& name, std::optional<QString> id = std::nullopt) {
    return runTask(bands().create(NewBand{QStringLiteral("CODE42"), name, QStringLiteral("u1"), std::move(id)}));
  }
  Band stored(const QString& id) {
    auto band = runTask(bands().getById(id));
    // A missing row ends the test with an exception instead of dereferencing an empty optional.
    if (!band) throw std::runtime_error("no such band");
    return *band;
  }
};

TEST_F(BandRepositoryTest, CreateGivesANewBandStampedNow) {
  const Band band = create(QStringLiteral("The Band"));
  const QUuid uuid = QUuid::fromString(band.id);
  EXPECT_EQ(uuid.version(), QUuid::Random);
  EXPECT_EQ(band.id, band.id.toLower());
  // 36 characters are 32 hex digits and 4 hyphens, so the braces that QUuid writes by default must
  // be absent.
  EXPECT_EQ(band.id.size(), 36);
  EXPECT_EQ(band.createdAt, now());
  EXPECT_EQ(band.updatedAt, now());
  EXPECT_EQ(band.logoRev, std::nullopt);
  EXPECT_EQ(band.localLogoRev, 0);
  EXPECT_FALSE(band.deleted);

  const Band read = stored(band.id);
  EXPECT_EQ(read.name, QStringLiteral("The Band"));
  EXPECT_EQ(read.bandCode, QStringLiteral("CODE42"));
  EXPECT_EQ(read.updatedBy, QStringLiteral("u1"));
  EXPECT_EQ(read.createdAt, now());
  EXPECT_EQ(read.logoRev, std::nullopt);
  EXPECT_EQ(read.localLogoRev, 0);
  EXPECT_FALSE(read.deleted);
}

TEST_F(BandRepositoryTest, CreateWithAStoredIdIsRefusedByTheDatabase) {
  create(QStringLiteral("First"), QStringLiteral("b1"));
  try {
    create(QStringLiteral("Second"), QStringLiteral("b1"));
    FAIL() << "the second insert was accepted";
  } catch (const SqliteError& e) {
    // The extended code tells a duplicate key from other constraint failures. It also shows that
    // create is a plain insert and does not overwrite the stored band.
    EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
  }
  EXPECT_EQ(stored(QStringLiteral("b1")).name, QStringLiteral("First"));
}

TEST_F(BandRepositoryTest, UpdateWritesTheEditableFieldsAndKeepsTheRest) {
  Band band = create(QStringLiteral("Old"), QStringLiteral("b1"));
  const QDateTime created = now();
  // These values differ from what `edited` will carry, so each column shows whether update wrote
  // it.
  exec(QStringLiteral("UPDATE bands SET deleted = 1, local_logo_rev = 3, logo_rev = 2 WHERE id = 'b1'"));
  clock.advanceMs(5'000);

  Band edited =
      stored(QStringLiteral("b1"))
          .copyWith(
              {.name = QStringLiteral("New"), .bandCode = QStringLiteral("XYZ"), .updatedBy = QStringLiteral("u2")});
  // An empty logoRev must reach the database as NULL, replacing the 2. The next three fields are
  // changed as bait: the stored creation time, local revision 3 and deleted mark must survive.
  edited.logoRev = std::nullopt;
  edited.createdAt = created.addDays(-9);
  edited.localLogoRev = 8;
  edited.deleted = false;
  const Band written = runTask(bands().update(edited));
  EXPECT_EQ(written.updatedAt, now());
  EXPECT_EQ(written.name, QStringLiteral("New"));

  const Band read = stored(QStringLiteral("b1"));
  EXPECT_EQ(read.name, QStringLiteral("New"));
  EXPECT_EQ(read.bandCode, QStringLiteral("XYZ"));
  EXPECT_EQ(read.logoRev, std::nullopt);
  EXPECT_EQ(read.updatedAt, now());
  EXPECT_EQ(read.updatedBy, QStringLiteral("u2"));
  EXPECT_EQ(read.createdAt, created);
  EXPECT_EQ(read.localLogoRev, 3);
  EXPECT_TRUE(read.deleted);

  // The revision has gone from 2 to NULL and now to 7, so both kinds of value are written.
  edited.logoRev = 7;
  runTask(bands().update(edited));
  EXPECT_EQ(stored(QStringLiteral("b1")).logoRev, 7);
}

TEST_F(BandRepositoryTest, UpdateOfAnUnknownIdWritesNothingButGivesTheStampedCopy) {
  Band ghost;
  ghost.id = QStringLiteral("ghost");
  ghost.name = QStringLiteral("Nobody");
  clock.advanceMs(2'000);
  // An update that matches no row is not an error and does not insert one. The returned copy alone
  // does not prove that the band exists.
  const Band written = runTask(bands().update(ghost));
  EXPECT_EQ(written.updatedAt, now());
  EXPECT_EQ(written.name, QStringLiteral("Nobody"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM bands")), 0);
}

TEST_F(BandRepositoryTest, RestoreClearsDeletedWhateverTheState) {
  // A band that is already live is restamped as well, so restore does not depend on the old state.
  for (int deleted : {0, 1}) {
    SCOPED_TRACE(deleted);
    const QString id = QStringLiteral("b%1").arg(deleted);
    create(QStringLiteral("Band"), id);
    exec(QStringLiteral("UPDATE bands SET deleted = ? WHERE id = ?"), {deleted, id});
    clock.advanceMs(3'000);
    runTask(bands().restore(id, QStringLiteral("u9")));
    const Band read = stored(id);
    EXPECT_FALSE(read.deleted);
    EXPECT_EQ(read.updatedAt, now());
    EXPECT_EQ(read.updatedBy, QStringLiteral("u9"));
  }
  // Restoring an unknown id adds no row; the two are those made in the loop.
  runTask(bands().restore(QStringLiteral("ghost"), QStringLiteral("u9")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM bands")), 2);
}

TEST_F(BandRepositoryTest, SetLocalLogoRevComparesWithFromWhenGiven) {
  // A given `from` works as compare-and-set: 5 with from -1 stays 5, while -1 with from -1 becomes
  // 0. Without `from` the write is unconditional.
  const struct {
    qint64 stored;
    std::optional<qint64> from;
    qint64 expected;
  } cases[] = {{-1, -1, 0}, {5, -1, 5}, {5, std::nullopt, 0}, {-1, std::nullopt, 0}};
  create(QStringLiteral("Band"), QStringLiteral("b1"));
  const QDateTime stamped = now();
  clock.advanceMs(4'000);
  for (const auto& c : cases) {
    // The 99 only labels a missing `from` in the trace output and never reaches the repository.
    SCOPED_TRACE(testing::Message() << c.stored << " from " << c.from.value_or(99));
    exec(QStringLiteral("UPDATE bands SET local_logo_rev = ? WHERE id = 'b1'"), {c.stored});
    runTask(bands().setLocalLogoRev(QStringLiteral("b1"), 0, c.from));
    const Band read = stored(QStringLiteral("b1"));
    EXPECT_EQ(read.localLogoRev, c.expected);
    // The clock moved four seconds after the create, yet the stamp and author stay: a local
    // revision is not an edit of the band.
    EXPECT_EQ(read.updatedAt, stamped);
    EXPECT_EQ(read.updatedBy, QStringLiteral("u1"));
  }
}

TEST_F(BandRepositoryTest, WatchAllListsLiveBandsNewestFirstThenByNameThenId) {
  create(QStringLiteral("Oldest"), QStringLiteral("b0"));
  clock.advanceMs(1'000);
  create(QStringLiteral("Zed"), QStringLiteral("b3"));
  create(QStringLiteral("Alpha"), QStringLiteral("b2"));
  create(QStringLiteral("Alpha"), QStringLiteral("b1"));
  create(QStringLiteral("Gone"), QStringLiteral("b9"));
  exec(QStringLiteral("UPDATE bands SET deleted = 1 WHERE id = 'b9'"));

  std::optional<QList<Band>> seen;
  // The repository is a temporary that ends with this statement, so the subscription must work
  // without it.
  auto sub = bands().watchAll().listen([&](const QList<Band>& list) { seen = list; });
  pumpUntil([&] { return seen.has_value(); });
  QStringList ids;
  for (const Band& b : *seen) ids << b.id;
  // b1 and b2 share time and name, so the id decides. Zed follows by name, and b0 is last because
  // it is a second older.
  EXPECT_EQ(ids, (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"), QStringLiteral("b0")}));
  EXPECT_TRUE(stored(QStringLiteral("b9")).deleted);

  // Clearing the old list makes the next wait end on a new delivery, not on the one already seen.
  seen.reset();
  clock.advanceMs(1'000);
  runTask(bands().restore(QStringLiteral("b9"), QStringLiteral("u1")));
  pumpUntil([&] { return seen.has_value(); });
  EXPECT_EQ(seen->size(), 5);
  // b9 was created together with b1 to b3, and by name it would fall between Alpha and Zed. It
  // leads because restoring it renewed updatedAt, which is what the list sorts by.
  EXPECT_EQ(seen->front().id, QStringLiteral("b9"));
}

TEST(BandSyncEligibility, OnlyExactlyLocal1IsLocal) {
  // The comparison is exact: other case, a trailing space or an empty code all make the band
  // server-backed.
  const struct {
    const char16_t* code;
    bool serverBacked;
  } cases[] = {{u"LOCAL1", false}, {u"local1", true}, {u"", true}, {u"LOCAL1 ", true}, {u"ABC123", true}};
  for (const auto& c : cases) {
    Band band;
    band.bandCode = QStringView(c.code).toString();
    EXPECT_EQ(isServerBacked(band), c.serverBacked) << band.bandCode.toStdString();
  }
}

}  // namespace
