#pragma once

#include "repositories/settings_repository.h"
#include "settings/display_settings.h"
#include "updates/update_manifest.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class NavigatorKey;
class ThemeScope;

// What the page's update check runs over.
struct RootViewUpdates {
  // Where the dismissal of the update dialog is read and written.
  std::shared_ptr<const SettingsRepository> settings;
  // The manifest's client when this is the process's first fetch; the
  // build's own when none.
  std::optional<ManifestClient> manifest;
  // Where "Download" leads.
  QString downloadPage;
};

// The application's root view. For now its navigator's one page: an empty
// page under the top bar (its title and the window controls, so the
// frameless window can be moved, minimised, maximised and closed) in the
// user's theme, until the application shell takes its place. It publishes
// the display settings to everything below it (the keyboard hints, then
// chord shading, section colour, theme mode, chart font, chord notation and
// chord position), and F9 on the page opens the settings dialog. After its
// first frame it runs the process's update check and shows the update
// dialog over its navigator when one is due.
class RootView : public QWidget {
  Q_OBJECT
 public:
  // Themed by `display`'s theme (not owned, outlives this; backstage
  // without one) and again at each of its changes; each of its controllers
  // that is there is published in its scope. The navigator is attached to
  // `navigatorKey` (not owned, outlives this) when one is given. Without
  // `updates` no update check runs. The settings dialog works over
  // `settings` (none: only the rows that need no repository).
  explicit RootView(DisplaySettings* display = nullptr, NavigatorKey* navigatorKey = nullptr,
                    std::optional<RootViewUpdates> updates = {},
                    std::shared_ptr<const SettingsRepository> settings = {}, QWidget* parent = nullptr);

  // The empty page, which holds the keyboard focus while it is shown.
  QWidget* page() const { return page_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemeScope* scope_;
  QWidget* page_;
};

// The process's update check against the build's version (once per
// process; later calls wait for the same result). When it leaves the update
// dialog due, `dialogContext` is asked for the view to show it over and the
// dialog is awaited; none shows when it gives null.
QCoro::Task<> runUpdateCheck(RootViewUpdates updates, std::function<QWidget*()> dialogContext);

// The page's update check: runUpdateCheck with the dialog over the current
// route of `page`'s navigator.
QCoro::Task<> runRootUpdateCheck(QPointer<QWidget> page, RootViewUpdates updates);

}  // namespace qv
