// Band sync in the running program: the real start-up with the services
// that exist (landedNeighbours) over a library seeded with a server-backed
// band and the member's membership, against the Firestore emulator. The
// test build is not a dev build, so the process's shared document client
// is made for the test's sign-in on the emulator before start-up asks for
// it; everything after that is the program's own wiring.

#include "art/storage/storage_rest_client.h"
#include "art/sync/rest_revisioned_blob_transport.h"
#include "auth/cloud_app_started.h"
#include "band/active_band_controller.h"
#include "core/process_state.h"
#include "fakes/fake_auth_service.h"
#include "fakes/fake_cloud_storage.h"
#include "keyboard/one_shot_timers.h"
#include "main/shell/app_home.h"
#include "main/shell/startup_maintenance.h"
#include "main/startup/cloud_stores.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "records/band.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/membership_repository.h"
#include "repositories/song_repository.h"
#include "settings/shared_preferences.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/band_engines/band_collections.h"
#include "sync/band_engines/band_engines.h"
#include "sync/cloud_launch_guard.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/remote/loading_cloud_stores.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"
#include "ui/artwork/song_artwork.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QLabel>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kBand = u"band-live"_s;
const AuthUser kMember{u"member"_s, false};

// The band and the member's membership, and the first-run marks, before
// the root view is built.
QCoro::Task<> seededBandBefore(StartupSlot build, StartupContext* context) {
  QCoro::Task<Band> adding = context->repositories->bands().create(
      NewBand{.bandCode = u"C0DE42"_s, .name = u"Live band"_s, .updatedBy = u"member"_s, .id = kBand});
  co_await std::move(adding);
  QCoro::Task<Membership> joining =
      context->repositories->memberships().create(NewMembership{.bandId = kBand,
                                                                .userId = u"member"_s,
                                                                .displayName = u"Member"_s,
                                                                .role = MembershipRole::Contributor,
                                                                .updatedBy = u"member"_s});
  co_await std::move(joining);
  context->activeBand->choose(kBand);
  QCoro::Task<> building = seededBefore(std::move(build), context);
  co_await std::move(building);
}

