// The application's side of the cloud module: making its stores loads
// nothing; a module that is not there fails every use with one clear
// message, in the log and to the failure listener (the sync status), and
// the next use loads the module once it is there.
#include "sync/remote/loading_cloud_stores.h"

#include "core/runtime_module.h"
#include "fakes/fake_auth_service.h"
#include "support/captured_stderr.h"
#include "support/collected.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "sync/firestore_v1/call_failures.h"
#include "sync/firestore_v1/firestore_grpc_client.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class LoadingCloudStores : public ::testing::Test {
 protected:
  void SetUp() override {
    access->setFailureListener([this](const QString& message) { told << message; });
  }
  QString missingMessage() const { return u"Couldn't load the cloud module: "_s + module.path() + u" is missing"_s; }
  void installModule() const {
    ASSERT_TRUE(QFile::copy(cloudModuleFile().path(), module.path())) << cloudModuleFile().path().toStdString();
  }

  TempDir folder;
  RuntimeModule module{u"libquorvella_cloud.so"_s, folder.path()};
  std::shared_ptr<CloudModuleAccess> access = std::make_shared<CloudModuleAccess>(module);
  // Nobody signed in: a store of the module sends nothing.
  std::shared_ptr<ScriptedAuthStates> auth = std::make_shared<ScriptedAuthStates>();
  QStringList told;
};

TEST_F(LoadingCloudStores, AMissingModuleFailsTasksAndStreamsWithItsMessage_LoggedAndTold) {
  const std::shared_ptr<ServerDocReader> songs =
      loadingEntityStore(access, u"GrpcSongStore"_s, [this](CloudModule& m) { return m.songStore(auth); });
  const std::shared_ptr<RemoteErasureStore> erasure = loadingErasureStore(access, auth);
  const std::shared_ptr<RemoteMemberStore> members = loadingMemberStore(access, auth);
  EXPECT_EQ(songs->storeName(), u"GrpcSongStore"_s);
  EXPECT_EQ(songs->asServerDocReader(), songs.get());
  EXPECT_FALSE(module.isLoaded()) << "making stores loads nothing";

  CapturedStderr log;
  // The message of a CloudModuleUnavailable, else "".
  const auto failure = [](std::exception_ptr error) -> QString {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const CloudModuleUnavailable& e) {
      return e.message();
    } catch (...) {
    }
    return {};
  };
  EXPECT_EQ(failure(failureOf(erasure->isBandErased(u"b"_s))), missingMessage());
  EXPECT_EQ(failure(failureOf(songs->readServerDoc(u"b"_s, u"s"_s))), missingMessage());
  Collected<QList<BandMemberInfo>> roster(members->watchMembers(u"b"_s));
  ASSERT_EQ(roster.errors.size(), 1);
  EXPECT_EQ(failure(roster.errors.front()), missingMessage());
  EXPECT_EQ(told, QStringList(3, missingMessage()));
  EXPECT_EQ(log.finish().count(missingMessage()), 3);
  EXPECT_FALSE(access->hasLoaded());
}

TEST_F(LoadingCloudStores, TheUseAfterAFailedLoadLoadsTheModuleAndReachesItsStores) {
  const std::shared_ptr<RemoteErasureStore> erasure = loadingErasureStore(access, auth);
  EXPECT_NE(failureOf(erasure->isBandDeleted(u"b"_s)), nullptr);
  ASSERT_EQ(told.size(), 1);

  installModule();
  // Nothing may leave loopback, should a call be sent after all.
  access->aimClientsAt({u"127.0.0.1"_s, 9, u"demo-loading"_s, false, std::nullopt});
  const std::exception_ptr error = failureOf(erasure->isBandDeleted(u"b"_s));
  EXPECT_TRUE(module.isLoaded());
  EXPECT_TRUE(access->hasLoaded());
  EXPECT_EQ(told.size(), 1) << "no second failure";
  EXPECT_TRUE(holds<FirestoreAuthUnavailable>(error)) << "the module's store asked for a token";
}

}  // namespace
