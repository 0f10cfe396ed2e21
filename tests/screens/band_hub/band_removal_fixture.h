#pragma once

// The band hub over the real band manager: the library database of the
// hub fixture, the band service fake on loopback, an erasure store that
// can hold its answers, and the hub's fake timers for the manager's 3 s
// probe limit. One cloud band "b1" ("The Band", code K7MPQ4) with two
// songs and a setlist, known to the service as well.

#include "band/band_manager_fixture.h"
#include "band_hub_fixture.h"

#include "band/band_manager_service.h"
#include "band_service/join_api_client.h"
#include "fakes/fake_band_service.h"
#include "sync/active_sync_controller.h"

#include <QStringList>
#include <memory>

namespace qv {
class QvDialog;
}

namespace qv::test {

inline const QString kRemovalBand = QStringLiteral("b1");
inline const QString kRemovalBandName = QStringLiteral("The Band");
inline const QString kRemovalCode = QStringLiteral("K7MPQ4");

class BandRemovalTest : public BandHubTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // b1 on this device and the service, `role` the own role of `uid`; the
  // service's manager is "lead" unless the user is.
  void givenCloudBand(const QString& uid, MembershipRole role);
  // A device-local band "Practice" ("LOCAL1") with one song.
  void givenLocalBand();
  void signIn(const QString& uid);
  // Opens the hub on b1 and waits until the manager's first bootstrap
  // settled.
  BandScreen* openHub(BandHubActions actions = {});

  // The dialog frame on top, or null; its title and its body's texts.
  QvDialog* topDialog() const;
  QString dialogTitle() const;
  QStringList dialogTexts() const;
  // Waits for a dialog titled `title`.
  void waitForDialog(const QString& title);
  // Enter on the first step, then Y on "Are you sure?".
  void confirmBothSteps();
  // Waits until the hub's action ran out.
  void settle();

  std::optional<Band> bandRow(const QString& id);
  int activeSongs(const QString& bandId);
  QString shownMessage() const;

  FakeBandService service;
  std::shared_ptr<JoinApiClient> client;
  std::shared_ptr<CountingErasureStore> erasure = std::make_shared<CountingErasureStore>();
  std::shared_ptr<ActiveSyncController> activeSync = std::make_shared<ActiveSyncController>();
  std::shared_ptr<DeviceBandManager> manager;
  // The store the hub's member store factory makes; none: no factory.
  std::function<std::shared_ptr<RemoteMemberStore>()> memberStores;
};

}  // namespace qv::test