class SyncStartup : public StartupFixture {
 protected:
  void SetUp() override {
    installDataFolder();
    installDatabaseProvider();
    window.resize(1024, 700);
    window.show();
    emulator_ = &FirestoreEmulator::shared();
    project_ = FirestoreEmulator::projectIdForCurrentTest();
    auth->token = FirestoreEmulator::unsignedToken(u"member"_s);
    owner_ =
        clientOn(std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(u"owner"_s)}));
  }
  void TearDown() override {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    // A sign-in's band requests ask for the device id, whose first load
    // stores it; it ends before the database closes.
    if (context && context->deviceIdentity) runTask(context->deviceIdentity->id(), 30s);
    // The program's exit stops the artwork sync before the database goes;
    // here the database goes without an exit, so the sync is stopped first.
    if (context && context->songArtSync) context->songArtSync->dispose();
    startup.reset();
    restoreDatabaseProvider();
    resetCloudAppStartedForTesting();
  }
  std::shared_ptr<FirestoreGrpcClient> clientOn(std::shared_ptr<AuthService> signIn) {
    return std::make_shared<FirestoreGrpcClient>(std::move(signIn), u"127.0.0.1"_s, emulator_->port(), project_, false,
                                                 FirestoreChannelOptions{100ms});
  }
  // The real start-up with landedNeighbours; `cloud`: with the test's sign-in
  // as the cloud app's.
  void start(bool cloud) {
    StartupNeighbours neighbours = landedNeighbours();
    // Artwork objects live in the loopback storage fake; the documents that
    // name them in the emulator, through the sign-in's shared client.
    neighbours.blobTransport = [this](std::shared_ptr<AuthService> a) -> std::shared_ptr<RevisionedBlobTransport> {
      auto client = std::make_shared<StorageRestClient>(
          storage.bucket(), StorageRestOptions{.baseUrl = storage.baseUrl()}, systemTimers());
      return std::make_shared<RestRevisionedBlobTransport>(
          RestRevisionedBlobTransport::Parts{std::move(client), loadingCloudDocuments(processCloudModule(), a), a, {}},
          systemTimers());
    };
    // The players' web views play no part here, nor does the cloud backup,
    // whose store is aimed at the build's own storage service.
    neighbours.youtubePlayer = {};
    neighbours.spotifyPlayer = {};
    neighbours.buildRestBackupStore = {};
    StartupEnvironment environment = realEnvironment(std::move(neighbours));
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      context = &c;
      c.afterRootFirstFrame.push_back([this] { cloudLoadedAtFirstFrame = processCloudModule()->hasLoaded(); });
      return seededBandBefore(build, &c);
    };
    if (cloud) {
      // The cloud module's clients talk to the test's emulator.
      processCloudModule()->aimClientsAt({u"127.0.0.1"_s, emulator_->port(), project_, false, 100ms});
      environment.hooks.cloudAuthStart = [this] {
        setCloudAppStarted();
        return [](std::shared_ptr<AuthService> a) -> QCoro::Task<std::shared_ptr<AuthService>> { co_return a; }(auth);
      };
    }
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 60s);
    if (startup->state() != QuorvellaStartup::State::Running) {
      // The failure screen says why.
      QStringList shown;
      for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible()) shown << label->text();
      ADD_FAILURE() << "start-up failed; the window shows: " << shown.join(u" | "_s).toStdString();
    }
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
    ASSERT_NE(context, nullptr);
    pumpUntil([&] { return home() && home()->phase() == qv::detail::AppHome::Phase::revealed; }, 30s);
  }
  qv::detail::AppHome* home() const { return content() ? content()->findChild<qv::detail::AppHome*>() : nullptr; }
  const BandEngines* engines() const {
    return home() ? dynamic_cast<const BandEngines*>(home()->currentEngines()) : nullptr;
  }
  bool enginesStarted() const {
    const BandEngines* e = engines();
    return e && e->engine(BandCollection::songs).isStarted() && e->engine(BandCollection::setlists).isStarted() &&
           e->engine(BandCollection::notes).isStarted();
  }
  // Started, and each engine's first snapshot came: the emulator loses a
  // write that lands while a listen target is still being set up.
  void waitUntilListening() {
    pumpUntil(
        [&] {
          const BandEngines* e = engines();
          return enginesStarted() && context->syncStatus->hasReported(&e->engine(BandCollection::songs)) &&
                 context->syncStatus->hasReported(&e->engine(BandCollection::setlists)) &&
                 context->syncStatus->hasReported(&e->engine(BandCollection::notes));
        },
        30s);
  }
  void writeSongAsOwner(const QString& id, const QString& title, qint64 updatedAt = 1'700'000'000'000,
                        std::optional<qint64> artRev = std::nullopt) {
    ValueMap fields{
        {u"title"_s, Value(title)},          {u"artist"_s, Value(u""_s)},        {u"chordproBody"_s, Value(u"[C]La"_s)},
        {u"updatedBy"_s, Value(u"owner"_s)}, {u"updatedAt"_s, Value(updatedAt)}, {u"deleted"_s, Value(false)}};
    if (artRev) fields.set(u"artRev"_s, Value(*artRev));
    runTask(
        owner_->commit(encodeMergeCommit(
            owner_->database(), owner_->documentName(u"bands/"_s + kBand + u"/songs/"_s + id), remoteFieldsOf(fields))),
        30s);
  }
  // The member's document, which the member's last-sync stamp updates.
  void addMemberDoc() {
    const ValueMap fields{{u"displayName"_s, Value(u"Member"_s)}, {u"role"_s, Value(u"contributor"_s)}};
    runTask(owner_->commit(encodeReplaceCommit(owner_->database(),
                                               owner_->documentName(u"bands/"_s + kBand + u"/members/member"_s),
                                               remoteFieldsOf(fields))),
            30s);
  }
  std::optional<Song> librarySong(const QString& id) { return runTask(context->repositories->songs().getById(id)); }
  std::optional<FirestoreDocument> documentAsOwner(const QString& path) {
    return runTask(owner_->getDocument(owner_->documentName(path)), 30s);
  }

  // The one artwork view on the screen, shown.
  SongArtwork* shownArtwork() const {
    const QList<SongArtwork*> views = window.findChildren<SongArtwork*>();
    return views.size() == 1 && views.front()->isVisible() ? views.front() : nullptr;
  }

  FakeCloudStorage storage;
  std::shared_ptr<ScriptedAuthStates> auth = std::make_shared<ScriptedAuthStates>();
  StartupContext* context = nullptr;
  std::unique_ptr<QuorvellaStartup> startup;
  // Whether the cloud module was loaded when the root's first frame was
  // shown; unset before it.
  std::optional<bool> cloudLoadedAtFirstFrame;

 private:
  FirestoreEmulator* emulator_ = nullptr;
  QString project_;
  std::shared_ptr<FirestoreGrpcClient> owner_;
};

