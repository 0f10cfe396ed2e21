#pragma once

// The band hub's detail pane: one band's header (logo, name, status line,
// counts, "Current band", its action menu), "Switch to this band" for a
// band that is not current, and the one section that fits the band's
// state. The pane holds no state; the hub builds a new one at every
// redraw. The sections are built by the hub and handed in as builders.
//
// Thread: the UI thread.

#include "records/band.h"
#include "screens/band_hub/band_status_line.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class BandManager;
class ClampedLabel;
class MinVersionGate;
class Repositories;
class SyncStatusController;
class UnsyncedBandsController;

inline constexpr int kBandDetailMaxWidth = 720;
inline constexpr qreal kBandDetailLogoSize = 56;

// The band is device-local or its sync is off (the band manager's own
// answer).
bool bandDetailIsLocalOnly(const BandManager& manager, const Band& band);
// Whether the band may be renamed from the pane: always when local-only;
// otherwise never on a member device, after a lost access or with sync
// off, and else unless its manager deleted it.
bool bandDetailCanRename(bool localOnly, bool memberDevice, bool accessLost, bool syncOff, bool deletedByManager);

// "Set band logo" while the band's logo removal is pending here or no logo
// is known; "Replace band logo" when one is published or kept here.
QString bandLogoChangeLabel(const Band& band);

// The song and setlist counts of a band.
struct BandCounts {
  qint64 songs = 0;
  qint64 setlists = 0;
  friend bool operator==(const BandCounts&, const BandCounts&) = default;
};

// "1 song · 3 setlists" once both counts of the band arrived; a single
// space before that, so the line keeps its height.
class BandCountsLine : public QWidget {
  Q_OBJECT
 public:
  // `known`: the counts the line last showed for this band, shown until
  // the watches answer.
  BandCountsLine(std::shared_ptr<const Repositories> repositories, QString bandId,
                 std::optional<BandCounts> known = std::nullopt, QWidget* parent = nullptr);

  // Another band or repositories: both counts are forgotten and watched
  // anew.
  void setBand(std::shared_ptr<const Repositories> repositories, QString bandId);
  QString text() const;
  std::optional<BandCounts> counts() const;

 private:
  void watch();
  void refresh();

  std::shared_ptr<const Repositories> repositories_;
  QString bandId_;
  std::optional<qint64> songs_;
  std::optional<qint64> setlists_;
  QObject* watches_ = nullptr;
  ClampedLabel* label_;
};

// What the pane shows of its band, as values: two panes built for equal
// facts (and equal sections) look the same.
struct BandDetailPaneFacts {
  Band band;
  bool twoPane = true;
  bool current = false;
  // The hub's runner, a sign-in or the invite flow is running.
  bool busy = false;
  bool syncOff = false;
  bool accessLost = false;
  bool erased = false;
  bool deletedByManager = false;
  std::optional<QString> managerName;
  bool lastSyncFailed = false;
  // Given only for the current cloud band; must outlive the pane.
  SyncStatusController* syncStatus = nullptr;
  bool syncHold = false;
  bool signedIn = false;
  bool canReSync = false;
  bool pendingContributor = false;
  friend bool operator==(const BandDetailPaneFacts&, const BandDetailPaneFacts&) = default;
};

struct BandDetailPaneInputs : BandDetailPaneFacts {
  std::shared_ptr<const Repositories> repositories;
  MinVersionGate* versionGate = nullptr;
  QString downloadPage;
  // What the counts line showed for this band in the pane built before.
  std::optional<BandCounts> knownCounts;
  // The scroll offset of the pane built before for this band.
  int scrollOffset = 0;

  std::function<void()> onSwitch;
  std::function<void()> onReSync;
  // Given only when the logo may be set (and removed) here.
  std::function<void()> onSetLogo;
  std::function<void()> onRemoveLogo;

  // The sections and the action menu, built by the hub; an empty builder
  // shows nothing in its place.
  std::function<QWidget*()> inviteSection;
  std::function<QWidget*()> gatedInviteDoor;
  std::function<QWidget*()> rejoinSection;
  std::function<QWidget*()> contributorPrompt;
  std::function<QWidget*()> manageMenu;
};

// Which section the pane shows below the header.
enum class BandDetailSection { syncAndInvite, none, rejoin, invite };

BandDetailSection bandDetailSection(const BandDetailPaneInputs& inputs);

class BandDetailPane : public QScrollArea {
  Q_OBJECT
 public:
  explicit BandDetailPane(BandDetailPaneInputs inputs, QWidget* parent = nullptr);

  const Band& band() const { return inputs_.band; }
  BandDetailSection section() const { return section_; }
  BandStatusLine* statusLine() const { return status_; }
  BandCountsLine* countsLine() const { return counts_; }
  // "Switch to this band", or null for the current band.
  QWidget* switchButton() const { return switch_; }

 private:
  QWidget* header(QWidget* parent);
  QWidget* logo(QWidget* parent);
  QWidget* buildSection();

  BandDetailPaneInputs inputs_;
  BandDetailSection section_;
  BandStatusLine* status_ = nullptr;
  BandCountsLine* counts_ = nullptr;
  QWidget* switch_ = nullptr;
};

}  // namespace qv
