#pragma once

// The band hub's detail pane over the sign-in hub: a sync-now controller
// whose handler counts its runs and one in-memory member store shared by
// every hub of the case.

#include "hub_sign_in_fixture.h"

#include "fakes/in_memory_remote_stores.h"
#include "sync/sync_now_controller.h"

#include <memory>

namespace qv {
class BandDetailPane;
}

namespace qv::test {

class BandDetailTest : public HubSignInTest {
 public:
  void SetUp() override;

  // The pane shown now (after the loop ran what was queued), or null.
  BandDetailPane* pane();
  // The text of the pane's status line.
  QString statusText();
  // A member document of band `bandId`.
  void givenCloudMember(const QString& bandId, const QString& uid, const QString& name, const QString& role);
  // A song of the band, pending sync as every new one is.
  void givenSong(const QString& bandId, const QString& title);
  void givenSetlist(const QString& bandId, const QString& name);
  void givenSongsSent(const QString& bandId);
  // Installs a sync handler that counts its runs in syncRuns.
  void givenSyncHandler();
  // The message at the bottom of the window; empty when none.
  QString message() const;

  std::shared_ptr<InMemoryMemberStore> members = std::make_shared<InMemoryMemberStore>();
  std::shared_ptr<SyncNowController> syncNow = std::make_shared<SyncNowController>();
  int syncRuns = 0;
};

}  // namespace qv::test
