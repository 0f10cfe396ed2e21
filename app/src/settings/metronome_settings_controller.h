#pragma once

#include "core/serial_chain.h"
#include "repositories/settings_repository.h"
#include "settings/metronome_click_options.h"
#include "settings/setting_controller.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

// The metronome's user settings in the settings table, shared by every
// screen that runs the metronome and by the settings dialog: one controller
// per settings repository, loading at once when created, every change seen
// at once by all listeners (changed()) and stored in the order made.
//
// Keys: "metronome_count_in_measures" (integer text), "metronome_flash_enabled"
// and "metronome_edge_pulse_enabled" ("true"/"false"), "metronome_click_mode"
// ("off", "count_in", "always"), "metronome_count_in_click" (the older flag,
// only read) and "metronome_click_sound" ("click", "wood", "beep").
//
// Thread: the UI thread. Owned by the process-wide registry of of(); a
// controller goes when its repository is gone (at the next lookup).
class MetronomeSettingsController : public SettingNotifier {
 public:
  using ToggleId = quint64;

  // The controller of `repository`, created (and its load started, not
  // awaited) by the first call for it; later calls give the same one.
  static MetronomeSettingsController& of(const std::shared_ptr<const SettingsRepository>& repository);

  ~MetronomeSettingsController() override;

  // Changes one setting: the text is published at once (listeners told,
  // loaded set) and then stored behind the earlier writes, the count as an
  // integer, the two display flags as booleans ("true" means true), every
  // other key as the text. Completes when this write has finished; its
  // error reaches only this caller and later writes still run.
  QCoro::Task<> set(QString key, QString text);

  // Readings from memory; each gives its default until a value is loaded
  // or set.
  MetronomeClickSound clickSound() const;
  MetronomeClickMode clickMode() const;
  // True only for exactly "true".
  bool beatBar() const;
  // False only for exactly "false".
  bool flash() const;
  // Bars of count-in, 0 to 8; 2 for an absent, non-integer or out-of-range
  // count.
  int countInMeasures() const;
  // False until the load finished or a value was set; never false again.
  bool isLoaded() const { return loaded_; }

  // The toggle registry: the metronome on/off actions of the open screens,
  // each with a test whether its screen is the current one. The metronome
  // host adds its action when it binds and removes it when disposed.
  ToggleId addToggle(std::function<void()> toggle, std::function<bool()> isActive);
  void removeToggle(ToggleId id);
  // The action of the most recently added screen whose test answers true;
  // empty when none does.
  std::function<void()> activeToggle() const;

 private:
  struct Toggle {
    std::function<void()> action;
    std::function<bool()> isActive;
  };
  friend struct MetronomeSettingsLoad;

  explicit MetronomeSettingsController(std::weak_ptr<const SettingsRepository> repository);
  std::optional<QString> stored(const char16_t* key) const;

  std::weak_ptr<const SettingsRepository> repository_;
  SettingsMap values_;  // only keys that have a value
  bool loaded_ = false;
  SerialChain writes_;
  OrderedMap<ToggleId, Toggle> toggles_;
  ToggleId nextToggle_ = 1;
};

}  // namespace qv
