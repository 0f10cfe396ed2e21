/*
 * Builds a band hub whose sign-in, terms and consent calls end only when the test says so. SetUp()
 * only stores the closure that fills the screen's inputs; givenSignInHub() then makes the hub from
 * it.
 */
#include "hub_sign_in_fixture.h"

#include "support/run_task.h"

namespace qv::test {

void HubSignInTest::SetUp() {
  BandHubTest::SetUp();
  // The guard writes into the list bandManagerCalls() returns, so a test can compare the order of
  // both.
  guard = std::make_shared<RecordingLaunchGuard>(bandCalls);
  adjustInputs = [this](BandScreenInputs& inputs) {
    inputs.auth = signIns;
    inputs.termsAcceptance = terms;
    inputs.marketingConsent = consent;
    inputs.launchGuard = guard;
    inputs.activeSync = activeSync;
    inputs.syncStatus = syncStatus;
  };
}

void HubSignInTest::TearDown() {
  BandHubTest::TearDown();
  // Released before draining, so that what waited on them runs while the fakes still exist.
  terms->release();
  consent->release();
  drainEvents();
}

AuthUser HubSignInTest::account(const QString& uid, const QString& email) {
  AuthUser user;
  user.uid = uid;
  if (!email.isEmpty()) user.email = email;
  return user;
}

AuthUser HubSignInTest::guest(const QString& uid) {
  AuthUser user;
  user.uid = uid;
  user.isAnonymous = true;
  return user;
}

BandScreen* HubSignInTest::givenSignInHub(int width, BandHubActions actions) {
  givenBand(QStringLiteral("b1"), QStringLiteral("The Band"));
  givenActiveBand(QStringLiteral("b1"));
  resizeTo(width, 640);
  givenHub(std::move(actions));
  settle();
  return hub;
}

void HubSignInTest::settle() { drainEvents(); }

}  // namespace qv::test
