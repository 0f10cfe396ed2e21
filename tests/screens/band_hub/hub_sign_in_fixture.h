#pragma once

// The band hub with a scripted sign-in service, the recording band manager
// and launch guard, terms and consent records that never finish, and a real
// active sync controller; one local band, active.

#include "band_hub_fixture.h"
#include "sign_in_fakes.h"

#include "sync/active_sync_controller.h"
#include "sync/sync_status_controller.h"

#include <memory>

namespace qv::test {

class HubSignInTest : public BandHubTest {
 public:
  void SetUp() override;
  // The held terms and consent calls end after the hub is gone, so no
  // call outlives the case.
  void TearDown() override;

  static AuthUser account(const QString& uid, const QString& email = QString());
  static AuthUser guest(const QString& uid);

  // A hub over one band "b1" ("The Band"), active, `width` wide.
  BandScreen* givenSignInHub(int width = 900, BandHubActions actions = {});
  // Runs what the loop queued, then the strip's views are current.
  void settle();
  // The calls of the band manager and the launch guard, in order.
  QStringList bandManagerCalls() const { return bandCalls->calls; }

  std::shared_ptr<ScriptedSignInAuth> signIns = std::make_shared<ScriptedSignInAuth>();
  std::shared_ptr<HeldTermsAcceptance> terms = std::make_shared<HeldTermsAcceptance>();
  std::shared_ptr<HeldConsentStore> consent = std::make_shared<HeldConsentStore>();
  std::shared_ptr<RecordingLaunchGuard> guard;
  std::shared_ptr<ActiveSyncController> activeSync = std::make_shared<ActiveSyncController>();
  std::shared_ptr<SyncStatusController> syncStatus = std::make_shared<SyncStatusController>();
};

}  // namespace qv::test
