/*
 * Turns the sync controller's state into one line of icon, text, tooltip and an optional Retry
 * button. syncStatusLook makes the decisions from its arguments alone, and SyncStatusRow applies
 * the result to its widgets. The controller's two signals and the end of the constructor lead to
 * refresh(), which reads the whole state afresh, so the signals need to carry no data.
 */
#include "ui/sync_status_row.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_look.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <cmath>

namespace qv {

SyncStatusLook syncStatusLook(SyncPhase phase, bool offline, bool hold, const std::optional<QString>& lastError,
                              const std::optional<QDateTime>& lastSyncedAt, bool canRetry,
                              const std::function<QString(const QDateTime&)>& clock) {
  SyncStatusLook look;
  SyncPhase shown = phase;
  // Remembered separately because the offline rule below would otherwise turn the substituted
  // syncing into offline. With phase error, hold and offline all set, the row shows syncing.
  const bool held = hold && phase == SyncPhase::error;
  if (held) shown = SyncPhase::syncing;
  // Offline replaces idle and syncing alone: an error that is not held, or a pause, stays visible
  // without a connection, and so does its Retry.
  if (offline && !held && (shown == SyncPhase::idle || shown == SyncPhase::syncing)) shown = SyncPhase::offline;
  look.shown = shown;
  switch (shown) {
    case SyncPhase::idle:
      look.text =
          lastSyncedAt ? QStringLiteral("Up to date · synced ") + clock(*lastSyncedAt) : QStringLiteral("Up to date");
      look.tooltip = QStringLiteral("Songs sync with your band while signed in");
      break;
    case SyncPhase::syncing:
      look.text = QStringLiteral("Syncing...");
      look.tooltip = QStringLiteral("Sync in progress");
      break;
    case SyncPhase::offline:
      look.text = QStringLiteral("Offline - will sync when you're back online");
      look.tooltip = QStringLiteral(
          "This device isn't reaching your band right now. Your edits are saved here and sent as soon as it "
          "reconnects.");
      break;
    case SyncPhase::error:
      look.text = QStringLiteral("Sync error");
      // The fallback covers a missing error; an empty string that is present is used as it is.
      look.tooltip = lastError.value_or(
          QStringLiteral("Sync did not finish. Your changes are safe on this device and Quorvella keeps retrying."));
      look.errorColour = true;
      break;
    case SyncPhase::paused:
      look.text = QStringLiteral("Cloud paused");
      look.tooltip = QStringLiteral(
          "Quorvella crashed twice while connecting to the cloud, so sync and backup are paused until you retry. "
          "Everything is safe on this device.");
      look.errorColour = true;
      break;
  }
  // Tests the shown phase and not the given one, so a held error offers no Retry.
  look.retry = canRetry && (shown == SyncPhase::error || shown == SyncPhase::paused);
  return look;
}

QString syncStatusClock(const QDateTime& time) {
  return QLocale().toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

SyncStatusRow::SyncStatusRow(SyncStatusController* status, std::function<void()> retry, bool hold, QWidget* parent)
    : QWidget(parent), status_(status), onRetry_(std::move(retry)), hold_(hold) {
  setObjectName(QStringLiteral("sync-status-row"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  icon_ = new IconView(ViewIcon::cloudSync, 14);
  text_ = plainLabel(QString());
  text_->setObjectName(QStringLiteral("sync-status-text"));
  text_->setWordWrap(true);
  retry_ = new TextButton(QStringLiteral("Retry"));
  retry_->setObjectName(QStringLiteral("sync-status-retry"));
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (onRetry_) onRetry_();
  });
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 1);
  row->addWidget(retry_, 0, Qt::AlignVCenter);
  if (status_) {
    connect(status_, &SyncStatusController::changed, this, [this] { refresh(); });
    connect(status_, &SyncStatusController::offlineChanged, this, [this] { refresh(); });
  }
  // Fills the widgets for the first time; until a signal arrives nothing else would.
  refresh();
}

void SyncStatusRow::refresh() {
  // The QPointer turns null once the controller is destroyed; the row then keeps its last look.
  if (!status_) return;
  // Passing whether a callback exists keeps Retry hidden when a click could do nothing.
  look_ = syncStatusLook(status_->phase(), status_->offline(), hold_, status_->lastError(), status_->lastSyncedAt(),
                         bool(onRetry_), &syncStatusClock);
  const AppTheme& theme = themeForPainting(this);
  const QColor colour = look_.errorColour ? theme.scheme.error : theme.scheme.onSurfaceVariant;
  icon_->setIcon(look_.shown == SyncPhase::idle || look_.shown == SyncPhase::syncing ? ViewIcon::cloudSync
                 : look_.shown == SyncPhase::offline                                 ? ViewIcon::searchOff
                                                                                     : ViewIcon::block);
  icon_->setColor(colour);
  text_->setText(look_.text);
  applyTextStyle(text_, TextStyle{.size = 12, .color = colour});
  // Caps the wrapped text at two lines. It must follow applyTextStyle, since the height comes from
  // the label's current font: a line height of 14.6 gives 29.2, rounded up to 30.
  text_->setMaximumHeight(static_cast<int>(std::ceil(2 * QFontMetricsF(text_->font()).height())));
  retry_->setFont(TextStyle{.size = 12, .color = {}}.font(font()));
  retry_->setVisible(look_.retry);
  setShortcutTooltip(this, {.message = look_.tooltip});
}

}  // namespace qv