TEST_F(SyncStartup, AsTheProgramStartsNowItMakesNoEngineAndTheStatusStaysIdle) {
  const StartupNeighbours landed = landedNeighbours();
  EXPECT_TRUE(landed.bandSyncEngines && landed.cloudLaunchGuard && landed.termsAcceptanceRemote &&
              landed.marketingConsentStore && landed.syncIdentityToAuth);
  start(false);
  EXPECT_FALSE(context->cloud) << "no sign-in service yet";
  EXPECT_FALSE(context->engineFactory);
  EXPECT_TRUE(context->termsAcceptance && !context->termsRemote) << "acceptances stay pending on the device";
  ASSERT_TRUE(context->launchGuard);
  EXPECT_EQ(home()->currentEngines(), nullptr);
  pumpFor(500ms);
  EXPECT_EQ(context->syncStatus->phase(), SyncPhase::idle);
  EXPECT_FALSE(context->syncStatus->lastError().has_value());
}

TEST_F(SyncStartup, ASignedInMembersBandSyncsAndStopsAtSignOut) {
  start(true);
  EXPECT_TRUE(context->marketingConsent && context->termsRemote);
  pumpUntil([&] { return engines() != nullptr; }, 30s);  // the active server-backed band has its engines
  EXPECT_EQ(engines()->bandId(), kBand);
  EXPECT_FALSE(enginesStarted()) << "nobody is signed in yet";

  addMemberDoc();
  auth->send(kMember);
  waitUntilListening();
  EXPECT_EQ(context->launchGuard->state(), CloudGuardState::armed);
  EXPECT_EQ(LocalIdentity::instance().uid(), u"member"_s) << "the local identity follows the sign-in";
  writeSongAsOwner(u"from-owner"_s, u"Written by the owner"_s);
  pumpUntil([&] { return librarySong(u"from-owner"_s).has_value(); }, 60s);
  EXPECT_EQ(librarySong(u"from-owner"_s)->title, u"Written by the owner"_s);
  EXPECT_NE(context->syncStatus->phase(), SyncPhase::error)
      << context->syncStatus->lastError().value_or(u""_s).toStdString();

  auth->send(std::nullopt);
  pumpUntil([&] { return engines() && !engines()->engine(BandCollection::songs).isStarted(); }, 30s);
  EXPECT_FALSE(enginesStarted());
  EXPECT_EQ(LocalIdentity::instance().uid(), std::nullopt);
  // The guard clears its keys for the sign-out.
  pumpUntil([&] { return context->launchGuard->state() == CloudGuardState::undecided; }, 30s);
}

