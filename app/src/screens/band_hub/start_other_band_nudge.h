#pragma once

// The hub's one-line nudge to a signed-in user whose bands on this device
// are all cloud bands led by others: start a band of your own. Dismissed
// for good through the setting "start_other_band_nudge_dismissed".
//
// Eligibility is recomputed only when the uid or the bands with their
// server-backed flags change (the key), or when forced; an answer for an
// older key is dropped. Shown changes wait for the frame.
//
// Thread: the UI thread; the leader read and the dismissal read re-check
// that the hub is still there.

#include "auth/auth_service.h"
#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class FocusNode;
class Repositories;

inline constexpr char16_t kStartOtherBandNudgeDismissedKey[] = u"start_other_band_nudge_dismissed";

// None without a user; else uid + "|" + the bands as id ":" server-backed
// ("true"/"false") joined by ",".
std::optional<QString> startOtherBandNudgeKey(const std::optional<AuthUser>& user, const QList<Band>& bands);

class StartOtherBandNudge : public QObject {
  Q_OBJECT
 public:
  // `hub` owns the nudge; `changed` runs (after the frame) when whether it
  // shows changed.
  StartOtherBandNudge(QWidget* hub, std::shared_ptr<const Repositories> repositories, std::function<void()> changed);

  // Reads the stored dismissal (once, at the hub's start).
  void loadDismissed();
  void maybeRecompute(const std::optional<AuthUser>& user, const QList<Band>& bands);
  void forceRecompute(const std::optional<AuthUser>& user, const QList<Band>& bands);
  void dismiss();

  bool eligible() const { return eligible_; }
  // Not yet read: none.
  const std::optional<bool>& dismissed() const { return dismissed_; }
  bool shows() const { return eligible_ && dismissed_ == false; }
  FocusNode* focusNode() const { return focus_; }

  // The row: the groups icon, the text, the dismiss button. `onStart` runs
  // on tap, Enter or Space (absent while the hub is busy).
  QWidget* buildRow(std::function<void()> onStart);

 private:
  QCoro::Task<> readDismissed();
  QCoro::Task<> recompute(QString uid, QList<Band> bands, QString key);
  void setEligible(bool value);

  QPointer<QWidget> hub_;
  std::shared_ptr<const Repositories> repositories_;
  std::function<void()> changed_;
  bool eligible_ = false;
  std::optional<bool> dismissed_;
  std::optional<QString> key_;
  bool keyRead_ = false;
  bool reclaimFocus_ = false;
  FocusNode* focus_;
};

}  // namespace qv
