// A join the service granted whose local phase meets a busy database, and a
// user's choice made while the bootstrap picks the active band.
#include "band/band_manager_fixture.h"
#include "band/scripted_repositories.h"

#include "db/sqlite_errors.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QTimer>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

// A database error of `code` as the database worker hands it over.
std::exception_ptr databaseError(int code) {
  return std::make_exception_ptr(
      RemoteDatabaseError(std::make_exception_ptr(SqliteError(code, u"database is busy"_s, u"INSERT INTO bands"_s))));
}

class JoinLocalPhaseTest : public BandManagerTest {
 protected:
  void SetUp() override {
    BandManagerTest::SetUp();
    scripted = std::make_shared<ScriptedRepositories>(repos_);
    manager = makeManager(true, scripted);
    auth->signIn(u"u1"_s);
    service.addBand(u"b-new"_s, u"New"_s, u"NEW001"_s, u"leader"_s);
  }
  // Runs the join while moving the fake timers past its retry pauses.
  std::exception_ptr join() {
    auto failure = std::make_shared<std::exception_ptr>();
    auto done = std::make_shared<bool>(false);
    auto running = [](QCoro::Task<Band> task, std::shared_ptr<std::exception_ptr> out,
                      std::shared_ptr<bool> finished) -> QCoro::Task<> {
      try {
        co_await std::move(task);
      } catch (...) {
        *out = std::current_exception();
      }
      *finished = true;
    }(manager->joinBand(u"NEW001"_s, u"Ann"_s), failure, done);
    pumpUntil([&] {
      timers.advance(std::chrono::milliseconds(100));
      return *done;
    });
    return *failure;
  }
  std::shared_ptr<ScriptedRepositories> scripted;
};

TEST_F(JoinLocalPhaseTest, TwoBusyFailuresAreRetriedAndAThirdIsTheLocalPhaseError) {
  scripted->scriptedBands().failingCreates = {databaseError(517), databaseError(261)};
  EXPECT_FALSE(join());
  EXPECT_EQ(scripted->scriptedBands().creates, 3);
  EXPECT_TRUE(bandRow(u"b-new"_s));

  exec(u"DELETE FROM bands WHERE id = 'b-new'"_s, {}, {u"bands"_s});
  scripted->scriptedBands().creates = 0;
  scripted->scriptedBands().failingCreates = {databaseError(517), databaseError(517), databaseError(517)};
  const std::exception_ptr third = join();
  ASSERT_TRUE(third);
  try {
    std::rethrow_exception(third);
  } catch (const JoinLocalPhaseException& e) {
    EXPECT_EQ(e.message(),
              u"You joined the band, but this device couldn't finish saving it. Tap Join again with the same code.");
    EXPECT_TRUE(isSqliteBusy(e.cause()));
  }
  EXPECT_EQ(scripted->scriptedBands().creates, 3);
}

TEST_F(JoinLocalPhaseTest, AnotherDatabaseErrorIsNotRetried) {
  scripted->scriptedBands().failingCreates = {databaseError(6)};
  const std::exception_ptr failure = join();
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), JoinLocalPhaseException);
  EXPECT_EQ(scripted->scriptedBands().creates, 1);
}

TEST_F(BandManagerTest, Bootstrap_AUsersChoiceDuringTheActivationWins) {
  auto scripted = std::make_shared<ScriptedRepositories>(repos_);
  // Right after the adopted line the bootstrap reads the bands it chooses
  // from; the user picks the local band two turns of the loop later, once
  // the choice has begun (it reads the local band's songs meanwhile) and
  // before it is written.
  bool picked = false;
  scripted->scriptedBands().onBandsRead = [this, &picked] {
    if (picked || !log->text().contains(u"adopted"_s)) return;
    picked = true;
    QTimer::singleShot(0, [this] { QTimer::singleShot(0, [this] { activeBand->choose(kLocalBand); }); });
  };
  manager = makeManager(true, scripted);
  auth->signIn(u"u1"_s);
  exec(u"DELETE FROM bands WHERE id = ?"_s, {kSyncedBand}, {u"bands"_s});
  service.addBand(u"b-cloud"_s, u"Cloud"_s, u"CLOUD1"_s, u"u1"_s);
  runTask(manager->bootstrapFromCloud());
  EXPECT_EQ(activeBand->value(), kLocalBand);
  EXPECT_EQ(storedSetting(u"activeBandId"_s), std::nullopt) << "the bootstrap wrote nothing";
}

}  // namespace
}  // namespace qv::test
