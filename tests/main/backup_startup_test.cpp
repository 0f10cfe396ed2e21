// The backup services as the running program's start-up builds them.

#include "backup/cloud_backup_service.h"
#include "backup/device_identity.h"
#include "backup/library_snapshot_service.h"
#include "fakes/fake_cloud_storage.h"
#include "main/shell/app_tab_shell.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "records/local_identity.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QUuid>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds the whole program against a fake cloud storage and looks at the backup services the
// start-up leaves in its context. SetUp puts the fake's address into the emulator variable before
// the start-up object is built. The test wraps the root view hook to catch the StartupContext,
// runs the start-up until it reports Running and then reads the services from that context.
// TearDown takes the program down before it restores the database provider and clears the
// variable.
class BackupStartup : public StartupFixture {
 protected:
  void SetUp() override {
    installDataFolder();
    installDatabaseProvider();
    window.resize(1024, 700);
    window.show();
    qputenv("FIREBASE_STORAGE_EMULATOR_HOST", storage.hostAndPort().toUtf8());
  }
  void TearDown() override {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    // takeCentralWidget passes ownership to the caller, hence the delete. The view goes before the
    // start-up whose context it was built from.
    delete window.takeCentralWidget();
    startup.reset();
    drainEvents();
    restoreDatabaseProvider();
    qunsetenv("FIREBASE_STORAGE_EMULATOR_HOST");
  }

  FakeCloudStorage storage;
  std::unique_ptr<QuorvellaStartup> startup;
};

TEST_F(BackupStartup, TheProgramBuildsTheDeviceIdentitySnapshotsStoreAndCloudBackup) {
  StartupNeighbours neighbours = landedNeighbours();
  neighbours.youtubePlayer = {};
  neighbours.spotifyPlayer = {};
  StartupContext* context = nullptr;
  StartupEnvironment environment = realEnvironment(std::move(neighbours));
  // The first-run marks are written first: no first-run library is seeded.
  environment.hooks.rootView = [&context, build = environment.hooks.rootView](StartupContext& c) {
    context = &c;
    return seededBefore(build, &c);
  };
  CapturedStderr log;
  startup = std::make_unique<QuorvellaStartup>(std::move(environment));
  runTask(startup->run(), 60s);
  ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
  // The pointer stays null if the hook was never called, so this guards the dereferences below.
  ASSERT_NE(context, nullptr);

  EXPECT_TRUE(context->snapshots);
  EXPECT_TRUE(context->backupStore);
  ASSERT_TRUE(context->cloudBackup);
  ASSERT_TRUE(context->deviceIdentity);
  // Compares addresses: the backup must use the context's own identity object, not a second one
  // with equal contents.
  EXPECT_EQ(&context->cloudBackup->identity(), context->deviceIdentity.get());
  const QString id = runTask(context->deviceIdentity->id());
  // fromString gives a null UUID for text it cannot parse, so an empty or malformed id fails here.
  EXPECT_FALSE(QUuid::fromString(id).isNull());
  // The device label is the device's name.
  pumpUntil([] { return LocalIdentity::instance().updatedDevice().has_value(); });
  EXPECT_EQ(LocalIdentity::instance().updatedDevice(), runTask(context->deviceIdentity->name()));
  EXPECT_FALSE(log.finish().contains(u"Cloud backup unavailable: "_s));
}

}  // namespace
