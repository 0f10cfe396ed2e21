/*
 * Adds a member store, a sync-now controller and database shortcuts to the sign-in hub's set-up.
 * SetUp hooks the first two into the inputs of the hub, so it has to run before a hub is built;
 * the given... methods then write state, and pane(), statusText() and message() read what is
 * shown.
 */
#include "band_detail_fixture.h"

#include "core/plain_value.h"
#include "db/app_database.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "screens/band_hub/band_detail_pane.h"
#include "support/run_task.h"
#include "ui/theme/button_style.h"
#include "ui/widgets/message_bar_host.h"

namespace qv::test {

void BandDetailTest::SetUp() {
  HubSignInTest::SetUp();
  // The application's buttons, as the images should show them.
  installThemeButtonStyle();
  // The inherited hook is copied before it is replaced, and the new one calls the copy first.
  // Calling adjustInputs from inside the new lambda would make it call itself without end.
  auto signInInputs = adjustInputs;
  adjustInputs = [this, signInInputs](BandScreenInputs& inputs) {
    signInInputs(inputs);
    inputs.syncNow = syncNow;
    inputs.memberStoreFactory = [this]() -> std::shared_ptr<RemoteMemberStore> { return members; };
  };
}

BandDetailPane* BandDetailTest::pane() {
  // Queued work may still replace the pane, so it runs before the lookup. Fetch the pane again
  // after a change instead of keeping the pointer.
  drainEvents();
  return hub ? hub->findChild<BandDetailPane*>() : nullptr;
}

QString BandDetailTest::statusText() {
  BandDetailPane* shown = pane();
  return shown ? shown->statusLine()->text() : QString();
}

void BandDetailTest::givenCloudMember(const QString& bandId, const QString& uid, const QString& name,
                                      const QString& role) {
  members->addMember(bandId, uid,
                     ValueMap{{QStringLiteral("displayName"), Value(name)}, {QStringLiteral("role"), Value(role)}});
}

void BandDetailTest::givenSong(const QString& bandId, const QString& title) {
  NewSong song;
  song.bandId = bandId;
  song.title = title;
  song.updatedBy = QStringLiteral("u");
  runTask(repositories->songs().create(song));
}

void BandDetailTest::givenSetlist(const QString& bandId, const QString& name) {
  runTask(
      repositories->setlists().create(NewSetlist{.bandId = bandId, .name = name, .updatedBy = QStringLiteral("u")}));
}

void BandDetailTest::givenSongsSent(const QString& bandId) {
  runTask(database().customStatement(QStringLiteral("UPDATE songs SET pending_sync = 0 WHERE band_id = ?"), {bandId},
                                     {QStringLiteral("songs")}));
}

void BandDetailTest::givenSyncHandler() {
  syncNow->setHandler(SyncNowHandler([this] { ++syncRuns; }));
}

QString BandDetailTest::message() const { return bars->currentMessage(); }

}  // namespace qv::test
