#pragma once

// The band hub: the page titled "Band Hub" that lists the bands of this
// device, shows the picked band's details beside the list from 720 px (on
// a page of its own below), switches the active band and reaches the band
// and account actions. Each opening builds a new screen.
//
// Layouts (chosen at every layout of the body):
//   progress   before the band list first arrived
//   bandless   the list arrived empty: "No bands on this device" and "+"
//   two-pane   width >= 720: list pane 320 wide, a 1-wide divider, detail
//   narrow     width < 720: the list, or the picked band's detail page
// The narrow detail page opens with Right or a row's details button and
// closes with Left, Esc, the back button, or the layout turning two-pane.
//
// Thread: the UI thread. Every step after a frame, an await or from a
// listener checks that the screen is still there first.

#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "band/band_roles.h"
#include "records/band.h"
#include "records/membership.h"
#include "screens/band_hub/band_hub_commands.h"
#include "screens/band_hub/band_hub_runner.h"
#include "screens/band_hub/hub_sign_in.h"
#include "ui/band_screen.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace qv {

class BandListPane;
class FocusNode;
class OneShotTimer;
class OneShotTimers;
class ScreenShortcuts;
class StartOtherBandNudge;
class Subscription;
struct MemberCallbacks;
struct BandRowFacts;

namespace detail {
class AccountStrip;
}

// How wide the hub's body must be for two panes.
inline constexpr int kBandHubTwoPaneWidth = 720;
inline constexpr int kBandHubListPaneWidth = 320;
// Two taps on one row at most this far apart switch to its band.
inline constexpr qint64 kBandHubDoubleTapMs = 300;

namespace detail {

// The hub's screen state; the later hub parts add their members here.
struct BandScreenState {
  bool inviting = false;
  bool twoPane = true;
  bool narrowDetailOpen = false;
  std::optional<QString> selectedBandId;
  // The band list as shown; bandsArrived once the stream gave one.
  QList<Band> bands;
  bool bandsArrived = false;
  QList<Membership> selectedMemberships;
  std::optional<AuthUser> user;
  std::shared_ptr<RemoteMemberStore> memberStore;
  QString ownNameKey;
  bool initialHighlightPlaced = false;
  std::optional<int> lastTapIndex;
  std::optional<qint64> lastTapMs;
  // The band whose memberships are watched now; none before the first.
  std::optional<QString> membershipsBandId;
  bool membershipsWatched = false;

  // Sign-in (hub_sign_in.h): a run (or the re-authentication wait) is in
  // progress, its attempt and the attempt's phase.
  bool signInBusy = false;
  QPointer<SignInCancellation> signInCancellation;
  SignInPhase signInPhase = SignInPhase::browserWait;
  // The wait is a re-authentication before an account deletion.
  bool reauthWaiting = false;
  // The last failure, shown by the account strip until the next run.
  std::optional<QString> signInError;
  std::optional<QString> signInErrorDetails;
  bool signInTimedOut = false;
  std::optional<PendingEmailCode> pendingEmailCode;
  bool emailCodeResendReady = false;
  // The sign-in popover's consent box.
  bool marketingOptIn = false;
  bool inviteSignInOpen = false;
  // The running sign-in changed the identity: the sync hold starts when
  // it ends, and then keeps the band's transient errors from showing.
  bool syncHoldPending = false;
  bool syncHold = false;
  int syncHoldErrorEntries = 0;
};

}  // namespace detail

// The bands sorted by lower-case name (stable: equal names keep the
// repository's order), the active band moved first.
QList<Band> bandHubOrder(QList<Band> bands, const std::optional<QString>& activeBandId);
// The band shown: the picked one when present, else the active one, else
// the first; none for an empty list.
std::optional<Band> bandHubSelected(const QList<Band>& bands, const std::optional<QString>& pickedId,
                                    const std::optional<QString>& activeBandId);
// "1 week", "0 weeks", "3 days".
QString bandHubPlural(qint64 count, const QString& noun);

class BandScreen : public QWidget {
  Q_OBJECT
 public:
  // `actions` start the hub's flows that come with later work; an absent
  // one does nothing. `timers` (the system's when null) time the list.
  explicit BandScreen(BandScreenInputs inputs, BandHubActions actions = {}, OneShotTimers* timers = nullptr,
                      QWidget* parent = nullptr);
  ~BandScreen() override;

  const detail::BandScreenState& state() const { return state_; }
  const BandScreenInputs& inputs() const { return inputs_; }
  BandHubRunner& runner() { return runner_; }
  bool busy() const { return runner_.busy(); }
  // The join code handed in by a link; it was taken from the pending code.
  const std::optional<QString>& initialJoinCode() const { return inputs_.pendingJoinCode; }

  std::optional<Band> selectedBand() const;
  bool erasedUpstream(const std::optional<Band>& band) const;
  bool deletedByManager(const std::optional<Band>& band) const;
  bool goneUpstream(const std::optional<Band>& band) const;
  bool isMemberDevice() const;
  std::vector<Command> commands();

  // Sign-in (hub_sign_in.cpp). A step yields the signed-in user of one
  // attempt, moving its cancellation through the phases.
  using SignInStep = std::function<QCoro::Task<AuthUser>(SignInCancellation* cancellation)>;
  // One run; nothing while one runs. Never fails: the failure is shown.
  QCoro::Task<> runSignIn(SignInStep step, bool offerMerge = true, bool recordMarketingConsent = false,
                          QString address = QString());
  QCoro::Task<> signInWithGoogle(bool offerMerge = true);
  QCoro::Task<> signInWithApple(bool offerMerge = true);
  QCoro::Task<> linkGoogle(bool offerMerge);
  QCoro::Task<> linkApple(bool offerMerge);
  // Links when anyone (a guest too) is signed in, else signs in; both
  // without the merge offer. E-mail: nothing, the code already ran.
  QCoro::Task<> runChosenProvider(detail::SignInProvider provider);
  // Cancels the running attempt (not while submitting), else drops a
  // pending code.
  void cancelSignIn();
  void signOut();
  void setMarketingOptIn(bool value);

