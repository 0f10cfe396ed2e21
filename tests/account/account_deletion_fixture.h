#pragma once

// Account deletion over the band manager's fixture: temp-dir repositories
// with a cloud band and a local one, the fake band service on loopback, a
// signed-in user "u1" who manages the cloud band there, fake timers for
// the polls, and a stop hook and band manager hand-over the test can make
// fail.

#include "account/account_deletion_service.h"
#include "band/band_manager_fixture.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace qv::test {

inline const QString kDeletionStatusPath = QStringLiteral("/v1/me/delete-account/status");

class AccountDeletionTest : public BandManagerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A service over the fixture's state; `bandService`: another client.
  std::unique_ptr<AccountDeletionService> makeService(std::shared_ptr<JoinApiClient> bandService = nullptr);
  // The stored text under the request's key; none without a row.
  std::optional<QString> storedRequest() { return storedSetting(QStringView(kAccountDeletionRequestKey).toString()); }
  void storeRequest(const AccountDeletionRequest& request);
  // A request of "u1" at `stage`, with the ids "op-<n>" and "receipt-<n>".
  AccountDeletionRequest requestAt(AccountDeletionStage stage);
  // The same request as the fake service accepted it.
  AccountDeletionRequest acceptedRequest();
  // The band codes of the live bands, by band id.
  QStringList liveBandCodes();

  std::unique_ptr<AccountDeletionService> deletion;
  int stops = 0;
  bool stopFails = false;
  bool forgetFails = false;
  int uuids = 0;
};

}  // namespace qv::test
