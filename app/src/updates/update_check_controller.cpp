/*
 * Runs two checks against the shared update manifest and announces their outcome through
 * changed(). Each checkOnce hands its work to a SharedResult, so later callers await the same run,
 * and the private check compares versions and sets the state. The update check also reads the
 * stored dismissal to decide whether a dialog is due; markDialogShown and dismiss then settle a
 * due dialog.
 */
#include "updates/update_check_controller.h"

#include "updates/versions.h"

namespace qv {
namespace {

QString dismissedKey() { return QStringView(kUpdateDismissedAtVersionKey).toString(); }

QCoro::Task<std::optional<QString>> readDismissal(std::shared_ptr<const SettingsRepository> settings) {
  try {
    // The call itself sits inside the try, so an exception thrown before the first suspension also
    // counts as no dismissal.
    QCoro::Task<std::optional<QString>> reading = settings->get(dismissedKey());
    co_return co_await std::move(reading);
  } catch (...) {
    // An unreadable dismissal is none: the dialog shows once more.
    co_return std::nullopt;
  }
}

}  // namespace

UpdateCheckController& UpdateCheckController::instance() {
  static auto* controller = new UpdateCheckController;  // lives as long as the process
  return *controller;
}

QCoro::Task<> UpdateCheckController::checkOnce(QString appVersion, std::shared_ptr<const SettingsRepository> settings,
                                               std::optional<ManifestClient> client) {
  QCoro::Task<> shared =
      pending_.get([this, appVersion, settings, client] { return check(appVersion, settings, client); });
  co_await std::move(shared);
}

// The parameters are taken by value so that the coroutine frame owns them across both suspensions.
QCoro::Task<> UpdateCheckController::check(QString appVersion, std::shared_ptr<const SettingsRepository> settings,
                                           std::optional<ManifestClient> client) {
  // This step and noUpdate emit no signal; check announces a result only when a newer version was
  // found.
  state_ = UpdateCheckState::checking;
  QCoro::Task<std::optional<UpdateManifest>> fetching = fetchLatestUpdateManifestOnce(std::move(client));
  const std::optional<UpdateManifest> manifest = co_await std::move(fetching);
  if (!manifest || !isNewerVersion(manifest->version, appVersion)) {
    state_ = UpdateCheckState::noUpdate;
    co_return;
  }
  QCoro::Task<std::optional<QString>> reading = readDismissal(std::move(settings));
  const std::optional<QString> dismissedAt = co_await std::move(reading);
  // No suspension lies between here and the signal, so a slot sees the version and its state
  // together. With 1.2 installed and 1.3 out, a dismissal stored at 1.2 gives dismissed, while one
  // stored at 1.1 gives dialogDue.
  latest_ = manifest->version;
  state_ = UpdateDismissalPolicy::shouldShowDialog(dismissedAt, appVersion, manifest->version)
               ? UpdateCheckState::dialogDue
               : UpdateCheckState::dismissed;
  Q_EMIT changed();
}

void UpdateCheckController::markDialogShown() {
  // Keeps a call made during the check from overwriting its state, and makes a repeated call
  // silent.
  if (state_ != UpdateCheckState::dialogDue) return;
  state_ = UpdateCheckState::dismissed;
  Q_EMIT changed();
}

QCoro::Task<> UpdateCheckController::dismiss(QString version, std::shared_ptr<const SettingsRepository> settings) {
  QCoro::Task<> writing = settings->set(dismissedKey(), version);
  try {
    co_await std::move(writing);
  } catch (...) {
    // Has to come before the rethrow, which skips the call at the end.
    markDialogShown();
    throw;
  }
  markDialogShown();
}

void UpdateCheckController::resetForTesting() {
  UpdateCheckController& controller = instance();
  controller.state_ = UpdateCheckState::notChecked;
  controller.latest_.reset();
  controller.pending_.resetForTesting();
  // The manifest is cached apart from pending_, so a new check would receive the old one if this
  // were left out.
  resetUpdateManifestForTesting();
}

MinVersionGate& MinVersionGate::instance() {
  static auto* gate = new MinVersionGate;  // lives as long as the process
  return *gate;
}

QCoro::Task<> MinVersionGate::checkOnce(QString appVersion, std::optional<ManifestClient> client) {
  QCoro::Task<> shared = pending_.get([this, appVersion, client] { return check(appVersion, client); });
  co_await std::move(shared);
}

QCoro::Task<> MinVersionGate::check(QString appVersion, std::optional<ManifestClient> client) {
  // Whichever check fetches first decides the client for both, as they share one manifest.
  QCoro::Task<std::optional<UpdateManifest>> fetching = fetchLatestUpdateManifestOnce(std::move(client));
  const std::optional<UpdateManifest> manifest = co_await std::move(fetching);
  // No manifest leaves the flag false, so a failed fetch does not count as being too old.
  if (!manifest || belowMinimum_ || !isBelowMinimumVersion(appVersion, manifest->minimumVersion)) co_return;
  belowMinimum_ = true;
  Q_EMIT changed();
}

void MinVersionGate::resetForTesting() {
  MinVersionGate& gate = instance();
  gate.belowMinimum_ = false;
  gate.pending_.resetForTesting();
  resetUpdateManifestForTesting();
}

}  // namespace qv
