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
#include "records/band.h"
#include "records/membership.h"
#include "screens/band_hub/band_hub_commands.h"
#include "screens/band_hub/band_hub_runner.h"
#include "ui/band_screen.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace qv {

class BandListPane;
class FocusNode;
class OneShotTimers;
class ScreenShortcuts;
class StartOtherBandNudge;
class Subscription;
struct BandRowFacts;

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

  BandScreenInputs inputs_;
  BandHubActions actions_;
  OneShotTimers* timers_;
  detail::BandScreenState state_;
  BandHubRunner runner_;
  FocusNode* listFocus_;
  FocusNode* detailFocus_;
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
};

}  // namespace qv
