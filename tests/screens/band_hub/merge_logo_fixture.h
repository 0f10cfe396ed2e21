#pragma once

// The band hub of the sign-in fixture with a device-local band, cloud bands
// led or joined by the user, songs and notes written as rows, and, where a
// case asks for it, the real band manager and band logo service (over an
// in-memory blob transport) in place of the recording ones.

#include "hub_sign_in_fixture.h"

#include "fakes/fake_band_service.h"
#include "fakes/fake_file_dialog_facility.h"
#include "fakes/in_memory_blob_transport.h"
#include "support/temp_dir.h"

#include <qcoro/qcorotask.h>
#include <memory>
#include <vector>

namespace qv {
class BandLogoService;
}

namespace qv::test {

// The local band and the cloud band of most cases.
inline const QString kLocal = QStringLiteral("l1");
inline const QString kCloud = QStringLiteral("c1");

class MergeLogoHubTest : public HubSignInTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // The next hubs run on the real band manager, over the band service fake
  // (which refuses the scripted sign-in's tokens, so bootstraps change
  // nothing).
  void useRealBandManager();
  // The next hubs get `service` as their band logo service.
  void useBandLogos(std::shared_ptr<BandLogoService> service);
  // The real logo service over `transport`; it publishes for cloud bands
  // that are synced.
  std::shared_ptr<BandLogoService> realBandLogos();

  void givenLocalBand(const QString& id, const QString& name);
  void givenSongs(const QString& bandId, int count, const QString& prefix,
                  const QString& tagsJson = QStringLiteral("[]"));
  void givenSetlist(const QString& bandId, const QString& id);
  void givenNote(const QString& bandId);
  // Signed in as `uid`, without a sign-in run.
  void givenSignedIn(const QString& uid);
  // Runs `task` on the loop; done() tells when it ended.
  void start(QCoro::Task<> task);
  bool done() const;
  // The band row as stored now.
  Band bandRow(const QString& id);
  // The dialog of the top route, or null.
  QWidget* topDialog() const;
  QString message() const;

  FakeFileDialogFacility files;
  FakeBandService bandService;
  // Where picked files are written.
  TempDir scratch;
  std::shared_ptr<InMemoryBlobTransport> transport = std::make_shared<InMemoryBlobTransport>();

 private:
  std::vector<QCoro::Task<>> watchers_;
  std::vector<std::shared_ptr<bool>> finished_;
};

}  // namespace qv::test
