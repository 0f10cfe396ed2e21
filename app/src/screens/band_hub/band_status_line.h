#pragma once

// The status line of the band detail pane: the first rule that holds for
// the band decides what it says, from a version too old to sync down to
// the live sync status row of the current cloud band.
//
// Thread: the UI thread.

#include "records/band.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class ClampedLabel;
enum class DetailGlyph;
class MinVersionGate;
class Repositories;
class SyncStatusController;

// The rules in the order they are tried.
enum class BandStatusRule {
  versionGated,
  erased,
  deletedByManager,
  accessLost,
  syncOff,
  deviceLocal,
  syncError,
  cloudBand,
  signedOut,
  syncRow,
};

struct BandStatusFacts {
  bool serverBacked = false;
  // This version can no longer sync.
  bool belowMinimumVersion = false;
  bool erased = false;
  bool deletedByManager = false;
  bool accessLost = false;
  bool syncOff = false;
  // A sync status controller is given: the band is current and a cloud band.
  bool hasSyncStatus = false;
  bool lastSyncFailed = false;
  bool signedIn = false;
};

BandStatusRule bandStatusRule(const BandStatusFacts& facts);

// The text of a rule that shows one (all but syncRow). `localDebt`: the
// band holds changes not yet sent (signedOut only).
QString bandStatusText(BandStatusRule rule, const QString& bandName, const std::optional<QString>& managerName,
                       bool localDebt = false);

struct BandStatusLineInputs {
  Band band;
  BandStatusFacts facts;
  std::optional<QString> managerName;
  bool twoPane = true;
  // Watched for unsent changes while signed out; may be null.
  std::shared_ptr<const Repositories> repositories;
  // Read at every change; null: this version may sync.
  MinVersionGate* versionGate = nullptr;
  // Must outlive the line; null unless facts.hasSyncStatus.
  SyncStatusController* syncStatus = nullptr;
  // The status row's "Retry"; empty: none.
  std::function<void()> retry;
  bool syncHold = false;
  // Opened by "Update".
  QString downloadPage;
};

class BandStatusLine : public QWidget {
  Q_OBJECT
 public:
  explicit BandStatusLine(BandStatusLineInputs inputs, QWidget* parent = nullptr);

  BandStatusRule rule() const { return rule_; }
  // The text shown; empty while the sync status row shows.
  QString text() const;
  bool showsErrorColour() const { return errorColour_; }

 private:
  void rebuild();
  // `maxLines` none: 4 in the two-pane layout, unlimited in the other.
  QWidget* plainStatus(DetailGlyph glyph, const QString& text, bool error, std::optional<int> maxLines = {});
  QWidget* versionGated();
  void watchLocalDebt();

  BandStatusLineInputs inputs_;
  BandStatusRule rule_ = BandStatusRule::syncRow;
  bool localDebt_ = false;
  bool debtWatched_ = false;
  bool errorColour_ = false;
  QPointer<QWidget> content_;
  QPointer<ClampedLabel> label_;
};

}  // namespace qv
