#pragma once

// The two decisions taken from the update manifest once per process: is a
// newer release out (UpdateCheckController, behind the update dialog and
// indicator), and is this release below the oldest one that may still sync
// (MinVersionGate). Both share the one manifest fetch.
//
// Thread: the UI thread.

#include "core/shared_result.h"
#include "repositories/settings_repository.h"
#include "updates/update_manifest.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

// The settings-table key of the installed version at which the user
// silenced the update dialog.
inline constexpr char16_t kUpdateDismissedAtVersionKey[] = u"update_dismissed_at_version";

// Where the update check stands:
//
//   notChecked --checkOnce--> checking --+--> noUpdate   (no manifest, or not newer)
//                                        +--> dialogDue  --markDialogShown / dismiss--> dismissed
//                                        +--> dismissed  (silenced at this installed version)
enum class UpdateCheckState { notChecked, checking, noUpdate, dialogDue, dismissed };

class UpdateCheckController : public QObject {
  Q_OBJECT
 public:
  // The process-wide controller.
  static UpdateCheckController& instance();

  UpdateCheckState state() const { return state_; }
  // The newer version found; none without one.
  const std::optional<QString>& latestVersion() const { return latest_; }
  // Whether the update dialog should show on this launch.
  bool dialogPending() const { return state_ == UpdateCheckState::dialogDue; }

  // The first call checks the manifest (fetched once per process, with
  // `client` when it is the first fetch) against `appVersion` and the
  // dismissal stored in `settings`; later calls share that check and ignore
  // their arguments. Never fails: a failed read of the dismissal counts as
  // none.
  QCoro::Task<> checkOnce(QString appVersion, std::shared_ptr<const SettingsRepository> settings,
                          std::optional<ManifestClient> client = {});
  // Clears the pending dialog, notifying when it was pending.
  void markDialogShown();
  // Stores `version` (the installed one) as the dismissal, then
  // markDialogShown. A failed write reaches the caller, the flag cleared.
  QCoro::Task<> dismiss(QString version, std::shared_ptr<const SettingsRepository> settings);

  // Tests only: back to notChecked, with the manifest forgotten too.
  static void resetForTesting();

 Q_SIGNALS:
  void changed();

 private:
  UpdateCheckController() = default;
  QCoro::Task<> check(QString appVersion, std::shared_ptr<const SettingsRepository> settings,
                      std::optional<ManifestClient> client);

  UpdateCheckState state_ = UpdateCheckState::notChecked;
  std::optional<QString> latest_;
  SharedResult<void> pending_;
};

// Whether this release is below the manifest's minimum version; the home
// view stops all band sync once it is. The flag goes from false to true at
// most once per process.
class MinVersionGate : public QObject {
  Q_OBJECT
 public:
  static MinVersionGate& instance();

  bool belowMinimum() const { return belowMinimum_; }

  // The first call checks `appVersion` against the manifest (fetched once
  // per process); later calls share that check and ignore their arguments.
  // Never fails.
  QCoro::Task<> checkOnce(QString appVersion, std::optional<ManifestClient> client = {});

  // Tests only: the flag cleared and the check and manifest forgotten.
  static void resetForTesting();

 Q_SIGNALS:
  void changed();

 private:
  MinVersionGate() = default;
  QCoro::Task<> check(QString appVersion, std::optional<ManifestClient> client);

  bool belowMinimum_ = false;
  SharedResult<void> pending_;
};

}  // namespace qv
