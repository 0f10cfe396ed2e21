// The Sync & invite card's door: its buttons, the spinner while busy and
// the merge offer or its refusal.

#include "band_hub_fixture.h"

#include "screens/band_hub/gated_invite_door.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/button_style.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/section_card.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// Puts a door inside a section card on a page of its own, without a band or a hub, so each test
// sets the door's state through its inputs alone.
class GatedInviteDoorTest : public BandHubTest {
 public:
  static void SetUpTestSuite() { installThemeButtonStyle(); }
  GatedInviteDoor* show(GatedInviteDoorInputs inputs, int width = 480) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 20);
    auto* door = new GatedInviteDoor(std::move(inputs), page);
    SectionCardOptions options;
    options.title = QStringLiteral("Sync & invite");
    column->addWidget(new SectionCard(std::move(options), door));
    // The stretch takes the spare height, so the card keeps its natural height at the top of the
    // page.
    column->addStretch(1);
    navigator->push(page);
    resizeTo(width, 400);
    // Lets the pending layout run, so that positions read by a test, such as the buttons' y(), are
    // final.
    drainEvents();
    return door;
  }
  QStringList labels(QWidget* root) const {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }
};

TEST_F(GatedInviteDoorTest, OffersInviteAndMergeAndRunsEach) {
  int invites = 0;
  int merges = 0;
  GatedInviteDoor* door = show({.offerMerge = true, .onInvite = [&] { ++invites; }, .onMerge = [&] { ++merges; }});
  snapshot(QStringLiteral("sync_invite_card_merge"));
  auto* invite = door->findChild<QPushButton*>(QStringLiteral("band-sync-invite"));
  auto* merge = door->findChild<QPushButton*>(QStringLiteral("band-merge-into"));
  ASSERT_TRUE(invite && merge);
  EXPECT_EQ(invite->text(), QStringLiteral("Sync && invite...")) << "shows one ampersand, no mnemonic";
  EXPECT_EQ(merge->text(), QStringLiteral("Merge into a band..."));
  EXPECT_EQ(merge->y(), invite->y()) << "one row while both fit";
  invite->click();
  merge->click();
  EXPECT_EQ(invites, 1);
  EXPECT_EQ(merges, 1);
  // The whole list is compared, so this also shows that no refusal text appears while merging is
  // on offer.
  EXPECT_EQ(labels(door), QStringList{QStringLiteral("Your other devices, and your bandmates.")});
}

TEST_F(GatedInviteDoorTest, BusyShowsTheSpinnerAndDisablesBothAndBlockedMergeExplainsWhy) {
  GatedInviteDoor* door = show({.busy = true, .offerMerge = true});
  EXPECT_FALSE(door->findChild<QPushButton*>(QStringLiteral("band-sync-invite"))->isEnabled());
  EXPECT_FALSE(door->findChild<QPushButton*>(QStringLiteral("band-merge-into"))->isEnabled());
  EXPECT_NE(door->findChild<BusyIndicator*>(QStringLiteral("band-sync-invite-spinner")), nullptr);
  snapshot(QStringLiteral("sync_invite_card_busy"));
  // The busy page is closed before the next is shown; `door` must not be used again until it is
  // reassigned below.
  navigator->pop();
  drainEvents();

  // Blocked without an offer: the merge button is left out altogether, not merely disabled as in
  // the busy state, and a second label gives the reason.
  door = show({.mergeBlocked = true}, 330);
  EXPECT_EQ(door->findChild<QPushButton*>(QStringLiteral("band-merge-into")), nullptr);
  // Searched by type without a name, so no spinner of any kind may be there once `busy` is off.
  EXPECT_EQ(door->findChild<BusyIndicator*>(), nullptr);
  EXPECT_EQ(labels(door), (QStringList{QStringLiteral("Your other devices, and your bandmates."),
                                       QStringLiteral("On this device only - ask your band leader for edit access "
                                                      "to merge.")}));
  snapshot(QStringLiteral("sync_invite_card_blocked"));
}

}  // namespace
}  // namespace qv::test
