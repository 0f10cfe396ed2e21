/*
 * Holds the enabled instrument set in memory and writes each change to the settings repository. A
 * load() has to finish first, since toggle() does nothing until then; both change the set through
 * publish(), which emits changed() only for a real difference. A toggle publishes at once and
 * writes in a detached task, so listeners don't wait for storage.
 */
#include "ui/settings_dialog/instrument_settings_controller.h"

#include "core/background_task.h"
#include "repositories/settings_repository.h"

namespace qv {
namespace {

QString instrumentsKey() { return QStringView(kChordHelpInstrumentsKey).toString(); }

// Holds the repository for as long as the write runs.
QCoro::Task<> storeInstruments(std::shared_ptr<const SettingsRepository> settings, QString text) {
  QCoro::Task<> writing = settings->set(instrumentsKey(), std::move(text));
  co_await std::move(writing);
}

}  // namespace

InstrumentSettingsController::InstrumentSettingsController(std::shared_ptr<const SettingsRepository> settings,
                                                           QObject* parent)
    : QObject(parent), settings_(std::move(settings)), value_(defaultChordDiagramInstruments()) {}

QCoro::Task<> InstrumentSettingsController::load() {
  if (!settings_ || disposed_) co_return;
  const StillThere alive(this);
  // Copied before suspending: the controller may be gone when the read ends.
  const auto settings = settings_;
  QCoro::Task<std::optional<QString>> reading = settings->get(instrumentsKey());
  const std::optional<QString> stored = co_await std::move(reading);
  // The order matters: disposed_ is a member, so it may be read only once `alive` has shown that
  // the controller still exists.
  if (!alive || disposed_) co_return;
  // Set before publishing, so a changed() listener already finds toggles accepted, and set even if
  // the stored set equals the default and nothing is emitted.
  loaded_ = true;
  publish(parseChordDiagramInstrumentsEnabled(stored));
}

void InstrumentSettingsController::toggle(ChordDiagramInstrument instrument) {
  if (!loaded_ || !settings_ || disposed_) return;
  ChordDiagramInstrumentSet next = value_;
  if (next.contains(instrument)) {
    if (next.size() == 1) return;
    next.remove(instrument);
  } else {
    next.insert(instrument);
  }
  publish(next);
  runDetached(QStringLiteral("chord help instruments write"),
              storeInstruments(settings_, serializeChordDiagramInstrumentsEnabled(next)));
}

void InstrumentSettingsController::dispose() { disposed_ = true; }

void InstrumentSettingsController::publish(const ChordDiagramInstrumentSet& next) {
  if (disposed_ || next == value_) return;
  value_ = next;
  Q_EMIT changed();
}

}  // namespace qv
