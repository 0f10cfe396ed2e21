/*
 * Holds the active band id, the first-run default mark and a selection count. load seeds the id
 * and the mark from the settings; after that setValue, choose and restoreSelection count a
 * selection, while activateFirstRunDefault does not. All four change the value through assign,
 * which signals only a real change. Nothing here writes to the settings.
 */
#include "band/active_band_controller.h"

#include "repositories/settings_repository.h"

namespace qv {

ActiveBandController::ActiveBandController(std::optional<QString> value, QObject* parent)
    : QObject(parent), value_(std::move(value)) {}

QCoro::Task<std::unique_ptr<ActiveBandController>> ActiveBandController::load(const SettingsRepository& settings) {
  auto readingActive = settings.get(QString::fromUtf16(kActiveBandIdKey));
  std::optional<QString> active = co_await readingActive;
  auto controller = std::make_unique<ActiveBandController>(active);
  if (active) {
    auto readingDefault = settings.get(QString::fromUtf16(kFirstRunDefaultBandIdKey));
    const std::optional<QString> firstRunDefault = co_await readingDefault;
    if (firstRunDefault == active) controller->firstRunDefaultId_ = active;
  }
  co_return controller;
}

void ActiveBandController::setValue(std::optional<QString> value) {
  ++selectionGeneration_;
  if (firstRunDefaultId_ != value) firstRunDefaultId_.reset();
  assign(std::move(value));
}

void ActiveBandController::choose(QString bandId) {
  // Cleared first because setValue keeps a mark equal to the new value: choosing the default band
  // itself must retire the mark too.
  firstRunDefaultId_.reset();
  setValue(std::move(bandId));
}

void ActiveBandController::activateFirstRunDefault(QString bandId) {
  assign(bandId);
  firstRunDefaultId_ = std::move(bandId);
}

void ActiveBandController::restoreSelection(const ActiveBandController& other) {
  firstRunDefaultId_ = other.firstRunDefaultId_;
  setValue(other.value_);
}

void ActiveBandController::assign(std::optional<QString> value) {
  if (value_ == value) return;
  value_ = std::move(value);
  Q_EMIT changed();
}

}  // namespace qv
