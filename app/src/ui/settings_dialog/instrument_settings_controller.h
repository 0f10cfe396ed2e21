#pragma once

// Which of the seven chord-help instruments the chord help offers, as the
// settings dialog edits it: the set stored under
// "chord_help_instruments_enabled", of which at least one always stays on.
//
// States: created (the default set, toggles ignored) --load arrives-->
// loaded (toggles publish and store) --dispose--> disposed (final: nothing
// is published, toggles and late loads are ignored). Without a settings
// repository it never leaves created.
//
// Thread: the UI thread. The owner (the dialog) disposes it when it closes.

#include "ui/chord_help/chord_diagram_instrument.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <memory>

namespace qv {

class SettingsRepository;

// The settings-table key of the enabled set.
inline constexpr char16_t kChordHelpInstrumentsKey[] = u"chord_help_instruments_enabled";

class InstrumentSettingsController : public QObject {
  Q_OBJECT
 public:
  // `settings` may be null: then the set stays the default one.
  explicit InstrumentSettingsController(std::shared_ptr<const SettingsRepository> settings, QObject* parent = nullptr);

  // The enabled set; guitar, piano and 4-string bass until loaded.
  const ChordDiagramInstrumentSet& value() const { return value_; }
  bool isLoaded() const { return loaded_; }
  bool isDisposed() const { return disposed_; }

  // Reads the stored set (parseChordDiagramInstrumentsEnabled: an absent,
  // empty or unknown text gives the default set) and, unless disposed
  // meanwhile, marks the controller loaded and publishes it. Does nothing
  // without a repository. A read error reaches the caller; the controller
  // then stays unloaded. Safe to run detached: it touches nothing once the
  // controller is gone.
  QCoro::Task<> load();

  // Adds `instrument`, or removes it unless it is the only one left; then
  // publishes the new set and stores it without waiting for the write (a
  // failed write is logged, the published set stays). Ignored until
  // loaded, without a repository, and after dispose.
  void toggle(ChordDiagramInstrument instrument);

  // Marks the controller disposed: nothing is published from now on.
  void dispose();

 Q_SIGNALS:
  // The set changed; value() holds the new one.
  void changed();

 private:
  void publish(const ChordDiagramInstrumentSet& next);

  std::shared_ptr<const SettingsRepository> settings_;
  ChordDiagramInstrumentSet value_;
  bool loaded_ = false;
  bool disposed_ = false;
};

}  // namespace qv
