/*
 * Builds a deletion service that runs against fakes: it takes the band manager fixture's sign-in,
 * client and settings, and hooks that count or fail as the test's flags say. A test drives that
 * service or goes round it, by writing a request straight into the settings or sending one
 * straight to the fake band service. Numbers for ids come from one counter, so requests made
 * either way don't share them.
 */
#include "account/account_deletion_fixture.h"

#include "core/errors.h"
#include "support/run_task.h"

namespace qv::test {

void AccountDeletionTest::SetUp() {
  BandManagerTest::SetUp();
  service.addBand(kSyncedBand, QStringLiteral("Band"), QStringLiteral("C0DE42"), QStringLiteral("u1"));
  auth->signIn(QStringLiteral("u1"));
  deletion = makeService();
}

// The service shares ownership of the repositories and its hooks point into this fixture, so it
// goes before the base tears down.
void AccountDeletionTest::TearDown() {
  deletion.reset();
  BandManagerTest::TearDown();
}

std::unique_ptr<AccountDeletionService> AccountDeletionTest::makeService(std::shared_ptr<JoinApiClient> bandService) {
  AccountDeletionInputs inputs;
  inputs.auth = auth;
  inputs.bandService = bandService ? std::move(bandService) : client;
  // Points at the settings but shares ownership of repos_, which keeps the repositories alive as
  // long as the service.
  inputs.settings = std::shared_ptr<const SettingsRepository>(repos_, &repos_->settings());
  inputs.stopCloudBindings = [this]() -> QCoro::Task<> {
    // Counted before the throw, so a failing stop counts too.
    ++stops;
    if (stopFails) throw StateError(QStringLiteral("the backup would not stop"));
    co_return;
  };
  inputs.forgetAccountLinkedBands = [this](std::optional<QString> uid) -> QCoro::Task<QStringList> {
    // Thrown before the manager is asked, so the bands stay linked.
    if (forgetFails) throw StateError(QStringLiteral("the bands stayed linked"));
    QCoro::Task<QStringList> forgetting = manager->forgetAccountLinkedBands(uid.value_or(QString()));
    co_return co_await std::move(forgetting);
  };
  inputs.newUuid = [this] { return QStringLiteral("uuid-%1").arg(++uuids); };
  inputs.timers = &timers;
  return std::make_unique<AccountDeletionService>(std::move(inputs));
}

void AccountDeletionTest::storeRequest(const AccountDeletionRequest& request) {
  runTask(repos_->settings().set(QStringView(kAccountDeletionRequestKey).toString(),
                                 encodeAccountDeletionRequest(request)));
}

AccountDeletionRequest AccountDeletionTest::requestAt(AccountDeletionStage stage) {
  const int n = ++uuids;
  return AccountDeletionRequest{.operationId = QStringLiteral("op-%1").arg(n),
                                .receipt = QStringLiteral("receipt-%1").arg(n),
                                .requestedAt = now(),
                                .ownedBandIds = {kSyncedBand},
                                .uid = QStringLiteral("u1"),
                                .stage = stage};
}

// Sent with u1's token, whoever is signed in, and past the deletion service: nothing is stored and
// nobody is signed out here.
AccountDeletionRequest AccountDeletionTest::acceptedRequest() {
  const AccountDeletionRequest request = requestAt(AccountDeletionStage::requested);
  runTask(client->requestAccountDeletion(FakeBandService::testToken(QStringLiteral("u1")), request.operationId,
                                         request.ownedBandIds, request.receipt));
  return request;
}

QStringList AccountDeletionTest::liveBandCodes() {
  QStringList codes;
  for (const ResultRow& row : query(QStringLiteral("SELECT band_code FROM bands WHERE deleted = 0 ORDER BY id")))
    codes << row.at(QStringLiteral("band_code")).toText();
  return codes;
}

}  // namespace qv::test
