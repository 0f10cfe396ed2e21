#pragma once

// The sheet that offers to move the device-local band's songs, setlists
// and notes into a cloud band the user manages: which band (pills when
// there are two or more), how many songs already have a match there, and
// "Keep separate". The confirm key is Y, honoured only from 400 ms after
// the sheet opened, so a key held from before never merges; Enter does
// not confirm it.
//
// Thread: the UI thread.

#include "band/local_band_merge_offer.h"
#include "keyboard/one_shot_timers.h"
#include "records/band.h"
#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class QLabel;

namespace qv {

class ChoicePill;

inline constexpr std::chrono::milliseconds kLocalBandMergeConsentDelay{400};

struct LocalBandMergeSheetInputs {
  LocalBandMergeOffer offer;
  // The target chosen first when it is one of the offer's.
  std::optional<QString> activeBandId;
  // The Y delay; null: the system's.
  OneShotTimers* timers = nullptr;
};

// The target's name, followed by " (shared)" when it is named like the
// local band (trimmed, ignoring case).
QString localBandMergeTargetLabel(const Band& target, const Band& localBand);

class LocalBandMergeSheet : public QvDialog {
  Q_OBJECT
 public:
  LocalBandMergeSheet(LocalBandMergeSheetInputs inputs, DialogCloser<Band> closer);

  const Band& target() const { return target_; }
  // One per target band when there are two or more, else none.
  const QList<ChoicePill*>& pills() const { return pills_; }
  // Hidden (its box) while the target has no matching song.
  QLabel* matchLabel() const { return match_; }
  bool matchShown() const;
  void chooseTarget(const Band& band);

 private:
  QvDialogSpec specFor(QWidget* content);
  void refresh();

  LocalBandMergeSheetInputs inputs_;
  DialogCloser<Band> closer_;
  Band target_;
  QList<ChoicePill*> pills_;
  QWidget* matchBox_ = nullptr;
  QLabel* match_ = nullptr;
};

// Shows the sheet above `context`; the chosen target band, or none for
// "Keep separate", Esc or a click outside.
QCoro::Task<std::optional<Band>> showLocalBandMergeSheet(QWidget* context, std::optional<QString> activeBandId,
                                                         LocalBandMergeOffer offer, OneShotTimers* timers = nullptr);

}  // namespace qv