// An acceptance an earlier run could not write: the start-up's terms
// acceptance writes it to the user's document once that user signs in.
TEST_F(SyncStartup, APendingTermsAcceptanceIsWrittenWhenItsUserSignsIn) {
  start(true);
  ASSERT_TRUE(context->termsAcceptance && context->termsRemote);
  SharedPreferences* preferences = runTask(context->preferences());
  runTask(preferences->setString(u"terms.pendingUid"_s, u"member"_s));
  runTask(preferences->setString(u"terms.pendingVersion"_s, u"2026-10-27"_s));

  auth->send(AuthUser{.uid = u"someone-else"_s});
  drainEvents();
  EXPECT_EQ(preferences->getString(u"terms.pendingUid"_s), u"member"_s);
  auth->send(kMember);
  pumpUntil(
      [&] {
        return !preferences->containsKey(u"terms.pendingUid"_s) && !preferences->containsKey(u"terms.pendingVersion"_s);
      },
      30s);
  const std::optional<FirestoreDocument> written = documentAsOwner(u"users/member"_s);
  ASSERT_TRUE(written);
  ASSERT_TRUE(written->fields.get(u"termsVersion"_s));
  EXPECT_EQ(*written->fields.get(u"termsVersion"_s), Value(u"2026-10-27"_s));
  ASSERT_TRUE(written->fields.get(u"termsAcceptedAt"_s));
  EXPECT_TRUE(written->fields.get(u"termsAcceptedAt"_s)->isDateTime()) << "the server's time";
}

// A member whose session is restored at start: the cloud module loads only
// after the first frame, and the band syncs through it.
TEST_F(SyncStartup, ASignedInStartLoadsTheCloudModuleAfterTheFirstFrameAndSyncs) {
  auth->send(kMember);
  start(true);
  pumpUntil([&] { return cloudLoadedAtFirstFrame.has_value(); }, 30s);
  EXPECT_EQ(cloudLoadedAtFirstFrame, false);
  addMemberDoc();
  // The sign-in service's stream gives its current state to each listener;
  // the scripted one replays nothing, so it is sent again.
  auth->send(kMember);
  waitUntilListening();
  EXPECT_TRUE(processCloudModule()->hasLoaded());
  writeSongAsOwner(u"after-load"_s, u"Through the module"_s);
  pumpUntil([&] { return librarySong(u"after-load"_s).has_value(); }, 60s);
  EXPECT_FALSE(context->syncStatus->lastError().has_value())
      << context->syncStatus->lastError().value_or(u""_s).toStdString();
}

// Another member's artwork for a song: the song's tile first shows its
// generated cover, then, once the object named by the song's "artRev" is
// downloaded and installed, the stored picture.
TEST_F(SyncStartup, ArtworkPublishedForABandSongShowsInItsTileOnceInstalled) {
  start(true);
  addMemberDoc();
  auth->send(kMember);
  waitUntilListening();
  writeSongAsOwner(u"cover-song"_s, u"With a cover"_s);
  pumpUntil([&] { return shownArtwork() != nullptr; }, 60s);
  EXPECT_EQ(shownArtwork()->showing(), SongArtwork::Showing::generated);
  writeTestImage(window.grab().toImage(), u"main"_s, u"startup_artwork_generated"_s);

  QImage cover(120, 120, QImage::Format_RGB32);
  cover.fill(QColor(20, 160, 60));
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  cover.save(&out, "JPEG", 95);
  storage.putObject(u"bands/"_s + kBand + u"/art/cover-song-1.jpg"_s, jpeg, "image/jpeg");
  writeSongAsOwner(u"cover-song"_s, u"With a cover"_s, 1'700'000'100'000, 1);
  pumpUntil([&] { return shownArtwork() && shownArtwork()->showing() == SongArtwork::Showing::stored; }, 60s);
  SongArtwork* view = shownArtwork();
  ASSERT_TRUE(view->picture().has_value());
  const QColor middle = view->picture()->pixelColor(view->picture()->rect().center());
  EXPECT_NEAR(middle.green(), 160, 12);
  EXPECT_NEAR(middle.red(), 20, 12);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"main"_s, u"startup_artwork_stored"_s);
  EXPECT_EQ(storage.count("GET"), 1) << "one download";
}

}  // namespace