  // The e-mail code (hub_email_code.cpp). The dialog's answer is the
  // address the code went to.
  QCoro::Task<std::optional<QString>> openEmailCodeDialog(QWidget* context, bool upgrade);
  // Sends a code and makes it the pending one; failures reach the caller.
  QCoro::Task<> sendEmailCode(QString address, bool upgrade);
  void armEmailCodeResendTimer();
  QCoro::Task<> resendEmailCode();
  QCoro::Task<> verifyEmailCode(QString code);
  void cancelEmailCode();
  QCoro::Task<detail::EmailCodeVerdict> verifySignInEmailCode(QString code, QString address, bool upgrade);

  // The guest upgrade chooser (hub_upgrade_chooser.cpp), opened below
  // `context` (the whole hub from a command).
  QCoro::Task<> openUpgradeChooser(QWidget* context, bool offerMerge = true);
  QCoro::Task<std::optional<detail::SignInProvider>> pickSignInProvider(QWidget* context);

  // The own name and the prompt before a band is synced and invited
  // (hub_invite_prompt.cpp).
  QCoro::Task<ResolvedOwnName> resolveOwnName(std::optional<QString> bandId);
  QCoro::Task<std::optional<detail::InviteSignInResult>> promptInviteSignIn(QWidget* context, Band band);

  // The Sign in button's keys: list keys move the band list and take the
  // focus there. True when handled.
  bool handleSignInDoorKey(const QKeyEvent& event);
  FocusNode* signInDoorFocus() const { return signInDoor_; }
  // The strip at the top of the list layouts, or null.
  detail::AccountStrip* accountStrip() const;

  // The list pane now, or null (bandless, progress, detail page).
  BandListPane* listPane() const;
  FocusNode* listFocus() const { return listFocus_; }
  FocusNode* detailFocus() const { return detailFocus_; }
  ScreenShortcuts* shortcuts() const { return shortcuts_; }
  StartOtherBandNudge* nudge() const { return nudge_; }

  void switchTo(Band band);
  void openNarrowDetail();
  void closeNarrowDetail();
  void onRowTap(int index);

  // Members (hub_members.cpp): the Members and Activity cards of `band`
  // from the hub's state, given the hub's member operations and whether the
  // band may sync on this version.
  QWidget* buildMembersSection(const Band& band, MemberCallbacks callbacks, bool bandSyncing);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void afterFrame(std::function<void(BandScreen&)> step);
  void bandsArrived(const QList<Band>& bands);
  void watchMembershipsOf(const std::optional<Band>& band);
  void membershipsArrived(const QList<Membership>& memberships);
  void rememberOwnRow();
  void onActiveBandChanged();
  void relayout();
  void rebuild();
  void rebuildTopBar();
  void rebuildBody();
  QWidget* buildProgress();
  QWidget* buildBandless();
  QWidget* buildListPane();
  QWidget* buildTwoPane();
  QWidget* buildNarrow();
  QWidget* buildDetailPane(const Band& band);
  QWidget* buildDetailPage(const Band& band);
  void refreshDetailPane();
  void pick(int index);
  BandRowFacts rowFactsOf(const Band& band) const;
  BandHubCommandFacts commandFacts() const;
  void registerShortcuts();
  void restoreListFocus();
  void syncListSelectionToSelectedBand();
  bool detailPageShows() const;
  QCoro::Task<> switchToBand(Band band);
  QCoro::Task<> joinFromLink(QString code);
  void stopReferenceAudio();
  QCoro::Task<> startCloudBootstrap();
  // The body with the nudge row under it when the nudge shows.
  QWidget* withNudge(QWidget* body);
  // The narrow layout gives the whole hub to the strip.
  bool stripOwnsHub() const;
  // Redraws what the sign-in state shows; the whole hub only when the
  // narrow layout gives itself to the strip or takes itself back.
  void refreshSignIn();
  // Esc and back cancel the sign-in (a run, or a pending code).
  bool signInCancels() const;
  void wireSignInActions();
  QCoro::Task<> openEmailPreferences();
  void refreshAccountStrip();
  // `address`: the e-mail a code went to, kept out of the details.
  void recordSignInFailure(std::exception_ptr failure, const QString& address);
  void startSyncHold();

  BandScreenInputs inputs_;
  BandHubActions actions_;
  OneShotTimers* timers_;
  detail::BandScreenState state_;
  BandHubRunner runner_;
  FocusNode* listFocus_;
  FocusNode* detailFocus_;
  FocusNode* signInDoor_;
  StartOtherBandNudge* nudge_;
  QWidget* content_ = nullptr;
  QWidget* topBar_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  ScreenShortcuts* shortcuts_ = nullptr;
  QPointer<BandListPane> listPane_;
  // The two-pane layout's detail side, refilled when the pick changes.
  QPointer<QWidget> detailHost_;
  // Picks that the list reports while the hub builds it are its own.
  bool buildingPane_ = false;
  QObject* membershipsOwner_ = nullptr;
  // What the body was built for, so a resize within one layout keeps it.
  std::optional<QString> builtLayout_;
  // Above the body in the list layouts; kept across rebuilds, so that a
  // typed code and the focus stay.
  QWidget* stripHost_ = nullptr;
  detail::AccountStrip* strip_ = nullptr;
  std::unique_ptr<OneShotTimer> emailCodeResendTimer_;
  std::unique_ptr<OneShotTimer> syncHoldTimer_;
};

}  // namespace qv
