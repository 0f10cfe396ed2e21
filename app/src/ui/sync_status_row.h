#pragma once

// The current cloud band's sync line in the hub's detail pane: an icon, a
// text, a tooltip with the explanation, the last sync time and "Retry"
// once sync stopped. It redraws on every change of the controller and of
// its offline flag.
//
// Thread: the UI thread.

#include "sync/sync_status_controller.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace qv {

class IconView;
class TextButton;

// What the row shows for a phase, an error text and the offline flag.
struct SyncStatusLook {
  SyncPhase shown = SyncPhase::idle;
  QString text;
  QString tooltip;
  bool errorColour = false;
  bool retry = false;
  friend bool operator==(const SyncStatusLook&, const SyncStatusLook&) = default;
};

// The shown phase and its texts. `hold` shows an error as syncing;
// `clock` formats the last sync time (a local time of day).
SyncStatusLook syncStatusLook(SyncPhase phase, bool offline, bool hold, const std::optional<QString>& lastError,
                              const std::optional<QDateTime>& lastSyncedAt, bool canRetry,
                              const std::function<QString(const QDateTime&)>& clock);

// The local hour and minute of `time` as the locale writes a time of day.
QString syncStatusClock(const QDateTime& time);

class SyncStatusRow : public QWidget {
  Q_OBJECT
 public:
  // `status` must outlive the row; `retry` may be empty.
  SyncStatusRow(SyncStatusController* status, std::function<void()> retry, bool hold, QWidget* parent = nullptr);

  const SyncStatusLook& look() const { return look_; }
  QLabel* textLabel() const { return text_; }
  // The "Retry" button, hidden unless shown.
  TextButton* retryButton() const { return retry_; }

 private:
  void refresh();

  QPointer<SyncStatusController> status_;
  std::function<void()> onRetry_;
  bool hold_;
  SyncStatusLook look_;
  IconView* icon_;
  QLabel* text_;
  TextButton* retry_;
};

}  // namespace qv
