#pragma once

// The two views that tell the user a newer release exists, both fed by
// UpdateCheckController: the update-available dialog, shown once per
// launch while it is due, and the download icon of the top bar, shown for
// as long as a newer version is known. Both open the maker's download page
// in the browser; neither shows a failure other than the launcher's own
// message.
//
// Thread: the UI thread.

#include "repositories/settings_repository.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/foundation/scope.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace qv {

// The body text of the dialog.
QString updateAvailableText(const QString& latest, const QString& current);

// Shows the dialog ("update-available-dialog") over the navigator nearest
// `context`: "Download" (Enter) opens `downloadPage` and closes it, "Later"
// (Esc), Esc and a click outside close it. Ends once it has closed and the
// outcome is recorded: ticked, the dismissal at `current` is written
// (UpdateCheckController::dismiss); else the pending dialog is only
// cleared. Throws StateError when no navigator stands above `context`, and
// the settings' write error.
QCoro::Task<> showUpdateAvailableDialog(QWidget* context, QString current, QString latest,
                                        std::shared_ptr<const SettingsRepository> settings, QString downloadPage);

// The top-bar download icon ("update-indicator"): absent, taking no space,
// while no newer version is known; else a top-bar icon button with the
// tooltip "Update available - v" + the version, which opens `downloadPage`
// (when empty, the page of the nearest UpdateDownloadPageScope).
// Follows UpdateCheckController as it notifies.
class UpdateIndicatorIcon : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateIndicatorIcon(QString downloadPage, QWidget* parent = nullptr);

  // The button while one shows, else null.
  QAbstractButton* button() const { return button_; }

 private:
  void rebuild();

  QString downloadPage_;
  QPointer<QAbstractButton> button_;
};

// The download page for the update indicators of the views below: the root
// view knows it, the screens that show the indicator do not.
class UpdateDownloadPageScope : public Scope {
  Q_OBJECT
 public:
  UpdateDownloadPageScope(QString page, QWidget* host);
  const QString& page() const { return page_; }

 private:
  QString page_;
};

// The page of the nearest scope, empty without one.
QString updateDownloadPageOf(const QWidget* view);

}  // namespace qv
