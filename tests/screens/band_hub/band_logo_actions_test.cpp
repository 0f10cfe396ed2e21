// Setting and removing a band logo from the hub: who may, the notice before
// a device-local band's logo, the picker and its size limit, and what the
// user reads when the change stays on this device. The real logo service
// over an in-memory blob transport, real files through the file dialog fake.

#include "merge_logo_fixture.h"

#include "art/sync/revisioned_blob_protocol.h"
#include "band/band_id_sets.h"
#include "band/band_logo_image.h"
#include "core/errors.h"
#include "screens/band_hub/band_logo_actions.h"
#include "support/run_task.h"
#include "ui/qv_dialog.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the hub's set and remove logo tasks to their end and checks what they leave behind. A test
// seeds bands, transport and sign-in before it opens the hub, then starts a task and pumps events
// until the task is done and the hub is idle. The outcome is read from three places: the message
// line, the band row's `logoRev` and `localLogoRev`, and the calls the transport has recorded.
// Time is moved by hand through `timers`, so a message stays up until a test advances the clock.
const QString kSavedNotSynced = u"Logo saved on this device. Not synced."_s;
const QString kRemovedNotSynced = u"Logo removed on this device. Not synced."_s;

class BandLogoActionsTest : public MergeLogoHubTest {
 protected:
  // "Home" (local) and "Cloud" (active, its document in the transport), led
  // by u1 and joined by u2 as a member; signed in as u1.
  void givenBandsAndHub(bool withService = true) {
    givenLocalBand(kLocal, u"Home"_s);
    givenBand(kCloud, u"Cloud"_s);
    givenMembership(kCloud, u"u1"_s, u"Ann"_s, MembershipRole::Leader);
    givenMembership(kCloud, u"u2"_s, u"Bob"_s, MembershipRole::Member);
    givenActiveBand(kCloud);
    // The cloud document exists but carries no logo revision, so a first logo has somewhere to be
    // published.
    transport->putDocument(u"bands/c1"_s, std::nullopt, u"logoRev"_s);
    useRealBandManager();
    if (withService) useBandLogos(realBandLogos());
    signIns->user = account(u"u1"_s);
    resizeTo(900, 640);
    givenHub();
    // The memberships arrive after the hub has opened; without this wait a check could run before
    // u1 is known as the leader.
    pumpUntil([this] { return hub->state().selectedMemberships.size() == 2; });
  }
  // A picture, padded to `size` bytes when given, picked next.
  void givenPickedPicture(std::optional<qint64> size = std::nullopt) {
    QImage image(40, 20, QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    // The zeros go after the finished PNG, so the picture itself stays intact while the file
    // reaches exactly `size` bytes. `size` must be at least the length of the encoded picture.
    if (size) png.append(QByteArray(*size - png.size(), '\0'));
    files.pickPath = scratch.file(u"logo.png"_s);
    QFile out(files.pickPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(png), png.size());
  }
  // Matching the object name makes this null while some other dialog is on top, so it can be
  // polled until the notice itself has opened.
  QvDialog* notice() const {
    QWidget* dialog = topDialog();
    return dialog && dialog->objectName() == u"device-logo-dialog"_s ? qobject_cast<QvDialog*>(dialog) : nullptr;
  }
  void finish() {
    // Both conditions count: the task must have ended and the hub must have dropped its busy
    // state, and the drain then delivers events still queued.
    pumpUntil([this] { return done() && !hub->busy(); });
    drainEvents();
  }
  // Reads the row afresh on each call, so a second run starts from the revisions the first one
  // left. Meant for the cloud band: a local band would stop at its notice and `finish` would wait
  // for an answer.
  void setLogo(const QString& id) {
    start(hub->runSetBandLogo(bandRow(id)));
    finish();
  }
  // The message shows for 4 s, then goes.
  void expectMessageFor4s(const QString& text) {
    EXPECT_EQ(message(), text);
    // 3999 ms is the last moment the text must still stand; one more makes 4000 and it must be
    // gone. The line is then empty for the next check.
    timers.advance(3999ms);
    EXPECT_EQ(message(), text);
    timers.advance(1ms);
    EXPECT_EQ(message(), QString());
  }
};

TEST_F(BandLogoActionsTest, OnlyALeaderOrAnyoneOnALocalOnlyBandMaySetAndRemoveOnlyWhatIsThere) {
  givenBandsAndHub();
  // Changes a copy, so no stored row is touched. `localLogoRev` reads as follows in the cases: 0
  // is no change here, a positive number a logo set here, and -1 a removal still pending.
  const auto with = [](Band band, std::optional<qint64> published, qint64 local) {
    band.logoRev = published;
    band.localLogoRev = local;
    return band;
  };
  const Band home = bandRow(kLocal);
  const Band cloud = bandRow(kCloud);
  struct Case {
    const char* what;
    QString uid;
    Band band;
    bool switchedOff;
    bool accessLost;
    bool set;
    bool remove;
  };
  // The last two columns are the expected set and remove answers. Published 3 with local 0 can be
  // removed by the leader, but 3 with -1 cannot, as that logo is already on its way out. For the
  // member with sync switched off the published 3 does not count, so setting is allowed while
  // there is nothing to remove.
  const std::vector<Case> cases{
      {"local band, nothing to remove", u"u2"_s, home, false, false, true, false},
      {"local band, a logo set here", u"u2"_s, with(home, std::nullopt, 2), false, false, true, true},
      {"leader, no logo", u"u1"_s, cloud, false, false, true, false},
      {"leader, a published logo", u"u1"_s, with(cloud, 3, 0), false, false, true, true},
      {"leader, its removal pending", u"u1"_s, with(cloud, 3, -1), false, false, true, false},
      {"leader, an unpublished logo", u"u1"_s, with(cloud, std::nullopt, 4), false, false, true, true},
      {"member", u"u2"_s, with(cloud, 3, 0), false, false, false, false},
      {"member, sync switched off", u"u2"_s, with(cloud, 3, 0), true, false, true, false},
      {"leader, access not carried over", u"u1"_s, with(cloud, 3, 0), false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signIns->send(account(c.uid));
    // The cases share one hub, so both switches are written on each pass, back to off as well;
    // otherwise one case's state would leak into the next.
    unsynced->setValue(c.switchedOff ? BandIdSet{kCloud} : BandIdSet{});
    if (c.accessLost)
      carryOver->flag(kCloud);
    else
      carryOver->unflag(kCloud);
    settle();
    EXPECT_EQ(hub->canSetLogo(c.band), c.set);
    EXPECT_EQ(hub->canRemoveLogo(c.band), c.remove);
  }
}

TEST_F(BandLogoActionsTest, WithoutALogoServiceNothingIsOffered) {
  givenBandsAndHub(false);
  // u1 may set a logo on both bands when a service is present, so the refusal here comes from its
  // absence.
  EXPECT_FALSE(hub->canSetLogo(bandRow(kLocal)));
  EXPECT_FALSE(hub->canSetLogo(bandRow(kCloud)));
}

TEST_F(BandLogoActionsTest, ALocalOnlyBandShowsTheNoticeFirstAndACancelledPickerSaysNothing) {
  givenBandsAndHub();
  start(hub->runSetBandLogo(bandRow(kLocal)));
  pumpUntil([this] { return notice() != nullptr; });
  drainEvents();
  EXPECT_EQ(notice()->spec().title, u"Band logo"_s);
  EXPECT_EQ(notice()->spec().confirmLabel, u"Choose image"_s);
  EXPECT_EQ(notice()->spec().cancelLabel, u"Cancel"_s);
  ASSERT_NE(notice()->findChild<QLabel*>(u"device-logo-text"_s), nullptr);
  EXPECT_EQ(notice()->findChild<QLabel*>(u"device-logo-text"_s)->text(), u"Saved on this device only."_s);
  snapshot(u"band_logo_notice"_s);
  key(Qt::Key_Escape);
  finish();
  // Escape at the notice ends the task before the picker. The count adds up over the whole test: 0
  // here, 1 after the cancelled picker, 2 after the cloud band.
  EXPECT_EQ(files.opened(), 0);

  files.answer = FakeFileDialogFacility::Answer::cancel;
  start(hub->runSetBandLogo(bandRow(kLocal)));
  pumpUntil([this] { return notice() != nullptr; });
  key(Qt::Key_Return);
  finish();
  EXPECT_EQ(files.opened(), 1);
  EXPECT_EQ(files.lastTitle(), u"Choose band logo"_s);
  EXPECT_EQ(message(), QString());

  // A cloud band goes straight to the picker.
  start(hub->runSetBandLogo(bandRow(kCloud)));
  EXPECT_EQ(notice(), nullptr);
  finish();
  EXPECT_EQ(files.opened(), 2);
  EXPECT_EQ(message(), QString());
}

TEST_F(BandLogoActionsTest, AFileAbove20MiBIsRefusedAndOneOfExactly20MiBIsTaken) {
  givenBandsAndHub();
  givenPickedPicture(kBandLogoMaxInputBytes + 1);
  setLogo(kCloud);
  EXPECT_EQ(message(), u"Couldn't set band logo. Try again in a moment."_s);
  EXPECT_EQ(bandRow(kCloud).logoRev, std::nullopt);
  EXPECT_EQ(bandRow(kCloud).localLogoRev, 0);
  // The size is refused before anything is sent, so neither the row nor the transport has changed.
  EXPECT_TRUE(transport->calls().isEmpty());

  // Lets the refusal's message run out, so the empty message expected below belongs to the second
  // attempt.
  timers.advance(4s);
  givenPickedPicture(kBandLogoMaxInputBytes);
  setLogo(kCloud);
  EXPECT_EQ(message(), QString());
  EXPECT_TRUE(bandRow(kCloud).logoRev.has_value());
}

TEST_F(BandLogoActionsTest, AChangeLeftOnThisDeviceSaysSoFor4Seconds) {
  const std::vector<std::pair<const char*, std::function<void(InMemoryBlobTransport&)>>> failures{
      {"offline",
       [](InMemoryBlobTransport& t) { t.failNext(u"read"_s, std::make_exception_ptr(StateError(u"unavailable"_s))); }},
      {"denied",
       [](InMemoryBlobTransport& t) {
         // Queued twice so that a second put in the same run is denied too. Both must be used up
         // there, or the leftover would spoil the publishing further down.
         t.failNext(u"put"_s, std::make_exception_ptr(RevisionedBlobDenied(u"unauthorized"_s)));
         t.failNext(u"put"_s, std::make_exception_ptr(RevisionedBlobDenied(u"unauthorized"_s)));
       }},
  };
  givenBandsAndHub();
  givenPickedPicture();
  for (const auto& [what, fail] : failures) {
    SCOPED_TRACE(what);
    fail(*transport);
    setLogo(kCloud);
    // Compared as `string_view` because `==` on two `const char*` would compare addresses, not
    // text.
    if (what == std::string_view("offline")) snapshot(u"band_logo_not_synced"_s);
    expectMessageFor4s(kSavedNotSynced);
  }
  // The logo left pending was never published: removing it only drops it
  // here, without a word.
  ASSERT_GT(bandRow(kCloud).localLogoRev, 0);
  start(hub->runRemoveBandLogo(bandRow(kCloud)));
  finish();
  EXPECT_EQ(bandRow(kCloud).localLogoRev, 0);
  EXPECT_EQ(message(), QString());

  // No failure is queued this time, so the logo is published. The removal that follows therefore
  // has something to take down in the cloud, and its failed read leaves -1 behind.
  setLogo(kCloud);
  ASSERT_TRUE(bandRow(kCloud).logoRev.has_value());
  transport->failNext(u"read"_s, std::make_exception_ptr(StateError(u"unavailable"_s)));
  start(hub->runRemoveBandLogo(bandRow(kCloud)));
  finish();
  expectMessageFor4s(kRemovedNotSynced);
  EXPECT_EQ(bandRow(kCloud).localLogoRev, -1);
  EXPECT_FALSE(hub->canRemoveLogo(bandRow(kCloud)));
}

TEST_F(BandLogoActionsTest, ALocalBandsLogoStaysOnTheDeviceWithoutAWord) {
  givenBandsAndHub();
  givenPickedPicture();
  // Started by hand instead of through `setLogo`, because the notice has to be answered before the
  // task can finish.
  start(hub->runSetBandLogo(bandRow(kLocal)));
  pumpUntil([this] { return notice() != nullptr; });
  key(Qt::Key_Return);
  finish();
  EXPECT_GT(bandRow(kLocal).localLogoRev, 0);
  EXPECT_EQ(message(), QString());
  EXPECT_TRUE(transport->calls().isEmpty());
}

}  // namespace
